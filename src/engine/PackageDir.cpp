// PackageDir.cpp - the package directory: its layout, the file helpers, the
// link between the scratch stage and the saved stage, the scratch update,
// the backup directory and the happiness flag, and the package's life:
// recognising, making, opening, preparing and saving it.
//
// Layout of a package directory P (every path is formed from P with a "/"):
//
//   P/.zarnupackage   the saved packaging database
//   P/.prefs          the host's saved preferences (through its callbacks)
//   P/.happy          empty; present exactly when the saved result was accepted
//   P/.src/           carried along by every save; the engine puts nothing in it
//   P/stage/          the saved packaged output, each part at its output path
//   P/.scratch/       the working copy since the last save, with the same
//                     names; its stage is a real directory while packaging and
//                     a link "../stage" to P/stage after a save
//   P/.backup/        only while a save runs: the saved entries it replaces
//
// No removal here follows a symbolic link: entries are examined with lstat,
// and a link, even one to a directory, is unlinked as a link.
#include "BxEngineRep.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxMsgs.h>
#include <DruDir.h>
#include <JnAttributeDict.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static const char kUnit[] = "PackageDir.cpp";

// The directory entries every package directory has, in the order they are
// checked and made: P itself, then its three folders.
static const char* const dirNames[] = {"", ".src", ".scratch", "stage"};

// The entries a save carries between P, P/.backup and P/.scratch, in order.
static const char* const toMove[] = {".prefs", ".zarnupackage", ".src", "stage", ".happy"};

static const char kDbName[] = ".zarnupackage";
static const char kPrefsName[] = ".prefs";
static const char kHappyName[] = ".happy";
// What the scratch stage links to after a save: the saved stage.
static const char kStageLink[] = "../stage";
// A backup that a save has finished with, while it is being removed.
static const char kOldBackupName[] = ".backup.done";

static BxEngineRep::RenameFunction renameEntry = ::rename;

static void appendError(BxErrorList& errors, BxError::Severity severity, const char* text)
{
    errors.append(new BxError(text, severity));
}

static void appendInternalError(BxErrorList& errors, int line)
{
    appendError(errors, BxError::FATAL,
                BxMsgs::getMsg(BxMsgs::INTERNAL_ERROR, 1000, 3, kUnit, line, ""));
}

static JnString withSlash(const char* path)
{
    JnString text(path);
    BxEngineRep::ensureSlash(text);
    return text;
}

static JnString joined(const JnString& dir, const char* name)
{
    JnString text(dir);
    text += name;
    return text;
}

static bool exists(const char* path)
{
    return access(path, F_OK) == 0;
}

// The entry itself, not what a link at it points to.
static bool entryExists(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0;
}

