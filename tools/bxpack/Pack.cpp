// Pack.cpp - the pack command: making or opening the package directory,
// setting the engine up from the command line and from what the package
// keeps, the passes, and the save.
//
// A run, and what a failure at each step leaves:
//   1. the roots named on the command line must be readable files, and the
//      engine must take its mappings; PKGDIR is made when missing or empty,
//      and refused when it holds anything else or its database does not
//      read                                                nothing changed
//   2. setPkgDir brings back the unsaved work of the scratch copy when it
//      holds some (its ".prefs" exists), else the saved package; the
//      command line's handling options then override the saved ones, and
//      its mappings join the saved ones, which must all be good
//   3. prep rebuilds the scratch copy                       saved package untouched
//      The handlers take the record of the saved package's outputs from
//      PKGDIR/.src: what is unchanged is taken over from PKGDIR/stage as
//      hard links, which nothing writes into (every output written is a new
//      file), and the saved parts keep their output paths.
//   4. roots, trusted prefixes (before discovery, which consults them),
//      policies; discovery, output locations, packaging into the scratch
//      stage                                                saved package untouched
//      Each pass reports into a list of its own, so that an error of one
//      does not stop the next. A file of no known type is no error: the "*"
//      handler copies it, so the engine's FATAL for it is shown as a warning.
//   5. the report and the record of the outputs go into the scratch
//      ".src", written by threads of their own while the save writes the
//      database, and waited for before it commits; the save commits the
//      scratch copy, accepted only when no FATAL or DOA diagnostic was
//      reported. A dry run instead writes its state into the scratch copy,
//      where the next run finds it as unsaved work.
// SIGINT or SIGTERM ends a run at the next step or after the current part of
// a pass; its work so far is written into the scratch copy as a dry run's
// is. The signals wait while the save runs.
#include "Pack.h"

#include "Background.h"
#include "Diff.h"
#include "ExitStatus.h"
#include "Glob.h"
#include "Interrupt.h"
#include "Locations.h"
#include "PkgDir.h"
#include "Prefs.h"
#include "Progress.h"
#include "Report.h"
#include "RunNote.h"

#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMsgs.h>
#include <BxPart.h>
#include <BxWebHandlers.h>
#include <DruDir.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// In ".src": what the handlers packaged, for the next run to take over.
const char kOutputRecord[] = "bxpack-outputs.bin";

// Standard output is flushed first, so that the two streams keep their order
// when they go to the same place.
void complain(const std::string& text)
{
    fflush(stdout);
    fprintf(stderr, "bxpack: %s\n", text.c_str());
}

// A diagnostic as printed: each of its lines on a line of its own, those
// after the first indented, and no empty line.
std::string diagnosticLines(const std::string& text)
{
    std::string lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!lines.empty())
            line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty())
            lines += (lines.empty() ? "" : "  ") + line + "\n";
    }
    return lines;
}

void printErrors(const BxErrorList& errors)
{
    if (errors.getLength() == 0)
        return;
    std::string printed;
    for (int i = 0; i < errors.getLength(); ++i)
        printed += diagnosticLines(errors.getIth(i)->toString().getString());
    fflush(stdout);
    fputs(printed.c_str(), stderr);
}

