// NamingTest.cpp - output paths: the default policies, mappings, suggested
// base names, clash names, the mapping used, and the diagnostics of the pass.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxRef.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NamingTest : public ::testing::Test {
protected:
    NamingTest() : engine(newEngine())
    {
        script.tag = "doc";
        registerScript(*engine, "*", script);
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
    }

    // Makes every named file (with its folders) and makes them roots, in order.
    std::vector<BxPart*> roots(const std::vector<std::string>& names)
    {
        std::vector<BxPart*> parts;
        for (const std::string& name : names) {
            makeFile(name);
            BxPart* part = partFor(*engine, fileUrl(dir.at(name)));
            engine->addRoot(part);
            parts.push_back(part);
        }
        return parts;
    }

    void makeFile(const std::string& name)
    {
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            if (access(dir.at(name.substr(0, slash)).c_str(), F_OK) != 0)
                dir.makeDir(name.substr(0, slash));
        }
        dir.writeFile(name);
    }

    void map(const std::string& from, const std::string& to)
    {
        QuorlUrl fromUrl(from.c_str());
        QuorlUrl toUrl(to.c_str());
        ASSERT_TRUE(engine->addMapping(&fromUrl, &toUrl, errors));
    }

    // Discovers and names; the naming pass's answer.
    bool name()
    {
        engine->discover(errors, nullptr, nullptr, 0);
        return engine->setOutputLocations(errors);
    }

    static std::string out(const BxPart* part) { return part->getOutputPath().getString(); }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
    HandlerScript script;
};

TEST_F(NamingTest, FlatPolicyUsesBaseNamesAndNumbersClashes)
{
    auto parts = roots({"scene/a.wrl", "other/a.wrl", "third/a.wrl", "img/a.tar.gz",
                        "x/img/a.tar.gz", "README", "y/README", ".cshrc", "z/.cshrc"});
    name();  // the files without a known type cost CANT_TYPE_FILE diagnostics
    const char* expected[] = {"a.wrl",     "a__2.wrl", "a__3.wrl",  "a.tar.gz", "a__2.tar.gz",
                              "README",    "README__2", ".cshrc",   "__2.cshrc"};
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(out(parts[i]), expected[i]) << i;
}

// A part that holds a path from an earlier run (a host restores them from
// its saved package) keeps it while it still fits, and the path is reserved
// for it: a new clash reached earlier takes the next free number.
TEST_F(NamingTest, HeldPathsAreKeptAndReserved)
{
    auto parts = roots({"c/logo.png", "a/logo.png", "b/logo.png", "d/logo.png", "e/photo.png"});
    parts[1]->setOutputPath("logo.png");
    parts[2]->setOutputPath("logo__2.png");
    parts[3]->setOutputPath("img/logo.png");  // no longer fits: nothing maps d into img/
    parts[4]->setOutputPath("logo__5.png");   // a clash name of another name
    ASSERT_TRUE(name()) << errors.toString().getString();
    const char* expected[] = {"logo__3.png", "logo.png", "logo__2.png", "logo__4.png", "photo.png"};
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(out(parts[i]), expected[i]) << i;

    // Without automatic clash handling a clash is an error, as in a fresh run.
    engine->setAutoDupHandling(false);
    parts[0]->setOutputPath("");
    BxErrorList clash;
    engine->setOutputLocations(clash);
    EXPECT_TRUE(clash.anyFatal());
    EXPECT_EQ(out(parts[0]), "logo.png");
}

TEST_F(NamingTest, FullPathPolicyKeepsThePathBelowTheStage)
{
    auto parts = roots({"scene/a.wrl"});
    engine->setDefaultMappingType(BxEngine::MAP_FULL_PATH);
    EXPECT_TRUE(name());
    EXPECT_EQ(out(parts[0]), dir.at("scene/a.wrl").substr(1));
}

TEST_F(NamingTest, ClashInsideAMappedDirectoryKeepsTheDirectory)
{
    auto parts = roots({"p/img/a.tar.gz", "q/img/a.tar.gz"});
    map(fileUrl(dir.at("p/")), "img/");
    map(fileUrl(dir.at("q/")), "img/");
    name();
    EXPECT_EQ(out(parts[0]), "img/img/a.tar.gz");
    EXPECT_EQ(out(parts[1]), "img/img/a__2.tar.gz");
}

