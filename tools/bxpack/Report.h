// Report.h - the report of a packaging run, kept in the package's ".src"
// folder, and the "inspect" command that prints it again.
//
// The engine's database keeps only the roots of the part graph, so a run
// writes what it found into the scratch copy's ".src" before the save carries
// it into PKGDIR/.src: kReportJson, the whole report for scripts, and
// kReportText, the inspection texts of every part for people.
#ifndef BXPACK_REPORT_H
#define BXPACK_REPORT_H

#include "Background.h"

#include <BxError.h>
#include <JnVoidList.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BxPart;
struct BxBrokenRef;

// A diagnostic of a run as it was shown.
struct BxDiagnostic {
    BxError::Severity severity;
    std::string text;
};

extern const char kReportJson[];
extern const char kReportText[];

// Writes both files into dir (see Report.cpp for what they hold) while the
// host goes on: start gathers what they say from the engine's parts in the
// calling thread, threads of their own lay them out and write them as the
// parts are gathered, and finish waits for the files; the threads free what
// they read after that, and are joined by the next start or the
// destructor. The broken references (the context's) and the diagnostics
// given must stay as they are until finish.
class ReportWriter {
public:
    ReportWriter();
    ~ReportWriter();  // finishes
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // parts: all those reachable from the roots, roots first (as
    // BxEngine::collectAllParts lists them); roots: the roots' URLs.
    void start(const std::string& dir, const Vector<BxPart>& parts, const std::vector<std::string>& roots,
               const std::vector<BxBrokenRef>& broken, const std::vector<BxDiagnostic>& diagnostics, bool accepted);
    // The output paths of the parts that start found packaged as local
    // files; valid until finish.
    const std::vector<std::string_view>& packagedLocally() const;
    // Once both files are written, or could not be: false with why filled
    // when one could not. Answers the same again until the next start.
    bool finish(std::string& why);

    struct Gathered;
    struct PackagedLocally;

private:
    void fileDone();

    // What is gathered is the threads', and freed by the last of them.
    std::unique_ptr<PackagedLocally> packagedLocally_;
    std::mutex filesMutex_;
    std::condition_variable fileDone_;
    int filesPending_ = 0;  // being written
    Background json_;  // declared after what the threads tell: joined before it goes
    Background text_;
    bool jsonWritten_ = true;
    bool textWritten_ = true;
    std::string jsonWhy_;
    std::string textWhy_;
};

// The path of the saved report file name (kReportJson or kReportText) in
// pkgDir.
std::string savedReportPath(const std::string& pkgDir, const char* name);

// Where a saved report says the parts went: the stage file of each local or
// generated part by its URL, and the roots' URLs in order; empty when the
// report in dir is missing or cannot be read.
struct SavedOutputs {
    std::map<std::string, std::string> byUrl;
    std::vector<std::string> roots;
};
SavedOutputs savedOutputs(const std::string& dir);

// A saved report as verify reads it: each reference that the original
// documents already missed, by the file its document was packaged as
// (relative to the stage, as outputFile gives it) and the reference's text.
struct SavedReport {
    std::vector<std::pair<std::string, std::string>> brokenRefs;
};

// Reads a JSON report as ReportWriter writes it; false with why filled when
// text is not one (damaged, of another format, or not a report at all).
bool parseReport(std::string_view text, SavedReport& report, std::string& why);

// "bxpack inspect": prints the saved report of pkgDir; the exit status.
int runInspect(const std::string& pkgDir, bool json);

#endif