// The printed forms of the engine's "no type known" diagnostic for every
// local document reached, as FATAL (what the engine reports) and as WARNING
// (what it means here: the "*" handler copies such a file as it is).
std::map<std::string, std::string> untypedDiagnostics(const BxEngine& engine)
{
    std::map<std::string, std::string> demoted;
    Vector<BxPart> parts;
    engine.collectAllParts(parts);
    for (int i = 0; i < parts.getLength(); ++i) {
        if (!parts[i]->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const char* text = BxMsgs::getMsg(BxMsgs::CANT_TYPE_FILE, 1000, 1, parts[i]->getUrl()->text);
        const BxError asFatal(text, BxError::FATAL);
        const BxError asWarning(text, BxError::WARNING);
        demoted.emplace(asFatal.toString().getString(), asWarning.toString().getString());
    }
    return demoted;
}

// Why the local file at path cannot be a root document, or "" when it can.
std::string rootProblem(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return "does not exist";
    if (S_ISDIR(status.st_mode))
        return "is a directory, not a document";
    if (access(path.c_str(), R_OK) != 0)
        return "cannot be read";
    return std::string();
}

// How many threads read, scan, write and copy: BXPACK_JOBS when it is set,
// else one per processor up to eight (more gain little: the engine itself
// runs in one).
int scanThreads(const std::optional<int>& asked)
{
    const int kMostJobs = 256;
    if (asked)
        return *asked < 1 ? 1 : (*asked > kMostJobs ? kMostJobs : *asked);
    if (const char* jobs = getenv("BXPACK_JOBS")) {
        char* end = nullptr;
        errno = 0;
        const long value = strtol(jobs, &end, 10);
        if (errno == 0 && end != jobs && *end == '\0' && value >= 1 && value <= kMostJobs)
            return static_cast<int>(value);
        complain("warning: BXPACK_JOBS must be a number from 1 to " + std::to_string(kMostJobs) + ", not \""
                 + std::string(jobs) + "\"; it is ignored");
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : static_cast<int>(processors < 8 ? processors : 8);
}

// With BXPACK_TIMES set, the wall time of each step of a run, printed at its
// end to the standard error: what the benchmarks divide a run by.
class StepTimes {
public:
    StepTimes() : on_(getenv("BXPACK_TIMES") != nullptr), last_(Clock::now()), start_(last_) {}
    // The time since the last step ends the step called name.
    void step(const char* name)
    {
        if (!on_)
            return;
        const Clock::time_point now = Clock::now();
        text_ += std::string(text_.empty() ? "" : ", ") + name + " " + seconds(now - last_);
        last_ = now;
    }
    void print() const
    {
        if (on_)
            fprintf(stderr, "bxpack: times: %s; total %s\n", text_.c_str(), seconds(Clock::now() - start_).c_str());
    }

private:
    typedef std::chrono::steady_clock Clock;
    static std::string seconds(Clock::duration duration)
    {
        char text[32];
        snprintf(text, sizeof text, "%.4f s", std::chrono::duration<double>(duration).count());
        return text;
    }
    bool on_;
    Clock::time_point last_;
    Clock::time_point start_;
    std::string text_;
};

// A "file:" URL or a path names a local file; any other URL is kept as it is.
std::unique_ptr<QuorlUrl> argumentUrl(const std::string& argument)
{
    const std::string path = localPath(argument);
    if (path.empty())
        return std::make_unique<QuorlUrl>(argument.c_str());
    return localUrl(path);
}

// The URLs of a command line's mapping "FROM=TO".
void mappingUrls(const std::string& map, std::unique_ptr<QuorlUrl>& from, std::unique_ptr<QuorlUrl>& to)
{
    const size_t equals = map.find('=');
    from = argumentUrl(map.substr(0, equals));
    const std::string fromText = from->text;
    const bool directory = !fromText.empty() && fromText.back() == '/';
    to = stageUrl(map.substr(equals + 1), directory);
}

// The engine's reasons against the mappings it holds, one diagnostic after
// another without their severity labels; "" when it takes them all.
std::string mappingProblems(const BxEngine& engine)
{
    BxErrorList errors;
    engine.checkMappings(errors);
    std::string problems;
    for (int i = 0; i < errors.getLength(); ++i) {
        const BxError* error = errors.getIth(i);
        const std::string label = BxError("", error->getSeverity()).toString().getString();
        const std::string text = error->toString().getString();
        problems += diagnosticLines(text.compare(0, label.size(), label) == 0 ? text.substr(label.size()) : text);
    }
    return problems;
}

// problems, as mappingProblems gives them, indented under a line of their own.
std::string indented(const std::string& problems)
{
    std::string text;
    for (size_t start = 0; start < problems.size();) {
        const size_t end = problems.find('\n', start);
        text += "\n  " + problems.substr(start, end - start);
        start = end == std::string::npos ? problems.size() : end + 1;
    }
    return text;
}

// Removes the backup that a save sets aside on committing on a thread of its
// own: the save returns without waiting for the old stage to go, and the
// run's end overlaps its removal. What could not be removed is a warning,
// as it is when the save removes it itself.
class BackupRemoval {
public:
    ~BackupRemoval() { finish(); }

    static JnBool remove(const char* dir, void* data)
    {
        BackupRemoval& removal = *static_cast<BackupRemoval*>(data);
        removal.finish();
        removal.dir_ = dir;
        removal.removed_ = false;
        removal.thread_.run(
            [&removal] { removal.removed_ = DruUnlinkDirRecursive(removal.dir_.c_str(), nullptr) == 0; });
        return true;
    }

    // Waits for the removal begun, if any.
    void finish()
    {
        thread_.wait();
        if (removed_)
            return;
        removed_ = true;
        BxErrorList errors;
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::RM_BACKUP_DIR_FAILED, 1000, 1, dir_.c_str()),
                                  BxError::WARNING));
        printErrors(errors);
    }

private:
    Background thread_;
    std::string dir_;
    bool removed_ = true;
};

class PackRun {
public:
    PackRun(const PackOptions& options, BackupRemoval& removal)
        : options_(options), removal_(removal), progress_(!options.quiet)
    {
    }
    int run();
    // Leaves the engine and the handlers' data to the end of the process,
    // which is about to come: see runPack.
    void leaveToProcessEnd();
    // What PackOutcome::sources holds, once the run is over.
    void collectSources(std::vector<std::string>& sources) const;
    PackOutcome outcome;

private:
    int checkCommandLineRoots();
    int checkCommandLineMappings();
    int makeOrCheckPkgDir();
    int open();
    int mergeIncludes();
    int checkSavedRoots();
    int addMappings();
    int addRoots();
    void configure();
    void useSavedOutputs();
    void keepSavedNames();
    bool passes();
    int finish(bool packaged);
    void startWriting(bool accepted);
    bool finishWriting();
    int stopInterrupted();
    bool refresh(int& status);
    std::string commandLineSettings() const;
    RunNote note() const;
    std::vector<std::string> rootPages(const std::string& stageDir) const;
    void summarize(const std::string& stage, int packaged, const std::vector<std::string>& pages) const;
    int askedRootCount() const;
    void warn(const std::string& text);
    bool printDiff();

    // The engine's progress callback: the progress bar, and an interruption
    // turned into a DOA error, which stops the pass after the current part.
    static JnBool progress(const BxEngine* engine, BxErrorList& errors, void* data, int level, int index,
                           int last);

    // Prints the diagnostics of list as the list prints them, with the printed forms in demoted shown as warnings (or
    // not at all, for an empty replacement); keeps them for the report. True
    // when one of them is FATAL or DOA.
    bool show(const BxErrorList& list, const std::map<std::string, std::string>& demoted = {});

