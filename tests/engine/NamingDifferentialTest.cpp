// NamingDifferentialTest.cpp - the naming pass, which answers from an output
// index and continues clash numbers, against a direct implementation of its
// rules: on random queues with clashing base names, names that need escaping
// or read as a scheme, suggested names,
// mappings, generated parts with stale paths, remote parts, both policies and
// a second run, every output path, mapping used and diagnostic must agree.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxMappingTree.h>
#include <BxMsgs.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <Strings.h>

#include <gtest/gtest.h>

#include <libgen.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::string dirName(const std::string& path)
{
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return dirname(copy.data());
}

std::string baseName(const std::string& path)
{
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return basename(copy.data());
}

bool isKind(const BxPart* part, JnType type)
{
    return part->getTypeId().isDerivedFrom(type);
}

// The naming rules, written out plainly: every comparison walks the parts
// before the current one.
class DirectNaming {
public:
    DirectNaming(BxEngine& engine, const std::vector<BxPart*>& queue) : engine_(engine), queue_(queue)
    {
        for (int i = 0; i < engine.getNumMappings(); ++i) {
            const QuorlUrl* from;
            const QuorlUrl* to;
            engine.getIthMapping(i, &from, &to);
            tree_.addMapping(from, to);
        }
        for (BxPart* part : queue)
            paths.push_back(part->getOutputPath().getString());
        mappings.resize(queue.size());
    }

    void run()
    {
        for (size_t i = 0; i < queue_.size(); ++i) {
            if (!isKind(queue_[i], BxLocalGenPart::getClassTypeId()))
                setOne(static_cast<int>(i), engine_.getAutoDupHandling());
        }
        for (size_t i = 0; i < queue_.size(); ++i) {
            if (isKind(queue_[i], BxLocalGenPart::getClassTypeId()))
                setOne(static_cast<int>(i), true);
        }
    }

    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> mappings;
    std::vector<std::string> errors;

private:
    int hasOutput(const std::string& path, int n) const
    {
        for (int j = 0; j < n; ++j) {
            if (paths[j] == path)
                return j;
        }
        return -1;
    }

    static std::string removeDots(const std::string& text)
    {
        QuorlUrl url(text.c_str());
        if (!url.path)
            return text;
        std::string path = url.path[0] == '/' ? "/" : "";
        char** pieces = Strings::split(url.path, '/');
        bool first = true;
        for (int k = 0; pieces[k]; ++k) {
            if (std::string(pieces[k]) == ".")
                continue;
            path += (first ? "" : "/") + std::string(pieces[k]);
            first = false;
        }
        Strings::del(pieces);
        QuorlUrl cleaned(url.scheme, url.netloc, path.c_str(), url.params, url.query, url.fragment);
        return cleaned.text;
    }

    static bool leaves(const std::string& path)
    {
        QuorlUrl url("file", nullptr, path.c_str(), nullptr, nullptr, nullptr);
        const std::string file = BxLocalPart::getFilePath(&url).getString();
        return ("/" + file + "/").find("/../") != std::string::npos;
    }

    void fatal(BxMsgs::msgKey key, int maxLength, const char* a, const char* b)
    {
        errors.push_back(std::string("FATAL: ") + BxMsgs::getMsg(key, maxLength, 2, a, b));
    }