static bool isRealDirectory(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Pushes a file or directory's content to the disk; a missing one is fine.
static void flushToDisk(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// ---- file helpers ------------------------------------------------------------------

void BxEngineRep::ensureSlash(JnString& text)
{
    const int length = text.getLength();
    if (length == 0 || text.getString()[length - 1] != '/')
        text += "/";
}

JnBool BxEngineRep::isDirectory(const char* path)
{
    struct stat status;
    return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

JnBool BxEngineRep::isEmptyDir(const char* path)
{
    if (!isDirectory(path))
        return false;
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    JnBool empty = true;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

JnBool BxEngineRep::rmRF(JnString dir, JnString name, JnString& errorText)
{
    JnString target(dir);
    if (name.getLength() > 0) {
        ensureSlash(target);
        target += name;
    }
    const bool directory = isRealDirectory(target.getString());
    JnBool ok;
    if (directory)
        ok = DruApplyToDir(target.getString(), DruUnlinkProc, nullptr) == 0;
    else
        ok = unlink(target.getString()) == 0 || errno == ENOENT;
    if (!ok) {
        errorText += "Trouble removing ";
        errorText += target;
        if (directory)
            errorText += " or its contents.";
    }
    return ok;
}

// Makes path and every missing parent, each with mode. An existing directory,
// or a link to one, along the way is fine.
int BxEngineRep::my_mkdirp(JnString path, unsigned long mode)
{
    std::string target = path.getString();
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    if (target.empty())
        return -1;
    for (size_t end = target.find('/', 1);; end = target.find('/', end + 1)) {
        const std::string prefix = target.substr(0, end);
        if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return -1;
        if (end == std::string::npos)
            break;
    }
    return isDirectory(target.c_str()) ? 0 : -1;
}

JnBool BxEngineRep::myMvF(const char* name, const char* fromDir, const char* toDir,
                          BxErrorList& errors, char fatal)
{
    const JnString src = joined(withSlash(fromDir), name);
    const JnString dstDir = withSlash(toDir);
    const JnString dst = joined(dstDir, name);

    JnBool clear;
    if (isRealDirectory(dst.getString()))
        clear = DruUnlinkDirRecursive(dst.getString(), nullptr) == 0;
    else
        clear = unlink(dst.getString()) == 0 || errno == ENOENT;
    const JnBool moved = clear && renameEntry(src.getString(), dst.getString()) == 0;
    if (!moved)
        appendError(errors, fatal ? BxError::FATAL : BxError::WARNING,
                    BxMsgs::getMsg(BxMsgs::TROUBLE_MOVING, 5000, 2, src.getString(),
                                   dstDir.getString()));
    return moved;
}

BxEngineRep::RenameFunction BxEngineRep::setRenameFunction(RenameFunction rename)
{
    RenameFunction previous = renameEntry;
    renameEntry = rename ? rename : ::rename;
    return previous;
}

// ---- the scratch stage link ----------------------------------------------------------

static JnString scratchStagePath(const char* pkgDir)
{
    return joined(withSlash(pkgDir), ".scratch/stage");
}

void BxEngineRep::unlinkScratchStageFromStage(BxErrorList& errors)
{
    if (!pkgDir) {
        appendInternalError(errors, __LINE__);
        return;
    }
    const JnString stage = scratchStagePath(pkgDir);
    const JnString shown = withSlash(stage.getString());
    struct stat status;
    JnBool ok = lstat(stage.getString(), &status) == 0;
    if (ok && !S_ISLNK(status.st_mode))
        return;
    if (ok && unlink(stage.getString()) != 0) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_UNLINK, 1000, 1, shown.getString()));
        ok = false;
    }
    if (ok && my_mkdirp(stage, 0755) == -1) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, shown.getString()));
        ok = false;
    }
    if (!ok)
        appendError(errors, BxError::FATAL, BxMsgs::getMsg(BxMsgs::CANT_UNLINK_STAGE, 1000, 0));
}

void BxEngineRep::linkScratchStageToStage(BxErrorList& errors)
{
    if (!pkgDir) {
        appendInternalError(errors, __LINE__);
        return;
    }
    const JnString stage = scratchStagePath(pkgDir);
    struct stat status;
    JnBool ok = lstat(stage.getString(), &status) == 0;
    if (ok && S_ISLNK(status.st_mode))
        return;
    // Packaged output in the scratch stage is never removed to make way.
    if (ok && !isEmptyDir(stage.getString()))
        ok = false;
    if (ok && rmdir(stage.getString()) != 0 && errno != ENOENT)
        ok = false;
    if (ok && symlink(kStageLink, stage.getString()) != 0) {
        if (my_mkdirp(stage, 0755) == -1)
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1,
                                       withSlash(stage.getString()).getString()));
        return;
    }
    if (!ok)
        appendError(errors, BxError::WARNING,
                    BxMsgs::getMsg(BxMsgs::NOT_SYMLINKING_STAGES, 1000, 0));
}

// ---- scratch update, backup and happiness ------------------------------------------------