    const PackOptions& options_;
    BackupRemoval& removal_;
    const char* pass_ = "";               // the pass running, for the test signals
    bool prepared_ = false;               // the scratch copy holds this run's work
    std::vector<std::string> rootPaths_;  // of the command line's roots
    std::string pkgDir_;                  // the real path of PKGDIR
    PackPrefs prefs_;
    // The handlers' data, which outlives the engine.
    std::unique_ptr<BxWebContext> ownContext_ = std::make_unique<BxWebContext>();
    BxWebContext& context_ = *ownContext_;
    std::unique_ptr<BxEngine> engine_;
    BxErrorList errors_;
    std::vector<BxDiagnostic> shown_;  // every diagnostic of the passes and the save
    bool failed_ = false;              // one of them was FATAL or DOA
    static const int kWarningsShown = 20;
    int warningsPrinted_ = 0;
    int warningsHeld_ = 0;  // warnings kept in the report but not printed
    std::string printed_;   // the diagnostics as printed
    std::vector<RunNote::Include> included_;  // what the include patterns matched
    std::vector<std::string> refreshedSources_;  // of a package brought up to date in place
    ProgressBar progress_;
    StepTimes times_;
    // The report and the record of the outputs, written while the save
    // begins (they go before the engine and the context they read).
    ReportWriter report_;
    Background record_;
    Background counting_;  // of the packaged local parts' copies, which reads report_
    int packagedFiles_ = 0;  // those copies that are files
    bool recordWritten_ = true;
    std::string recordWhy_;
    bool writing_ = false;
    bool writingFailed_ = false;
};

bool PackRun::show(const BxErrorList& list, const std::map<std::string, std::string>& demoted)
{
    std::string printed;
    bool fatal = false;
    for (int i = 0; i < list.getLength(); ++i) {
        const BxError* error = list.getIth(i);
        std::string text = error->toString().getString();
        BxError::Severity severity = error->getSeverity();
        auto found = demoted.find(text);
        if (found != demoted.end()) {
            if (found->second.empty())
                continue;  // shown already
            text = found->second;
            severity = BxError::WARNING;
        }
        fatal = fatal || severity != BxError::WARNING;
        shown_.push_back({severity, text});
        // A large document set can repeat one broken reference on every
        // page: past a screenful of warnings the rest are only counted.
        if (severity == BxError::WARNING && warningsPrinted_ >= kWarningsShown) {
            ++warningsHeld_;
            continue;
        }
        warningsPrinted_ += severity == BxError::WARNING;
        printed += diagnosticLines(text);
    }
    if (!printed.empty()) {
        fflush(stdout);
        fputs(printed.c_str(), stderr);
        printed_ += printed;
    }
    failed_ = failed_ || fatal;
    return fatal;
}

int PackRun::checkCommandLineRoots()
{
    for (const std::string& root : options_.roots) {
        const std::string path = localPath(root);
        if (path.empty()) {
            complain("ROOT must be a path or a \"file:\" URL, not " + quoted(root));
            return kExitUsage;
        }
        const std::string problem = rootProblem(path);
        if (!problem.empty()) {
            complain("root " + quoted(root) + " " + problem);
            return kExitFailed;
        }
        rootPaths_.push_back(path);
    }
    return kExitOk;
}

// A mapping that the engine would refuse once the package is open is
// refused before PKGDIR is made or opened; an engine of its own checks each.
int PackRun::checkCommandLineMappings()
{
    for (const std::string& map : options_.maps) {
        std::unique_ptr<QuorlUrl> from, to;
        mappingUrls(map, from, to);
        std::unique_ptr<BxEngine> probe(BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr));
        BxErrorList errors;
        probe->addMapping(from.get(), to.get(), errors);
        const std::string problems = mappingProblems(*probe);
        if (!problems.empty()) {
            complain("--map " + quoted(map) + " cannot be used:" + indented(problems));
            return kExitUsage;
        }
    }
    return kExitOk;
}

int PackRun::makeOrCheckPkgDir()
{
    std::string problem;
    // open() reads the database of what looks like a package.
    const PkgDirState state = examinePkgDir(options_.pkgDir, problem, true);
    if (state == PkgDirState::MISSING || state == PkgDirState::EMPTY) {
        if (options_.roots.empty() && options_.includes.empty()) {
            complain("no ROOT given, and " + quoted(options_.pkgDir) + " is no package yet to take saved roots from");
            return kExitUsage;
        }
        const std::string path = absolutePath(options_.pkgDir);
        // The outer package's next save would replace it.
        if (BxEngine::isInsidePkgDir(path.c_str())) {
            complain(quoted(options_.pkgDir) + " lies inside another package directory; no package was made there");
            return kExitFailed;
        }
        BxErrorList errors;
        if (!BxEngine::createPkgDir(path.c_str(), errors) || errors.anyFatal()) {
            printErrors(errors);
            complain("cannot make the package directory " + quoted(options_.pkgDir));
            return kExitFailed;
        }
    } else if (state != PkgDirState::PACKAGE) {
        complain(problem);
        return kExitFailed;
    }
    char* real = realpath(options_.pkgDir.c_str(), nullptr);
    pkgDir_ = real ? real : absolutePath(options_.pkgDir);
    free(real);
    return kExitOk;
}

