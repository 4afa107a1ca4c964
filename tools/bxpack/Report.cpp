// Report.cpp - the report files of a run and the inspect command.
//
// kReportText is the inspection text of every part, in the order of the parts
// below, then the broken references. kReportJson holds one object:
//
//   format            1
//   accepted          whether the run was accepted (no FATAL or DOA diagnostic)
//   roots             the root documents' URLs, in root order
//   parts             every part reachable from the roots, roots first, each
//                     with id, kind ("local", "generated", "remote" or
//                     "trusted"), url, outputPath (below the stage for local
//                     parts, written like a URL path; the URL for the others),
//                     mapping (null, or the from and to of the mapping that
//                     placed it), references (flags by name, target URL) and
//                     inspect (the part's inspection text)
//   brokenReferences  references to local files that the documents already
//                     missed: document, reference, target, line, isDirectory, isSpecial
//   diagnostics       severity ("WARNING", "FATAL" or "DOA") and text of
//                     each diagnostic of the run, in order
#include "Report.h"

#include "ExitStatus.h"
#include "Json.h"
#include "Locations.h"
#include "PkgDir.h"

#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <BxWebHandlers.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <cstdio>
#include <map>

const char kReportJson[] = "bxpack-report.json";
const char kReportText[] = "bxpack-report.txt";

namespace {

const char* kindOf(const BxPart* part)
{
    const JnType type = part->getTypeId();
    if (type.isDerivedFrom(BxLocalGenPart::getClassTypeId()))
        return "generated";
    if (type.isDerivedFrom(BxLocalPart::getClassTypeId()))
        return "local";
    if (type.isDerivedFrom(BxRemotePart::getClassTypeId()))
        return "remote";
    if (type.isDerivedFrom(BxTrustedPart::getClassTypeId()))
        return "trusted";
    return "part";
}

const char* severityName(BxError::Severity severity)
{
    switch (severity) {
    case BxError::WARNING: return "WARNING";
    case BxError::FATAL: return "FATAL";
    case BxError::DOA: return "DOA";
    }
    return "UNKNOWN";
}

Json flagNames(int flags)
{
    static const char* const names[] = {"UNPATCHABLE", "INLINES",      "DEPENDS_UPON", "REFERENCES",
                                        "GEN_FROM",    "DYNAMIC",      "DIR_CONTAINS", "IS_ALIAS_FOR"};
    Json json = Json::array();
    for (int bit = 0; bit < 32; ++bit) {
        if (flags & (1 << bit))
            json.push_back(bit < 8 ? std::string(names[bit]) : "BIT_" + std::to_string(bit));
    }
    return json;
}

// A part as the report shows it, laid out member by member: a value built
// for each part and reference first would cost more than the text. flags
// holds the laid-out flag names of each flags value met so far.
void layOutPart(JsonLayout& layout, const BxPart* part, const char* inspect, std::map<int, std::string>& flags)
{
    layout.openObject();
    layout.add(part->getId(), "id");
    layout.addText(kindOf(part), "kind");
    layout.addText(part->getUrl()->text, "url");
    layout.addText(part->getOutputPath().getString(), "outputPath");
    JnString from, to;
    part->getMappingUsed(from, to);
    Json mapping;
    if (from.getLength() != 0 || to.getLength() != 0)
        mapping = {{"from", from.getString()}, {"to", to.getString()}};
    layout.add(mapping, "mapping");
    layout.openArray("references");
    for (int i = 0; i < part->getNumReferences(); ++i) {
        const BxRef* ref = part->getIthReference(i);
        const BxPart* target = ref->getTo();
        auto names = flags.find(ref->getFlags());
        if (names == flags.end()) {
            std::string text = jsonText(flagNames(ref->getFlags()), {""});
            text.pop_back();  // its newline
            names = flags.emplace(ref->getFlags(), std::move(text)).first;
        }
        layout.openObject();
        layout.addLaidOut(names->second, "flags");
        if (target && target->getUrl())
            layout.addText(target->getUrl()->text, "target");
        else
            layout.add(Json(), "target");
        layout.close();
    }
    layout.close();
    layout.addText(inspect, "inspect");
    layout.close();
}

// A file written a piece at a time from a text that is emptied into it
// whenever it has grown large: a report as large as a document set is never
// held whole, and its memory is reused.
class ReportFile {
public:
    explicit ReportFile(const std::string& path) : path_(path), file_(fopen(path.c_str(), "wb")) {}
    ~ReportFile()
    {
        if (file_)
            fclose(file_);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Writes text out once it holds a good piece.
    void spill(std::string& text)
    {
        if (text.size() >= kPiece)
            write(text);
    }
    // Writes the rest of text and closes; false, with why, when any of it failed.
    bool finish(std::string& text, std::string& why)
    {
        write(text);
        const bool ok = file_ && !failed_ && fclose(file_) == 0;
        file_ = nullptr;
        if (!ok)
            why = "cannot write \"" + path_ + "\"";
        return ok;
    }

private:
    static constexpr size_t kPiece = size_t(1) << 20;

    void write(std::string& text)
    {
        if (file_ && !text.empty() && fwrite(text.data(), 1, text.size(), file_) != text.size())
            failed_ = true;
        text.clear();
    }

    std::string path_;
    FILE* file_;
    bool failed_ = false;
};

// The containers of a report that are written on one line.
const std::vector<std::string> kInlined = {"/parts/*/mapping", "/parts/*/references/*"};

// What a report holds, for reading it (see matchesSchema).
const char kReportSchema[] = R"({
  "format": "integer", "accepted": "boolean", "roots": ["string"],
  "parts": [{"id": "integer", "kind": "string", "url": "string", "outputPath": "string",
             "mapping?": {"from": "string", "to": "string"},
             "references": [{"flags": ["string"], "target?": "string"}], "inspect": "string"}],
  "brokenReferences": [{"document": "string", "reference": "string", "target": "string", "line": "integer",
                        "isDirectory": "boolean", "isSpecial": "boolean"}],
  "diagnostics": [{"severity": "string", "text": "string"}]
})";