JnBool BxEngineRep::updateScratch(BxErrorList& errors)
{
    unlinkScratchStageFromStage(errors);
    if (errors.anyFatal())
        return false;
    const JnString scratch = joined(withSlash(pkgDir), ".scratch/");

    const JnString db = joined(scratch, kDbName);
    if (!writeTo(db, errors)) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_MAKE_DB, 1000, 1, db.getString()));
        return false;
    }
    if (savePrefsCB) {
        JnAttributeDict* prefs = getPrefsCB ? getPrefsCB(getPrefsData) : nullptr;
        const JnBool saved = savePrefsCB(joined(scratch, kPrefsName).getString(), prefs,
                                         savePrefsData);
        delete prefs;
        // The callback has no error list: the failure is named here.
        if (!saved) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_SAVE_PREFS, 1000, 1,
                                       joined(scratch, kPrefsName).getString()));
            return false;
        }
    }
    return writeHappiness(joined(scratch, kHappyName).getString(), errors);
}

JnBool BxEngineRep::makeBackupDir(BxErrorList& errors)
{
    const JnString backup = joined(withSlash(pkgDir), ".backup");
    if (mkdir(backup.getString(), 0755) == 0)
        return true;
    if (errno != EEXIST) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::MK_BACKUP_DIR_FAILED, 1000, 1, backup.getString()));
        return false;
    }
    JnString text;
    if (rmRF(backup, JnString(), text))
        return true;
    appendError(errors, BxError::FATAL, text.getString());
    return false;
}

// The backup goes aside in one rename, the save's commit, before it is
// emptied: a crash while it is emptied must not leave a partial backup that
// the next opening would take for a cut-off save and half undo. False, with
// the backup in place, when it cannot go aside. A backup set aside that
// cannot be emptied is only a warning: the save has committed, and the next
// opening removes it. The host's remover, when it has one, empties it.
JnBool BxEngineRep::removeBackupDir(BxErrorList& errors, JnBool& committed)
{
    const JnString dir = withSlash(pkgDir);
    const JnString backup = joined(dir, ".backup");
    const JnString aside = joined(dir, kOldBackupName);
    committed = renameEntry(backup.getString(), aside.getString()) == 0;
    const auto remove = [this](const char* path) {
        return backupRemover ? backupRemover(path, backupRemoverData) != 0
                             : DruUnlinkDirRecursive(path, nullptr) == 0;
    };
    if (committed && remove(aside.getString()))
        return true;
    appendError(errors, committed ? BxError::WARNING : BxError::FATAL,
                BxMsgs::getMsg(BxMsgs::RM_BACKUP_DIR_FAILED, 1000, 1,
                               (committed ? aside : backup).getString()));
    return false;
}

// An existing happiness file is never rewritten: its presence is the flag.
JnBool BxEngineRep::writeHappiness(const char* path, BxErrorList& errors)
{
    const bool present = exists(path);
    if (static_cast<bool>(happiness) == present)
        return true;
    if (happiness) {
        FILE* file = fopen(path, "w");
        if (!file) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_OPEN_HAPPY, 1000, 1, path));
            return false;
        }
        if (fclose(file) != 0) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_CLOSE_HAPPY, 1000, 1, path));
            return false;
        }
        return true;
    }
    if (unlink(path) != 0) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_UNLINK_HAPPY, 1000, 1, path));
        return false;
    }
    return true;
}

JnBool BxEngineRep::readHappiness(char& happy, const char* path, BxErrorList& errors)
{
    happy = access(path, F_OK) == 0;
    if (happy || errno == ENOENT)
        return true;
    appendError(errors, BxError::FATAL, BxMsgs::getMsg(BxMsgs::CANT_CHECK_HAPPY, 1000, 1, path));
    return false;
}

JnBool BxEngineRep::getHappinessOfSaved(char& happy, BxErrorList& errors)
{
    return readHappiness(happy, joined(withSlash(pkgDir ? pkgDir : ""), kHappyName).getString(),
                         errors);
}

// ---- recognising and making package directories ------------------------------------------

static BxEngine* newBareEngine()
{
    return BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
}