int PackRun::open()
{
    const std::string scratch = joinPath(options_.pkgDir, ".scratch");
    const bool unsavedWork = !options_.discardScratch && exists(joinPath(pkgDir_, ".scratch/.prefs"));
    engine_.reset(PackPrefs::newEngine(prefs_));
    bool restored = false;
    if (unsavedWork) {
        BxErrorList scratchErrors;
        restored = engine_->setPkgDir(pkgDir_.c_str(), BxEngine::USE_SCRATCH, scratchErrors);
        if (restored) {
            printErrors(scratchErrors);
            if (!options_.quiet)
                complain("continuing the unsaved work of an earlier run in " + quoted(scratch)
                         + " (--discard-scratch starts from the saved package)");
        } else {
            complain("warning: the unsaved work in " + quoted(scratch)
                     + " cannot be read; packing from the saved package instead. The engine said:");
            printErrors(scratchErrors);
            // What the failed read left in the engine and the options goes.
            prefs_ = PackPrefs();
            engine_.reset(PackPrefs::newEngine(prefs_));
        }
    }
    if (!restored)
        engine_->setPkgDir(pkgDir_.c_str(), BxEngine::DISCARD_SCRATCH, errors_);
    if (errors_.anyFatal()) {
        std::string problem;
        if (examinePkgDir(options_.pkgDir, problem) != PkgDirState::PACKAGE) {
            complain(problem);
            return kExitFailed;
        }
        printErrors(errors_);
        complain("cannot open the package directory " + quoted(options_.pkgDir) + "; nothing was changed");
        return kExitFailed;
    }

    BxWebOptions& handling = prefs_.options;
    if (options_.followLinks)
        handling.followLinks = *options_.followLinks;
    if (options_.strict)
        handling.strict = *options_.strict;
    handling.threads = scanThreads(options_.jobs);
    handling.checksum = options_.checksum;
    context_.setOptions(handling);
    return kExitOk;
}

// The command line's patterns join the saved ones, which --no-include drops
// first. Kept absolute, they name the same files from any directory.
int PackRun::mergeIncludes()
{
    std::vector<std::string>& kept = prefs_.includes;
    if (options_.noInclude)
        kept.clear();
    for (const std::string& pattern : options_.includes) {
        const std::string absolute = absolutePath(pattern);
        if (std::find(kept.begin(), kept.end(), absolute) == kept.end())
            kept.push_back(absolute);
    }
    return kExitOk;
}

// The saved roots that were asked for, first in root order: the included
// files come after them.
int PackRun::askedRootCount() const
{
    const int roots = engine_->getNumRoots();
    return prefs_.askedRoots < 0 ? roots : std::min(prefs_.askedRoots, roots);
}

int PackRun::checkSavedRoots()
{
    if (!options_.roots.empty())
        return kExitOk;
    if (askedRootCount() == 0 && prefs_.includes.empty()) {
        complain("no ROOT given, and " + quoted(options_.pkgDir) + " has no saved roots");
        return kExitUsage;
    }
    for (int i = 0; i < askedRootCount(); ++i) {
        const std::string path = BxLocalPart::getFilePath(engine_->getIthRoot(i)->getUrl()).getString();
        const std::string problem = rootProblem(path);
        if (!problem.empty()) {
            complain("the saved root " + quoted(path) + " " + problem);
            return kExitFailed;
        }
    }
    return kExitOk;
}

// A warning of this run: printed, and kept in the report.
void PackRun::warn(const std::string& text)
{
    BxErrorList list;
    list.append(new BxError(text.c_str(), BxError::WARNING));
    show(list);
}

// The roots asked for (the command line's, which replace the saved ones, or
// the saved ones), then every file the include patterns name now.
int PackRun::addRoots()
{
    std::vector<BxPart*> asked;
    for (size_t i = 0; i < rootPaths_.size(); ++i) {
        const std::unique_ptr<QuorlUrl> url = reachedUrl(rootPaths_[i]);
        BxPart* part = engine_->getPart(url.get());
        if (!part || !part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId())) {
            complain("root " + quoted(options_.roots[i]) + " is not a local document (is it under a --trust prefix?)");
            return kExitFailed;
        }
        asked.push_back(part);
    }
    for (int i = 0; rootPaths_.empty() && i < askedRootCount(); ++i)
        asked.push_back(engine_->getIthRoot(i));
    engine_->removeAllRoots();
    prefs_.askedRoots = 0;
    for (BxPart* part : asked)
        prefs_.askedRoots += engine_->addRoot(part) ? 1 : 0;

    included_.clear();
    for (const std::string& pattern : prefs_.includes) {
        const std::vector<std::string> files = expandGlob(pattern, pkgDir_);
        included_.push_back({pattern, files});
        if (files.empty())
            warn("--include " + quoted(pattern) + " matches no file outside the package directory");
        for (const std::string& file : files) {
            const std::unique_ptr<QuorlUrl> url = reachedUrl(file);
            BxPart* part = engine_->getPart(url.get());
            if (part && part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
                engine_->addRoot(part);
            else
                warn("the included file " + quoted(file) + " is not packaged: it is under a --trust prefix");
        }
    }
    return kExitOk;
}

