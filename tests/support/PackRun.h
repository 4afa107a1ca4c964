// PackRun.h - a site packaged through the web handlers into a package
// directory of its own, and what the run gives in a form two runs compare by.
#ifndef BX_TEST_PACK_RUN_H
#define BX_TEST_PACK_RUN_H

#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalPart.h>
#include <BxRef.h>
#include <BxWebHandlers.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A site under src/, packaged with a given number of threads into a package
// directory of its own.
class PackRun {
public:
    explicit PackRun(int threads, BxWebOptions options = BxWebOptions()) : engine_(newEngine())
    {
        options.threads = threads;
        context_.setOptions(options);
    }

    // Discovery from root (under site), calling onDocument with each
    // document's file path just before its handler runs; then packaging,
    // after beforePackaging when there is one.
    void pack(const TempDir& site, const std::string& pkg, const std::string& root,
              const std::function<void(const std::string&)>& onDocument = nullptr,
              const std::function<void()>& beforePackaging = nullptr)
    {
        for (const char* name : {"", "/.scratch", "/.scratch/stage"})
            mkdir((pkg + name).c_str(), 0755);
        engine_->quiteSetPkgDir(pkg.c_str());
        ASSERT_TRUE(bxRegisterWebHandlers(*engine_, context_));
        BxPart* part = partFor(*engine_, fileUrl(site.at("src/" + root)));
        ASSERT_NE(part, nullptr);
        engine_->addRoot(part);
        onDocument_ = onDocument;
        engine_->discover(errors_, onDocument ? report : nullptr, this, 0);
        discovered_ = errorTexts(errors_);
        engine_->setOutputLocations(errors_);
        if (beforePackaging)
            beforePackaging();
        engine_->package(errors_, nullptr, nullptr, 0);
        stage_ = pkg + "/.scratch/stage";
    }

    // What a run gives, in a form two runs compare by.
    struct Outcome {
        std::vector<std::string> parts;    // every part's URL, in the engine's order
        std::vector<std::string> refs;     // every part's references: target and flags
        std::vector<std::string> discoveryErrors;
        std::vector<std::string> allErrors;
        std::vector<std::string> broken;   // document, reference, line, offset
        std::map<std::string, std::string> stage;  // packaged file -> bytes
        int scans = 0;
        bool operator==(const Outcome& o) const
        {
            return parts == o.parts && refs == o.refs && discoveryErrors == o.discoveryErrors && allErrors == o.allErrors
                   && broken == o.broken && stage == o.stage && scans == o.scans;
        }
    };

    Outcome outcome() const
    {
        Outcome out;
        Vector<BxPart> parts;
        engine_->collectAllParts(parts);
        for (int i = 0; i < parts.getLength(); ++i) {
            out.parts.push_back(parts[i]->getUrl()->text);
            for (int r = 0; r < parts[i]->getNumReferences(); ++r) {
                const BxRef* ref = parts[i]->getIthReference(r);
                out.refs.push_back(std::string(parts[i]->getUrl()->text) + " -> " + ref->getTo()->getUrl()->text
                                   + " " + std::to_string(ref->getFlags()));
            }
        }
        out.discoveryErrors = discovered_;
        out.allErrors = errorTexts(errors_);
        for (const BxBrokenRef& ref : context_.getBrokenRefs())
            out.broken.push_back(ref.document + " " + ref.reference + " " + std::to_string(ref.line) + " "
                                 + std::to_string(ref.offset));
        for (int i = 0; i < parts.getLength(); ++i) {
            const std::string name = parts[i]->getOutputPath().getString();
            struct stat status;
            if (!name.empty() && stat((stage_ + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
                out.stage[name] = readAll(stage_ + "/" + name);
        }
        out.scans = context_.getScanCount();
        return out;
    }

private:
    static JnBool report(const BxEngine* engine, BxErrorList&, void* data, int, int, int)
    {
        const BxPart* current = engine->getCurrentPart();
        if (current)
            static_cast<PackRun*>(data)->onDocument_(BxLocalPart::getFilePath(current->getUrl()).getString());
        return true;
    }

    BxWebContext context_;  // outlives the engine
    std::unique_ptr<BxEngine> engine_;
    BxErrorList errors_;
    std::vector<std::string> discovered_;
    std::string stage_;
    std::function<void(const std::string&)> onDocument_;
};

// A test that packages the site it writes under src/.
class PackSiteTest : public ::testing::Test {
protected:
    PackSiteTest() { site.makeDir("src"); }

    std::string file(const std::string& name, const std::string& contents = "x")
    {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            if (access(site.at("src/" + name.substr(0, slash)).c_str(), F_OK) != 0)
                site.makeDir("src/" + name.substr(0, slash));
        }
        return site.writeFile("src/" + name, contents);
    }

    PackRun::Outcome pack(int threads, const std::string& root,
                      const std::function<void(const std::string&)>& onDocument = nullptr,
                      const BxWebOptions& options = BxWebOptions(),
                      const std::function<void(const std::string& pkg)>& beforePackaging = nullptr)
    {
        PackRun run(threads, options);
        const std::string pkg = site.at("pkg" + std::to_string(++runs));
        run.pack(site, pkg, root, onDocument, [&] {
            if (beforePackaging)
                beforePackaging(pkg);
        });
        return run.outcome();
    }

    TempDir site;
    int runs = 0;
};

#endif
