// PackagingTest.cpp - where parts are written, how references are remapped,
// and the packaging pass: directories, states, progress, the DOA stop, a
// second run, and parts whose output would leave the stage.
#include "EngineHarness.h"
#include "LineHandlers.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxRef.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

class PackagingTest : public ::testing::Test {
protected:
    PackagingTest() : engine(newEngine())
    {
        dir.makeDir("pkg");
        dir.makeDir("pkg/.scratch");
        dir.makeDir("pkg/.scratch/stage");
        dir.makeDir("src");
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
    }

    std::string src(const std::string& name) const { return dir.at("src/" + name); }
    std::string staged(const std::string& name) const
    {
        return dir.at("pkg/.scratch/stage/" + name);
    }

    void write(const std::string& name, const std::string& text)
    {
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            if (access(src(name.substr(0, slash)).c_str(), F_OK) != 0)
                dir.makeDir("src/" + name.substr(0, slash));
        }
        dir.writeFile("src/" + name, text);
    }

    BxPart* root(const std::string& name)
    {
        BxPart* part = partFor(*engine, fileUrl(src(name)));
        engine->addRoot(part);
        return part;
    }

    void map(const std::string& from, const std::string& to)
    {
        QuorlUrl fromUrl(from.c_str());
        QuorlUrl toUrl(to.c_str());
        engine->addMapping(&fromUrl, &toUrl, errors);
    }

    // Discovery, naming and packaging with the line handlers.
    void run()
    {
        registerLineHandlers(*engine);
        engine->discover(errors, nullptr, nullptr, 0);
        engine->setOutputLocations(errors);
        engine->package(errors, recordProgress, &progress, 0);
    }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
    ProgressLog progress;
};

TEST_F(PackagingTest, ReferencesBecomeRelativePathsWithTheirOwnComponents)
{
    write("docs/a.html", "title\n"
                         "ref ../img/b.gif?x=1#top\n"
                         "ref #view1\n"
                         "ref http://example.com/r.png;p?q=1#f\n"
                         "ref data:text/plain,hi\n"
                         "ref ../img/b.gif\n");
    write("img/b.gif", "GIF89a");
    root("docs/a.html");
    map(fileUrl(src("docs/")), "docs/");
    map(fileUrl(src("img/")), "img/");
    run();

    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(readWhole(staged("docs/a.html")), "title\n"
                                                "ref ../img/b.gif?x=1#top\n"
                                                "ref #view1\n"
                                                "ref http://example.com/r.png;p?q=1#f\n"
                                                "ref data:text/plain,hi\n"
                                                "ref ../img/b.gif\n");
    EXPECT_EQ(readWhole(staged("img/b.gif")), "GIF89a");
    EXPECT_EQ(engine->getState(), BxEngine::PACKAGED);
}

TEST_F(PackagingTest, FlatPackagesRewriteAcrossFormerDirectories)
{
    write("index.html", "ref sub/page.html\nref sub/img/a.png\n");
    write("sub/page.html", "ref ../index.html\nref img/a.png\nref ../other/img/a.png\n");
    write("sub/img/a.png", "one");
    write("other/img/a.png", "two");
    root("index.html");
    run();

    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(readWhole(staged("index.html")), "ref page.html\nref a.png\n");
    EXPECT_EQ(readWhole(staged("page.html")), "ref index.html\nref a.png\nref a__2.png\n");
    EXPECT_EQ(readWhole(staged("a.png")), "one");
    EXPECT_EQ(readWhole(staged("a__2.png")), "two");
}

TEST_F(PackagingTest, TrustedReferenceKeepsItsQueryAndFragmentOnce)
{
    write("a.html", "ref http://cdn.example/lib/x.js?v=2#a\nref http://cdn.example/lib/y.js\n");
    root("a.html");
    engine->addTrustMe("http://cdn.example/lib/");
    run();
    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(readWhole(staged("a.html")),
              "ref http://cdn.example/lib/x.js?v=2#a\nref http://cdn.example/lib/y.js\n");
}

