// PackageLifecycleTest.cpp - recognising, making, opening, preparing and
// saving package directories: the dispositions, the preference callbacks,
// the scratch update and happiness on disk, full cycles and the layout they
// leave, and package directories that come from elsewhere.
#include "EngineHarness.h"
#include "LineHandlers.h"
#include "TempDir.h"

#include <DruDir.h>
#include <JnAttributeDict.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool isDir(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string linkText(const std::string& path)
{
    char buffer[256];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
}

// Preference callbacks that keep one Int32 (attribute 1) in ".prefs" and
// record how they were called.
struct Prefs {
    int value = 0;          // what getPrefs hands out
    int restored = -1;      // what setPrefs received (-1: no dictionary)
    bool refuse = false;    // restorePrefs fails
    std::vector<std::string> restoredFrom;  // paths given to restorePrefs ("" for null)
    int setCalls = 0;
};

JnBool savePrefs(const char* path, const JnAttributeDict* prefs, void*)
{
    FILE* file = fopen(path, "w");
    if (!file)
        return false;
    int32_t value = 0;
    if (prefs)
        prefs->getInt32(1, value, 0);
    fprintf(file, "%d\n", value);
    return fclose(file) == 0;
}

JnBool restorePrefs(const char* path, JnString& errorText, JnAttributeDict** prefs, void* data)
{
    Prefs* state = static_cast<Prefs*>(data);
    state->restoredFrom.push_back(path ? path : "");
    if (state->refuse) {
        errorText = "refused";
        return false;
    }
    if (!path)
        return true;
    FILE* file = fopen(path, "r");
    int value = 0;
    if (!file || fscanf(file, "%d", &value) != 1) {
        if (file)
            fclose(file);
        errorText = "unreadable";
        return false;
    }
    fclose(file);
    *prefs = new JnAttributeDict();
    (*prefs)->setInt32(1, value, 0);
    return true;
}

JnAttributeDict* getPrefs(void* data)
{
    auto* dict = new JnAttributeDict();
    dict->setInt32(1, static_cast<Prefs*>(data)->value, 0);
    return dict;
}

void setPrefs(const JnAttributeDict* prefs, void* data)
{
    Prefs* state = static_cast<Prefs*>(data);
    ++state->setCalls;
    int32_t value = -1;
    if (prefs)
        prefs->getInt32(1, value, 0);
    state->restored = value;
}

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() { pkg = dir.at("pkg"); }

    std::unique_ptr<BxEngine> engineWithPrefs(Prefs& state)
    {
        return std::unique_ptr<BxEngine>(BxEngine::create(savePrefs, &state, restorePrefs, &state,
                                                          getPrefs, &state, setPrefs, &state));
    }

    void makePackage()
    {
        BxErrorList errors;
        ASSERT_TRUE(BxEngine::createPkgDir(pkg.c_str(), errors)) << errors.toString().getString();
    }

    // A site of line documents: index.html refers to sub/page.html and an image.
    void makeSite()
    {
        dir.makeDir("site");
        dir.makeDir("site/sub");
        dir.writeFile("site/index.html", "ref sub/page.html\nref logo.png\n");
        dir.writeFile("site/sub/page.html", "ref ../index.html\n");
        dir.writeFile("site/logo.png", "PNG");
    }

    // Open, prep, discover, name, package, accept when asked, save.
    void packAndSave(BxEngine& engine, bool accept, BxErrorList& errors,
                     BxEngine::ScratchDisposition disposition = BxEngine::DISCARD_SCRATCH)
    {
        engine.setPkgDir(pkg.c_str(), disposition, errors);
        engine.prep(errors);
        if (engine.getNumRoots() == 0)
            engine.addRoot(partFor(engine, fileUrl(dir.at("site/index.html"))));
        registerLineHandlers(engine);
        engine.discover(errors, nullptr, nullptr, 0);
        engine.setOutputLocations(errors);
        engine.package(errors, nullptr, nullptr, 0);
        if (accept && !errors.anyFatal())
            engine.setHappiness(true);
        engine.save(errors);
    }

    TempDir dir;
    std::string pkg;
};

TEST_F(LifecycleTest, CreateMakesTheLayoutOfAnEmptyPackage)
{
    makePackage();
    for (const char* entry : {"", "/.src", "/.scratch", "/stage"})
        EXPECT_TRUE(isDir(pkg + entry)) << entry;
    EXPECT_TRUE(exists(pkg + "/.zarnupackage"));
    EXPECT_FALSE(exists(pkg + "/.prefs"));
    EXPECT_FALSE(exists(pkg + "/.happy"));
    EXPECT_TRUE(BxEngine::isPkgDir(pkg.c_str()));
    EXPECT_TRUE(BxEngine::isPkgDir((pkg + "/").c_str()));
}