JnBool BxEngineRep::isPkgDir(const char* path)
{
    if (!path || !*path)
        return false;
    const JnString dir = withSlash(path);
    // A package whose last save a crash interrupted is one, once repaired.
    BxErrorList repairing;
    recoverInterruptedSave(dir.getString(), repairing);
    for (const char* name : dirNames) {
        if (!isDirectory(joined(dir, name).getString()))
            return false;
    }
    std::unique_ptr<BxEngine> probe(newBareEngine());
    BxErrorList errors;
    probe->setPkgDir(dir.getString(), BxEngine::DISCARD_SCRATCH, errors);
    return !errors.anyFatal();
}

// path without its last component, keeping the "/" before it; "" after "/".
static void removeLastComponent(std::string& text)
{
    if (text.size() < 2) {
        text.clear();
        return;
    }
    const size_t slash = text.rfind('/', text.size() - 2);
    text.erase(slash == std::string::npos ? 0 : slash + 1);
}

JnBool BxEngineRep::isInsidePkgDir(const char* path)
{
    if (!path || !*path)
        return false;
    std::string text;
    if (path[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd)
            return false;
        text = cwd;
        free(cwd);
        text += "/";
    }
    text += path;
    if (text.back() != '/')
        text += '/';
    for (removeLastComponent(text); !text.empty(); removeLastComponent(text)) {
        if (isPkgDir(text.c_str()))
            return true;
    }
    return false;
}

// What stands at a path that a new package directory is to take.
enum class PkgDirSite { MISSING, EMPTY_DIRECTORY, TAKEN };

// A directory, or a link to one, that holds nothing can take a package; so
// can a missing path. Anything else is taken: a directory with content, a
// file, a link to a file, a dangling link, a device, or an entry that cannot
// be examined.
static PkgDirSite examineSite(const JnString& dir)
{
    std::string entry = dir.getString();
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat status;
    if (lstat(entry.c_str(), &status) != 0)
        return errno == ENOENT ? PkgDirSite::MISSING : PkgDirSite::TAKEN;
    if (!S_ISDIR(status.st_mode) && !(S_ISLNK(status.st_mode) && BxEngineRep::isDirectory(entry.c_str())))
        return PkgDirSite::TAKEN;
    return BxEngineRep::isEmptyDir(dir.getString()) ? PkgDirSite::EMPTY_DIRECTORY : PkgDirSite::TAKEN;
}

JnBool BxEngineRep::createPkgDir(const char* path, BxErrorList& errors, char makeScratch, bool linkStage)
{
    if (!path || !*path) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, path ? path : ""));
        return false;
    }
    const JnString dir = withSlash(path);
    const PkgDirSite site = examineSite(dir);
    if (site == PkgDirSite::TAKEN) {
        appendInternalError(errors, __LINE__);
        return false;
    }
    const bool existed = site == PkgDirSite::EMPTY_DIRECTORY;

    JnBool ok = true;
    for (const char* name : dirNames) {
        if ((existed && !*name) || (!makeScratch && strcmp(name, ".scratch") == 0))
            continue;
        const JnString made = joined(dir, name);
        // A stage that cannot be the link is a directory, as the link's maker leaves it.
        if (linkStage && strcmp(name, "stage") == 0 && symlink(kStageLink, made.getString()) == 0)
            continue;
        if (my_mkdirp(made, 0755) == -1) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, made.getString()));
            ok = false;
            break;
        }
    }
    if (ok) {
        std::unique_ptr<BxEngine> empty(newBareEngine());
        const JnString db = joined(dir, kDbName);
        if (!empty->writeTo(db, errors)) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::CANT_MAKE_DB, 1000, 1, db.getString()));
            ok = false;
        }
    }
    if (ok)
        return true;

    // Only what this call made goes: the directory when it was missing, else
    // the entries it put into the empty directory that was there.
    bool cleaned = true;
    if (!existed) {
        cleaned = DruUnlinkDirRecursive(path, nullptr) == 0;
    } else {
        for (const char* name : dirNames) {
            const JnString made = joined(dir, *name ? name : kDbName);
            if (entryExists(made.getString()))
                cleaned = DruUnlinkDirRecursive(made.getString(), nullptr) == 0 && cleaned;
        }
    }
    if (!cleaned)
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::CANT_CLEANUP, 1000, 1, dir.getString()));
    return false;
}

