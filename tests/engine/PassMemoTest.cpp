// PassMemoTest.cpp - the memo that discovery and packaging keep of parts by
// URL and of directories' real paths gives exactly what the uncached
// canonical form gives: through symbolic-link directories and leaves,
// dangling links, "..", missing files and a relative package directory. And
// in both passes the references of documents in several folders (linked ones
// too), which the pass remembers by folder or, for those without a path, by
// document, give the parts and rewritten texts that the engine gives outside a
// pass, with or without trusted prefixes added half way, asked once or again (what
// packaging remembers of them), placed flat or by their full paths; as the
// places in the stage found once per pass, by the listings of their folders,
// give the ones found each time, where a file is already there too.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalPart.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>

namespace {

// Reports every reference with its own flags, so that none is dropped as a
// duplicate and the document's references line up with what it was given.
class DistinctRefPacker : public BxPacker {
public:
    DistinctRefPacker(const std::vector<std::string>& refs, BxEngine* engine, BxErrorList& errors)
        : BxPacker(engine, engine, errors, nullptr, nullptr, 0), refs_(refs)
    {
    }

    JnBool discoverFile(const char*, const char*) override
    {
        for (size_t i = 0; i < refs_.size(); ++i) {
            if (addRef(refs_[i].c_str(), static_cast<int>(i + 1) << 8))
                reported.push_back(i);
        }
        return true;
    }
    JnBool packageFile(const char*, const char*) override { return false; }

    std::vector<size_t> reported;

private:
    const std::vector<std::string>& refs_;
};

struct Script {
    std::vector<std::string> refs;
};

JnBool discoverScript(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    auto* script = static_cast<Script*>(data);
    if (engine->getCurrentPart() != engine->getIthRoot(0))
        return true;  // only the root refers to anything
    DistinctRefPacker packer(script->refs, engine, errors);
    return packer.doDiscover();
}

// The URL a part for url is registered under, without any memo.
std::string uncachedKey(const QuorlUrl& url)
{
    std::unique_ptr<QuorlUrl> canonical(BxEngine::makeCanonicalUrl(&url, true));
    std::unique_ptr<QuorlUrl> key(BxEngine::makeDocumentUrl(canonical.get()));
    return key->text;
}

TEST(PassMemoTest, RememberedPartsAreThoseOfTheUncachedForm)
{
    TempDir dir;
    dir.makeDir("site");
    dir.makeDir("site/sub");
    dir.makeDir("elsewhere");
    dir.writeFile("site/index.html");
    dir.writeFile("site/a.png");
    dir.writeFile("site/sub/b.png");
    dir.writeFile("elsewhere/c.png");
    dir.makeSymlink(dir.at("site/sub"), "site/linkdir");
    dir.makeSymlink(dir.at("elsewhere/c.png"), "site/linkleaf.png");
    dir.makeSymlink(dir.at("site/sub/b.png"), "site/sub/b2.png");
    dir.makeSymlink(dir.at("nowhere.png"), "site/dangling.png");
    dir.makeSymlink("../site", "elsewhere/back");

    Script script;
    script.refs = {
        "a.png", "a.png#x", "./a.png?q=1", "sub/b.png", "linkdir/b.png", "linkdir/b.png#y",
        "linkdir/../a.png", "sub/../a.png", "linkleaf.png", "linkleaf.png#z", "sub/b2.png",
        "linkdir/b2.png", "dangling.png", "missing.png", "sub/missing.png", "../elsewhere/back/a.png",
        "../elsewhere/back/linkdir/b.png", "file://" + dir.at("site/a.png"),
        "file://localhost" + dir.at("site/linkdir/b.png"), "sub", "sub/", "linkdir", ".",
        "http://example.com/r", "http://example.com/r#f", "a.png", "linkdir/b.png",
    };

    // Run from the temporary directory with a relative package directory.
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::unique_ptr<BxEngine> engine(newEngine());
    engine->quiteSetPkgDir("site/");
    engine->registerHandlers("*", discoverScript, &script, packageNothing, nullptr);
    engine->addRoot(partFor(*engine, fileUrl(dir.at("site/index.html"))));
    BxErrorList errors;
    engine->discover(errors, nullptr, nullptr, 0);
    ASSERT_EQ(chdir(before), 0);
    free(before);

    const BxPart* root = engine->getIthRoot(0);
    const QuorlUrl& base = *root->getUrl();
    int r = 0;
    int bad = 0;
    for (const std::string& ref : script.refs) {
        SCOPED_TRACE(ref);
        QuorlUrl resolved(ref.c_str(), &base);
        std::unique_ptr<QuorlUrl> canonical(BxEngine::makeCanonicalUrl(&resolved, true));
        const bool exists = access(canonical->path ? canonical->path : "", F_OK) == 0
                            || !BxLocalPart::isLocalUrl(&resolved);
        if (!exists) {
            ++bad;
            continue;
        }
        ASSERT_LT(r, root->getNumReferences());
        EXPECT_EQ(root->getIthReference(r)->getTo()->getUrl()->text, uncachedKey(resolved));
        ++r;
    }
    EXPECT_EQ(r, root->getNumReferences());
    // Each missing target is one bad reference; every document of the site
    // lies inside the package directory.
    int badRefs = 0, inside = 0;
    for (const std::string& text : errorTexts(errors)) {
        badRefs += text.find("has bad reference") != std::string::npos;
        inside += text.find("is in this package dir") != std::string::npos;
    }
    EXPECT_EQ(badRefs, bad);
    EXPECT_GT(inside, 0);
}

// Every document reports, and then patches, every reference of a table; the
// answers are kept for comparison with the engine's answers outside a pass.
struct RefTable {
    std::vector<std::string> refs;
    std::vector<std::string> trusted;  // prefixes added during discovery of the third document
    std::map<std::string, std::vector<std::string>> targets;  // document path -> each reference's target URL
    // document path -> what patchRef gave, for every reference and then for
    // every one again
    std::map<std::string, std::vector<std::string>> patched;
    std::map<std::string, std::string> packageTo;  // document path -> getPackageTo during packaging
    int discovered = 0;
};

class RefTablePacker : public BxPacker {
public:
    RefTablePacker(RefTable& table, BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors)
        : BxPacker(engine, constEngine, errors, nullptr, nullptr, 0), table_(table)
    {
    }

