// Report.h - the report of a packaging run, kept in the package's ".src"
// folder, and the "inspect" command that prints it again.
//
// The engine's database keeps only the roots of the part graph, so a run
// writes what it found into the scratch copy's ".src" before the save carries
// it into PKGDIR/.src: kReportJson, the whole report for scripts, and
// kReportText, the inspection texts of every part for people.
#ifndef BXPACK_REPORT_H
#define BXPACK_REPORT_H

#include <BxError.h>

#include <string>
#include <vector>

class BxEngine;
class BxWebContext;

// A diagnostic of a run as it was shown.
struct BxDiagnostic {
    BxError::Severity severity;
    std::string text;
};

extern const char kReportJson[];
extern const char kReportText[];

// Writes both files into dir (see Report.cpp for what they hold); false with
// why filled when one cannot be written.
bool writeReport(const std::string& dir, const BxEngine& engine, const BxWebContext& context,
                 const std::vector<BxDiagnostic>& diagnostics, bool accepted, std::string& why);

// "bxpack inspect": prints the saved report of pkgDir; the exit status.
int runInspect(const std::string& pkgDir, bool json);

#endif