    void setOne(int i, bool autoDup)
    {
        BxPart* part = queue_[i];
        const QuorlUrl& url = *part->getUrl();
        const bool local = isKind(part, BxLocalPart::getClassTypeId());
        std::unique_ptr<QuorlUrl> author(new QuorlUrl(url));
        if (part->getSuggestedBaseName() && local) {
            std::string path = dirName(url.path ? url.path : "");
            if (path.back() != '/')
                path += "/";
            path += part->getSuggestedBaseName();
            author.reset(new QuorlUrl(url.scheme, url.netloc, path.c_str(), url.params, url.query,
                                      url.fragment));
        }
        JnString from, to;
        std::unique_ptr<QuorlUrl> out(tree_.applyMappingsTo(author.get(), &from, &to));
        if (!out) {
            if (local && engine_.getDefaultMappingType() != BxEngine::MAP_FULL_PATH)
                out.reset(new QuorlUrl(baseName(author->path ? author->path : "").c_str()));
            else
                out.reset(new QuorlUrl(*author));
        }
        mappings[i] = {from.getString(), to.getString()};

        std::string location = out->text;
        QuorlUrl parsed(location.c_str());
        const bool localLocation = !parsed.scheme || std::string(parsed.scheme) == "file";
        if (local) {
            if (!localLocation)
                fatal(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, url.text, location.c_str());
            location = out->path ? out->path : "";
            if (location.empty())
                fatal(BxMsgs::LOCAL_MAPPED_TO_EMPTY_PATH, 5000, url.text, out->text);
            else if (location[0] == '/')
                location.erase(0, 1);
        } else if (isKind(part, BxRemotePart::getClassTypeId()) && localLocation) {
            fatal(BxMsgs::REMOTE_MAPPED_LOCAL, 5000, url.text, location.c_str());
        }

        if (!local) {
            paths[i] = location;
            return;
        }
        const std::string path = removeDots(location);
        const std::string dir = dirName(path);
        const std::string base = baseName(path);
        const size_t dot = base.find('.');
        const std::string stem = base.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : base.substr(dot);
        auto clashName = [&](int n) {
            return (dir == "." ? "" : dir + "/") + stem + "__" + std::to_string(n) + extension;
        };
        // A path held from an earlier run is kept while it is still one of
        // the part's names and no part before has taken it; until then no
        // other part takes it.
        const bool stable = autoDup && !isKind(part, BxLocalGenPart::getClassTypeId());
        bool heldIsOwnName = paths[i] == path;
        for (int n = 2; n < 200 && !heldIsOwnName; ++n)
            heldIsOwnName = paths[i] == clashName(n);
        if (stable && heldIsOwnName && hasOutput(paths[i], i) < 0) {
            if (leaves(paths[i]))
                fatal(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, url.text, paths[i].c_str());
            return;
        }
        auto taken = [&](const std::string& name) {
            if (hasOutput(name, i) >= 0)
                return true;
            for (size_t k = i + 1; stable && k < queue_.size(); ++k) {
                if (paths[k] == name && isKind(queue_[k], BxLocalPart::getClassTypeId())
                    && !isKind(queue_[k], BxLocalGenPart::getClassTypeId()))
                    return true;
            }
            return false;
        };
        std::string candidate = path;
        const int j = hasOutput(path, i);
        if (autoDup && taken(path)) {
            for (int n = 2;; ++n) {
                candidate = clashName(n);
                if (!taken(candidate))
                    break;
            }
        } else if (j >= 0) {
            errors.push_back(std::string("FATAL: ")
                             + BxMsgs::getMsg(BxMsgs::DUP_OUTPUT_PATH, 1000, 3, url.text,
                                              queue_[j]->getUrl()->text, path.c_str()));
        }
        paths[i] = candidate;
        if (leaves(candidate))
            fatal(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, url.text, candidate.c_str());
    }

    BxEngine& engine_;
    const std::vector<BxPart*>& queue_;
    BxMappingTree tree_;
};

JnBool recordQueue(const BxEngine* engine, BxErrorList&, void* data, int, int index, int)
{
    auto* queue = static_cast<std::vector<BxPart*>*>(data);
    if (index >= static_cast<int>(queue->size()))
        queue->resize(index + 1);
    (*queue)[index] = engine->getCurrentPart();
    return true;
}