// ---- opening and preparing ---------------------------------------------------------------

JnBool BxEngineRep::readDbAndPrefs(JnString dir, BxErrorList& errors)
{
    if (!readFrom(joined(dir, kDbName), errors))
        return false;
    const JnString prefsPath = joined(dir, kPrefsName);
    if (restorePrefsCB) {
        JnString errorText;
        JnAttributeDict* prefs = nullptr;
        const char* given = exists(prefsPath.getString()) ? prefsPath.getString() : nullptr;
        if (!restorePrefsCB(given, errorText, &prefs, restorePrefsData)) {
            delete prefs;
            appendError(errors, BxError::WARNING,
                        BxMsgs::getMsg(BxMsgs::CANT_RESTORE_PREFS_FROM, 10000, 2,
                                       prefsPath.getString(), errorText.getString()));
            return false;
        }
        if (setPrefsCB)
            setPrefsCB(prefs, setPrefsData);
        delete prefs;
    }
    char happy = false;
    const JnBool read = readHappiness(happy, joined(dir, kHappyName).getString(), errors);
    happiness = happy;
    return read;
}

JnBool BxEngineRep::setPkgDir(const char* dir, BxEngine::ScratchDisposition disposition,
                              BxErrorList& errors)
{
    if (!dir) {
        appendInternalError(errors, __LINE__);
        return true;
    }
    if (state != BxEngine::CANCELLED && state != BxEngine::VIRGIN) {
        appendError(errors, BxError::FATAL,
                    BxMsgs::getMsg(BxMsgs::TOO_LATE_TO_SET_PKG_DIR, 1000, 1,
                                   getStateName(state)));
        return true;
    }
    quiteSetPkgDir(dir);
    scratchDisposition = disposition;
    recoverInterruptedSave(pkgDir, errors);

    JnBool restored = false;
    if (disposition == BxEngine::USE_SCRATCH) {
        const JnString scratch = joined(JnString(pkgDir), ".scratch/");
        if (!isEmptyDir(scratch.getString())) {
            restored = readDbAndPrefs(scratch, errors);
            if (!restored)
                setState(BxEngine::VIRGIN);
        }
    }
    if (disposition == BxEngine::DISCARD_SCRATCH
        || (disposition == BxEngine::USE_SCRATCH && !restored))
        readDbAndPrefs(JnString(pkgDir), errors);
    return disposition == BxEngine::USE_SCRATCH ? restored : true;
}

// Stores the directory without checking or reading it; a null dir leaves the
// engine without a package directory.
void BxEngineRep::quiteSetPkgDir(const char* dir)
{
    free(pkgDir);
    pkgDir = nullptr;
    if (!dir)
        return;
    pkgDir = strdup(withSlash(dir).getString());
}

const char* BxEngineRep::getPkgDir() const
{
    return pkgDir;
}

// The scratch copy is rebuilt from nothing: whatever was there goes (a link
// in its place is removed as a link), and the state read into memory is
// written back.
JnBool BxEngineRep::prep(BxErrorList& errors)
{
    setState(BxEngine::READING_DB);
    JnBool ok = pkgDir != nullptr;
    if (!ok)
        appendInternalError(errors, __LINE__);
    const JnString scratch = joined(JnString(pkgDir ? pkgDir : ""), ".scratch");
    if (ok && !(isRealDirectory(scratch.getString()) && isEmptyDir(scratch.getString()))) {
        JnString text;
        if (!rmRF(scratch, JnString(), text)) {
            appendError(errors, BxError::FATAL,
                        BxMsgs::getMsg(BxMsgs::TROUBLE_DESTROYING_OLD_SCRATCH, 1000, 0));
            ok = false;
        }
    }
    if (ok)
        ok = createPkgDir(scratch.getString(), errors, false);
    if (ok && scratchDisposition == BxEngine::USE_SCRATCH)
        ok = updateScratch(errors);
    setState(ok ? BxEngine::READ_DB : BxEngine::CANCELLED);
    return ok;
}