// The command line's mappings join the saved ones, replacing those with the
// same FROM. A saved mapping the engine refuses (an older bxpack kept it) is
// a usage error before anything runs: the command line can replace it.
int PackRun::addMappings()
{
    for (const std::string& map : options_.maps) {
        const std::string fromPath = localPath(map.substr(0, map.find('=')));
        if (!fromPath.empty() && !exists(fromPath))
            complain("warning: the FROM of --map " + quoted(map) + " does not exist");
        std::unique_ptr<QuorlUrl> from, to;
        mappingUrls(map, from, to);
        engine_->addMapping(from.get(), to.get(), errors_);
    }
    const std::string problems = mappingProblems(*engine_);
    if (!problems.empty()) {
        complain("a mapping saved in " + quoted(options_.pkgDir)
                 + " cannot be used (--map with its FROM and another TO replaces it):" + indented(problems));
        return kExitUsage;
    }
    return kExitOk;
}

void PackRun::configure()
{
    for (const std::string& prefix : options_.trusts)
        engine_->addTrustMe(argumentUrl(prefix)->text);
    if (options_.fullPath)
        engine_->setDefaultMappingType(*options_.fullPath ? BxEngine::MAP_FULL_PATH : BxEngine::MAP_FLAT);
    if (options_.autoDup)
        engine_->setAutoDupHandling(*options_.autoDup);
}

// A record that cannot be read means packaging everything afresh.
void PackRun::useSavedOutputs()
{
    std::string why;
    const std::string record = joinPath(pkgDir_, std::string(".src/") + kOutputRecord);
    if (!context_.usePackage(record.c_str(), joinPath(pkgDir_, "stage").c_str(),
                             joinPath(pkgDir_, ".scratch/stage").c_str(), why))
        complain("warning: " + quoted(record) + " cannot be read (" + why + "); every file is packaged afresh");
}

// Every local file that the saved package holds asks for its saved output
// path; the engine keeps it while it still fits and no earlier claim takes
// it, so that a new clashing file cannot rename an old one.
void PackRun::keepSavedNames()
{
    if (!context_.hasSavedOutputPaths())
        return;
    Vector<BxPart> parts;
    engine_->collectAllParts(parts);
    for (int i = 0; i < parts.getLength(); ++i) {
        if (!parts[i]->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const JnString path = BxLocalPart::getFilePath(parts[i]->getUrl());
        if (const char* saved = context_.getSavedOutputPath(path.getString()))
            parts[i]->setOutputPath(saved);
    }
}

// The DOA error by which an interruption stops a pass; never shown.
const char kInterruptedText[] = "interrupted";

JnBool PackRun::progress(const BxEngine* engine, BxErrorList& errors, void* data, int level, int index, int last)
{
    PackRun* run = static_cast<PackRun*>(data);
    if (level == 0)
        interrupt::signalForTest(run->pass_, index);
    if (interrupt::requested() && !errors.anyDOA())
        errors.append(new BxError(kInterruptedText, BxError::DOA));
    return ProgressBar::callback(engine, errors, &run->progress_, level, index, last);
}

// Discovery, output locations and packaging; false when the packaging pass
// did not run, which leaves the scratch stage empty. Each pass gets a list of
// its own, so that an error of one pass is reported without stopping the
// next (the engine's packaging does nothing given a list with a FATAL error):
// the result is then saved as not accepted. An interruption ends the passes
// after the current part.
bool PackRun::passes()
{
    bxRegisterWebHandlers(*engine_, context_);
    show(errors_);  // what opening and preparing had to say
    const std::string interruption = BxError(kInterruptedText, BxError::DOA).toString().getString();
    times_.step("opening");

    BxErrorList discovery;
    progress_.begin(pass_ = "discovering");
    engine_->discover(discovery, progress, this, 0);
    progress_.clear();
    std::map<std::string, std::string> untyped = untypedDiagnostics(*engine_);
    untyped.emplace(interruption, std::string());
    show(discovery, untyped);
    times_.step("discovery");
    if (interrupt::requested())
        return false;

    keepSavedNames();
    BxErrorList naming;
    engine_->setOutputLocations(naming);
    show(naming);
    times_.step("naming");

    BxErrorList packaging;
    progress_.begin(pass_ = "packaging");
    engine_->package(packaging, progress, this, 0);
    progress_.clear();
    std::map<std::string, std::string> shownAlready;  // packaging types the files again
    for (const auto& entry : untyped)
        shownAlready.emplace(entry.first, std::string());
    show(packaging, shownAlready);
    times_.step("packaging");
    return engine_->getState() == BxEngine::PACKAGED;
}

bool isPackagedLocally(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalPart::getClassTypeId()) && part->getState() == BxPart::PACKAGED;
}

std::string stagedFile(const std::string& stageDir, const BxPart* part)
{
    return joinPath(stageDir, outputFile(part->getOutputPath().getString()));
}

bool isFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the packaged copy of part is a file in the stage at stageDir.
bool isInStage(const std::string& stageDir, const BxPart* part)
{
    return isPackagedLocally(part) && isFile(stagedFile(stageDir, part));
}

// How many of the packaged copies at outputPaths in the stage at stageDir
// are files: not those whose copy failed. They are looked at by as many
// threads as the run's jobs.
int countFiles(const std::vector<std::string_view>& outputPaths, const std::string& stageDir, int jobs)
{
    const size_t threads = std::max<size_t>(1, std::min<size_t>(jobs, outputPaths.size() / 256));
    std::vector<int> counts(threads, 0);
    auto countEvery = [&outputPaths, &stageDir, &counts, threads](size_t first) {
        for (size_t i = first; i < outputPaths.size(); i += threads)
            counts[first] += isFile(joinPath(stageDir, outputFile(std::string(outputPaths[i]))));
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(countEvery, t);
        } catch (const std::system_error&) {
            countEvery(t);  // no thread to be had: this one counts them
        }
    }
    countEvery(0);
    for (std::thread& helper : helpers)
        helper.join();
    int count = 0;
    for (int n : counts)
        count += n;
    return count;
}

