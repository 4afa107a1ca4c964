// LineHandlers.h - a small real host for engine tests: a line-based document
// format whose lines "ref <url>" are references, and a copying handler for
// everything else.
//
// Discovery reports each "ref" line's URL; packaging writes the document with
// each such URL replaced by what patchRef gives (kept as written when it gives
// nothing). Other lines are copied unchanged.
#ifndef BX_TEST_LINE_HANDLERS_H
#define BX_TEST_LINE_HANDLERS_H

#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxPacker.h>
#include <BxRef.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> readLines(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LinePacker : public BxPacker {
public:
    LinePacker(BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors,
               BxProgressCB progress, void* progressData, int level)
        : BxPacker(engine, constEngine, errors, progress, progressData, level)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        for (const std::string& line : readLines(fromPath)) {
            if (line.compare(0, 4, "ref ") == 0)
                addRef(line.c_str() + 4, BxRef::REFERENCES);
        }
        return true;
    }

    JnBool packageFile(const char* fromPath, const char* toPath) override
    {
        std::ofstream out(toPath, std::ios::binary);
        for (const std::string& line : readLines(fromPath)) {
            JnString patched;
            if (line.compare(0, 4, "ref ") == 0 && patchRef(line.c_str() + 4, patched))
                out << "ref " << patched.getString() << "\n";
            else
                out << line << "\n";
        }
        return static_cast<bool>(out);
    }
};

class CopyPacker : public BxPacker {
public:
    CopyPacker(const BxEngine* constEngine, BxErrorList& errors)
        : BxPacker(nullptr, constEngine, errors, nullptr, nullptr, 0)
    {
    }

    JnBool discoverFile(const char*, const char*) override { return true; }

    JnBool packageFile(const char* fromPath, const char* toPath) override
    {
        std::ofstream out(toPath, std::ios::binary);
        out << readWhole(fromPath);
        return static_cast<bool>(out);
    }
};

inline JnBool discoverLines(BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress,
                            void* progressData, int level)
{
    LinePacker packer(engine, engine, errors, progress, progressData, level);
    return packer.doDiscover();
}

inline JnBool packageLines(const BxEngine* engine, BxErrorList& errors, void*,
                           BxProgressCB progress, void* progressData, int level)
{
    LinePacker packer(nullptr, engine, errors, progress, progressData, level);
    return packer.doPackage();
}

inline JnBool discoverNothing(BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return true;
}

inline JnBool packageCopy(const BxEngine* engine, BxErrorList& errors, void*, BxProgressCB, void*,
                          int)
{
    CopyPacker packer(engine, errors);
    return packer.doPackage();
}

// HTML files (".html") are line documents; everything else is copied.
inline void registerLineHandlers(BxEngine& engine)
{
    engine.registerHandlers("text/html", discoverLines, nullptr, packageLines, nullptr);
    engine.registerHandlers("*", discoverNothing, nullptr, packageCopy, nullptr);
}

#endif
