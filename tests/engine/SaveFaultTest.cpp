// SaveFaultTest.cpp - a save that fails at any of its moves loses nothing:
// the saved package reads back exactly as before the save or exactly as
// after it, and the new work stays in the scratch copy for a later save.
// The k-th rename of the save is made to fail, for every k.
#include "EngineHarness.h"
#include "LineHandlers.h"
#include "TempDir.h"

// White box: the engine's rename is replaced through its test seam.
#include "../../src/engine/BxEngineRep.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Every entry below root except the scratch copy and the backup: files with
// their bytes, directories, links with their texts.
typedef std::map<std::string, std::string> Snapshot;

void snapshotInto(const std::string& root, const std::string& relative, Snapshot& out)
{
    DIR* dir = opendir((root + relative).c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (relative.empty() && (name == ".scratch" || name == ".backup")))
            continue;
        const std::string path = relative + "/" + name;
        struct stat status;
        lstat((root + path).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            out[path] = "<dir>";
            snapshotInto(root, path, out);
        } else if (S_ISLNK(status.st_mode)) {
            char text[512];
            const ssize_t n = readlink((root + path).c_str(), text, sizeof text);
            out[path] = "<link " + std::string(text, n > 0 ? static_cast<size_t>(n) : 0) + ">";
        } else {
            out[path] = readWhole(root + path);
        }
    }
    closedir(dir);
}

// The temporary directory's own path is written as "<tmp>", so that the
// snapshots of two trials compare.
Snapshot snapshot(const std::string& root, const std::string& tmp)
{
    Snapshot out;
    snapshotInto(root, "", out);
    for (auto& entry : out) {
        for (size_t at = entry.second.find(tmp); at != std::string::npos;
             at = entry.second.find(tmp, at))
            entry.second.replace(at, tmp.size(), "<tmp>");
    }
    return out;
}

Snapshot withoutDatabase(Snapshot state)
{
    state.erase("/.zarnupackage");
    return state;
}

int renamesLeft = -1;  // the rename that fails when this reaches 0; -1: none
int renameCalls = 0;
bool crashing = false;  // the failing rename is a crash: every later one fails too
bool crashed = false;

int failingRename(const char* from, const char* to)
{
    ++renameCalls;
    if (crashed || (renamesLeft >= 0 && renamesLeft-- == 0)) {
        crashed = crashing;
        errno = EIO;
        return -1;
    }
    return rename(from, to);
}

class SaveFaultTest : public ::testing::Test {
protected:
    SaveFaultTest() : previous(BxEngineRep::setRenameFunction(failingRename)) {}
    ~SaveFaultTest() override
    {
        BxEngineRep::setRenameFunction(previous);
        renamesLeft = -1;
        crashing = crashed = false;
    }

    // Packs site/index.html into pkg and saves it (when save is true); the
    // document's text decides what the package holds.
    void pack(TempDir& dir, const std::string& version, bool save, BxErrorList& errors)
    {
        dir.writeFile("site/index.html", "ref logo.png\nref " + version + ".png\nversion " + version + "\n");
        dir.writeFile("site/logo.png", "logo " + version);
        dir.writeFile("site/" + version + ".png", version);
        engine.reset(version == "new" && newWorkPrefs ? engineSavingPrefs(newWorkPrefs) : newEngine());
        engine->setPkgDir(dir.at("pkg").c_str(), BxEngine::DISCARD_SCRATCH, errors);
        engine->prep(errors);
        if (engine->getNumRoots() == 0)
            engine->addRoot(partFor(*engine, fileUrl(dir.at("site/index.html"))));
        registerLineHandlers(*engine);
        engine->discover(errors, nullptr, nullptr, 0);
        engine->setOutputLocations(errors);
        engine->package(errors, nullptr, nullptr, 0);
        engine->setHappiness(version != "old");  // the two states differ in happiness too
        if (save)
            engine->save(errors);
    }

    // A saved "old" package and "new" work in its scratch copy.
    void prepare(TempDir& dir)
    {
        dir.makeDir("site");
        BxErrorList errors;
        ASSERT_TRUE(BxEngine::createPkgDir(dir.at("pkg").c_str(), errors));
        pack(dir, "old", true, errors);
        ASSERT_EQ(errors.getLength(), 0) << errors.toString().getString();
        oldState = snapshot(dir.at("pkg"), dir.path());
        BxErrorList work;
        pack(dir, "new", false, work);
        ASSERT_EQ(work.getLength(), 0) << work.toString().getString();
    }