// The files of the roots asked for that the stage at stageDir holds, as
// paths below it.
std::vector<std::string> PackRun::rootPages(const std::string& stageDir) const
{
    std::vector<std::string> pages;
    for (int i = 0; i < askedRootCount(); ++i) {
        const BxPart* root = engine_->getIthRoot(i);
        if (isInStage(stageDir, root))
            pages.push_back(outputFile(root->getOutputPath().getString()));
    }
    return pages;
}

// Says how many files the stage holds (packaged) and names the root pages
// among them (paths below it), the stage written as stage.
void PackRun::summarize(const std::string& stage, int packaged, const std::vector<std::string>& pages) const
{
    if (options_.quiet)
        return;
    std::string named;
    for (const std::string& page : pages)
        named += (named.empty() ? "" : " ") + joinPath(stage, page);
    if (packaged > 0)
        printf("%s %d file%s into %s\n", options_.dryRun ? "Dry run: packaged" : "Packaged", packaged,
               packaged == 1 ? "" : "s", stage.c_str());
    if (!pages.empty())
        printf("Root page%s: %s\n", pages.size() == 1 ? "" : "s", named.c_str());
}

// The report and the record of the outputs go into the scratch ".src" on
// threads of their own, from what is gathered here, and the packaged files
// are counted; the save waits for them before it commits.
void PackRun::startWriting(bool accepted)
{
    const std::string src = joinPath(pkgDir_, ".scratch/.src");
    const std::vector<BxBrokenRef>& broken = context_.getBrokenRefs();
    const int jobs = context_.getOptions().threads;
    recordWritten_ = false;
    // The context is this thread's until finishWriting.
    record_.run([this, path = joinPath(src, kOutputRecord)] {
        recordWritten_ = context_.writeRecord(path.c_str(), recordWhy_);
    });
    Vector<BxPart> parts;
    engine_->collectAllParts(parts);
    std::vector<std::string> roots;
    for (int i = 0; i < engine_->getNumRoots(); ++i)
        roots.push_back(engine_->getIthRoot(i)->getUrl()->text);
    report_.start(src, parts, roots, broken, shown_, accepted);
    // The packaged files are counted in the scratch stage, before the save
    // moves it.
    counting_.run([this, jobs, stage = joinPath(pkgDir_, ".scratch/stage")] {
        packagedFiles_ = countFiles(report_.packagedLocally(), stage, jobs);
    });
    writing_ = true;
    writingFailed_ = false;
    // The engine writes its database, then the preferences, and then it
    // moves the scratch copy into place: the database's time ends here.
    prefs_.beforeSave = [this] {
        times_.step("database");
        finishWriting();
    };
}

// Waits for what startWriting began and says what could not be written;
// false when something could not, the same again on later calls.
bool PackRun::finishWriting()
{
    if (!writing_)
        return !writingFailed_;
    writing_ = false;
    counting_.wait();
    std::string why;
    if (!report_.finish(why)) {
        complain("cannot keep the report of this run: " + why);
        writingFailed_ = true;
    }
    record_.wait();
    if (!recordWritten_) {
        complain("cannot keep the record of this run's outputs: " + recordWhy_);
        writingFailed_ = true;
    }
    return !writingFailed_;
}

// A run whose packaging pass did not run has nothing to save: the saved
// package stays as it was. A packaged run is saved, accepted only when
// nothing FATAL or DOA was reported; what the save did to the saved package
// is said in every case. Signals wait while the save runs.
int PackRun::finish(bool packaged)
{
    if (!packaged) {
        complain("nothing was packaged; the saved package is as it was");
        return kExitFailed;
    }
    const bool accepted = !failed_;
    engine_->setHappiness(accepted);
    bool failed = !accepted;

    context_.setRecordNote(note().encode());
    startWriting(accepted);
    times_.step("report");
    if (interrupt::requested())
        return stopInterrupted();

    BxErrorList commitErrors;
    bool committed;
    {
        interrupt::Hold hold;
        interrupt::signalForTest("saving");
        engine_->setBackupRemover(&BackupRemoval::remove, &removal_);
        // A dry run commits its work to the scratch copy only.
        committed = options_.dryRun ? engine_->updateScratch(commitErrors) : engine_->save(commitErrors);
    }
    times_.step(options_.dryRun ? "scratch update" : "save");
    failed = !finishWriting() || failed;
    printErrors(commitErrors);
    failed = failed || !committed || commitErrors.anyFatal();
    outcome.saved = committed && !options_.dryRun;
    outcome.accepted = outcome.saved && accepted;
    outcome.packagedFiles = packagedFiles_;

    if (warningsHeld_ > 0)
        complain("and " + std::to_string(warningsHeld_) + " more warning" + (warningsHeld_ == 1 ? "" : "s")
                 + (options_.dryRun || !committed ? ""
                                                  : "; \"bxpack inspect --json " + options_.pkgDir
                                                        + "\" lists them all"));
    if (interrupt::requested() && committed && !options_.dryRun) {
        complain(std::string("interrupted; the save had already committed: the package is saved")
                 + (accepted ? "" : " as not accepted"));
        return kExitInterrupted;
    }
    if (interrupt::requested())
        return stopInterrupted();
    if (!committed) {
        complain(options_.dryRun ? "the work of this dry run could not be kept in "
                                       + quoted(joinPath(options_.pkgDir, ".scratch"))
                                 : "nothing was saved; the saved package is unchanged");
        return kExitFailed;
    }
    if (!accepted)
        complain(options_.dryRun ? "the run had errors (dry run: nothing saved)"
                                 : "the run had errors; the package is saved as not accepted");
    else if (commitErrors.anyFatal() && !options_.dryRun)
        complain("the package is saved; the errors above came after the save");
    if (options_.diff)
        return printDiff() && !failed ? kExitOk : kExitFailed;
    if (!options_.quiet)
        summarize(joinPath(options_.pkgDir, options_.dryRun ? ".scratch/stage" : "stage"), packagedFiles_,
                  rootPages(joinPath(pkgDir_, options_.dryRun ? ".scratch/stage" : "stage")));
    times_.print();
    return failed ? kExitFailed : kExitOk;
}

