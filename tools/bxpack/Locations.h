// Locations.h - what bxpack's arguments name: local files given as paths or
// "file:" URLs, mapping targets inside the stage, and the paths it prints;
// and the few questions it asks of the file system.
#ifndef BXPACK_LOCATIONS_H
#define BXPACK_LOCATIONS_H

#include <memory>
#include <string>

class QuorlUrl;

// Whether text starts with a URL scheme and its ":".
bool hasScheme(const std::string& text);

// path made absolute against the current directory, without "." and ".."
// components and repeated slashes (a trailing "/" stays).
std::string absolutePath(const std::string& path);

// The file-system path that a "file:" URL or a path names: the URL's path
// decoded, or the path made absolute. Empty for a URL of another scheme.
std::string localPath(const std::string& argument);

// The canonical "file:" URL of a local path: its real path when it exists,
// with a trailing "/" when it is a directory (or was written with one).
std::unique_ptr<QuorlUrl> localUrl(const std::string& path);

// The "file:" URL of a document given by an absolute path, its symbolic
// links kept: the engine resolves the document's references from where it
// was given, as a browser that opens it there does.
std::unique_ptr<QuorlUrl> reachedUrl(const std::string& path);

// A mapping's target: a URL as written, or a path relative to the stage.
std::unique_ptr<QuorlUrl> stageUrl(const std::string& argument, bool directory);

// The file-system form of an output path (which is written like a URL path).
std::string outputFile(const std::string& outputPath);

// dir and name joined by exactly one "/".
std::string joinPath(const std::string& dir, const std::string& name);

// Whether path names something (following symbolic links), and a directory.
bool exists(const std::string& path);
bool isDirectory(const std::string& path);

// The bytes of the file at path; false with the system's reason in why.
bool readFile(const std::string& path, std::string& bytes, std::string& why);

// text in double quotes, as messages show a path or an argument.
std::string quoted(const std::string& text);

#endif