// Both reports in one walk over the parts, each part's inspection text made
// once for both, written as they grow.
bool writeReports(const BxEngine& engine, const BxWebContext& context, const std::vector<BxDiagnostic>& diagnostics,
                  bool accepted, ReportFile& jsonFile, ReportFile& textFile, std::string& why)
{
    std::string text;
    Vector<BxPart> parts;
    engine.collectAllParts(parts);

    // The parts are laid out one at a time: held whole, their values would
    // take a few times the memory of their text.
    JsonLayout layout(kInlined);
    layout.openObject();
    layout.add(1, "format");
    layout.add(accepted, "accepted");
    Json roots = Json::array();
    for (int i = 0; i < engine.getNumRoots(); ++i)
        roots.push_back(engine.getIthRoot(i)->getUrl()->text);
    layout.add(roots, "roots");
    layout.openArray("parts");
    std::map<int, std::string> flags;
    for (int i = 0; i < parts.getLength(); ++i) {
        const JnString inspect = parts[i]->toInspectString();
        text += inspect.getString();
        layOutPart(layout, parts[i], inspect.getString(), flags);
        jsonFile.spill(layout.pending());
        textFile.spill(text);
    }
    layout.close();
    Json brokenRefs = Json::array();
    for (const BxBrokenRef& broken : context.getBrokenRefs()) {
        brokenRefs.push_back({{"document", broken.document},
                              {"reference", broken.reference},
                              {"target", broken.target},
                              {"line", broken.line},
                              {"isDirectory", broken.isDirectory},
                              {"isSpecial", broken.isSpecial}});
    }
    layout.add(brokenRefs, "brokenReferences");
    Json diagnosticList = Json::array();
    for (const BxDiagnostic& diagnostic : diagnostics)
        diagnosticList.push_back({{"severity", severityName(diagnostic.severity)}, {"text", diagnostic.text}});
    layout.add(diagnosticList, "diagnostics");
    layout.close();
    std::string jsonRest = layout.take();
    if (!jsonFile.finish(jsonRest, why))
        return false;

    const std::vector<BxBrokenRef>& broken = context.getBrokenRefs();
    if (!broken.empty())
        text += "Broken references\n\n";
    for (const BxBrokenRef& ref : broken) {
        text += ref.document + " (line " + std::to_string(ref.line) + "): " + ref.reference + "\n";
        text += std::string(ref.isDirectory ? "    is the directory "
                            : ref.isSpecial ? "    is the special file "
                                            : "    names the missing file ")
                + ref.target + "\n";
        textFile.spill(text);
    }
    return textFile.finish(text, why);
}

}  // namespace