// What saving the scratch copy would do to the saved stage, in place of the
// summary; false when it cannot be said.
bool PackRun::printDiff()
{
    StageDiff diff;
    std::string why;
    if (!diffStages(pkgDir_, diff, why)) {
        complain("cannot compare the scratch stage with the saved one: " + why);
        return false;
    }
    const std::string text = options_.json ? diffJson(diff) : diffText(diff);
    fwrite(text.data(), 1, text.size(), stdout);
    return fflush(stdout) == 0;
}

// What the command line sets up the package with, in one text: "" when it
// names nothing but the package. Applying the same settings again changes
// nothing, so a package that they set up is as they leave it.
std::string PackRun::commandLineSettings() const
{
    std::string settings;
    auto add = [&settings](const std::string& line) { settings += line + "\n"; };
    for (const std::string& path : rootPaths_)
        add("root " + std::string(reachedUrl(path)->text));
    for (const std::string& map : options_.maps) {
        std::unique_ptr<QuorlUrl> from, to;
        mappingUrls(map, from, to);
        add("map " + std::string(from->text) + " " + to->text);
    }
    for (const std::string& prefix : options_.trusts)
        add("trust " + std::string(argumentUrl(prefix)->text));
    for (const std::string& pattern : options_.includes)
        add("include " + absolutePath(pattern));
    if (options_.noInclude)
        add("no-include");
    const std::pair<const char*, const std::optional<bool>*> flags[] = {{"follow-links", &options_.followLinks},
                                                                         {"strict", &options_.strict},
                                                                         {"full-path", &options_.fullPath},
                                                                         {"auto-dup", &options_.autoDup}};
    for (const auto& flag : flags) {
        if (*flag.second)
            add(std::string(flag.first) + (**flag.second ? " on" : " off"));
    }
    return settings;
}

// What this run leaves for the next one. A command line that set nothing
// leaves the package as the last one that did set it up, whose settings
// therefore still hold.
RunNote PackRun::note() const
{
    RunNote note;
    note.settings = commandLineSettings();
    RunNote saved;
    if (note.settings.empty() && saved.decode(context_.getSavedRecordNote()))
        note.settings = saved.settings;
    for (int i = 0; i < askedRootCount(); ++i) {
        const BxPart* root = engine_->getIthRoot(i);
        note.roots.push_back({BxLocalPart::getFilePath(root->getReachedUrl()).getString(),
                              BxLocalPart::getFilePath(root->getUrl()).getString()});
    }
    note.includes = included_;
    note.printed = printed_;
    note.held = warningsHeld_;
    note.rootPages = rootPages(joinPath(pkgDir_, ".scratch/stage"));
    return note;
}