TEST_F(LifecycleTest, CreateFillsAnEmptyDirectoryAndRefusesAFullOne)
{
    dir.makeDir("pkg");
    makePackage();
    EXPECT_TRUE(BxEngine::isPkgDir(pkg.c_str()));

    dir.makeDir("full");
    dir.writeFile("full/keep.txt", "mine");
    BxErrorList errors;
    EXPECT_FALSE(BxEngine::createPkgDir(dir.at("full").c_str(), errors));
    ASSERT_EQ(errors.getLength(), 1);
    EXPECT_EQ(errorTexts(errors)[0].rfind("FATAL: Internal error in libbx (\"PackageDir.cpp\"", 0), 0u);
    EXPECT_EQ(readWhole(dir.at("full/keep.txt")), "mine");
    EXPECT_FALSE(exists(dir.at("full/.src")));

    BxErrorList empty;
    EXPECT_FALSE(BxEngine::createPkgDir("", empty));
    EXPECT_EQ(errorTexts(empty), (std::vector<std::string>{"FATAL: Can't make directory \"\""}));
}

// What stands at a path, told apart well enough to see that nothing changed:
// the entry's type, a link's target, a file's bytes.
std::string entryPrint(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return "missing";
    if (S_ISLNK(status.st_mode))
        return "link to " + linkText(path);
    if (S_ISREG(status.st_mode))
        return "file " + readWhole(path);
    return "mode " + std::to_string(status.st_mode & S_IFMT);
}

TEST_F(LifecycleTest, CreateRefusesAnyExistingPathButADirectoryAndTouchesNothing)
{
    dir.writeFile("notes.txt", "my notes\n");
    dir.makeDir("linked");
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
    const std::vector<std::pair<std::string, std::string>> links = {
        {"file-link", "notes.txt"}, {"dangling", "nowhere"}, {"device-link", "/dev/null"}};
    for (const auto& link : links)
        ASSERT_EQ(symlink(link.second.c_str(), dir.at(link.first).c_str()), 0);

    for (const char* name : {"notes.txt", "file-link", "dangling", "device-link", "fifo"}) {
        for (const std::string& given : {dir.at(name), dir.at(name) + "/"}) {
            const std::string before = entryPrint(dir.at(name));
            BxErrorList errors;
            EXPECT_FALSE(BxEngine::createPkgDir(given.c_str(), errors)) << given;
            ASSERT_EQ(errors.getLength(), 1) << given;
            EXPECT_EQ(errorTexts(errors)[0].rfind("FATAL: Internal error in libbx (\"PackageDir.cpp\"", 0), 0u);
            EXPECT_EQ(entryPrint(dir.at(name)), before) << given;
        }
    }
    EXPECT_EQ(readWhole(dir.at("notes.txt")), "my notes\n");
    EXPECT_FALSE(exists(dir.at("nowhere")));

    // A link to an empty directory takes the package inside the directory.
    ASSERT_EQ(symlink("linked", dir.at("dir-link").c_str()), 0);
    BxErrorList errors;
    EXPECT_TRUE(BxEngine::createPkgDir(dir.at("dir-link").c_str(), errors)) << errors.toString().getString();
    EXPECT_EQ(linkText(dir.at("dir-link")), "linked");
    EXPECT_TRUE(BxEngine::isPkgDir(dir.at("linked").c_str()));
}

TEST_F(LifecycleTest, IsPkgDirNeedsTheFoldersAndAReadableDatabase)
{
    EXPECT_FALSE(BxEngine::isPkgDir(nullptr));
    EXPECT_FALSE(BxEngine::isPkgDir(""));
    dir.writeFile("plain");
    EXPECT_FALSE(BxEngine::isPkgDir(dir.at("plain").c_str()));

    makePackage();
    unlink((pkg + "/.zarnupackage").c_str());
    EXPECT_FALSE(BxEngine::isPkgDir(pkg.c_str()));
    dir.writeFile("pkg/.zarnupackage", "#BxEngine v1.0\nversion 1\ndict 1\nattr 61001 1\nf 0x1p+0\nend\n");
    EXPECT_FALSE(BxEngine::isPkgDir(pkg.c_str()));  // version 1.0
}