TEST_F(PackagingTest, MappedTrustedReferenceStillGetsItsComponents)
{
    write("a.html", "ref http://cdn.example/lib/x.js?v=2#a\n");
    BxPart* page = root("a.html");
    engine->addTrustMe("http://cdn.example/lib/");
    map("http://cdn.example/lib/", "http://mirror.example/js/");
    run();
    BxPart* trusted = partFor(*engine, "http://cdn.example/lib/x.js?v=2#a");
    ASSERT_NE(trusted, nullptr);
    EXPECT_STREQ(trusted->getOutputPath().getString(), "http://mirror.example/js/x.js");
    QuorlUrl ref("http://cdn.example/lib/x.js?v=2#a");
    EXPECT_STREQ(engine->remapReference(page, &ref, trusted).getString(),
                 "http://mirror.example/js/x.js?v=2#a");
}

TEST_F(PackagingTest, AliasIsRemappedToTheAliasedPart)
{
    write("a.html", "x\n");
    write("real.png", "r");
    write("alias.png", "a");
    BxPart* page = root("a.html");
    BxPart* real = root("real.png");
    BxPart* alias = root("alias.png");
    // The first alias reference counts, however many come before and after.
    for (int i = 0; i < 20; ++i)
        alias->addReference(new BxRef(alias, page, BxRef::INLINES, std::to_string(i).c_str()));
    alias->addReference(new BxRef(alias, real, BxRef::IS_ALIAS_FOR, nullptr));
    alias->addReference(new BxRef(alias, page, BxRef::IS_ALIAS_FOR, nullptr));
    run();
    QuorlUrl ref("alias.png#x");
    EXPECT_STREQ(engine->remapReference(page, &ref, alias).getString(), "real.png#x");
    QuorlUrl unknown(fileUrl(src("nowhere.png")).c_str());
    EXPECT_STREQ(engine->remapReference(page, &unknown).getString(), "");
}

TEST_F(PackagingTest, UnknownTargetIsReportedByPatchRefAndLeftAsWritten)
{
    write("a.html", "ref b.png\n");
    write("b.png", "b");
    root("a.html");
    registerLineHandlers(*engine);
    engine->discover(errors, nullptr, nullptr, 0);
    engine->setOutputLocations(errors);
    unlink(src("b.png").c_str());
    write("a.html", "ref c.png\n");  // changed on disk since discovery
    engine->package(errors, nullptr, nullptr, 0);
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0].rfind("FATAL: Can't patch reference \"" + fileUrl(src("c.png"))
                                              + "\" in document \"" + fileUrl(src("a.html")) + "\".",
                                          0),
              0u);
    EXPECT_EQ(readWhole(staged("a.html")), "ref c.png\n");
}

TEST_F(PackagingTest, ProgressReportsEveryQueuedPartAndStatesAdvance)
{
    write("a.html", "ref b.png\nref http://example.com/x\n");
    write("b.png", "b");
    BxPart* a = root("a.html");
    run();
    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(progress.reports[0].currentUrl, fileUrl(src("a.html")));
    EXPECT_EQ(a->getState(), BxPart::PACKAGED);
    EXPECT_EQ(partFor(*engine, "http://example.com/x")->getState(), BxPart::PACKAGED);
    EXPECT_EQ(engine->getCurrentPart(), nullptr);
}

TEST_F(PackagingTest, SecondRunReportsAgainAndCallsNoHandler)
{
    write("a.html", "ref b.png\n");
    write("b.png", "b");
    root("a.html");
    run();
    unlink(staged("a.html").c_str());
    progress.reports.clear();
    engine->package(errors, recordProgress, &progress, 0);
    EXPECT_EQ(progress.reports.size(), 2u);
    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_NE(access(staged("a.html").c_str(), F_OK), 0);
}

TEST_F(PackagingTest, EarlierFatalErrorMakesThePassDoNothing)
{
    write("a.html", "x\n");
    root("a.html");
    registerLineHandlers(*engine);
    engine->discover(errors, nullptr, nullptr, 0);
    engine->setOutputLocations(errors);
    errors.append(new BxError("earlier", BxError::FATAL));
    engine->package(errors, recordProgress, &progress, 0);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_NE(access(staged("a.html").c_str(), F_OK), 0);
}

