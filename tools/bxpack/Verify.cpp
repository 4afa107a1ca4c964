// Verify.cpp - the verify command: the discover handlers run again over the
// documents of a saved stage, and every local reference that names no file,
// or a file outside the stage, is a problem.
//
// The engine gets every HTML, CSS, SVG and XHTML document of the stage as a
// root and no package directory (whose check would refuse every document
// inside it).
// Its discover handlers are wrapped so that they scan only documents inside
// the stage: a file outside is a problem of the document that names it, and
// is not walked further. The handlers list the broken references with their
// text and line; for the local files the engine took as parts, a scan of
// the document names the reference written for each.
//
// References that the original documents already missed are inherited: the
// saved report lists them by original document, and its parts say where each
// original document was packaged.
#include "Verify.h"

#include "ExitStatus.h"
#include "Json.h"
#include "Locations.h"
#include "PkgDir.h"
#include "Report.h"

#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxPart.h>
#include <BxRef.h>
#include <BxRefResolver.h>
#include <BxRefScan.h>
#include <BxWebHandlers.h>
#include <JnHelperAppDB.h>
#include <JnString.h>
#include <QuorlUrl.h>
#include <Strings.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---- the saved report ----------------------------------------------------------

// A reference by its document's path in the stage and its text, each in the
// form the report writes it: JSON text turns what is not UTF-8 into U+FFFD,
// and a scan must compare the same way.
typedef std::pair<std::string, std::string> RefKey;

RefKey refKey(const std::string& document, const std::string& reference)
{
    return {jsonQuoted(document), jsonQuoted(reference)};
}

enum class ReportState { READ, MISSING, UNREADABLE };

// The references that the original documents already missed, placed where
// the report says their documents were packaged; why says why when the
// report is UNREADABLE.
ReportState readInherited(const std::string& path, std::set<RefKey>& inherited, std::string& why)
{
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return ReportState::MISSING;
    std::string text;
    SavedReport report;
    if (!readFile(path, text, why) || !parseReport(text, report, why))
        return ReportState::UNREADABLE;
    for (const auto& [document, reference] : report.brokenRefs)
        inherited.insert(refKey(document, reference));
    return ReportState::READ;
}

// ---- the stage -----------------------------------------------------------------

// The regular files below root/relative, by their paths relative to root,
// in name order; directories that cannot be listed go into unlisted.
// Symbolic links are not followed: a reference to one is checked where it
// resolves.
void listFiles(const std::string& root, const std::string& relative, std::vector<std::string>& files,
               std::vector<std::string>& unlisted)
{
    DIR* dir = opendir(joinPath(root, relative).c_str());
    if (!dir) {
        unlisted.push_back(relative);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = joinPath(relative, name);
        struct stat status;
        if (lstat(joinPath(root, path).c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            listFiles(root, path, files, unlisted);
        else if (S_ISREG(status.st_mode))
            files.push_back(path);
    }
}

bool isInside(const std::string& path, const std::string& dir)
{
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

std::string filePath(const BxPart* part)
{
    return BxLocalPart::getFilePath(part->getUrl()).getString();
}

bool isLocalRealPart(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId());
}

// The data of the wrapped discover handlers.
struct StageOnly {
    BxWebContext* context;
    std::string stage;  // the real path of the stage
};

// A web handler's discovery for the documents inside the stage only.
template <BxDiscoverCB discover>
JnBool discoverInStage(BxEngine* engine, BxErrorList& errors, void* data, BxProgressCB progress, void* progressData,
                       int level)
{
    const StageOnly& only = *static_cast<const StageOnly*>(data);
    if (!isInside(filePath(engine->getCurrentPart()), only.stage))
        return true;
    return discover(engine, errors, only.context, progress, progressData, level);
}

// text with control bytes shown as \xNN.
std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        char escape[8];
        snprintf(escape, sizeof escape, "\\x%02X", u);
        out += escape;
    }
    return out;
}