// ---- saving --------------------------------------------------------------------------------
//
// A save commits the scratch copy S = P/.scratch into P:
//   1. An accepted PACKAGED engine becomes COMMITTING.
//   2. updateScratch writes the database, preferences and happiness file into
//      S, and they are flushed to the disk. Nothing in P has changed yet.
//   3. A backup directory B = P/.backup left by a save that a crash
//      interrupted is undone first (recoverInterruptedSave; opening the
//      package does it too); then B is made, or emptied.
//   4. Every entry of toMove in P moves into B.   (P is partly moved out)
//   5. Every entry of toMove in S moves into P.   (P is partly new)
//      When a move of 4 or 5 fails, the moves are undone: the entries moved
//      from S go back into S and those in B go back into P, so that P holds
//      its previous saved state and S the new work for a later save.
//   6. P is flushed to the disk, then B is renamed aside and removed.
//                                                  (P is the new state)
//   7. S gets the database of an empty engine, a fresh ".src" and, as its
//      stage, the link of step 8.
//   8. Always: S/stage becomes the link "../stage" to P/stage.
//   9. A COMMITTING engine becomes COMMITTED, whatever happened.
// The answer is whether step 6 renamed B aside: only then is P the new state.

// The entries of toMove that a save moved, and where from and to.
struct BxEngineRep::SaveMoves {
    std::vector<const char*> intoBackup;
    std::vector<const char*> intoPackage;
};

// A save that a crash stopped during its moves left P/.backup holding saved
// entries. Until it moved the first new entry into P (step 5), the entries
// went into the backup in toMove order, so P still holds only old entries,
// all later in that order than those in the backup. Once step 5 has begun,
// every entry of toMove in P came from the scratch copy: an entry both in P
// and in the backup, or one in P alone earlier in the order than one in the
// backup, tells it. The new entries go back into the scratch copy (which
// lacks them), then the saved ones back into P: P holds its saved state and
// the scratch copy the new work, as after a failed save.
JnBool BxEngineRep::recoverInterruptedSave(const char* pkgDir, BxErrorList& errors)
{
    const JnString dir = withSlash(pkgDir);
    const JnString backup = joined(dir, ".backup");
    const JnString scratch = joined(dir, ".scratch");
    // Only a package is repaired: isInsidePkgDir looks at every folder above
    // a path, whose own ".backup" is none of the engine's business. A package
    // keeps its scratch copy through a save, and its database is in P or in
    // the backup.
    if (!isRealDirectory(scratch.getString())
        || !(entryExists(joined(dir, kDbName).getString())
             || entryExists(joined(withSlash(backup.getString()), kDbName).getString())))
        return true;
    JnBool ok = true;
    // A backup set aside belongs to a save that committed: the package is
    // whole without it, so one that cannot go is only a warning (and the
    // next save's commit, which needs its name, fails and is undone).
    const JnString aside = joined(dir, kOldBackupName);
    if (entryExists(aside.getString()) && DruUnlinkDirRecursive(aside.getString(), nullptr) != 0)
        appendError(errors, BxError::WARNING,
                    BxMsgs::getMsg(BxMsgs::RM_BACKUP_DIR_FAILED, 1000, 1, aside.getString()));
    if (!isRealDirectory(backup.getString()))
        return ok;

    bool intoPackageBegun = false;
    bool packageOnlySeen = false;  // an entry in P alone, earlier in the order
    for (const char* name : toMove) {
        const bool inPackage = entryExists(joined(dir, name).getString());
        const bool inBackup = entryExists(joined(withSlash(backup.getString()), name).getString());
        if (inBackup && (inPackage || packageOnlySeen))
            intoPackageBegun = true;
        packageOnlySeen = packageOnlySeen || (inPackage && !inBackup);
    }
    if (intoPackageBegun) {
        for (const char* name : toMove) {
            if (entryExists(joined(dir, name).getString())
                && !entryExists(joined(withSlash(scratch.getString()), name).getString()))
                ok = myMvF(name, pkgDir, scratch.getString(), errors, true) && ok;
        }
    }
    for (const char* name : toMove) {
        if (entryExists(joined(withSlash(backup.getString()), name).getString())
            && !entryExists(joined(dir, name).getString()))
            ok = myMvF(name, backup.getString(), pkgDir, errors, true) && ok;
    }
    // The backup exists only while a save runs; one holding anything else stays.
    if (ok)
        rmdir(backup.getString());
    return ok;
}

