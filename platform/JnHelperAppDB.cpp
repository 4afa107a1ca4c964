// JnHelperAppDB.cpp - file typing by name extension, and super types of type names.
//
// A path is typed by the extension of its last component: the text after the
// last "." of that component, with letter case ignored. A component without
// a "." or whose only "." is its first character (".hidden") has none.
//
// Super types come from registrations and from MIME names. One type is
// registered built in: "application/xhtml+xml" has the super type
// "text/html", so that an XHTML file falls back on the handlers of HTML.
#include "JnHelperAppDB.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct ExtensionType {
    const char* extension;
    const char* typeName;
};

const ExtensionType builtInTypes[] = {
    // web: every name a browser renders as HTML or XHTML
    {"html", "text/html"}, {"htm", "text/html"}, {"shtml", "text/html"}, {"shtm", "text/html"},
    {"xhtml", "application/xhtml+xml"}, {"xht", "application/xhtml+xml"}, {"xhtm", "application/xhtml+xml"},
    {"css", "text/css"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
    {"json", "application/json"}, {"xml", "application/xml"}, {"txt", "text/plain"},
    {"csv", "text/csv"}, {"md", "text/markdown"}, {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    // images
    {"svg", "image/svg+xml"}, {"svgz", "image/svg+xml"}, {"gif", "image/gif"},
    {"png", "image/png"}, {"apng", "image/apng"}, {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"}, {"webp", "image/webp"},
    {"avif", "image/avif"}, {"ico", "image/vnd.microsoft.icon"}, {"bmp", "image/bmp"},
    {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    // audio
    {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"},
    {"opus", "audio/opus"}, {"flac", "audio/flac"}, {"aac", "audio/aac"}, {"m4a", "audio/mp4"},
    {"mid", "audio/midi"}, {"midi", "audio/midi"}, {"aif", "audio/aiff"}, {"aiff", "audio/aiff"},
    {"au", "audio/basic"},
    // video
    {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"webm", "video/webm"}, {"ogv", "video/ogg"},
    {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"}, {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    // fonts
    {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
    {"ttc", "font/collection"},
    // 3D models
    {"wrl", "model/vrml"}, {"vrml", "model/vrml"}, {"wrz", "model/vrml"},
    {"x3d", "model/x3d+xml"}, {"x3dv", "model/x3d-vrml"}, {"x3db", "model/x3d+binary"},
    {"gltf", "model/gltf+json"}, {"glb", "model/gltf-binary"}, {"obj", "model/obj"},
    {"mtl", "model/mtl"}, {"stl", "model/stl"}, {"3mf", "model/3mf"},
    {"usdz", "model/vnd.usdz+zip"}, {"dae", "model/vnd.collada+xml"},
};

// Built on first use. Registered type names are kept in typeNames, whose
// nodes never move, so the texts that getType hands out stay valid.
struct TypeDB {
    std::unordered_map<std::string, const char*> typeByExtension;
    std::unordered_set<std::string> typeNames;
    std::unordered_map<std::string, std::vector<std::string>> superTypes;

    TypeDB()
    {
        for (const ExtensionType& entry : builtInTypes)
            typeByExtension[entry.extension] = entry.typeName;
        superTypes["application/xhtml+xml"].push_back("text/html");
    }
};

}  // namespace

static TypeDB& typeDB()
{
    static TypeDB db;
    return db;
}

static std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the last path component, lower case; empty when it has none.
static std::string extensionOf(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name)
        return std::string();
    return lowerCase(dot + 1);
}

// "major/*" for a MIME name "major/minor"; empty for a name that has no
// major part or already is a wildcard.
static std::string wildcardOf(const std::string& typeName)
{
    const size_t slash = typeName.find('/');
    if (slash == std::string::npos || slash == 0 || typeName.compare(slash + 1, std::string::npos, "*") == 0)
        return std::string();
    return typeName.substr(0, slash + 1) + "*";
}

// A NULL-terminated malloc'd array of malloc'd copies, as Strings::del frees.
static char** newStringArray(const std::vector<std::string>& names)
{
    char** array = static_cast<char**>(malloc((names.size() + 1) * sizeof(char*)));
    if (!array)
        return nullptr;
    size_t count = 0;
    for (const std::string& name : names) {
        char* copy = strdup(name.c_str());
        if (!copy)
            break;
        array[count++] = copy;
    }
    array[count] = nullptr;
    return array;
}

const char* JnHelperAppDB::getType(const char* path)
{
    if (!path)
        return nullptr;
    const std::string extension = extensionOf(path);
    if (extension.empty())
        return nullptr;
    const TypeDB& db = typeDB();
    auto found = db.typeByExtension.find(extension);
    return found == db.typeByExtension.end() ? nullptr : found->second;
}

// The names to try for typeName, most specific first: typeName itself when
// includeSelf; then its registered super types in registration order, each
// followed by its own (depth first, each name once, cycles cut); then the
// "major/*" wildcard of each of these names in the same order.
char** JnHelperAppDB::getSuperTypes(const char* typeName, int includeSelf)
{
    std::vector<std::string> names;
    if (!typeName)
        return newStringArray(names);

    const TypeDB& db = typeDB();
    std::unordered_set<std::string> seen{typeName};
    std::vector<std::string> related{typeName};
    std::vector<std::string> pending;  // a stack: the next name to visit is last
    auto pushSupersOf = [&](const std::string& name) {
        auto found = db.superTypes.find(name);
        if (found != db.superTypes.end())
            pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
    };
    pushSupersOf(typeName);
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(name).second)
            continue;
        related.push_back(name);
        pushSupersOf(name);
    }

    names.assign(related.begin() + (includeSelf ? 0 : 1), related.end());
    for (const std::string& name : related) {
        std::string wildcard = wildcardOf(name);
        if (!wildcard.empty() && seen.insert(wildcard).second)
            names.push_back(wildcard);
    }
    return newStringArray(names);
}

// The extension may be given with or without its leading ".".
void JnHelperAppDB::registerType(const char* extension, const char* typeName)
{
    if (!extension || !typeName)
        return;
    if (*extension == '.')
        ++extension;
    if (!*extension)
        return;
    TypeDB& db = typeDB();
    const std::string& interned = *db.typeNames.insert(typeName).first;
    db.typeByExtension[lowerCase(extension)] = interned.c_str();
}

// A super type is recorded once per type; later registrations of the same
// pair change nothing.
void JnHelperAppDB::registerSuperType(const char* typeName, const char* superTypeName)
{
    if (!typeName || !superTypeName || strcmp(typeName, superTypeName) == 0)
        return;
    std::vector<std::string>& supers = typeDB().superTypes[typeName];
    for (const std::string& existing : supers) {
        if (existing == superTypeName)
            return;
    }
    supers.push_back(superTypeName);
}