TEST_F(LifecycleTest, InsideMeansBelowSomePackageDirectory)
{
    makePackage();
    dir.writeFile("pkg/stage/x.wrl");
    EXPECT_TRUE(BxEngine::isInsidePkgDir((pkg + "/stage/x.wrl").c_str()));
    EXPECT_FALSE(BxEngine::isInsidePkgDir(pkg.c_str()));
    EXPECT_FALSE(BxEngine::isInsidePkgDir(dir.at("elsewhere/x").c_str()));

    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(pkg.c_str()), 0);
    EXPECT_TRUE(BxEngine::isInsidePkgDir("stage/x.wrl"));
    ASSERT_EQ(chdir(before), 0);
    free(before);
}

TEST_F(LifecycleTest, SetPkgDirAfterVirginIsTooLateAndChangesNothing)
{
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    ASSERT_EQ(engine->getState(), BxEngine::PREPPED);
    EXPECT_TRUE(engine->setPkgDir(dir.at("other").c_str(), BxEngine::DISCARD_SCRATCH, errors));
    EXPECT_EQ(errorTexts(errors), (std::vector<std::string>{
                                      "FATAL: It's too late to set the package dir.  You're already "
                                      "\"PREPPED\"."}));
    EXPECT_EQ(engine->getPkgDir(), pkg + "/");
}

TEST_F(LifecycleTest, DispositionsChooseTheCopyAndTheAnswer)
{
    makePackage();
    BxErrorList errors;
    std::unique_ptr<BxEngine> engine(newEngine());
    // An empty scratch copy is not read: the saved database is.
    rmdir((pkg + "/.scratch").c_str());
    mkdir((pkg + "/.scratch").c_str(), 0755);
    EXPECT_FALSE(engine->setPkgDir(pkg.c_str(), BxEngine::USE_SCRATCH, errors));
    EXPECT_EQ(errors.getLength(), 0);
    EXPECT_EQ(engine->getState(), BxEngine::PREPPED);

    // No scratch directory at all: its database is tried first.
    rmdir((pkg + "/.scratch").c_str());
    std::unique_ptr<BxEngine> second(newEngine());
    BxErrorList noScratch;
    EXPECT_FALSE(second->setPkgDir(pkg.c_str(), BxEngine::USE_SCRATCH, noScratch));
    EXPECT_EQ(errorTexts(noScratch), (std::vector<std::string>{
                                         "FATAL: Can't read packaging database from \"" + pkg
                                         + "/.scratch/.zarnupackage\""}));
    EXPECT_EQ(second->getState(), BxEngine::PREPPED);

    // DISCARD answers true even when the saved database cannot be read.
    unlink((pkg + "/.zarnupackage").c_str());
    std::unique_ptr<BxEngine> third(newEngine());
    BxErrorList unreadable;
    EXPECT_TRUE(third->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, unreadable));
    EXPECT_EQ(unreadable.getLength(), 1);
    EXPECT_EQ(third->getState(), BxEngine::CANCELLED);
}

TEST_F(LifecycleTest, PreferencesTravelThroughTheCallbacks)
{
    makeSite();
    makePackage();
    Prefs first;
    first.value = 42;
    {
        std::unique_ptr<BxEngine> engine = engineWithPrefs(first);
        BxErrorList errors;
        packAndSave(*engine, true, errors);
        EXPECT_FALSE(errors.anyFatal()) << errors.toString().getString();
    }
    // A fresh package has no ".prefs": the callback gets a null path.
    EXPECT_EQ(first.restoredFrom, (std::vector<std::string>{""}));
    EXPECT_EQ(first.setCalls, 1);
    EXPECT_EQ(first.restored, -1);
    EXPECT_EQ(readWhole(pkg + "/.prefs"), "42\n");

    Prefs second;
    std::unique_ptr<BxEngine> reopened = engineWithPrefs(second);
    BxErrorList errors;
    reopened->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    EXPECT_EQ(second.restoredFrom, (std::vector<std::string>{pkg + "/.prefs"}));
    EXPECT_EQ(second.restored, 42);
    EXPECT_TRUE(reopened->getHappiness());
}

TEST_F(LifecycleTest, RefusedPreferencesAreAWarningAndLeaveHappinessAlone)
{
    makePackage();
    Prefs state;
    state.refuse = true;
    std::unique_ptr<BxEngine> engine = engineWithPrefs(state);
    engine->setHappiness(true);
    BxErrorList errors;
    EXPECT_TRUE(engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors));
    EXPECT_EQ(errorTexts(errors), (std::vector<std::string>{
                                      "WARNING: Can't read preferences from \"" + pkg
                                      + "/.prefs\":\nrefused\n"}));
    EXPECT_TRUE(engine->getHappiness());
    EXPECT_EQ(state.setCalls, 0);
}

