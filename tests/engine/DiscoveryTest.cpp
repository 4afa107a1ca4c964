// DiscoveryTest.cpp - the discovery walk: progress, handler calls, queuing,
// the DOA stop, generated parts and documents inside the package directory.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh engine with one handler, registered for "*", that plays back the shared
// script. A test lists under script.refs the references a document should yield, or sets
// script.onDocument to run its own code inside the handler. It then walks the roots and compares
// calls, progress and errors with what it expects.
class DiscoveryTest : public ::testing::Test {
protected:
    // The script is registered before the test body fills it in, so the tests rely on the handler
    // seeing later changes to script.refs and script.onDocument. This body runs after all members
    // are built, which makes the address of calls valid here.
    DiscoveryTest() : engine(newEngine())
    {
        script.tag = "any";
        script.calls = &calls;
        registerScript(*engine, "*", script);
        // Naming the directory does not create it. A test that wants files in it has to call
        // makeDir("pkg") first.
        engine->quiteSetPkgDir(dir.at("pkg").c_str());
    }

    // A file in the temporary directory, made a root of the engine.
    BxPart* rootFile(const std::string& name)
    {
        // The file must exist before its part is asked for, because the walk makes no part for a
        // file that is missing.
        dir.writeFile(name);
        BxPart* part = partFor(*engine, url(name));
        engine->addRoot(part);
        return part;
    }

    std::string url(const std::string& name) const { return fileUrl(dir.at(name)); }

    // Runs one pass at progress level 0. Neither errors nor progress is cleared between passes, so
    // a test that walks twice must clear whatever it compares afterwards.
    void discover() { engine->discover(errors, recordProgress, &progress, 0); }

    // Members are destroyed in reverse order, so the engine goes before the temporary directory
    // whose files its parts name.
    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
    HandlerScript script;
    std::vector<std::string> calls;
    ProgressLog progress;
};

// Template references for findGenPart and getGenPart: NULL-terminated, new[].
BxRef** templates(std::vector<BxRef*> refs)
{
    // The extra slot holds the terminator: two references make an array of three. The engine takes
    // over both the array and the references, so each call needs a fresh set and the caller must
    // not delete or reuse one.
    BxRef** array = new BxRef*[refs.size() + 1];
    for (size_t i = 0; i < refs.size(); ++i)
        array[i] = refs[i];
    array[refs.size()] = nullptr;
    return array;
}

TEST_F(DiscoveryTest, WithoutRootsReportsNothingAndEndsDiscovered)
{
    // An empty walk must still move the engine on to DISCOVERED, without making a report or an
    // error.
    discover();
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(DiscoveryTest, ReportsEachQueuedPartBeforeItsHandler)
{
    BxPart* root = rootFile("index.html");
    dir.writeFile("a.html");
    dir.writeFile("b.html");
    script.refs[dir.at("index.html")] = {"a.html", "b.html"};

    discover();

    // Each pair is the index of the current part and the index of the last one queued. The root is
    // reported while it is alone in the queue, giving {0, 0}. Its handler then adds two targets,
    // so the next reports are {1, 2} and {2, 2}. Reporting after the handler would make the first
    // pair {0, 2}.
    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {2, 2}}));
    EXPECT_EQ(progress.reports[0].currentUrl, url("index.html"));
    EXPECT_EQ(progress.reports[1].currentUrl, url("a.html"));
    EXPECT_EQ(progress.reports[2].currentUrl, url("b.html"));
    EXPECT_EQ(progress.engines[0], engine.get());
    EXPECT_EQ(calls, (std::vector<std::string>{"any " + dir.at("index.html"),
                                               "any " + dir.at("a.html"),
                                               "any " + dir.at("b.html")}));
    EXPECT_EQ(root->getState(), BxPart::DISCOVERED);
    EXPECT_EQ(root->getIthReference(1)->getTo()->getState(), BxPart::DISCOVERED);
    // The current part is set only for the duration of the walk, so code that runs afterwards must
    // expect null here.
    EXPECT_EQ(engine->getCurrentPart(), nullptr);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
    EXPECT_EQ(errors.getLength(), 0);
}

