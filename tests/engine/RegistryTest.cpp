// RegistryTest.cpp - part ids, registration, lookup by URL, roots and trusted
// prefixes.
#include "EngineHarness.h"
#include "TempDir.h"

// White box: the walk over reachable parts is not on the facade.
#include "../../src/engine/BxEngineRep.h"

#include <BxLocalGenPart.h>
#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : engine(newEngine()) {}

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
};

TEST_F(RegistryTest, IdsStartAtOneAndEveryCreatedPartTakesOne)
{
    EXPECT_EQ(engine->getPartId(), 1u);
    EXPECT_EQ(engine->getPartId(), 2u);
    BxPart* remote = partFor(*engine, "http://example.com/a.html");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->getId(), 3u);
    EXPECT_EQ(partFor(*engine, "http://example.com/a.html"), remote);  // found, no new id
    EXPECT_EQ(engine->getPartId(), 4u);
}

TEST_F(RegistryTest, KindFollowsTheUrl)
{
    engine->addTrustMe("http://cdn.example.com/");
    dir.writeFile("a.html");
    struct Case {
        std::string url;
        JnType type;
    } cases[] = {
        {"http://example.com/x", BxRemotePart::getClassTypeId()},
        {"relative/path.html", BxRemotePart::getClassTypeId()},  // no scheme counts as remote
        {"http://cdn.example.com/x.js", BxTrustedPart::getClassTypeId()},
        {fileUrl(dir.at("a.html")), BxLocalRealPart::getClassTypeId()},
    };
    for (const Case& c : cases) {
        BxPart* part = partFor(*engine, c.url);
        ASSERT_NE(part, nullptr) << c.url;
        EXPECT_TRUE(part->getTypeId() == c.type) << c.url;
    }
}

TEST_F(RegistryTest, FragmentAndQueryFindTheSameDocument)
{
    dir.writeFile("a.html");
    const std::string url = fileUrl(dir.at("a.html"));
    BxPart* part = partFor(*engine, url);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(partFor(*engine, url + "#frag"), part);
    EXPECT_EQ(partFor(*engine, url + "?q=1"), part);
    EXPECT_STREQ(part->getUrl()->text, url.c_str());
    QuorlUrl withFragment((url + "#x").c_str());
    EXPECT_EQ(engine->findPart(&withFragment), part);
}

TEST_F(RegistryTest, SymbolicLinkAndDotsNameTheSameLocalPart)
{
    dir.makeDir("d");
    dir.writeFile("d/a.html");
    dir.makeSymlink(dir.at("d"), "link");
    BxPart* part = partFor(*engine, fileUrl(dir.at("d/a.html")));
    EXPECT_EQ(partFor(*engine, fileUrl(dir.at("link/a.html"))), part);
    EXPECT_EQ(partFor(*engine, fileUrl(dir.at("d/../d/./a.html"))), part);
}

TEST_F(RegistryTest, NothingIsMadeForMissingFilesOrInlineData)
{
    for (const char* url : {"file:/nonexistent/x.html", "data:,hello", "javascript:void(0)"}) {
        EXPECT_EQ(partFor(*engine, url), nullptr) << url;
    }
    EXPECT_EQ(engine->getPartId(), 1u);  // no id was drawn
}

TEST_F(RegistryTest, AddPartRefusesATakenIdAndIsKnownPartGoesById)
{
    BxPart* first = BxRemotePart::create(new QuorlUrl("http://a/"), 7, BxRemotePart::NOT_FETCHED, 0);
    BxPart* sameId = BxRemotePart::create(new QuorlUrl("http://b/"), 7, BxRemotePart::NOT_FETCHED, 0);
    EXPECT_TRUE(engine->addPart(first));
    EXPECT_FALSE(engine->addPart(sameId));
    EXPECT_TRUE(engine->isKnownPart(sameId));
    EXPECT_EQ(engine->find(7), first);
    EXPECT_EQ(engine->find(8), nullptr);
    QuorlUrl b("http://b/");
    EXPECT_EQ(engine->findPart(&b), nullptr);
    delete sameId;
}

TEST_F(RegistryTest, FindPartGivesTheFirstRegisteredAndNeverAGeneratedPart)
{
    BxPart* gen = BxLocalGenPart::create(new QuorlUrl("file:/gen/x.html"), 1);
    engine->addPart(gen);
    QuorlUrl genUrl("file:/gen/x.html");
    EXPECT_EQ(engine->findPart(&genUrl), nullptr);

    BxPart* first = BxRemotePart::create(new QuorlUrl("http://a/"), 3, BxRemotePart::NOT_FETCHED, 0);
    BxPart* second = BxRemotePart::create(new QuorlUrl("http://a/"), 2, BxRemotePart::NOT_FETCHED, 0);
    engine->addPart(first);
    engine->addPart(second);
    QuorlUrl a("http://a/");
    EXPECT_EQ(engine->findPart(&a), first);
}