TEST_F(LifecycleTest, PrepRebuildsTheScratchCopyFromMemory)
{
    makePackage();
    dir.makeDir("pkg/.scratch/stage");
    dir.writeFile("pkg/.scratch/stage/left-over.html", "old");
    Prefs state;
    state.value = 7;
    std::unique_ptr<BxEngine> engine = engineWithPrefs(state);
    BxErrorList opening;  // the unreadable scratch database is reported here
    engine->setPkgDir(pkg.c_str(), BxEngine::USE_SCRATCH, opening);
    engine->setHappiness(true);
    BxErrorList errors;
    EXPECT_TRUE(engine->prep(errors)) << errors.toString().getString();
    EXPECT_EQ(engine->getState(), BxEngine::READ_DB);
    EXPECT_FALSE(exists(pkg + "/.scratch/stage/left-over.html"));
    EXPECT_TRUE(isDir(pkg + "/.scratch/stage"));
    EXPECT_TRUE(isDir(pkg + "/.scratch/.src"));
    EXPECT_FALSE(exists(pkg + "/.scratch/.scratch"));
    EXPECT_TRUE(exists(pkg + "/.scratch/.zarnupackage"));
    EXPECT_EQ(readWhole(pkg + "/.scratch/.prefs"), "7\n");
    EXPECT_TRUE(exists(pkg + "/.scratch/.happy"));
}

TEST_F(LifecycleTest, UpdateScratchWithAFatalErrorWritesNothing)
{
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    engine->prep(errors);
    unlink((pkg + "/.scratch/.zarnupackage").c_str());
    rmdir((pkg + "/.scratch/stage").c_str());
    symlink("../stage", (pkg + "/.scratch/stage").c_str());
    dir.writeFile("pkg/.scratch/.prefs", "kept");
    errors.append(new BxError("earlier", BxError::FATAL));
    EXPECT_FALSE(engine->updateScratch(errors));
    EXPECT_FALSE(exists(pkg + "/.scratch/.zarnupackage"));
    EXPECT_TRUE(isDir(pkg + "/.scratch/stage"));  // the link became a directory again

    BxErrorList clean;
    EXPECT_TRUE(engine->updateScratch(clean));
    EXPECT_TRUE(exists(pkg + "/.scratch/.zarnupackage"));
    EXPECT_EQ(readWhole(pkg + "/.scratch/.prefs"), "kept");  // no callback: left alone
}