    JnBool discoverFile(const char* fromPath, const char*) override
    {
        if (++table_.discovered == 3) {
            for (const std::string& prefix : table_.trusted)
                getEngine()->addTrustMe(prefix.c_str());
        }
        std::vector<std::string>& targets = table_.targets[fromPath];
        for (const std::string& ref : table_.refs) {
            const int before = part->getNumReferences();
            const bool added = addRef(ref.c_str(), BxRef::REFERENCES | (static_cast<int>(targets.size()) << 8));
            targets.push_back(!added ? "(bad)"
                              : part->getNumReferences() > before
                                  ? part->getIthReference(before)->getTo()->getUrl()->text
                                  : "(none)");
        }
        return true;
    }

    JnBool packageFile(const char* fromPath, const char*) override
    {
        const std::unique_ptr<QuorlUrl> to(getConstEngine()->getPackageTo(part));
        table_.packageTo[fromPath] = to->text;
        std::vector<std::string>& patched = table_.patched[fromPath];
        for (int round = 0; round < 2; ++round) {
            for (const std::string& ref : table_.refs) {
                JnString out("(unchanged)");
                const bool result = patchRef(ref.c_str(), out);
                patched.push_back((result ? "yes " : "no ") + std::string(out.getString()));
            }
        }
        return true;
    }

private:
    RefTable& table_;
};

JnBool discoverRefTable(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    RefTablePacker packer(*static_cast<RefTable*>(data), engine, engine, errors);
    return packer.doDiscover();
}

JnBool packageRefTable(const BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    RefTablePacker packer(*static_cast<RefTable*>(data), nullptr, engine, errors);
    return packer.doPackage();
}

TEST(PassMemoTest, ReferencesInAPassGiveWhatTheyGiveOutsideIt)
{
    // Without trusted prefixes discovery remembers what its references name too.
    for (int run = 0; run < 4; ++run) {
        const BxEngine::DefaultMappingType mapping = run % 2 ? BxEngine::MAP_FULL_PATH : BxEngine::MAP_FLAT;
        const bool trustHalfWay = run >= 2;
        SCOPED_TRACE(std::string(mapping == BxEngine::MAP_FLAT ? "flat" : "full paths")
                     + (trustHalfWay ? ", prefixes trusted half way" : ""));
        TempDir dir;
        for (const char* name : {"pkg", "pkg/.scratch", "pkg/.scratch/stage", "site", "site/a", "site/a/deep",
                                 "site/b", "other"})
            dir.makeDir(name);
        const std::vector<std::string> documents = {"site/a/one.html", "site/a/two.html", "site/b/one.html",
                                                    "site/a/deep/three.html", "site/linked/four.html",
                                                    "site/a/b;x.html", "site/index.html"};
        dir.makeSymlink(dir.at("site/a"), "site/linked");
        dir.makeSymlink(dir.at("pkg"), "pkglink");
        for (const std::string& name : documents)
            if (name.find("linked") == std::string::npos)
                dir.writeFile(name);
        dir.writeFile("site/linked/four.html");
        for (const char* name : {"site/a/x.png", "site/b/x.png", "site/x.png", "site/a/deep/x.png", "other/y.png",
                                 "site/a/%41.png", "site/a/-x.png", "site/a/~x.png", "site/a/_x.png"})
            dir.writeFile(name);
        // Places already taken in the stage, named as flat placing names them.
        dir.writeFile("pkg/.scratch/stage/one.html");
        dir.writeFile("pkg/.scratch/stage/x.png");

        const std::string siteX = dir.at("site/x.png");
        RefTable table;
        table.refs = {"x.png", "x.png#f", "x.png#g", "x.png?v=1#f", "./x.png?q=1", "../x.png", "../../other/y.png",
                      "deep/x.png", "../b/x.png", "", "#top", "#", "#other", "?q", "?q#top", ";p", "one.html",
                      "one.html#s", "one.html#t", "two.html", "../a/one.html", "../a/one.html#s",
                      "/" + siteX.substr(1), "file://" + siteX, "file://" + siteX + "#f", "file:x.png",
                      "%2541.png", "-x.png", "~x.png", "_x.png", "deep/../x.png", "../linked/x.png",
                      "http://example.com/p", "http://example.com/p#f", "//example.com/q", "http:relative",
                      "missing.png", "missing.png#f", "data:,x", "data:,x#f", "https://trusted.example/t?v=1",
                      "https://trusted.example/t#f", "four.html", "four.html#f", "index.html", "../index.html",
                      "b;x.html", "b;x.html#f", ".", "..", "./", "../a/", "x.png;p", "?", ";", "#top?q",
                      "deep/./x.png", "deep/x.png/..", "..//x.png"};
        if (trustHalfWay)
            table.trusted = {"https://trusted.example/", "file:" + dir.at("site/linked") + "/"};
        // Each document refers to the next, so that discovery reaches them all.
        std::unique_ptr<BxEngine> engine(newEngine());
        engine->quiteSetPkgDir(dir.at("pkglink").c_str());
        engine->setDefaultMappingType(mapping);
        engine->registerHandlers("*", discoverRefTable, &table, packageRefTable, &table);
        for (const std::string& name : documents) {
            const std::unique_ptr<QuorlUrl> url(BxLocalPart::makeFileUrl(dir.at(name).c_str()));
            ASSERT_TRUE(engine->addRoot(engine->getPart(url.get()))) << name;
        }
        BxErrorList errors;
        engine->discover(errors, nullptr, nullptr, 0);
        // The last document's place is a folder that the directory pass
        // makes for an earlier one.
        for (const auto& placed : {std::make_pair(2, "taken/in.html"), std::make_pair(6, "taken")}) {
            const QuorlUrl to(placed.second);
            ASSERT_TRUE(engine->addMapping(engine->getIthRoot(placed.first)->getUrl(), &to, errors));
        }
        engine->setOutputLocations(errors);
        ASSERT_EQ(std::string(engine->getIthRoot(6)->getOutputPath().getString()), "taken");
        BxErrorList packaging;
        engine->package(packaging, nullptr, nullptr, 0);

        // Outside the passes nothing is remembered.
        ASSERT_EQ(engine->getNumRoots(), static_cast<int>(documents.size()));
        for (size_t d = 0; d < documents.size(); ++d) {
            const std::string& name = documents[d];
            SCOPED_TRACE(name);
            const BxPart* document = engine->getIthRoot(static_cast<int>(d));
            const std::string path = BxLocalPart::getFilePath(document->getUrl()).getString();
            ASSERT_EQ(table.targets.count(path) + table.patched.count(path), 2u);
            const std::unique_ptr<QuorlUrl> packageTo(engine->getPackageTo(const_cast<BxPart*>(document)));
            EXPECT_EQ(table.packageTo.at(path), packageTo->text);
            ASSERT_EQ(table.patched.at(path).size(), 2 * table.refs.size());
            for (size_t r = 0; r < table.refs.size(); ++r) {
                const std::string& ref = table.refs[r];
                SCOPED_TRACE(ref);
                const bool trusted = engine->isTrustedRef(ref.c_str());
                const QuorlUrl resolved(ref.c_str(), trusted ? nullptr : document->getReachedUrl());
                const bool immediate = BxPart::isImmediateDataUrl(&resolved);
                const BxPart* target = immediate ? nullptr : engine->findPart(&resolved);
                // The first two documents were discovered before the prefixes
                // were trusted, when the references named other parts.
                const bool trustedLater =
                    (d < 2) && (trusted || (target && engine->isTrustedRef(target->getUrl()->text)));
                if (!trustedLater) {
                    EXPECT_EQ(table.targets.at(path)[r], ref.empty() || immediate ? "(none)"
                                                         : target                 ? target->getUrl()->text
                                                                                  : "(bad)");
                }
                const std::string expected =
                    ref.empty() ? "no (unchanged)"
                    : immediate ? std::string("no ") + resolved.text
                    : target    ? "yes " + std::string(engine->remapReference(document, &resolved, target).getString())
                                : "no ";
                EXPECT_EQ(table.patched.at(path)[r], expected);
                EXPECT_EQ(table.patched.at(path)[table.refs.size() + r], expected);
            }
        }
        // Each reference that names no part is reported each time it is asked.
        int failed = 0;
        for (const auto& document : table.patched)
            for (const std::string& answer : document.second)
                failed += answer == "no ";
        int troubles = 0;
        for (const std::string& text : errorTexts(packaging))
            troubles += text.find("Can't patch reference") != std::string::npos;
        EXPECT_GT(failed, 0);
        EXPECT_EQ(troubles, failed);
    }
}

}  // namespace