// The pass's progress data and level reach the engine's reports and the
// handler untouched; the handler's own reports come one level deeper.
TEST_F(DiscoveryTest, ProgressDataAndLevelAreHandedOnUnchanged)
{
    rootFile("index.html");
    dir.writeFile("a.html");
    script.refs[dir.at("index.html")] = {"a.html"};
    script.onDocument = [](BxPacker& packer, BxEngine*, BxErrorList&) { packer.progress(7, 8); };

    engine->discover(errors, recordProgress, &progress, 4);

    // The fields are level, current index, last index and URL. The pass runs at level 4, so the
    // engine's own reports carry 4, while packer.progress(7, 8) arrives as level 5 with its
    // numbers unchanged and the URL of the part being handled.
    EXPECT_EQ(progress.reports,
              (std::vector<ProgressReport>{{4, 0, 0, url("index.html")},
                                           {5, 7, 8, url("index.html")},
                                           {4, 1, 1, url("a.html")},
                                           {5, 7, 8, url("a.html")}}));
    for (const BxEngine* reported : progress.engines)
        EXPECT_EQ(reported, engine.get());
}

TEST_F(DiscoveryTest, HandlerSeesItsPartAsCurrentAndTheEngineDiscovering)
{
    rootFile("index.html");
    // Both variables start with values that the expectations reject, so a handler that never ran
    // fails the test too.
    BxEngine::State seenState = BxEngine::VIRGIN;
    BxPart* seenPart = nullptr;
    script.onDocument = [&](BxPacker& packer, BxEngine* handlerEngine, BxErrorList&) {
        seenState = handlerEngine->getState();
        seenPart = handlerEngine->getCurrentPart();
        // The cast holds because the handler running here comes from registerScript, which
        // supplies a ScriptPacker.
        EXPECT_EQ(static_cast<ScriptPacker&>(packer).handledPart(), seenPart);
    };
    discover();
    EXPECT_EQ(seenState, BxEngine::DISCOVERING);
    EXPECT_EQ(seenPart, engine->getIthRoot(0));
}

TEST_F(DiscoveryTest, RemoteAndTrustedRootsAreReportedButNotHandled)
{
    // The trusted prefix is added before the parts are made, because the type of each part is
    // checked straight after its creation. The two URLs differ in host, so just the second falls
    // under the prefix.
    engine->addTrustMe("http://cdn.example.com/lib/");
    BxPart* remote = partFor(*engine, "http://example.com/page.html");
    BxPart* trusted = partFor(*engine, "http://cdn.example.com/lib/x.js");
    ASSERT_TRUE(remote->getTypeId() == BxRemotePart::getClassTypeId());
    ASSERT_TRUE(trusted->getTypeId() == BxTrustedPart::getClassTypeId());
    engine->addRoot(remote);
    engine->addRoot(trusted);

    discover();

    // Both roots are queued before the first report, so the last index is 1 from the start and
    // never grows: these parts have no handler that could add targets.
    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(remote->getState(), BxPart::DISCOVERED);
    EXPECT_EQ(trusted->getState(), BxPart::DISCOVERED);
}

TEST_F(DiscoveryTest, DocumentsThatReferToEachOtherAreHandledOnce)
{
    rootFile("a.html");
    dir.writeFile("b.html");
    script.refs[dir.at("a.html")] = {"b.html"};
    // The fragment does not make a new part: "a.html#top" leads back to the root, which is queued
    // already. The last index therefore stays at 1 and the cycle ends after two handler calls.
    script.refs[dir.at("b.html")] = {"a.html#top"};

    discover();

    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
}

TEST_F(DiscoveryTest, DoaErrorStopsTheWalkAfterTheCurrentPart)
{
    BxPart* root = rootFile("index.html");
    dir.writeFile("a.html");
    dir.writeFile("b.html");
    script.refs[dir.at("index.html")] = {"a.html", "b.html"};
    // The list takes ownership of the appended error. DOA is the severity that ends the walk; the
    // handler test with FATAL errors further down shows that a fatal one does not.
    script.onDocument = [](BxPacker&, BxEngine*, BxErrorList& handlerErrors) {
        handlerErrors.append(new BxError("stop", BxError::DOA));
    };

    discover();

    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(calls.size(), 1u);
    // The references of the stopped document are kept although their targets are not visited. The
    // count is asserted because the next two lines index into the references.
    ASSERT_EQ(root->getNumReferences(), 2);
    EXPECT_EQ(root->getIthReference(0)->getTo()->getState(), BxPart::VIRGIN);
    EXPECT_EQ(root->getIthReference(1)->getTo()->getState(), BxPart::VIRGIN);
    // Both stay queued: the dump lists the queue.
    std::string dump = engine->toString().getString();
    // Searching from the queue heading onward keeps a URL printed earlier in the dump from
    // satisfying the checks. If the heading is absent, find returns npos and substr throws, which
    // fails the test.
    std::string queued = dump.substr(dump.find("  Queue:\n"));
    EXPECT_NE(queued.find(url("a.html")), std::string::npos);
    EXPECT_NE(queued.find(url("b.html")), std::string::npos);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
}