void BxEngineRep::undoSaveMoves(const SaveMoves& moves, BxErrorList& errors)
{
    const JnString dir(pkgDir);
    const JnString scratch = joined(dir, ".scratch");
    const JnString backup = joined(dir, ".backup");
    std::vector<const char*> stillNew;
    for (const char* name : moves.intoPackage) {
        if (!myMvF(name, pkgDir, scratch.getString(), errors, true))
            stillNew.push_back(name);
    }
    for (const char* name : moves.intoBackup) {
        // An entry whose new version could not go back stays in the backup
        // rather than replace the new work.
        bool blocked = false;
        for (const char* kept : stillNew)
            blocked = blocked || strcmp(kept, name) == 0;
        if (!blocked)
            myMvF(name, backup.getString(), pkgDir, errors, true);
    }
}

void BxEngineRep::flushScratchCopy() const
{
    const JnString scratch = joined(withSlash(pkgDir), ".scratch/");
    flushToDisk(joined(scratch, kDbName).getString());
    flushToDisk(joined(scratch, kPrefsName).getString());
    flushToDisk(joined(scratch, kHappyName).getString());
    flushToDisk(scratch.getString());
}

JnBool BxEngineRep::save(BxErrorList& errors)
{
    if (happiness && state == BxEngine::PACKAGED)
        setState(BxEngine::COMMITTING);

    JnBool ok = updateScratch(errors);
    if (ok) {
        flushScratchCopy();
        // A saved entry that cannot go back from the backup must not be
        // emptied with it.
        ok = recoverInterruptedSave(pkgDir, errors) && makeBackupDir(errors);
    }

    const JnString dir(pkgDir ? pkgDir : "");
    const JnString scratch = joined(dir, ".scratch");
    const JnString backup = joined(dir, ".backup");
    SaveMoves moves;
    if (ok) {
        for (const char* name : toMove) {
            if (!entryExists(joined(dir, name).getString()))
                continue;
            if (myMvF(name, pkgDir, backup.getString(), errors, true))
                moves.intoBackup.push_back(name);
            else
                ok = false;
        }
    }
    if (ok) {
        for (const char* name : toMove) {
            if (!entryExists(joined(withSlash(scratch.getString()), name).getString()))
                continue;
            if (myMvF(name, scratch.getString(), pkgDir, errors, true))
                moves.intoPackage.push_back(name);
            else
                ok = false;
        }
    }
    JnBool committed = false;
    if (ok) {
        flushToDisk(pkgDir);
        removeBackupDir(errors, committed);
        if (!committed)
            undoSaveMoves(moves, errors);
    } else if (!moves.intoBackup.empty() || !moves.intoPackage.empty()) {
        undoSaveMoves(moves, errors);
    }
    if (committed)
        createPkgDir(scratch.getString(), errors, false, true);
    else
        rmdir(backup.getString());  // when every move was undone it is empty, and the saved package as it was

    linkScratchStageToStage(errors);
    if (state == BxEngine::COMMITTING)
        setState(BxEngine::COMMITTED);
    return committed;
}