std::string counted(size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// ---- the check -----------------------------------------------------------------

class VerifyRun {
public:
    explicit VerifyRun(const std::string& pkgDir) : pkgDir_(pkgDir) {}
    // The stage of dir, which an archive held, after the problems of its
    // entries.
    VerifyRun(const std::string& dir, std::vector<Finding> entryProblems)
        : pkgDir_(dir), unpacked_(true), problems_(std::move(entryProblems))
    {
    }
    int run(bool json);

private:
    struct Document {
        std::string path;  // inside the stage
        BxRefFormat format;
        BxPart* part;
    };

    bool openStage();
    void discover();
    void check(const Document& document);
    void record(const char* kind, const std::string& document, int line, const std::string& reference,
                const std::string& target);
    void printText() const;
    void printJson(ReportState report) const;

    const std::string pkgDir_;
    const bool unpacked_ = false;
    StageOnly only_;
    BxWebContext context_;  // the handlers' data: it outlives the engine
    std::unique_ptr<BxEngine> engine_;
    std::vector<Document> documents_;
    std::map<std::pair<std::string, size_t>, const BxBrokenRef*> broken_;  // by document URL and offset
    std::set<RefKey> inheritedKeys_;
    std::vector<Finding> problems_;
    std::vector<Finding> inherited_;
    size_t references_ = 0;
};

// Lists the stage and makes its documents the engine's roots; false when
// the stage cannot be found.
bool VerifyRun::openStage()
{
    const std::string stage = joinPath(pkgDir_, "stage");
    char* real = realpath(stage.c_str(), nullptr);
    if (!real) {
        fprintf(stderr, "bxpack: cannot open \"%s\": %s\n", stage.c_str(), strerror(errno));
        return false;
    }
    only_.stage = real;
    free(real);
    only_.context = &context_;

    std::vector<std::string> files, unlisted;
    listFiles(only_.stage, "", files, unlisted);
    for (const std::string& path : unlisted)
        record("unreadable", path, 0, "", "the directory cannot be listed");

    engine_.reset(BxEngine::create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    for (const std::string& path : files) {
        BxRefFormat format = BxRefFormat::HTML;
        if (!bxWebFormatOfType(JnHelperAppDB::getType(path.c_str()), format))
            continue;
        const std::unique_ptr<QuorlUrl> url = localUrl(joinPath(only_.stage, path));
        BxPart* part = engine_->getPart(url.get());
        if (!part || !isLocalRealPart(part)) {
            record("unreadable", path, 0, "", "it is not a local document");
            continue;
        }
        engine_->addRoot(part);
        documents_.push_back({path, format, part});
    }
    return true;
}

// The engine's diagnostics are not shown: the broken references come from
// the handlers' list, a file of no known type is no concern here, and a
// document that cannot be read is found when check reads it.
void VerifyRun::discover()
{
    const struct {
        const char* type;
        BxDiscoverCB discover;
        BxPackageCB package;
    } registrations[] = {{"text/html", discoverInStage<bxDiscoverHtml>, bxPackageHtml},
                         {"text/css", discoverInStage<bxDiscoverCss>, bxPackageCss},
                         {"image/svg+xml", discoverInStage<bxDiscoverSvg>, bxPackageSvg},
                         {"application/xhtml+xml", discoverInStage<bxDiscoverXhtml>, bxPackageXhtml},
                         {"*", discoverInStage<bxDiscoverCopy>, bxPackageCopy}};
    for (const auto& registration : registrations)
        engine_->registerHandlers(registration.type, registration.discover, &only_, registration.package, &context_);
    BxErrorList errors;
    engine_->discover(errors, nullptr, nullptr, 0);
    for (const BxBrokenRef& ref : context_.getBrokenRefs())
        broken_.emplace(std::make_pair(ref.document, ref.offset), &ref);
}

void VerifyRun::record(const char* kind, const std::string& document, int line, const std::string& reference,
                       const std::string& target)
{
    const bool inherited = inheritedKeys_.count(refKey(document, reference)) > 0;
    (inherited ? inherited_ : problems_).push_back({kind, document, line, reference, target});
}

void VerifyRun::check(const Document& document)
{
    std::string bytes, why;
    if (!readFile(joinPath(only_.stage, document.path), bytes, why)) {
        record("unreadable", document.path, 0, "", why);
        return;
    }
    const std::vector<BxFoundRef> refs = BxRefScan::scanDocument(document.format, bytes);
    const BxPart* part = document.part;
    const std::string documentUrl = part->getUrl()->text;

    // The local files that the handlers gave the engine for this document;
    // each is named by the references written for it.
    std::vector<const BxPart*> targets;
    for (int i = 0; i < part->getNumReferences(); ++i) {
        const BxPart* to = part->getIthReference(i)->getTo();
        if (to && isLocalRealPart(to) && std::find(targets.begin(), targets.end(), to) == targets.end())
            targets.push_back(to);
    }
    std::vector<bool> named(targets.size(), false);

    // The references resolve as the handlers resolved them; one to the
    // document itself names a file that is always there.
    const BxRefResolver resolver(*part->getReachedUrl(), refs);
    for (const BxFoundRef& ref : refs) {
        if (ref.role == BxRefRole::BASE || resolver.isSelf(ref))
            continue;
        const auto broken = broken_.find(std::make_pair(documentUrl, ref.begin));
        if (broken != broken_.end()) {
            ++references_;
            record("missing", document.path, ref.line, ref.url, broken->second->target);
            continue;
        }
        const QuorlUrl resolved = resolver.resolveLocal(ref.url);
        const auto at = std::find(targets.begin(), targets.end(), engine_->findPart(&resolved));
        if (at == targets.end())
            continue;  // not a local file: remote, another scheme, data
        ++references_;
        named[at - targets.begin()] = true;
        const std::string file = filePath(*at);
        if (!isInside(file, only_.stage))
            record("outside", document.path, ref.line, ref.url, file);
    }
    // A file that the engine has from no reference the scan found is still
    // checked, under its URL.
    for (size_t i = 0; i < targets.size(); ++i) {
        if (named[i])
            continue;
        ++references_;
        const std::string file = filePath(targets[i]);
        if (!isInside(file, only_.stage))
            record("outside", document.path, 0, targets[i]->getUrl()->text, file);
    }
}

// A document's path is shown under "stage/" in a package directory, and as
// the entry it is in an archive.
std::string describe(const Finding& finding, bool unpacked)
{
    std::string text = (unpacked ? "" : "stage/") + printable(finding.document);
    if (strcmp(finding.kind, "entry") == 0)
        return text + ": " + finding.target;
    if (finding.line > 0)
        text += ":" + std::to_string(finding.line);
    text += ": ";
    const std::string reference = "\"" + printable(finding.reference) + "\"";
    if (strcmp(finding.kind, "missing") == 0)
        return text + reference + " names no file in the package";
    if (strcmp(finding.kind, "outside") == 0)
        return text + reference + " resolves outside the package: " + printable(finding.target);
    return text + "cannot be read: " + finding.target;
}

void VerifyRun::printText() const
{
    for (const Finding& problem : problems_)
        printf("%s\n", describe(problem, unpacked_).c_str());
    for (const Finding& inherited : inherited_)
        printf("%s (inherited: broken in the original already)\n", describe(inherited, unpacked_).c_str());
    printf("verified %s, %s: %s, %zu inherited\n", counted(documents_.size(), "document").c_str(),
           counted(references_, "reference").c_str(), counted(problems_.size(), "problem").c_str(),
           inherited_.size());
}

Json findingsJson(const std::vector<Finding>& findings)
{
    Json json = Json::array();
    for (const Finding& finding : findings) {
        json.push_back({{"kind", finding.kind},
                        {"document", finding.document},
                        {"line", finding.line},
                        {"reference", finding.reference},
                        {"target", finding.target}});
    }
    return json;
}

void VerifyRun::printJson(ReportState report) const
{
    static const char* const kReportStates[] = {"read", "missing", "unreadable"};
    const Json json = {{"format", 1},
                       {"passed", problems_.empty()},
                       {"savedReport", kReportStates[static_cast<int>(report)]},
                       {"documentsChecked", documents_.size()},
                       {"referencesChecked", references_},
                       {"problems", findingsJson(problems_)},
                       {"inherited", findingsJson(inherited_)}};
    const std::string text = jsonText(json, {"/problems/*", "/inherited/*"});
    fwrite(text.data(), 1, text.size(), stdout);
}

int VerifyRun::run(bool json)
{
    if (!unpacked_ && !isPackageOrSayWhy(pkgDir_))
        return kExitFailed;
    const std::string reportPath = savedReportPath(pkgDir_, kReportJson);
    std::string why;
    const ReportState report =
        unpacked_ ? ReportState::MISSING : readInherited(reportPath, inheritedKeys_, why);
    if (!unpacked_ && report != ReportState::READ) {
        const std::string state = report == ReportState::MISSING ? "is missing" : "cannot be read (" + why + ")";
        fprintf(stderr, "bxpack: warning: the report of the packaging run, \"%s\", %s: no reference counts as "
                        "inherited from the original documents\n",
                reportPath.c_str(), state.c_str());
    }
    if (!openStage())
        return kExitFailed;
    discover();
    for (const Document& document : documents_)
        check(document);
    const auto isMissing = [](const Finding& problem) { return strcmp(problem.kind, "missing") == 0; };
    if (unpacked_ && std::any_of(problems_.begin(), problems_.end(), isMissing))
        fprintf(stderr, "bxpack: an archive holds no report of the packaging run: a reference broken in the "
                        "original documents already is a problem here too\n");

    if (json)
        printJson(report);
    else
        printText();
    if (fflush(stdout) != 0)
        return kExitFailed;
    return problems_.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int runVerify(const std::string& pkgDir, bool json)
{
    return VerifyRun(pkgDir).run(json);
}

int verifyUnpacked(const std::string& dir, std::vector<Finding> entryProblems, bool json)
{
    return VerifyRun(dir, std::move(entryProblems)).run(json);
}