    // An engine whose save writes its preferences through savePrefs.
    static BxEngine* engineSavingPrefs(BxSavePrefsCB savePrefs)
    {
        return BxEngine::create(savePrefs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // A save-preferences callback that writes a preferences file.
    static JnBool writePrefs(const char* path, const JnAttributeDict*, void*)
    {
        FILE* file = fopen(path, "w");
        return file && fputs("prefs\n", file) >= 0 && fclose(file) == 0;
    }

    BxEngineRep::RenameFunction previous;
    BxSavePrefsCB newWorkPrefs = nullptr;  // how the "new" work writes .prefs, which the old package lacks
    std::unique_ptr<BxEngine> engine;
    Snapshot oldState;
};

TEST_F(SaveFaultTest, EveryFailedMoveLeavesTheOldOrTheNewPackageWhole)
{
    // A save without faults gives the new state, and counts the renames.
    Snapshot newState;
    int renames = 0;
    {
        TempDir dir;
        prepare(dir);
        BxErrorList errors;
        renameCalls = 0;
        EXPECT_TRUE(engine->save(errors));
        ASSERT_EQ(errors.getLength(), 0) << errors.toString().getString();
        renames = renameCalls;
        newState = snapshot(dir.at("pkg"), dir.path());
    }
    ASSERT_EQ(renames, 8);  // three saved entries into the backup, four new ones into place, the backup aside
    ASSERT_NE(newState, oldState);

    for (int k = 0; k < renames; ++k) {
        SCOPED_TRACE("failing rename " + std::to_string(k + 1));
        TempDir dir;
        prepare(dir);
        BxErrorList errors;
        renamesLeft = k;
        EXPECT_FALSE(engine->save(errors));
        renamesLeft = -1;
        EXPECT_TRUE(errors.anyFatal());
        EXPECT_NE(std::string(errors.toString().getString()).find(dir.path()), std::string::npos)
            << "names no path: " << errors.toString().getString();

        const Snapshot after = snapshot(dir.at("pkg"), dir.path());
        EXPECT_TRUE(after == oldState || after == newState);
        EXPECT_EQ(after, oldState);  // every move is undone
        std::unique_ptr<BxEngine> reader(newEngine());
        BxErrorList reading;
        reader->setPkgDir(dir.at("pkg").c_str(), BxEngine::DISCARD_SCRATCH, reading);
        EXPECT_EQ(reading.getLength(), 0) << reading.toString().getString();
        EXPECT_EQ(reader->getNumRoots(), 1);

        // The new work is still in the scratch copy: saving again commits it
        // (with the database of an engine that has not discovered again).
        BxErrorList retry;
        engine.reset(newEngine());
        engine->setPkgDir(dir.at("pkg").c_str(), BxEngine::USE_SCRATCH, retry);
        BxErrorList saving;
        EXPECT_TRUE(engine->save(saving));
        EXPECT_EQ(saving.getLength(), 0) << saving.toString().getString();
        EXPECT_EQ(withoutDatabase(snapshot(dir.at("pkg"), dir.path())), withoutDatabase(newState));
    }
}

// A preferences callback that cannot write, as on a full disk; it has no
// error list to say so.
JnBool failingSavePrefs(const char*, const JnAttributeDict*, void*)
{
    return false;
}

// Preferences that cannot be written stop the save before the saved package
// is touched, with an error naming the file, as the scratch update alone does.
TEST_F(SaveFaultTest, PreferencesThatCannotBeWrittenAreAFatalErrorNamingTheFile)
{
    TempDir dir;
    newWorkPrefs = failingSavePrefs;
    prepare(dir);
    const std::string prefs = dir.at("pkg/.scratch/.prefs");
    BxErrorList saving;
    EXPECT_FALSE(engine->save(saving));
    EXPECT_TRUE(saving.anyFatal());
    EXPECT_NE(std::string(saving.toString().getString()).find(prefs), std::string::npos)
        << saving.toString().getString();
    EXPECT_EQ(snapshot(dir.at("pkg"), dir.path()), oldState);

    BxErrorList updating;
    EXPECT_FALSE(engine->updateScratch(updating));
    EXPECT_TRUE(updating.anyFatal());
    EXPECT_NE(std::string(updating.toString().getString()).find(prefs), std::string::npos)
        << updating.toString().getString();
}

// A crash at any move of a save (no move after it happens, none is undone)
// leaves a package that opens as it was saved before, with the new work back
// in the scratch copy for the next save.
TEST_F(SaveFaultTest, ACrashAtAnyMoveIsUndoneWhenThePackageIsOpened)
{
    Snapshot newState;
    {
        TempDir dir;
        prepare(dir);
        BxErrorList errors;
        engine->save(errors);
        newState = snapshot(dir.at("pkg"), dir.path());
    }
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("crash at rename " + std::to_string(k + 1));
        TempDir dir;
        prepare(dir);
        BxErrorList errors;
        renamesLeft = k;
        crashing = true;
        engine->save(errors);
        engine.reset();
        crashing = crashed = false;
        renamesLeft = -1;

        EXPECT_TRUE(BxEngine::isPkgDir(dir.at("pkg").c_str()));
        EXPECT_EQ(snapshot(dir.at("pkg"), dir.path()), oldState);
        std::unique_ptr<BxEngine> reader(newEngine());
        BxErrorList reading;
        reader->setPkgDir(dir.at("pkg").c_str(), BxEngine::DISCARD_SCRATCH, reading);
        EXPECT_EQ(reading.getLength(), 0) << reading.toString().getString();
        EXPECT_EQ(reader->getNumRoots(), 1);

        engine.reset(newEngine());
        BxErrorList opening;
        EXPECT_TRUE(engine->setPkgDir(dir.at("pkg").c_str(), BxEngine::USE_SCRATCH, opening));
        BxErrorList saving;
        engine->save(saving);
        EXPECT_EQ(saving.getLength(), 0) << saving.toString().getString();
        EXPECT_EQ(withoutDatabase(snapshot(dir.at("pkg"), dir.path())), withoutDatabase(newState));
    }
}

// Saved without preferences or happiness file, the old package has fewer
// entries than the new work, so the first new entry moves into P while the
// backup still holds the rest of the old ones: the repair must tell that
// state from one where P holds only old entries.
TEST_F(SaveFaultTest, ACrashIsUndoneWhenTheOldPackageLackedEntriesTheNewOneHas)
{
    newWorkPrefs = writePrefs;
    for (int k = 0;; ++k) {
        SCOPED_TRACE("crash at rename " + std::to_string(k + 1));
        TempDir dir;
        prepare(dir);
        const std::string pkg = dir.at("pkg");
        ASSERT_NE(access((pkg + "/.prefs").c_str(), F_OK), 0);
        BxErrorList errors;
        renamesLeft = k;
        crashing = true;
        engine->save(errors);
        engine.reset();
        const bool crashedHere = crashed;
        crashing = crashed = false;
        renamesLeft = -1;
        if (!crashedHere)
            break;  // every rename has had its crash

        EXPECT_TRUE(BxEngine::isPkgDir(pkg.c_str()));
        EXPECT_EQ(snapshot(pkg, dir.path()), oldState);
        engine.reset(engineSavingPrefs(writePrefs));
        BxErrorList opening;
        EXPECT_TRUE(engine->setPkgDir(pkg.c_str(), BxEngine::USE_SCRATCH, opening));
        BxErrorList saving;
        engine->save(saving);
        EXPECT_EQ(saving.getLength(), 0) << saving.toString().getString();
        EXPECT_EQ(readWhole(pkg + "/.prefs"), "prefs\n");
        EXPECT_EQ(readWhole(pkg + "/stage/new.png"), "new");
    }
}

// The repair is for packages only: a folder above a package directory may
// hold a ".backup" of its own, which looking for packages leaves alone.
TEST(SaveRepairTest, AFolderThatIsNoPackageKeepsItsBackup)
{
    TempDir dir;
    dir.makeDir("home");
    dir.makeDir("home/.scratch");
    dir.makeDir("home/.backup");
    dir.makeDir("home/.backup/stage");
    dir.writeFile("home/.backup/stage/keep.txt", "mine");
    dir.makeDir("home/.backup.done");
    dir.writeFile("home/.backup.done/keep.txt", "mine too");
    dir.makeDir("home/pkg");

    EXPECT_FALSE(BxEngine::isInsidePkgDir(dir.at("home/pkg").c_str()));
    EXPECT_FALSE(BxEngine::isPkgDir(dir.at("home").c_str()));
    EXPECT_EQ(readWhole(dir.at("home/.backup/stage/keep.txt")), "mine");
    EXPECT_EQ(readWhole(dir.at("home/.backup.done/keep.txt")), "mine too");
    EXPECT_NE(access(dir.at("home/stage").c_str(), F_OK), 0);
}

// A save that a crash stopped while it moved saved entries into the backup
// left P without them; the next save gives them back before it empties the
// backup, so a failure afterwards still leaves the old package whole.
TEST_F(SaveFaultTest, EntriesLeftInTheBackupByACrashGoBackFirst)
{
    TempDir dir;
    prepare(dir);
    const std::string pkg = dir.at("pkg");
    ASSERT_EQ(mkdir((pkg + "/.backup").c_str(), 0755), 0);
    ASSERT_EQ(rename((pkg + "/.zarnupackage").c_str(), (pkg + "/.backup/.zarnupackage").c_str()), 0);
    ASSERT_EQ(rename((pkg + "/.src").c_str(), (pkg + "/.backup/.src").c_str()), 0);
    dir.writeFile("pkg/.backup/stray", "not an entry of a package");

    // An entry that cannot go back is not emptied with the backup: the save
    // stops there.
    BxErrorList blocked;
    renamesLeft = 0;
    engine->save(blocked);
    renamesLeft = -1;
    EXPECT_TRUE(blocked.anyFatal());
    EXPECT_EQ(readWhole(pkg + "/.backup/stray"), "not an entry of a package");
    EXPECT_EQ(access((pkg + "/.backup/.zarnupackage").c_str(), F_OK), 0);  // the move that failed

    BxErrorList errors;
    renamesLeft = 1;  // what is left goes back, then the save's first move fails
    engine->save(errors);
    renamesLeft = -1;
    EXPECT_TRUE(errors.anyFatal());
    EXPECT_EQ(snapshot(pkg, dir.path()), oldState);
}

// A host's remover gets the backup once the save has committed, and the save
// leaves it to it; one that cannot remove it is a warning, and the next
// opening removes what it left.
TEST_F(SaveFaultTest, TheHostsRemoverGetsTheBackupOfACommittedSave)
{
    for (const bool removes : {true, false}) {
        TempDir dir;
        prepare(dir);
        const std::string pkg = dir.at("pkg");
        struct Seen {
            std::string dir;
            bool committed = false;
            bool removes;
        } seen;
        seen.removes = removes;
        engine->setBackupRemover(
            [](const char* backup, void* data) -> JnBool {
                Seen& seen = *static_cast<Seen*>(data);
                seen.dir = backup;
                const std::string pkg = seen.dir.substr(0, seen.dir.rfind('/'));
                seen.committed = access((pkg + "/stage/new.png").c_str(), F_OK) == 0
                                 && access((seen.dir + "/stage/old.png").c_str(), F_OK) == 0;
                return seen.removes;
            },
            &seen);
        BxErrorList errors;
        EXPECT_TRUE(engine->save(errors));
        EXPECT_EQ(seen.dir, pkg + "/.backup.done");
        EXPECT_TRUE(seen.committed);
        EXPECT_EQ(errors.anyFatal(), false) << errors.toString().getString();
        EXPECT_EQ(errors.getLength(), removes ? 0 : 1) << errors.toString().getString();
        EXPECT_EQ(access(seen.dir.c_str(), F_OK), 0);  // left to the remover

        engine.reset(newEngine());
        BxErrorList opening;
        engine->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, opening);
        EXPECT_FALSE(opening.anyFatal()) << opening.toString().getString();
        EXPECT_NE(access(seen.dir.c_str(), F_OK), 0);
    }
}

}  // namespace
