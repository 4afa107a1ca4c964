// EngineHarness.h - small host pieces for engine tests: a discover handler
// that reports references from a script, a progress recorder, and helpers to
// read error lists.
#ifndef BX_TEST_ENGINE_HARNESS_H
#define BX_TEST_ENGINE_HARNESS_H

#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxPacker.h>
#include <BxPart.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What one registration of the scripted handler does. Every call appends
// "tag path" to *calls; refs lists, per document path, the references to
// report as written; onDocument, when set, runs after them with the packer.
struct HandlerScript {
    std::string tag;
    std::vector<std::string>* calls = nullptr;
    std::map<std::string, std::vector<std::string>> refs;
    std::function<void(BxPacker& packer, BxEngine* engine, BxErrorList& errors)> onDocument;
};

class ScriptPacker : public BxPacker {
public:
    ScriptPacker(HandlerScript& script, BxEngine* engine, BxErrorList& errors,
                 BxProgressCB progress, void* progressData, int level)
        : BxPacker(engine, engine, errors, progress, progressData, level), script_(script)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        if (script_.calls)
            script_.calls->push_back(script_.tag + " " + fromPath);
        auto listed = script_.refs.find(fromPath);
        if (listed != script_.refs.end()) {
            for (const std::string& ref : listed->second)
                addRef(ref.c_str(), BxRef::REFERENCES);
        }
        if (script_.onDocument)
            script_.onDocument(*this, getEngine(), errors);
        return true;
    }

    JnBool packageFile(const char*, const char*) override { return false; }

    BxPart* handledPart() const { return part; }
    BxErrorList& errorList() const { return errors; }

private:
    HandlerScript& script_;
};

inline JnBool scriptedDiscover(BxEngine* engine, BxErrorList& errors, void* data,
                               BxProgressCB progress, void* progressData, int level)
{
    ScriptPacker packer(*static_cast<HandlerScript*>(data), engine, errors, progress,
                        progressData, level);
    return packer.doDiscover();
}

inline JnBool packageNothing(const BxEngine*, BxErrorList&, void*, BxProgressCB, void*, int)
{
    return false;
}

inline void registerScript(BxEngine& engine, const char* type, HandlerScript& script)
{
    engine.registerHandlers(type, scriptedDiscover, &script, packageNothing, nullptr);
}

// One progress report, with the URL of the engine's current part at the time.
struct ProgressReport {
    int level;
    int index;
    int last;
    std::string currentUrl;
    bool operator==(const ProgressReport& other) const
    {
        return level == other.level && index == other.index && last == other.last
               && currentUrl == other.currentUrl;
    }
};

struct ProgressLog {
    std::vector<ProgressReport> reports;
    std::vector<const BxEngine*> engines;

    std::vector<std::pair<int, int>> positions() const
    {
        std::vector<std::pair<int, int>> result;
        for (const ProgressReport& report : reports)
            result.emplace_back(report.index, report.last);
        return result;
    }
};

inline JnBool recordProgress(const BxEngine* engine, BxErrorList&, void* data, int level,
                             int index, int last)
{
    ProgressLog* log = static_cast<ProgressLog*>(data);
    const BxPart* current = engine->getCurrentPart();
    log->reports.push_back(
        {level, index, last, current && current->getUrl() ? current->getUrl()->text : ""});
    log->engines.push_back(engine);
    return true;
}

// Each error as it prints: severity label, ": ", message.
inline std::vector<std::string> errorTexts(const BxErrorList& errors)
{
    std::vector<std::string> texts;
    for (int i = 0; i < errors.getLength(); ++i)
        texts.push_back(errors.getIth(i)->toString().getString());
    return texts;
}

inline std::string fileUrl(const std::string& path)
{
    return "file:" + path;
}

inline BxPart* partFor(BxEngine& engine, const std::string& urlText)
{
    QuorlUrl url(urlText.c_str());
    return engine.getPart(&url);
}

inline BxEngine* newEngine()
{
    return BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
}

#endif