TEST_F(NamingTest, MappingUsedIsRecordedAndEmptyWithoutOne)
{
    auto parts = roots({"site/img/a.gif", "loose.gif"});
    map(fileUrl(dir.at("site/")), "pkg/");
    EXPECT_TRUE(name());
    EXPECT_EQ(out(parts[0]), "pkg/img/a.gif");
    JnString from, to;
    parts[0]->getMappingUsed(from, to);
    EXPECT_STREQ(from.getString(), fileUrl(dir.at("site/")).c_str());
    EXPECT_STREQ(to.getString(), "pkg/");
    parts[1]->getMappingUsed(from, to);
    EXPECT_STREQ(from.getString(), "");
    EXPECT_STREQ(to.getString(), "");
}

TEST_F(NamingTest, SuggestedBaseNameReplacesTheFileNameAndTakesPartInTheMatch)
{
    auto parts = roots({"site/index.wrl", "loose/x.wrl"});
    parts[0]->suggestBaseName("main.wrl");
    parts[1]->suggestBaseName("main.wrl");
    map(fileUrl(dir.at("site/main.wrl")), "top.wrl");
    EXPECT_TRUE(name());
    EXPECT_EQ(out(parts[0]), "top.wrl");
    EXPECT_EQ(out(parts[1]), "main.wrl");
}

TEST_F(NamingTest, WithoutAutoDupAClashIsFatalAndBothKeepThePath)
{
    auto parts = roots({"a/x.html", "b/x.html"});
    engine->setAutoDupHandling(false);
    EXPECT_FALSE(name());
    EXPECT_EQ(out(parts[0]), "x.html");
    EXPECT_EQ(out(parts[1]), "x.html");
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0], "FATAL: Both \"" + fileUrl(dir.at("b/x.html")) + "\" and \""
                                         + fileUrl(dir.at("a/x.html"))
                                         + "\" map to \"x.html\" in the output directory!");
}

// Generated parts are named after the others and always get clash names.
TEST_F(NamingTest, GeneratedPartsAreNamedLastWithClashNamesWhateverTheSetting)
{
    auto parts = roots({"a/g.html", "b/src.txt"});
    BxPart* gen = nullptr;
    script.onDocument = [&](BxPacker& packer, BxEngine* e, BxErrorList&) {
        if (engine->getCurrentPart() != parts[1])
            return;
        BxRef** refs = new BxRef*[2]{new BxRef(nullptr, parts[1], BxRef::GEN_FROM, "x"), nullptr};
        gen = e->getGenPart(refs, "g.html");
        parts[1]->addReference(new BxRef(parts[1], gen, BxRef::INLINES, nullptr));
        (void)packer;
    };
    engine->setAutoDupHandling(false);
    EXPECT_TRUE(name()) << errors.toString().getString();
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(out(parts[0]), "g.html");
    EXPECT_EQ(out(gen), "g__2.html");
}

TEST_F(NamingTest, RemotePartsKeepTheirUrlWithoutClashCheck)
{
    auto parts = roots({"index.html"});
    script.refs[dir.at("index.html")] = {"http://example.com/a/x.png", "http://example.com/b/x.png",
                                         "http://example.com/a/x.png?v=2#f"};
    EXPECT_TRUE(name());
    BxPart* a = partFor(*engine, "http://example.com/a/x.png");
    EXPECT_EQ(out(a), "http://example.com/a/x.png");
    EXPECT_EQ(out(partFor(*engine, "http://example.com/b/x.png")), "http://example.com/b/x.png");
}

TEST_F(NamingTest, MappingsAcrossTheLocalBoundaryAreFatal)
{
    auto parts = roots({"site/a.html"});
    script.refs[dir.at("site/a.html")] = {"http://example.com/r.png"};
    map(fileUrl(dir.at("site/")), "http://elsewhere.example/pub/");
    map("http://example.com/", "local/");
    EXPECT_FALSE(name());
    EXPECT_EQ(out(parts[0]), "pub/a.html");
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{
                  "FATAL: Local document \"" + fileUrl(dir.at("site/a.html"))
                      + "\" was mapped to a non-local location (\"http://elsewhere.example/pub/a.html\")\n",
                  "FATAL: Remote document \"http://example.com/r.png\" was mapped to a local "
                  "location (\"local/r.png\")\n"}));
}