JnBool packageWithDoa(const BxEngine* engine, BxErrorList& errors, void*, BxProgressCB, void*, int)
{
    const BxPart* part = engine->getCurrentPart();
    if (std::string(part->getUrl()->text).find("c.png") != std::string::npos)
        errors.append(new BxError("stop", BxError::DOA));
    return true;
}

TEST_F(PackagingTest, DoaStopsThePassAndSkipsTheCheck)
{
    write("a.html", "ref b.png\nref c.png\nref d.png\nref e.png\n");
    for (const char* name : {"b.png", "c.png", "d.png", "e.png"})
        write(name, name);
    root("a.html");
    engine->registerHandlers("*", discoverNothing, nullptr, packageWithDoa, nullptr);
    run();
    EXPECT_EQ(errors.getLength(), 1);
    EXPECT_EQ(engine->getState(), BxEngine::PACKAGED);
    EXPECT_EQ(partFor(*engine, fileUrl(src("c.png")))->getState(), BxPart::PACKAGED);
    EXPECT_EQ(partFor(*engine, fileUrl(src("d.png")))->getState(), BxPart::DISCOVERED);
    EXPECT_EQ(partFor(*engine, fileUrl(src("e.png")))->getState(), BxPart::DISCOVERED);
}

// What the pass-end callbacks saw, in the order they ran.
struct PassEndLog {
    std::vector<std::string> calls;
};

void noteFirstEnd(const BxEngine* engine, BxErrorList& errors, void* data)
{
    static_cast<PassEndLog*>(data)->calls.push_back(
        std::string("first ") + (engine->getState() == BxEngine::PACKAGING ? "while packaging" : "later")
        + (engine->getCurrentPart() ? " in a part" : "")
        + " after " + std::to_string(errors.getLength()) + " errors");
    errors.append(new BxError("reported at the end", BxError::FATAL));
}

void noteSecondEnd(const BxEngine*, BxErrorList& errors, void* data)
{
    static_cast<PassEndLog*>(data)->calls.push_back("second after " + std::to_string(errors.getLength()) + " errors");
}

// Every part asks for the first callback, c.png for the second too, and
// stops the pass with a DOA error.
JnBool packageAskingForTheEnd(const BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB, void*, int)
{
    EXPECT_TRUE(engine->callAtPassEnd(noteFirstEnd, data));
    if (std::string(engine->getCurrentPart()->getUrl()->text).find("c.png") != std::string::npos) {
        EXPECT_TRUE(engine->callAtPassEnd(noteSecondEnd, data));
        EXPECT_TRUE(engine->callAtPassEnd(noteFirstEnd, data));
        errors.append(new BxError("stop", BxError::DOA));
    }
    return true;
}