TEST_F(DiscoveryTest, DoaErrorAlreadyInTheListStopsAfterTheFirstPart)
{
    rootFile("index.html");
    dir.writeFile("a.html");
    script.refs[dir.at("index.html")] = {"a.html"};
    // The list is checked for DOA after a part has been handled and not before the walk starts, so
    // an error left from earlier still lets the first root through: one call, with a.html left
    // out.
    errors.append(new BxError("earlier", BxError::DOA));

    discover();

    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
}

TEST_F(DiscoveryTest, RepeatedDiscoveryQueuesEveryPartOnceAndCallsNoHandler)
{
    rootFile("index.html");
    rootFile("a.html");  // a root that the first root also refers to
    dir.writeFile("b.html");
    script.refs[dir.at("index.html")] = {"a.html", "b.html"};
    discover();
    ASSERT_EQ(calls.size(), 3u);
    // Reports are cleared but calls are not, so the unchanged count of 3 after the second pass
    // proves that no handler ran again.
    progress.reports.clear();

    discover();

    // A part discovered before has its targets queued ahead of its report.
    EXPECT_EQ(calls.size(), 3u);
    // On the first pass the index is reported before its handler has yielded b.html. Now its
    // references are already known, so b.html joins the two roots before the first report and the
    // last index is 2 throughout. The target a.html is a root as well and is not queued twice.
    EXPECT_EQ(progress.positions(), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    std::vector<std::string> reported;
    for (const ProgressReport& report : progress.reports)
        reported.push_back(report.currentUrl);
    EXPECT_EQ(reported,
              (std::vector<std::string>{url("index.html"), url("a.html"), url("b.html")}));
}

// Host code in a handler may add many references, errors of every severity
// and references of every URL kind; the walk must carry on through all of it.
TEST_F(DiscoveryTest, SurvivesHandlersThatAddAnythingDuringTheWalk)
{
    engine->addTrustMe("http://cdn.example.com/");
    rootFile("index.html");
    const int fileCount = 300;
    std::vector<std::string> refs = {"http://example.com/x.html", "data:,inline",
                                     "javascript:void(0)", "http://cdn.example.com/lib.js",
                                     "missing.html", "#self", "", "?query"};
    for (int i = 0; i < fileCount; ++i) {
        std::string name = "f" + std::to_string(i) + ".html";
        dir.writeFile(name);
        refs.push_back(name);
    }
    // The 300 files are queued while the walk stands at its first part, so the walk has to follow
    // the growing queue and cannot rely on the end it saw at the start.
    script.refs[dir.at("index.html")] = refs;
    script.onDocument = [&](BxPacker& packer, BxEngine* handlerEngine, BxErrorList& handlerErrors) {
        handlerErrors.append(new BxError("note", BxError::WARNING));
        handlerErrors.append(new BxError("bad", BxError::FATAL));
        // A reference added straight to the part, to a part queued already.
        BxPart* self = handlerEngine->getCurrentPart();
        // The part owns the new reference. Its target is the first root, which is queued already,
        // so this adds a reference to the part but nothing to the queue.
        self->addReference(new BxRef(self, handlerEngine->getIthRoot(0), BxRef::DEPENDS_UPON, "x"));
        packer.addRef("index.html", BxRef::INLINES);
    };

    discover();

    // index, the remote and trusted parts, the 300 files; "#self" and "?query"
    // name index itself, and the inline and missing references make no part.
    EXPECT_EQ(calls.size(), static_cast<size_t>(fileCount + 1));
    // The reported parts are the index, one remote, one trusted and 300 files, 303 in all. Indexes
    // start at 0, so the last one is 302, or fileCount + 2. The remote and trusted parts have no
    // handler, which leaves 301 calls.
    EXPECT_EQ(progress.reports.size(), static_cast<size_t>(fileCount + 3));
    EXPECT_EQ(progress.reports.back().last, fileCount + 2);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
    EXPECT_TRUE(errors.anyFatal());
    EXPECT_FALSE(errors.anyDOA());
}

// ---- documents inside the package directory --------------------------------

class PackageDirCheckTest : public DiscoveryTest,
                            public ::testing::WithParamInterface<std::string> {};

// Parts carry resolved URLs; a package directory given through a symbolic
// link or a relative path must still be recognised around them.
TEST_P(PackageDirCheckTest, ReportsReachableDocumentsInsideThePackageDirectory)
{
    dir.makeDir("pkg");
    dir.makeDir("pkgfoo");
    BxPart* inside = rootFile("pkg/doc.html");
    // A plain prefix comparison would take "pkgfoo" for something inside "pkg". The exact error
    // list below has no entry for this document, so the check must respect the end of the
    // directory name.
    rootFile("pkgfoo/doc.html");  // a sibling whose name only starts like it
    dir.writeFile("pkg/leaf.html");
    script.refs[dir.at("pkg/doc.html")] = {"leaf.html"};

    char savedCwd[4096];
    // The relative form changes the working directory of the whole process, so the old one is
    // saved first. It is restored after the walk, because a relative package directory has meaning
    // only while the process is in the temporary directory.
    ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
    std::string pkgDir;
    const std::string& form = GetParam();
    if (form == "direct") {
        pkgDir = dir.at("pkg");
    } else if (form == "symlink") {
        pkgDir = dir.makeSymlink(dir.at("pkg"), "link");
    } else {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        pkgDir = "pkg";
    }
    engine->quiteSetPkgDir(pkgDir.c_str());

    discover();
    ASSERT_EQ(chdir(savedCwd), 0);

    // The message shows the package directory in the form it was given, with a slash added, while
    // the document appears by its resolved URL. The relative form is therefore shown as "pkg/".
    const std::string shown = pkgDir + "/";
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{
                  "FATAL: Document \"" + url("pkg/doc.html") + "\" is in this package dir (\""
                      + shown + "\")!",
                  "FATAL: Document \"" + url("pkg/leaf.html") + "\" is in this package dir (\""
                      + shown + "\")!"}));
    EXPECT_EQ(inside->getState(), BxPart::DISCOVERED);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
}