TEST_F(NamingTest, LocalPartMappedToAnEmptyPathIsFatal)
{
    auto parts = roots({"a.html"});
    map(fileUrl(dir.at("a.html")), "file:");
    EXPECT_FALSE(name());
    EXPECT_EQ(out(parts[0]), "");
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0], "FATAL: Local document \"" + fileUrl(dir.at("a.html"))
                                         + "\" was mapped to a URL with an empty location (\"file:\")\n");
}

// A location that climbs out of the stage is refused, through a mapping, a
// suggested name or an escape.
TEST_F(NamingTest, OutputPathsThatLeaveTheStageAreFatal)
{
    auto parts = roots({"m/a.html", "s/b.html", "e/c.html", "ok/./d.html"});
    map(fileUrl(dir.at("m/")), "../outside/");
    map(fileUrl(dir.at("s/")), "sub/");
    parts[1]->suggestBaseName("../../b.html");
    map(fileUrl(dir.at("e/")), "x/%2E%2E/%2e%2e/");
    EXPECT_FALSE(name());
    EXPECT_EQ(out(parts[3]), "d.html");
    const std::vector<std::string> texts = errorTexts(errors);
    ASSERT_EQ(texts.size(), 3u) << errors.toString().getString();
    EXPECT_EQ(texts[0], "FATAL: Local document \"" + fileUrl(dir.at("m/a.html"))
                            + "\" was mapped to a non-local location (\"../outside/a.html\")\n");
    EXPECT_NE(texts[1].find("(\"sub/../../b.html\")"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("x/%2E%2E/%2e%2e/c.html"), std::string::npos) << texts[2];
}

TEST_F(NamingTest, AnEarlierWarningMakesThePassAnswerFalse)
{
    roots({"a.html"});
    errors.append(new BxError("w", BxError::WARNING));
    EXPECT_FALSE(name());
}

TEST_F(NamingTest, SecondRunOverwritesAndKeepsTheSameNames)
{
    auto parts = roots({"a/x.html", "b/x.html"});
    EXPECT_TRUE(name());
    EXPECT_TRUE(engine->setOutputLocations(errors));
    EXPECT_EQ(out(parts[0]), "x.html");
    EXPECT_EQ(out(parts[1]), "x__2.html");
}

// Removing one of two froms that share a node of the tree leaves the other
// mapping in force, as a restored database would have it.
TEST_F(NamingTest, MappingListAndTreeStayInStep)
{
    auto parts = roots({"h/docs/a.html"});
    map(fileUrl(dir.at("h/docs")), "A/");
    map(fileUrl(dir.at("h/docs/")), "B/");
    QuorlUrl second(fileUrl(dir.at("h/docs/")).c_str());
    engine->removeMapping(&second, errors);
    ASSERT_EQ(engine->getNumMappings(), 1);
    EXPECT_TRUE(name());
    EXPECT_EQ(out(parts[0]), "A/a.html");

    // Replacing the first's target keeps list order, so the later from wins.
    map(fileUrl(dir.at("h/docs/")), "B/");
    map(fileUrl(dir.at("h/docs")), "C/");
    EXPECT_TRUE(engine->setOutputLocations(errors));
    EXPECT_EQ(out(parts[0]), "B/a.html");
}

TEST_F(NamingTest, RemoveDotsDropsDotPiecesAndKeepsDotDot)
{
    auto parts = roots({"a.gif", "b.gif"});
    map(fileUrl(dir.at("a.gif")), "./x/./a.gif");
    map(fileUrl(dir.at("b.gif")), "/y/../b.gif");
    name();
    EXPECT_EQ(out(parts[0]), "x/a.gif");
    EXPECT_EQ(out(parts[1]), "y/../b.gif");
}

}  // namespace