TEST_F(RegistryTest, RootsAreKeptOnceInOrder)
{
    BxPart* a = partFor(*engine, "http://a/");
    BxPart* b = partFor(*engine, "http://b/");
    EXPECT_TRUE(engine->addRoot(a));
    EXPECT_FALSE(engine->addRoot(a));
    EXPECT_TRUE(engine->addRoot(b));
    ASSERT_EQ(engine->getNumRoots(), 2);
    EXPECT_EQ(engine->getIthRoot(0), a);
    EXPECT_EQ(engine->getIthRoot(1), b);

    EXPECT_TRUE(engine->removeRoot(a));
    EXPECT_FALSE(engine->removeRoot(a));
    EXPECT_EQ(engine->getIthRoot(0), b);

    engine->addRoot(a);
    engine->removeAllRoots();
    EXPECT_EQ(engine->getNumRoots(), 0);
    EXPECT_EQ(engine->find(a->getId()), a);
}

TEST_F(RegistryTest, TrustedPrefixes)
{
    EXPECT_TRUE(engine->addTrustMe("http://cdn.example.com/lib/"));
    EXPECT_FALSE(engine->addTrustMe("http://cdn.example.com/lib/"));
    EXPECT_FALSE(engine->addTrustMe(nullptr));
    EXPECT_EQ(engine->getNumTrustMes(), 1);
    EXPECT_STREQ(engine->getIthTrustMe(0), "http://cdn.example.com/lib/");

    const char* ref = "http://cdn.example.com/lib/x.js?v=2#top";
    EXPECT_TRUE(engine->isTrustedRef(ref));
    EXPECT_FALSE(engine->isTrustedRef("http://cdn.example.com/other/x.js"));
    EXPECT_FALSE(engine->isTrustedRef(nullptr));

    BxPart* trusted = partFor(*engine, ref);
    ASSERT_NE(trusted, nullptr);
    EXPECT_TRUE(trusted->getTypeId() == BxTrustedPart::getClassTypeId());
    EXPECT_STREQ(trusted->getUrl()->text, ref);  // query and fragment kept
    EXPECT_EQ(partFor(*engine, ref), trusted);
    EXPECT_NE(partFor(*engine, "http://cdn.example.com/lib/x.js"), trusted);  // only the same URL

    EXPECT_FALSE(engine->removeTrustMe("http://cdn.example.com/"));
    EXPECT_TRUE(engine->removeTrustMe("http://cdn.example.com/lib/"));
    EXPECT_FALSE(engine->isTrustedRef(ref));
    EXPECT_EQ(engine->getNumTrustMes(), 0);
}

TEST_F(RegistryTest, RemoveAllTrustMesLeavesNothingTrusted)
{
    engine->addTrustMe("http://a.example.com/");
    engine->addTrustMe("http://b.example.com/x/");
    engine->removeAllTrustMes();
    EXPECT_EQ(engine->getNumTrustMes(), 0);
    EXPECT_FALSE(engine->isTrustedRef("http://a.example.com/y"));
    EXPECT_FALSE(engine->isTrustedRef("http://b.example.com/x/y"));
    EXPECT_TRUE(engine->addTrustMe("http://a.example.com/"));
    EXPECT_TRUE(engine->isTrustedRef("http://a.example.com/y"));
}

// The two spellings are separate prefixes but one node of the prefix tree.
TEST_F(RegistryTest, RemovingOnePrefixKeepsAnotherThatSharesItsNode)
{
    engine->addTrustMe("http://h/dir");
    engine->addTrustMe("http://h/dir/");
    engine->removeTrustMe("http://h/dir/");
    EXPECT_EQ(engine->getNumTrustMes(), 1);
    EXPECT_TRUE(engine->isTrustedRef("http://h/dir/x.js"));
}

// Roots first, then breadth first in reference order; a cycle ends, and a
// registered part that no root reaches is left out.
TEST(CollectAllPartsTest, ListsEachReachablePartOnceRootsFirst)
{
    BxEngineRep rep(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    std::map<char, BxPart*> part;
    for (char name : std::string("abcde")) {
        QuorlUrl url((std::string("http://example.com/") + name).c_str());
        part[name] = rep.getPart(&url);
        ASSERT_NE(part[name], nullptr);
    }
    Vector<BxPart> none;
    rep.collectAllParts(none);
    EXPECT_EQ(none.getLength(), 0);

    for (const char* link : {"ab", "ac", "cd", "da", "bd", "ed"}) {
        BxPart* from = part[link[0]];
        from->addReference(new BxRef(from, part[link[1]], BxRef::REFERENCES, nullptr));
    }
    rep.addRoot(part['a']);
    rep.addRoot(part['c']);

    Vector<BxPart> out;
    rep.collectAllParts(out);
    std::string order;
    for (int i = 0; i < out.getLength(); ++i)
        order += out[i]->getUrl()->text[std::strlen(out[i]->getUrl()->text) - 1];
    EXPECT_EQ(order, "acbd");
}

TEST_F(RegistryTest, CanonicalAndDocumentUrls)
{
    QuorlUrl remote("http://example.com/a.html;p?q#f");
    std::unique_ptr<QuorlUrl> copy(BxEngine::makeCanonicalUrl(&remote, true));
    EXPECT_STREQ(copy->text, remote.text);
    std::unique_ptr<QuorlUrl> document(BxEngine::makeDocumentUrl(&remote));
    EXPECT_STREQ(document->text, "http://example.com/a.html");

    QuorlUrl local("file://localhost/tmp_mnt/x/y.html");
    std::unique_ptr<QuorlUrl> canonical(BxEngine::makeCanonicalUrl(&local, false));
    EXPECT_STREQ(canonical->text, "file:/x/y.html");
}

}  // namespace