// The parameter doubles as the test name suffix, so a new form must consist of letters, digits or
// underscores. The test body treats whatever is neither "direct" nor "symlink" as relative.
INSTANTIATE_TEST_SUITE_P(PkgDirForms, PackageDirCheckTest,
                         ::testing::Values("direct", "symlink", "relative"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

TEST_F(DiscoveryTest, WithoutPackageDirectoryNoDocumentCountsAsInside)
{
    // Null takes back the directory that the fixture's constructor set.
    engine->quiteSetPkgDir(nullptr);
    rootFile("index.html");
    discover();
    EXPECT_EQ(errors.getLength(), 0);
}

// ---- generated parts ----------------------------------------------------------

TEST_F(DiscoveryTest, GetGenPartNamesTheNewPartAfterTheFirstTargetAndCopiesTheTemplates)
{
    dir.makeDir("src");
    BxPart* a = rootFile("src/a.wrl");
    BxPart* b = rootFile("b.gif");

    // The templates come with different sources, null and b, yet the copies start from the new
    // part. The name is resolved against the folder of the first target: "out/a.html" beside
    // src/a.wrl becomes src/out/a.html. That folder is never created, so making the part needs no
    // file on disk.
    BxPart* gen = engine->getGenPart(
        templates({new BxRef(nullptr, a, BxRef::GEN_FROM, "maker"), new BxRef(b, b, 0, nullptr)}),
        "out/a.html");

    ASSERT_NE(gen, nullptr);
    EXPECT_TRUE(gen->getTypeId() == BxLocalGenPart::getClassTypeId());
    EXPECT_STREQ(gen->getUrl()->text, url("src/out/a.html").c_str());
    ASSERT_EQ(gen->getNumReferences(), 2);
    EXPECT_EQ(gen->getIthReference(0)->getFrom(), gen);
    EXPECT_EQ(gen->getIthReference(0)->getTo(), a);
    EXPECT_EQ(gen->getIthReference(0)->getFlags(), BxRef::GEN_FROM);
    EXPECT_EQ(gen->getIthReference(0)->getGeneratedBy(), "maker");
    EXPECT_EQ(gen->getIthReference(1)->getTo(), b);
    // A generated part can be looked up by its id but not by its URL, so callers need findGenPart
    // to get back to it from its templates.
    EXPECT_EQ(engine->find(gen->getId()), gen);
    EXPECT_EQ(engine->findPart(gen->getUrl()), nullptr);
}

TEST_F(DiscoveryTest, GetGenPartReturnsTheExistingPartForSimilarTemplates)
{
    BxPart* a = rootFile("a.wrl");
    BxPart* b = rootFile("b.wrl");
    BxPart* first = engine->getGenPart(
        templates({new BxRef(a, a, 16, "g"), new BxRef(a, b, 16, "g")}), "one.html");

    // Another name, another order, another source: the same part.
    BxPart* again = engine->getGenPart(
        templates({new BxRef(b, b, 16, "g"), new BxRef(b, a, 16, "g")}), "two.html");
    EXPECT_EQ(again, first);

    // The generator name is compared with regard to case, so "G" makes a different part. The file
    // name "one.html" is the same as the first part's, which shows that the name does not identify
    // a generated part.
    BxPart* otherGenerator = engine->getGenPart(
        templates({new BxRef(a, a, 16, "G"), new BxRef(a, b, 16, "g")}), "one.html");
    EXPECT_NE(otherGenerator, first);

    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 16, "g"), new BxRef(a, b, 16, "g")})),
              first);
}