TEST_F(PackagingTest, PassEndCallbacksRunOnceEachInOrderAfterTheLastHandler)
{
    write("a.html", "ref b.png\nref c.png\nref d.png\n");
    for (const char* name : {"b.png", "c.png", "d.png"})
        write(name, name);
    root("a.html");
    PassEndLog log;
    EXPECT_FALSE(engine->callAtPassEnd(noteFirstEnd, &log));  // no pass runs
    engine->registerHandlers("*", discoverNothing, nullptr, packageAskingForTheEnd, &log);
    run();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first while packaging after 1 errors", "second after 2 errors"}));
    EXPECT_EQ(errorTexts(errors), (std::vector<std::string>{"FATAL!: stop", "FATAL: reported at the end"}));
    EXPECT_EQ(engine->getState(), BxEngine::PACKAGED);

    // The next pass packages d.png, which asks again.
    log.calls.clear();
    BxErrorList again;
    engine->package(again, nullptr, nullptr, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first while packaging after 0 errors"}));
}

TEST_F(PackagingTest, OutputDirectoriesAreMadeOnceAndFailuresStopTheHandlers)
{
    write("a.html", "ref x/b.png\nref x/c.png\n");
    write("x/b.png", "b");
    write("x/c.png", "c");
    root("a.html");
    map(fileUrl(src("")), "out/deep/");
    dir.writeFile("pkg/.scratch/stage/out", "a file where a directory must go");
    run();
    ASSERT_EQ(errors.getLength(), 2) << errors.toString().getString();
    EXPECT_EQ(errorTexts(errors)[0],
              "FATAL: Can't make directory \"" + staged("out/deep") + "\"");
    EXPECT_EQ(errorTexts(errors)[1],
              "FATAL: Can't make directory \"" + staged("out/deep/x") + "\"");
    EXPECT_EQ(engine->getState(), BxEngine::PACKAGED);
    EXPECT_EQ(partFor(*engine, fileUrl(src("a.html")))->getState(), BxPart::DISCOVERED);
}

// Nothing is written outside the stage, whatever the host lets through.
TEST_F(PackagingTest, PartsWhoseOutputLeavesTheStageAreNeverWritten)
{
    write("a.html", "ref b.png\n");
    write("b.png", "b");
    BxPart* a = root("a.html");
    map(fileUrl(src("b.png")), "../../escaped.png");
    registerLineHandlers(*engine);
    engine->discover(errors, nullptr, nullptr, 0);
    engine->setOutputLocations(errors);
    BxErrorList packaging;  // the naming pass's fatal error is not passed on
    engine->package(packaging, nullptr, nullptr, 0);

    EXPECT_NE(access(dir.at("pkg/escaped.png").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.at("escaped.png").c_str(), F_OK), 0);
    ASSERT_EQ(packaging.getLength(), 1) << packaging.toString().getString();
    EXPECT_EQ(errorTexts(packaging)[0], "FATAL: Local document \"" + fileUrl(src("b.png"))
                                            + "\" was mapped to a non-local location "
                                              "(\"../../escaped.png\")\n");
    EXPECT_EQ(readWhole(staged("a.html")), "ref ../../escaped.png\n");
    EXPECT_EQ(a->getState(), BxPart::PACKAGED);
}

TEST_F(PackagingTest, OutputLocationFollowsTheEngineState)
{
    write("a.html", "x\n");
    BxPart* a = root("a.html");
    std::string during;
    engine->registerHandlers("*", discoverNothing, nullptr,
                             [](const BxEngine* e, BxErrorList&, void* data, BxProgressCB, void*,
                                int) -> JnBool {
                                 std::unique_ptr<QuorlUrl> at(e->getOutputAt(e->getCurrentPart()));
                                 *static_cast<std::string*>(data) = at->text;
                                 return true;
                             },
                             &during);
    engine->discover(errors, nullptr, nullptr, 0);
    engine->setOutputLocations(errors);
    engine->package(errors, nullptr, nullptr, 0);
    EXPECT_EQ(during, "file:///dev/null");
    std::unique_ptr<QuorlUrl> after(engine->getOutputAt(a));
    EXPECT_STREQ(after->text, fileUrl(staged("a.html")).c_str());
    std::unique_ptr<QuorlUrl> from(engine->getPackageFrom(a));
    EXPECT_TRUE(*from == *a->getUrl());
}

TEST_F(PackagingTest, FileNamesWithDelimitersArePackagedAndReferredToEscaped)
{
    write("a.html", "ref x%23y/b%23c.png\nref 100%25.png\nref sp%20ace.png\n");
    dir.makeDir("src/x#y");
    write("x#y/b#c.png", "hash");
    write("100%.png", "percent");
    write("sp ace.png", "space");
    root("a.html");
    run();
    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(readWhole(staged("b#c.png")), "hash");
    EXPECT_EQ(readWhole(staged("100%.png")), "percent");
    EXPECT_EQ(readWhole(staged("sp ace.png")), "space");
    EXPECT_EQ(readWhole(staged("a.html")), "ref b%23c.png\nref 100%25.png\nref sp ace.png\n");
}

}  // namespace
