// PassMemoTest.cpp - the memo that discovery and packaging keep of parts by
// URL and of directories' real paths gives exactly what the uncached
// canonical form gives: through symbolic-link directories and leaves,
// dangling links, "..", missing files and a relative package directory.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalPart.h>

#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