// A part matches when it holds exactly the distinct templates: it keeps no
// two similar references, so repeated templates count once.
TEST_F(DiscoveryTest, FindGenPartMatchesTheDistinctTemplates)
{
    BxPart* a = rootFile("a.wrl");
    BxPart* b = rootFile("b.wrl");
    BxPart* pair = engine->getGenPart(
        templates({new BxRef(a, a, 0, nullptr), new BxRef(a, b, 0, nullptr)}), "pair.html");
    ASSERT_NE(pair, nullptr);

    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr)})), nullptr);
    // Two templates against a part with two references: the lengths agree and each template occurs
    // in the part, yet b is missing. The match has to be made on distinct templates, here one
    // against two. In the next call three templates reduce to two and do match.
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr), new BxRef(a, a, 0, nullptr)})),
              nullptr);
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr), new BxRef(a, b, 0, nullptr),
                                             new BxRef(a, b, 0, nullptr)})),
              pair);
}

TEST_F(DiscoveryTest, GenPartFromEqualTemplatesIsFoundAgain)
{
    BxPart* a = rootFile("a.wrl");
    BxPart* twice = engine->getGenPart(
        templates({new BxRef(a, a, 2, "x"), new BxRef(a, a, 2, "x")}), "twice.html");
    ASSERT_NE(twice, nullptr);
    // Equal templates collapse to a single reference when the part is made. A lookup that compared
    // the raw template count, 2, with the stored count, 1, would miss the part and register
    // another one on each call.
    EXPECT_EQ(twice->getNumReferences(), 1);
    EXPECT_EQ(engine->getGenPart(templates({new BxRef(a, a, 2, "x"), new BxRef(a, a, 2, "x")}),
                                 "again.html"),
              twice);
    EXPECT_EQ(engine->getGenPart(templates({new BxRef(a, a, 2, "x")}), "once.html"), twice);
}

TEST_F(DiscoveryTest, FindGenPartSeesReferencesAddedAfterRegistration)
{
    BxPart* a = rootFile("a.wrl");
    BxPart* b = rootFile("b.wrl");
    BxPart* gen = engine->getGenPart(templates({new BxRef(a, a, 0, nullptr)}), "g.html");
    ASSERT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr)})), gen);

    // A later part with the references that the first one is about to get.
    BxPart* later = engine->getGenPart(
        templates({new BxRef(a, a, 0, nullptr), new BxRef(a, b, 0, nullptr)}), "h.html");
    ASSERT_NE(later, gen);
    ASSERT_EQ(engine->findGenPart(templates({new BxRef(a, b, 0, nullptr), new BxRef(a, a, 0, nullptr)})),
              later);

    // The reference goes straight to the part and not through the engine. Lookup must therefore go
    // by the references a part holds now, not by those it had at registration: gen changes from
    // {a} to {a, b} and no longer answers to {a} alone.
    gen->addReference(new BxRef(gen, b, 0, nullptr));

    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr)})), nullptr);
    // Both match now; the earlier registration wins, whichever target leads.
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, b, 0, nullptr), new BxRef(a, a, 0, nullptr)})),
              gen);
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr), new BxRef(a, b, 0, nullptr)})),
              gen);
}