TEST_F(LifecycleTest, HappinessFollowsTheFlagOnDisk)
{
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    engine->prep(errors);
    engine->setHappiness(2);  // any nonzero value is happy
    engine->updateScratch(errors);
    EXPECT_TRUE(exists(pkg + "/.scratch/.happy"));
    engine->setHappiness(false);
    engine->updateScratch(errors);
    EXPECT_FALSE(exists(pkg + "/.scratch/.happy"));
    char happy = true;
    EXPECT_TRUE(engine->getHappinessOfSaved(happy, errors));
    EXPECT_FALSE(happy);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(LifecycleTest, FullCycleCommitsAndLeavesTheSavedLayout)
{
    makeSite();
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    packAndSave(*engine, true, errors);
    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(engine->getState(), BxEngine::COMMITTED);

    EXPECT_EQ(readWhole(pkg + "/stage/index.html"), "ref page.html\nref logo.png\n");
    EXPECT_EQ(readWhole(pkg + "/stage/page.html"), "ref index.html\n");
    EXPECT_EQ(readWhole(pkg + "/stage/logo.png"), "PNG");
    EXPECT_TRUE(exists(pkg + "/.zarnupackage"));
    EXPECT_TRUE(exists(pkg + "/.happy"));
    EXPECT_TRUE(isDir(pkg + "/.src"));
    EXPECT_FALSE(exists(pkg + "/.backup"));
    EXPECT_EQ(linkText(pkg + "/.scratch/stage"), "../stage");
    EXPECT_TRUE(isDir(pkg + "/.scratch/.src"));
    EXPECT_FALSE(exists(pkg + "/.scratch/.happy"));
    char happy = false;
    EXPECT_TRUE(engine->getHappinessOfSaved(happy, errors));
    EXPECT_TRUE(happy);
    std::unique_ptr<QuorlUrl> at(engine->getOutputAt(engine->getIthRoot(0)));
    EXPECT_STREQ(at->text, fileUrl(pkg + "/stage/index.html").c_str());

    // Reopened, the saved roots come back; a second cycle packs them again.
    std::unique_ptr<BxEngine> reopened(newEngine());
    BxErrorList again;
    packAndSave(*reopened, true, again);
    EXPECT_EQ(again.getLength(), 0) << again.toString().getString();
    ASSERT_EQ(reopened->getNumRoots(), 1);
    EXPECT_EQ(reopened->getIthRoot(0)->getUrl()->text, fileUrl(dir.at("site/index.html")));
    EXPECT_EQ(readWhole(pkg + "/stage/index.html"), "ref page.html\nref logo.png\n");
}

TEST_F(LifecycleTest, UnhappySaveCommitsButStaysPackaged)
{
    makeSite();
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    packAndSave(*engine, false, errors);
    EXPECT_EQ(engine->getState(), BxEngine::PACKAGED);
    EXPECT_TRUE(exists(pkg + "/stage/index.html"));
    EXPECT_FALSE(exists(pkg + "/.happy"));
}

TEST_F(LifecycleTest, SaveWithAFatalErrorTouchesNothingButStillLinksAndCommits)
{
    makeSite();
    makePackage();
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    engine->prep(errors);
    engine->addRoot(partFor(*engine, fileUrl(dir.at("site/index.html"))));
    registerLineHandlers(*engine);
    engine->discover(errors, nullptr, nullptr, 0);
    engine->setOutputLocations(errors);
    engine->package(errors, nullptr, nullptr, 0);
    engine->setHappiness(true);
    errors.append(new BxError("later", BxError::FATAL));
    engine->save(errors);
    EXPECT_FALSE(exists(pkg + "/stage/index.html"));
    EXPECT_EQ(engine->getState(), BxEngine::COMMITTED);
    EXPECT_EQ(errors.getLength(), 2) << errors.toString().getString();
    EXPECT_EQ(errorTexts(errors)[1], "WARNING: Not symlinking .scratch's stage to real stage.\n"
                                     "   Existing previews might be broken.");
}

// A package directory may come from an archive or a shared folder: a
// scratch copy that is a link is removed as a link, never emptied through it.
TEST_F(LifecycleTest, PrepNeverEmptiesADirectoryThroughALink)
{
    makePackage();
    dir.makeDir("outside");
    dir.writeFile("outside/precious.txt", "keep");
    DruUnlinkDirRecursive((pkg + "/.scratch").c_str(), nullptr);
    ASSERT_EQ(symlink(dir.at("outside").c_str(), (pkg + "/.scratch").c_str()), 0);

    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, errors);
    EXPECT_TRUE(engine->prep(errors)) << errors.toString().getString();
    EXPECT_EQ(readWhole(dir.at("outside/precious.txt")), "keep");
    EXPECT_TRUE(isDir(pkg + "/.scratch"));
    EXPECT_FALSE(exists(dir.at("outside/.zarnupackage")));
}

TEST_F(LifecycleTest, SaveNeverRemovesThroughALinkInThePackage)
{
    makeSite();
    makePackage();
    dir.makeDir("outside");
    dir.writeFile("outside/precious.txt", "keep");
    // A saved stage that is a link, and a backup directory that is one.
    DruUnlinkDirRecursive((pkg + "/stage").c_str(), nullptr);
    ASSERT_EQ(symlink(dir.at("outside").c_str(), (pkg + "/stage").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("outside").c_str(), (pkg + "/.backup").c_str()), 0);

    // The backup link is removed as a link, so the moves into the backup
    // fail and the save is undone.
    std::unique_ptr<BxEngine> engine(newEngine());
    BxErrorList errors;
    packAndSave(*engine, true, errors);
    EXPECT_EQ(readWhole(dir.at("outside/precious.txt")), "keep");
    EXPECT_NE(errors.toString().getString(), std::string());
    EXPECT_EQ(linkText(pkg + "/stage"), dir.at("outside"));

    // The next save replaces the saved stage's link, removing it as a link.
    std::unique_ptr<BxEngine> again(newEngine());
    BxErrorList second;
    packAndSave(*again, true, second);
    EXPECT_EQ(second.getLength(), 0) << second.toString().getString();
    EXPECT_EQ(readWhole(dir.at("outside/precious.txt")), "keep");
    EXPECT_TRUE(isDir(pkg + "/stage"));
    EXPECT_EQ(readWhole(pkg + "/stage/logo.png"), "PNG");
}

}  // namespace