bool writeReport(const std::string& dir, const BxEngine& engine, const BxWebContext& context,
                 const std::vector<BxDiagnostic>& diagnostics, bool accepted, std::string& why)
{
    ReportFile jsonFile(joinPath(dir, kReportJson));
    ReportFile textFile(joinPath(dir, kReportText));
    return writeReports(engine, context, diagnostics, accepted, jsonFile, textFile, why);
}

bool parseReport(std::string_view text, SavedReport& report, std::string& why)
{
    static const Json schema = Json::parse(kReportSchema);
    Json json;
    if (!parseJson(text, json, why) || !matchesSchema(json, schema, why))
        return false;
    if (json["format"] != 1) {
        why = "it is of format " + json["format"].dump() + ", and this bxpack reads format 1";
        return false;
    }
    std::map<std::string, std::string> placed;  // original URL -> path in the stage
    for (const Json& part : json["parts"])
        placed.emplace(part["url"], outputFile(part["outputPath"]));
    for (const Json& ref : json["brokenReferences"]) {
        const auto found = placed.find(ref["document"].get_ref<const std::string&>());
        if (found != placed.end())
            report.brokenRefs.emplace_back(found->second, ref["reference"]);
    }
    return true;
}

std::string savedReportPath(const std::string& pkgDir, const char* name)
{
    return joinPath(joinPath(pkgDir, ".src"), name);
}

// The JSON report is printed only when it reads as one, so that a script
// never takes a damaged report for a run's.
int runInspect(const std::string& pkgDir, bool json)
{
    if (!isPackageOrSayWhy(pkgDir))
        return kExitFailed;
    const std::string path = savedReportPath(pkgDir, json ? kReportJson : kReportText);
    if (!exists(path)) {
        fprintf(stderr, "bxpack: \"%s\" holds no saved packaging run of bxpack (no \"%s\")\n", pkgDir.c_str(),
                path.c_str());
        return kExitFailed;
    }
    std::string text, why;
    SavedReport report;
    if (!readFile(path, text, why) || (json && !parseReport(text, report, why))) {
        fprintf(stderr, "bxpack: the saved report \"%s\" cannot be read: %s\n", path.c_str(), why.c_str());
        return kExitFailed;
    }
    fwrite(text.data(), 1, text.size(), stdout);
    return fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

SavedOutputs savedOutputs(const std::string& dir)
{
    SavedOutputs outputs;
    std::string text, why;
    Json report;
    const Json part = {{"kind", "string"}, {"url", "string"}, {"outputPath", "string"}};
    const Json schema = {{"roots", Json::array({"string"})}, {"parts", Json::array({part})}};
    if (!readFile(joinPath(dir, kReportJson), text, why) || !parseJson(text, report, why)
        || !matchesSchema(report, schema, why))
        return outputs;
    for (const Json& found : report["parts"]) {
        if (found["kind"] == "local" || found["kind"] == "generated")
            outputs.byUrl[found["url"].get<std::string>()] = outputFile(found["outputPath"].get<std::string>());
    }
    for (const Json& root : report["roots"])
        outputs.roots.push_back(root.get<std::string>());
    return outputs;
}