TEST_F(DiscoveryTest, FindGenPartConsumesItsArrayWhetherOrNotItFinds)
{
    BxPart* a = rootFile("a.wrl");
    // Leak detection checks that the arrays and their references are gone.
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr)})), nullptr);
    BxPart* gen = engine->getGenPart(templates({new BxRef(a, a, 0, nullptr)}), "g.html");
    EXPECT_EQ(engine->findGenPart(templates({new BxRef(a, a, 0, nullptr)})), gen);
    EXPECT_EQ(engine->findGenPart(nullptr), nullptr);
}

TEST_F(DiscoveryTest, GeneratedPartsAreDiscoveredWithoutAHandler)
{
    BxPart* root = rootFile("index.html");
    BxPart* genSeen = nullptr;
    // The lambda holds references to locals of this test, so the walk must run before the test
    // body ends.
    script.onDocument = [&](BxPacker&, BxEngine* handlerEngine, BxErrorList&) {
        BxPart* self = handlerEngine->getCurrentPart();
        // Without this guard, a handler call for another part would generate again and overwrite
        // genSeen.
        if (self != root)
            return;
        // The generated part refers back to the index, and the index refers to it. The index is
        // queued already, so the cycle adds one part to the walk and the report count is 2.
        // Nothing writes index.out.html to disk, and that causes no error.
        genSeen = handlerEngine->getGenPart(templates({new BxRef(self, self, BxRef::GEN_FROM, "t")}),
                                            "index.out.html");
        self->addReference(new BxRef(self, genSeen, BxRef::REFERENCES, nullptr));
    };

    discover();

    ASSERT_NE(genSeen, nullptr);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(progress.reports.size(), 2u);
    EXPECT_EQ(genSeen->getState(), BxPart::DISCOVERED);
    EXPECT_EQ(errors.getLength(), 0);
}

// ---- documents reached through symbolic links --------------------------------

// site/docs is a link to elsewhere/docs, site/solo.html one to
// elsewhere/docs/solo.html. Each document refers to site/img/x.png from
// where it is reached; resolved from the real folder, the same text names
// the decoy elsewhere/img/x.png.
class LinkedLayoutTest : public DiscoveryTest {
protected:
    LinkedLayoutTest()
    {
        // Parents come before their children, since a directory is made inside one that must
        // already exist.
        for (const char* name : {"site", "site/img", "elsewhere", "elsewhere/docs", "elsewhere/img"})
            dir.makeDir(name);
        dir.writeFile("site/index.html");
        dir.writeFile("site/img/x.png");
        dir.writeFile("elsewhere/img/x.png");
        dir.writeFile("elsewhere/docs/page.html");
        dir.writeFile("elsewhere/docs/solo.html");
        dir.writeFile("elsewhere/docs/pic.png");
        // A relative link target is resolved from the folder that holds the link. From site/,
        // "../elsewhere/docs" leads to the sibling folder.
        dir.makeSymlink("../elsewhere/docs", "site/docs");
        dir.makeSymlink("../elsewhere/docs/solo.html", "site/solo.html");
        // The references are keyed by real path, the name under which a part is known. From
        // site/docs/, "../img/x.png" names site/img/x.png; from elsewhere/docs/ it would name the
        // decoy.
        script.refs[dir.at("elsewhere/docs/page.html")] = {"../img/x.png"};
        // Reached as site/solo.html, this names site/img/x.png. From elsewhere/docs/ it would name
        // elsewhere/docs/img/x.png, which is not written.
        script.refs[dir.at("elsewhere/docs/solo.html")] = {"img/x.png"};
    }

    // Unlike rootFile, this writes nothing: the name may pass through a link, and the file behind
    // it exists already.
    BxPart* root(const std::string& name)
    {
        BxPart* part = partFor(*engine, url(name));
        engine->addRoot(part);
        return part;
    }

    // Looks a part up without making one, so a null result shows that the walk never created it.
    BxPart* found(const std::string& name)
    {
        QuorlUrl at(url(name).c_str());
        return engine->findPart(&at);
    }
};