class RandomSite {
public:
    explicit RandomSite(unsigned seed) : random(seed), engine(newEngine())
    {
        script.tag = "doc";
        registerScript(*engine, "*", script);
        // Some names need escaping in a URL, read as a scheme, or hold dots.
        const char* dirs[] = {"a", "b", "b/c", "d", "d/a", "s p"};
        const char* names[] = {"x.html", "y.png", "README", ".cshrc", "z.tar.gz", "x__2.html", "y",
                               "a:b.html", "h#1.html", "p%2e.png", "s;c?.css", "..x.html", "x."};
        for (const char* d : dirs)
            dir.makeDir(d);
        for (const char* d : dirs) {
            for (const char* n : names) {
                if (pick(3) == 0)
                    continue;
                files.push_back(std::string(d) + "/" + n);
                dir.writeFile(files.back());
            }
        }
        // Each document refers to a few others, to remote URLs, and sometimes
        // makes a generated part that it refers to.
        for (const std::string& file : files) {
            std::vector<std::string>& refs = script.refs[dir.at(file)];
            for (int r = pick(5); r > 0; --r)
                refs.push_back(urlOf(files[pick(static_cast<int>(files.size()))]));
            if (pick(4) == 0)
                refs.push_back("http://example.com/" + std::string(names[pick(7)]));
        }
        script.onDocument = [this](BxPacker&, BxEngine* e, BxErrorList&) {
            BxPart* self = e->getCurrentPart();
            if (pick(3) != 0)
                return;
            BxRef** refs = new BxRef*[2]{new BxRef(nullptr, self, BxRef::GEN_FROM, "g"), nullptr};
            const char* genNames[] = {"x.html", "gen.html", "y.png"};
            BxPart* gen = e->getGenPart(refs, genNames[pick(3)]);
            if (gen)
                self->addReference(new BxRef(self, gen, BxRef::INLINES, nullptr));
        };
        engine->addRoot(partFor(*engine, urlOf(files[0])));
        for (int r = 1 + pick(3); r > 0; --r)
            engine->addRoot(partFor(*engine, urlOf(files[pick(static_cast<int>(files.size()))])));
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::string urlOf(const std::string& file) const
    {
        return fileUrl(BxLocalPart::escapeFilePath(dir.at(file).c_str()).getString());
    }

    void discover()
    {
        BxErrorList errors;
        engine->discover(errors, recordQueue, &queue, 0);
    }

    // Random mappings, suggestions and policies for the next run.
    void shuffleSettings()
    {
        const char* froms[] = {"a/", "b/", "b/c/", "d", "d/a/x.html", ""};
        const char* tos[] = {"m/", "m/", "./n/", "/abs/", "http://remote.example/p/", "m/x.html",
                             "file:", "../up/", "q/./r/", "%2e%2e/esc/", "m//w/", "t:u/"};
        for (int k = pick(4); k > 0; --k) {
            QuorlUrl from(fileUrl(dir.at(froms[pick(6)])).c_str());
            QuorlUrl to(tos[pick(12)]);
            BxErrorList ignored;
            if (pick(5) == 0)
                engine->removeMapping(&from, ignored);
            else
                engine->addMapping(&from, &to, ignored);
        }
        if (pick(4) == 0) {
            QuorlUrl from("http://example.com/");
            QuorlUrl to(pick(2) ? "local/" : "http://mirror.example/");
            BxErrorList ignored;
            engine->addMapping(&from, &to, ignored);
        }
        const char* suggestions[] = {"x.html", "main.html", "y.png", "c:d.html", "..", "e#f.png", nullptr};
        for (BxPart* part : queue) {
            if (pick(6) == 0)
                part->suggestBaseName(suggestions[pick(7)]);
        }
        engine->setAutoDupHandling(pick(3) != 0);
        engine->setDefaultMappingType(pick(3) == 0 ? BxEngine::MAP_FULL_PATH : BxEngine::MAP_FLAT);
    }

    std::mt19937 random;
    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    HandlerScript script;
    std::vector<std::string> files;
    std::vector<BxPart*> queue;
};

class NamingDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(NamingDifferentialTest, IndexedNamingMatchesTheDirectRules)
{
    RandomSite site(GetParam());
    site.discover();
    ASSERT_FALSE(site.queue.empty());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        site.shuffleSettings();
        DirectNaming expected(*site.engine, site.queue);
        expected.run();
        BxErrorList errors;
        site.engine->setOutputLocations(errors);

        for (size_t i = 0; i < site.queue.size(); ++i) {
            const BxPart* part = site.queue[i];
            EXPECT_EQ(part->getOutputPath().getString(), expected.paths[i])
                << i << " " << part->getUrl()->text;
            JnString from, to;
            part->getMappingUsed(from, to);
            EXPECT_EQ(from.getString(), expected.mappings[i].first) << i;
            EXPECT_EQ(to.getString(), expected.mappings[i].second) << i;
        }
        EXPECT_EQ(errorTexts(errors), expected.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NamingDifferentialTest, ::testing::Range(1u, 41u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "seed" + std::to_string(info.param);
                         });

}  // namespace