// A package saved as accepted, whose settings the command line leaves as
// they are, and whose roots and include patterns name the same files, is
// brought up to date in place when only the bytes of its files changed
// (BxWebContext::refreshSavedPackage); the run then says what the last one
// said. True when it was, with the exit status in status; false when the
// passes are to run, nothing having been written.
bool PackRun::refresh(int& status)
{
    if (options_.dryRun || options_.checksum || options_.maps.size() > 0)
        return false;  // a mapping's FROM is looked at by the passes
    // The passes say what is wrong with what is not a package as its last
    // save left it, accepted: they take in unsaved work and repair a save
    // that was interrupted.
    std::string problem;
    if (examinePkgDir(options_.pkgDir, problem, true) != PkgDirState::PACKAGE)
        return false;
    char* real = realpath(options_.pkgDir.c_str(), nullptr);
    if (!real)
        return false;
    pkgDir_ = real;
    free(real);
    if (!exists(joinPath(pkgDir_, ".zarnupackage")) || !exists(joinPath(pkgDir_, ".happy"))
        || exists(joinPath(pkgDir_, ".scratch/.prefs")) || exists(joinPath(pkgDir_, ".backup"))
        || exists(joinPath(pkgDir_, ".backup.done")))
        return false;

    BxWebOptions handling = context_.getOptions();
    handling.threads = scanThreads(options_.jobs);
    context_.setOptions(handling);
    std::string why;
    const std::string record = joinPath(pkgDir_, std::string(".src/") + kOutputRecord);
    RunNote saved;
    if (!context_.usePackage(record.c_str(), joinPath(pkgDir_, "stage").c_str(), "", why)
        || !saved.decode(context_.getSavedRecordNote()))
        return false;
    const std::string settings = commandLineSettings();
    if (!settings.empty() && settings != saved.settings)
        return false;
    for (const RunNote::Root& root : saved.roots) {
        char* file = realpath(root.reached.c_str(), nullptr);
        const bool same = file && root.real == file && rootProblem(root.reached).empty();
        free(file);
        if (!same)
            return false;
    }
    for (const RunNote::Include& include : saved.includes) {
        if (expandGlob(include.pattern, pkgDir_) != include.files)
            return false;
    }

    BxRefreshResult result;
    {
        interrupt::Hold hold;
        result = context_.refreshSavedPackage(record.c_str(), joinPath(pkgDir_, ".scratch").c_str());
    }
    times_.step("refresh");
    if (result.outcome == BxRefreshResult::FAILED)
        complain("warning: " + result.why + "; packing afresh");
    if (result.outcome != BxRefreshResult::UP_TO_DATE && result.outcome != BxRefreshResult::REFRESHED)
        return false;

    // What the last run said, the package being as it left it.
    fflush(stdout);
    fputs(saved.printed.c_str(), stderr);
    if (saved.held > 0)
        complain("and " + std::to_string(saved.held) + " more warning" + (saved.held == 1 ? "" : "s")
                 + "; \"bxpack inspect --json " + options_.pkgDir + "\" lists them all");
    // Every file of the stage is one of the record's outputs, and each
    // packaged file has one.
    const int packaged = static_cast<int>(result.sources.size());
    summarize(joinPath(options_.pkgDir, "stage"), packaged, saved.rootPages);
    times_.print();
    refreshedSources_ = std::move(result.sources);
    for (size_t i = rootPaths_.empty() ? 0 : saved.roots.size(); i < saved.roots.size(); ++i)
        rootPaths_.push_back(saved.roots[i].reached);
    for (const RunNote::Include& include : saved.includes)
        prefs_.includes.push_back(include.pattern);
    outcome.saved = true;
    outcome.accepted = true;
    outcome.packagedFiles = packaged;
    status = kExitOk;
    return true;
}

// The work so far goes into the scratch copy, as a dry run leaves it, for
// the next run to continue; the saved package is not touched.
int PackRun::stopInterrupted()
{
    progress_.clear();
    std::string unsaved;
    if (prepared_) {
        BxErrorList errors;
        if (engine_->updateScratch(errors))
            unsaved = ", and the unsaved work is in " + quoted(joinPath(options_.pkgDir, ".scratch"))
                      + " for the next run";
        printErrors(errors);
    }
    complain("interrupted; the saved package is unchanged" + unsaved);
    return kExitInterrupted;
}

int PackRun::run()
{
    for (int (PackRun::*step)() :
         {&PackRun::checkCommandLineRoots, &PackRun::checkCommandLineMappings, &PackRun::makeOrCheckPkgDir,
          &PackRun::open, &PackRun::mergeIncludes, &PackRun::checkSavedRoots, &PackRun::addMappings}) {
        if (const int status = (this->*step)())
            return status;
        if (interrupt::requested())
            return stopInterrupted();
        int status;
        if (step == &PackRun::checkCommandLineMappings && refresh(status))
            return status;
    }
    if (!engine_->prep(errors_) || errors_.anyFatal()) {
        printErrors(errors_);
        complain("cannot prepare the scratch copy of " + quoted(options_.pkgDir));
        return kExitFailed;
    }
    prepared_ = true;
    if (const int status = addRoots())
        return status;
    configure();
    useSavedOutputs();
    const bool packaged = passes();
    if (interrupt::requested())
        return stopInterrupted();
    return finish(packaged);
}

void PackRun::collectSources(std::vector<std::string>& sources) const
{
    sources = rootPaths_;
    for (const std::string& pattern : prefs_.includes)
        sources.push_back(globFolder(pattern));  // where new matches appear
    sources.insert(sources.end(), refreshedSources_.begin(), refreshedSources_.end());
    if (!engine_)
        return;
    Vector<BxPart> parts;
    engine_->collectAllParts(parts);
    for (int i = 0; i < parts.getLength(); ++i) {
        if (parts[i]->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            sources.push_back(BxLocalPart::getFilePath(parts[i]->getUrl()).getString());
    }
}

// Where a one-shot run leaves what it does not free: plain pointers, with
// nothing to destroy at exit, keep it reachable to the end (volatile, so
// that no store to them is left out).
BxEngine* volatile engineLeftToExit = nullptr;
BxWebContext* volatile contextLeftToExit = nullptr;

void PackRun::leaveToProcessEnd()
{
    engineLeftToExit = engine_.release();
    contextLeftToExit = ownContext_.release();
}

}  // namespace

// The backup's removal is waited for once the run is over: the next run
// opens the package again.
int packOnce(const PackOptions& options, PackOutcome& outcome)
{
    BackupRemoval removal;
    PackRun run(options, removal);
    const int status = run.run();
    outcome = run.outcome;
    run.collectSources(outcome.sources);
    return status;
}

// The engine and the handlers' data of a large set are a million small
// objects; freeing them one by one takes a tenth of the run, just before
// the system takes the whole address space back at once. So a one-shot run
// leaves them be, and only they: files, threads and streams are all closed
// as usual. (packOnce, which a watching run calls again and again, frees.)
int runPack(const PackOptions& options)
{
    interrupt::install();
    BackupRemoval removal;
    PackRun run(options, removal);
    const int status = run.run();
    run.leaveToProcessEnd();
    return status;
}