struct LinkCase {
    const char* name;
    const char* root;  // as reached
    // Empty when the root is itself the linked document.
    std::vector<std::string> rootRefs;
    const char* document;  // the linked document, as reached
    const char* real;      // its real path
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinkCase. Without it a failure message would show the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkedDocumentTest : public LinkedLayoutTest,
                           public ::testing::WithParamInterface<LinkCase> {};

// One part per file, named by its real path, whose references resolve from
// where it was reached, as a browser resolves them.
TEST_P(LinkedDocumentTest, ReferencesResolveFromWhereTheDocumentWasReached)
{
    const LinkCase& c = GetParam();
    root(c.root);
    // When the root is the linked document, this key is its path as reached, not the real path, so
    // the empty list does not replace the references set in the constructor.
    script.refs[dir.at(c.root)] = c.rootRefs;

    discover();

    EXPECT_EQ(errorTexts(errors), std::vector<std::string>{});
    BxPart* document = found(c.real);
    ASSERT_NE(document, nullptr);
    // Looking up the URL through the link gives the same part as the real one, so a file has one
    // part however it is spelled.
    EXPECT_EQ(found(c.document), document);
    EXPECT_EQ(std::string(document->getUrl()->text), url(c.real));
    EXPECT_EQ(std::string(document->getReachedUrl()->text), url(c.document));
    ASSERT_EQ(document->getNumReferences(), 1);
    EXPECT_EQ(document->getIthReference(0)->getTo(), found("site/img/x.png"));
    EXPECT_EQ(found("elsewhere/img/x.png"), nullptr);
    // A file reached by its own URL has no other.
    BxPart* image = found("site/img/x.png");
    ASSERT_NE(image, nullptr);
    // The pointers are compared, so the reached URL must be the very same object and not an equal
    // copy.
    EXPECT_EQ(image->getReachedUrl(), image->getUrl());
}

// The cases cross two choices: the link is a folder or a single file, and the document is the root
// itself or is reached by a reference from site/index.html.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LinkedDocumentTest,
    ::testing::Values(
        LinkCase{"LinkedFolderRoot", "site/docs/page.html", {}, "site/docs/page.html",
                 "elsewhere/docs/page.html"},
        LinkCase{"LinkedFileRoot", "site/solo.html", {}, "site/solo.html", "elsewhere/docs/solo.html"},
        LinkCase{"ThroughLinkedFolder", "site/index.html", {"docs/page.html"}, "site/docs/page.html",
                 "elsewhere/docs/page.html"},
        LinkCase{"ThroughLinkedFile", "site/index.html", {"solo.html"}, "site/solo.html",
                 "elsewhere/docs/solo.html"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The first URL wins, wherever the document is reached later. Another
// spelling of the same folder is no other folder, and a file that refers to
// nothing has nothing to resolve.
TEST_F(LinkedLayoutTest, DocumentReachedAgainFromAnotherFolderIsWarnedOf)
{
    root("site/index.html");
    // The order matters, because the first entry fixes the folder that page.html resolves from.
    // The second is the same folder with a host name and stays silent, while the third arrives by
    // the real folder and gives the one warning. The picture is also reached from two folders, but
    // it has no references, so it is not warned of.
    script.refs[dir.at("site/index.html")] = {
        "docs/page.html", "file://localhost" + dir.at("site/docs/page.html"),
        "../elsewhere/docs/page.html", "docs/pic.png", "../elsewhere/docs/pic.png"};

    discover();

    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{"WARNING: Document \"" + url("site/docs/page.html")
                                        + "\" is also reached as \"" + url("elsewhere/docs/page.html")
                                        + "\", from another folder: its references are resolved from "
                                          "the folder it was reached from first"}));
    BxPart* page = found("elsewhere/docs/page.html");
    ASSERT_EQ(page->getNumReferences(), 1);
    EXPECT_EQ(page->getIthReference(0)->getTo(), found("site/img/x.png"));
    EXPECT_EQ(found("elsewhere/img/x.png"), nullptr);
    EXPECT_FALSE(errors.anyFatal());
}

TEST_F(DiscoveryTest, DiscoverFromIsACopyAndDiscoverToIsNull)
{
    BxPart* root = rootFile("index.html");
    // The caller owns the returned copy, hence the unique_ptr. It must differ from the part's own
    // URL as an object, or deleting it would destroy the URL the part still uses.
    std::unique_ptr<QuorlUrl> from(engine->getDiscoverFrom(root));
    EXPECT_NE(from.get(), root->getUrl());
    EXPECT_TRUE(*from == *root->getUrl());
    EXPECT_EQ(engine->getDiscoverTo(root), nullptr);
}

}  // namespace
