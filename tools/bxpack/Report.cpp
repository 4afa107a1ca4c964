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
#include <fstream>
#include <sstream>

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

void writeFlags(JsonWriter& json, int flags)
{
    static const char* const names[] = {"UNPATCHABLE", "INLINES",      "DEPENDS_UPON", "REFERENCES",
                                        "GEN_FROM",    "DYNAMIC",      "DIR_CONTAINS", "IS_ALIAS_FOR"};
    json.beginArray(true);
    for (int bit = 0; bit < 32; ++bit) {
        if (!(flags & (1 << bit)))
            continue;
        if (bit < 8)
            json.value(names[bit]);
        else
            json.value("BIT_" + std::to_string(bit));
    }
    json.endArray();
}

void writePart(JsonWriter& json, const BxPart* part, const char* inspect)
{
    json.beginObject();
    json.key("id");
    json.value(static_cast<long long>(part->getId()));
    json.key("kind");
    json.value(kindOf(part));
    json.key("url");
    json.value(part->getUrl()->text);
    json.key("outputPath");
    json.value(part->getOutputPath().getString());
    JnString from, to;
    part->getMappingUsed(from, to);
    json.key("mapping");
    if (from.getLength() == 0 && to.getLength() == 0) {
        json.null();
    } else {
        json.beginObject(true);
        json.key("from");
        json.value(from.getString());
        json.key("to");
        json.value(to.getString());
        json.endObject();
    }
    json.key("references");
    json.beginArray();
    for (int i = 0; i < part->getNumReferences(); ++i) {
        const BxRef* ref = part->getIthReference(i);
        json.beginObject(true);
        json.key("flags");
        writeFlags(json, ref->getFlags());
        json.key("target");
        json.value(ref->getTo() && ref->getTo()->getUrl() ? ref->getTo()->getUrl()->text : nullptr);
        json.endObject();
    }
    json.endArray();
    json.key("inspect");
    json.value(inspect);
    json.endObject();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return !file.fail();
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return !file.bad();
}

// Both reports in one walk over the parts, each part's inspection text made
// once for both.
void makeReports(const BxEngine& engine, const BxWebContext& context, const std::vector<BxDiagnostic>& diagnostics,
                 bool accepted, std::string& jsonText, std::string& text)
{
    Vector<BxPart> parts;
    engine.collectAllParts(parts);

    JsonWriter json;
    json.beginObject();
    json.key("format");
    json.value(1);
    json.key("accepted");
    json.value(accepted);
    json.key("roots");
    json.beginArray();
    for (int i = 0; i < engine.getNumRoots(); ++i)
        json.value(engine.getIthRoot(i)->getUrl()->text);
    json.endArray();
    json.key("parts");
    json.beginArray();
    for (int i = 0; i < parts.getLength(); ++i) {
        const JnString inspect = parts[i]->toInspectString();
        text += inspect.getString();
        writePart(json, parts[i], inspect.getString());
    }
    json.endArray();
    json.key("brokenReferences");
    json.beginArray();
    for (const BxBrokenRef& broken : context.getBrokenRefs()) {
        json.beginObject();
        json.key("document");
        json.value(broken.document);
        json.key("reference");
        json.value(broken.reference);
        json.key("target");
        json.value(broken.target);
        json.key("line");
        json.value(broken.line);
        json.key("isDirectory");
        json.value(broken.isDirectory);
        json.key("isSpecial");
        json.value(broken.isSpecial);
        json.endObject();
    }
    json.endArray();
    json.key("diagnostics");
    json.beginArray();
    for (const BxDiagnostic& diagnostic : diagnostics) {
        json.beginObject();
        json.key("severity");
        json.value(severityName(diagnostic.severity));
        json.key("text");
        json.value(diagnostic.text);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    jsonText = json.take();

    const std::vector<BxBrokenRef>& broken = context.getBrokenRefs();
    if (!broken.empty())
        text += "Broken references\n\n";
    for (const BxBrokenRef& ref : broken) {
        text += ref.document + " (line " + std::to_string(ref.line) + "): " + ref.reference + "\n";
        text += std::string(ref.isDirectory ? "    is the directory "
                            : ref.isSpecial ? "    is the special file "
                                            : "    names the missing file ")
                + ref.target + "\n";
    }
}

}  // namespace

bool writeReport(const std::string& dir, const BxEngine& engine, const BxWebContext& context,
                 const std::vector<BxDiagnostic>& diagnostics, bool accepted, std::string& why)
{
    std::string json, text;
    makeReports(engine, context, diagnostics, accepted, json, text);
    for (const auto& [name, contents] : {std::make_pair(kReportJson, &json), std::make_pair(kReportText, &text)}) {
        const std::string path = joinPath(dir, name);
        if (!writeFile(path, *contents)) {
            why = "cannot write \"" + path + "\"";
            return false;
        }
    }
    return true;
}

int runInspect(const std::string& pkgDir, bool json)
{
    if (!isPackageOrSayWhy(pkgDir))
        return kExitFailed;
    const std::string path = joinPath(joinPath(pkgDir, ".src"), json ? kReportJson : kReportText);
    std::string text;
    if (!readFile(path, text)) {
        fprintf(stderr, "bxpack: \"%s\" holds no saved packaging run of bxpack (no \"%s\")\n", pkgDir.c_str(),
                path.c_str());
        return kExitFailed;
    }
    fwrite(text.data(), 1, text.size(), stdout);
    return fflush(stdout) == 0 ? kExitOk : kExitFailed;
}
