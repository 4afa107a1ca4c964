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
#include "InspectText.h"
#include "Json.h"
#include "Locations.h"
#include "PkgDir.h"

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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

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

// A count that grows, and the threads that wait for it to reach a value:
// each count has its own, so that telling one wakes only those that wait
// for it.
class Progress {
public:
    void waitFor(size_t wanted)
    {
        if (count_.load(std::memory_order_acquire) >= wanted)
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this, wanted] { return count_.load(std::memory_order_acquire) >= wanted; });
    }
    void tell(size_t count)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);  // a waiter sees count or is waiting
            count_.store(count, std::memory_order_release);
        }
        changed_.notify_all();
    }

private:
    std::atomic<size_t> count_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Texts kept one after another in pieces that never move or grow: a view of
// one stays valid, on any thread, while more are added.
class TextPool {
public:
    std::string_view add(std::string_view text)
    {
        if (text.size() > room_) {
            room_ = std::max(kPiece, text.size());
            pieces_.emplace_back(new char[room_]);
            next_ = pieces_.back().get();
        }
        std::copy(text.begin(), text.end(), next_);
        const std::string_view added(next_, text.size());
        next_ += text.size();
        room_ -= text.size();
        return added;
    }

private:
    static constexpr size_t kPiece = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> pieces_;
    char* next_ = nullptr;
    size_t room_ = 0;
};

std::string_view textOf(const JnString& text)
{
    return std::string_view(text.getString(), static_cast<size_t>(text.getLength()));
}

}  // namespace

// The output paths of the parts packaged locally.
struct ReportWriter::PackagedLocally {
    TextPool texts;
    std::vector<std::string_view> paths;
};

// What the report says, gathered from the engine's parts in the host's
// thread: the threads that write the files read nothing else, apart from
// the broken references and the diagnostics. The text report's thread lays
// out the inspection texts as the parts are gathered; the JSON report's
// lays out the parts as their texts are ready. The last of the threads to
// be done with it frees it, so that the host does not.
struct ReportWriter::Gathered {
    struct Reference {
        int flags;
        int target;  // in urls; kNoTarget, or kOtherTarget - i for otherTargets[i]
        const InspectLayout::ReferenceLine* line;  // null when its part's text is the part's own
    };
    static const int kNoTarget = -1;
    static const int kOtherTarget = -2;
    struct Part {
        BxPartID id;
        const char* kind;
        std::string_view inspectName;
        std::string_view outputPath;
        bool mapped;
        std::string_view mappedFrom, mappedTo;
        std::string_view packagedAs;
        bool ownInspect;           // the part's own inspection text is
        std::string_view inspect;  // this; else it is laid out
        size_t referencesEnd;      // in references, where the next part's begin
    };

    bool accepted = false;
    std::vector<std::string> roots;
    const std::vector<BxBrokenRef>* broken = nullptr;
    const std::vector<BxDiagnostic>* diagnostics = nullptr;
    TextPool strings;                    // of the engine's, copied in the host's thread
    std::vector<std::string_view> urls;  // of the parts, in their order
    size_t partCount = 0;
    ReportWriter::PackagedLocally* packagedLocally = nullptr;  // the writer's: it outlives the rest
    InspectLayout layout;

    // Filled a part at a time, in room reserved before: what a thread reads
    // never moves.
    std::vector<Part> parts;
    std::vector<Reference> references;
    std::vector<std::string_view> otherTargets;  // the URLs of targets that are no listed part
    // The inspection text of each part, as the text report's thread has it.
    TextPool texts;
    std::vector<std::string_view> inspects;

    // How many parts are gathered and how many have their inspection text; a
    // waiting thread hears of it at the end of each piece of the parts.
    Progress ready;
    Progress laidOut;
    // How many pieces of the JSON report's parts are written, when helpers
    // lay them out (see writeJsonReport).
    Progress piecesWritten;
};

namespace {

typedef ReportWriter::Gathered Gathered;

// The parts of a report are gathered, laid out and written a piece at a
// time, each once the one before it is ready.
const size_t kPartsPerPiece = 128;

// Where each listed part is in parts, by its id: a target is looked up by
// its id, and its URL gathered once however often it is referenced.
class PartIndex {
public:
    explicit PartIndex(const Vector<BxPart>& parts) : parts_(parts)
    {
        // Ids are handed out one after another; a part with a larger one is
        // still found, as a target of its own.
        const size_t most = 16 * static_cast<size_t>(parts.getLength()) + 1024;
        for (int i = 0; i < parts.getLength(); ++i) {
            const BxPartID id = parts[i]->getId();
            if (id >= most)
                continue;
            if (id >= byId_.size())
                byId_.resize(id + 1, -1);
            byId_[id] = i;
        }
    }

    // The index of part in parts, or -1.
    int find(const BxPart* part) const
    {
        const BxPartID id = part->getId();
        const int at = id < byId_.size() ? byId_[id] : -1;
        return at >= 0 && parts_[at] == part ? at : -1;
    }

private:
    const Vector<BxPart>& parts_;
    std::vector<int> byId_;
};

// What a part's class says of it, asked once a class.
class PartTypes {
public:
    struct Facts {
        JnType type;
        const char* kind;
        bool local;
        std::string_view inspectName;
    };

    const Facts& of(const BxPart* part, TextPool& strings)
    {
        const JnType type = part->getTypeId();
        for (const Facts& facts : known_) {
            if (facts.type == type)
                return facts;
        }
        const bool local = type.isDerivedFrom(BxLocalPart::getClassTypeId());
        return known_.emplace_back(Facts{type, kindOf(part), local, strings.add(textOf(part->getInspectName()))});
    }

private:
    std::deque<Facts> known_;
};

bool fitsLayout(std::string_view text)
{
    return text.size() <= MessageTemplate::kLongest;
}

void gatherPart(Gathered& gathered, size_t p, const BxPart* part, const PartIndex& index, PartTypes& types)
{
    TextPool& strings = gathered.strings;
    InspectLayout& layout = gathered.layout;
    const PartTypes::Facts& type = types.of(part, strings);
    Gathered::Part& out = gathered.parts.emplace_back();
    out.id = part->getId();
    out.kind = type.kind;
    out.inspectName = type.inspectName;
    const bool packagedLocally = type.local && part->getState() == BxPart::PACKAGED;
    out.outputPath = (packagedLocally ? gathered.packagedLocally->texts : strings).add(textOf(part->getOutputPath()));
    JnString from, to;
    part->getMappingUsed(from, to);
    out.mapped = from.getLength() != 0 || to.getLength() != 0;
    if (out.mapped) {
        out.mappedFrom = strings.add(textOf(from));
        out.mappedTo = strings.add(textOf(to));
    }
    out.packagedAs = strings.add(textOf(part->getPackagedAs()));
    if (packagedLocally)
        gathered.packagedLocally->paths.push_back(out.outputPath);
    // A suggested base name may make a line of its own.
    bool laidOut = layout.usable() && !(type.local && part->getSuggestedBaseName()) && fitsLayout(gathered.urls[p])
                   && fitsLayout(out.outputPath) && fitsLayout(out.mappedFrom) && fitsLayout(out.mappedTo)
                   && fitsLayout(out.packagedAs);
    for (int i = 0; i < part->getNumReferences(); ++i) {
        const BxRef* ref = part->getIthReference(i);
        const BxPart* target = ref->getTo();
        const int flags = ref->getFlags();
        Gathered::Reference& gotten = gathered.references.emplace_back();
        gotten = {flags, Gathered::kNoTarget, layout.referenceLine(flags, ref->getGeneratedBy().getString())};
        laidOut = laidOut && gotten.line;
        if (target && target->getUrl()) {
            gotten.target = index.find(target);
            if (gotten.target < 0) {
                gotten.target = Gathered::kOtherTarget - static_cast<int>(gathered.otherTargets.size());
                gathered.otherTargets.push_back(strings.add(target->getUrl()->text));
            }
        }
    }
    out.referencesEnd = gathered.references.size();
    out.ownInspect = !laidOut;
    if (out.ownInspect)
        out.inspect = strings.add(textOf(part->toInspectString()));
}

std::string_view targetUrl(const Gathered& gathered, const Gathered::Reference& ref)
{
    return ref.target >= 0 ? gathered.urls[ref.target] : gathered.otherTargets[Gathered::kOtherTarget - ref.target];
}

// The inspection text of part p, as BxPart::toInspectString makes it.
void layOutInspect(std::string& text, const Gathered& gathered, size_t p)
{
    const Gathered::Part& part = gathered.parts[p];
    gathered.layout.layOutHeading(text, {part.inspectName, gathered.urls[p], part.packagedAs, part.mappedFrom,
                                         part.mappedTo, part.outputPath});
    const size_t referencesStart = p == 0 ? 0 : gathered.parts[p - 1].referencesEnd;
    for (size_t i = referencesStart; i < part.referencesEnd; ++i) {
        const Gathered::Reference& ref = gathered.references[i];
        text += ref.line->start;
        if (ref.target != Gathered::kNoTarget)
            text += targetUrl(gathered, ref);
        text += ref.line->end;
    }
}

// The JSON text of each part's URL and of each flags value, made once.
class LaidOutTexts {
public:
    explicit LaidOutTexts(const Gathered& gathered) : gathered_(gathered), urls_(gathered.urls.size()) {}

    const std::string& url(int part)
    {
        std::string& text = urls_[part];
        if (text.empty())
            text = jsonQuoted(gathered_.urls[part]);
        return text;
    }

    // A reference of these flags up to its target, as JsonLayout lays out
    // the inlined object.
    const std::string& referenceStart(int flags)
    {
        auto found = referenceStarts_.find(flags);
        if (found == referenceStarts_.end()) {
            std::string text = jsonText(flagNames(flags), {""});
            text.pop_back();  // its newline
            found = referenceStarts_.emplace(flags, "{\"flags\": " + text + ", \"target\": ").first;
        }
        return found->second;
    }

private:
    const Gathered& gathered_;
    std::vector<std::string> urls_;
    std::map<int, std::string> referenceStarts_;
};

// Part p as the report shows it, laid out member by member: a value built
// for each part and reference first would cost more than the text.
void layOutPart(JsonLayout& layout, const Gathered& gathered, size_t p, LaidOutTexts& texts)
{
    const Gathered::Part& part = gathered.parts[p];
    const size_t referencesStart = p == 0 ? 0 : gathered.parts[p - 1].referencesEnd;
    layout.openObject();
    layout.add(part.id, "id");
    layout.addText(part.kind, "kind");
    layout.addLaidOut(texts.url(static_cast<int>(p)), "url");
    layout.addText(part.outputPath, "outputPath");
    // The inlined objects as JsonLayout lays them out: a report has more
    // references than anything else.
    std::string& mapping = layout.beginLaidOut("mapping");
    if (part.mapped) {
        mapping += "{\"from\": ";
        appendJsonQuoted(mapping, part.mappedFrom);
        mapping += ", \"to\": ";
        appendJsonQuoted(mapping, part.mappedTo);
        mapping += '}';
    } else {
        mapping += "null";
    }
    layout.openArray("references");
    for (size_t i = referencesStart; i < part.referencesEnd; ++i) {
        const Gathered::Reference& ref = gathered.references[i];
        std::string& laidOut = layout.beginLaidOut();
        laidOut += texts.referenceStart(ref.flags);
        if (ref.target >= 0)
            laidOut += texts.url(ref.target);
        else if (ref.target != Gathered::kNoTarget)
            appendJsonQuoted(laidOut, targetUrl(gathered, ref));
        else
            laidOut += "null";
        laidOut += '}';
    }
    layout.close();
    appendJsonQuoted(layout.beginLaidOut("inspect"), gathered.inspects[p]);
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
    void put(std::string_view text)
    {
        if (file_ && !text.empty() && fwrite(text.data(), 1, text.size(), file_) != text.size())
            failed_ = true;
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
    // Small enough that the text stays in the cache and the pages it was
    // given, large enough to write few times.
    static constexpr size_t kPiece = size_t(1) << 18;

    void write(std::string& text)
    {
        put(text);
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

// Where a piece of the parts begins and ends.
size_t pieceStart(size_t piece)
{
    return piece * kPartsPerPiece;
}
size_t pieceEnd(const Gathered& gathered, size_t piece)
{
    return std::min(gathered.partCount, pieceStart(piece + 1));
}

void layOutPiece(JsonLayout& layout, Gathered& gathered, size_t piece, LaidOutTexts& texts)
{
    const size_t end = pieceEnd(gathered, piece);
    gathered.laidOut.waitFor(end);
    for (size_t p = pieceStart(piece); p < end; ++p)
        layOutPart(layout, gathered, p, texts);
}

// The parts of a report of at least this many pieces are laid out by
// kHelpers more threads: helper h lays out pieces h, h + kHelpers...,
// each into one of two texts reused in turn, and the JSON report's own
// thread writes them in order (and lays out those of a helper that could
// not be started).
const size_t kSplitPieces = 4;
const size_t kHelpers = 3;

struct Helper {
    Background thread;
    std::vector<JsonLayout> texts = std::vector<JsonLayout>(2);
    Progress laidOut;  // pieces up to here are laid out
};

// Piece of the parts laid out into the text of its helper.
JsonLayout& helperText(Helper& helper, size_t piece)
{
    return helper.texts[piece / kHelpers % helper.texts.size()];
}

void layOutHelpersPieces(Gathered& gathered, const JsonLayout& parts, size_t pieces, size_t first, Helper& helper)
{
    LaidOutTexts laidOut(gathered);
    const size_t reused = kHelpers * helper.texts.size();  // a text is reused for this piece after
    for (size_t piece = first; piece < pieces; piece += kHelpers) {
        if (piece >= reused)
            gathered.piecesWritten.waitFor(piece - reused + 1);
        JsonLayout& text = helperText(helper, piece);
        text.continueAfter(parts, piece > 0);
        layOutPiece(text, gathered, piece, laidOut);
        helper.laidOut.tell(piece + 1);
    }
}

// The broken references and the diagnostics, after where they begin; they
// are known from the start.
void layOutRest(JsonLayout& layout, const Gathered& gathered)
{
    layout.openArray("brokenReferences");
    for (const BxBrokenRef& broken : *gathered.broken) {
        layout.openObject();
        layout.addText(broken.document, "document");
        layout.addText(broken.reference, "reference");
        layout.addText(broken.target, "target");
        layout.add(broken.line, "line");
        layout.add(broken.isDirectory, "isDirectory");
        layout.add(broken.isSpecial, "isSpecial");
        layout.close();
    }
    layout.close();
    layout.openArray("diagnostics");
    for (const BxDiagnostic& diagnostic : *gathered.diagnostics) {
        layout.openObject();
        layout.addText(severityName(diagnostic.severity), "severity");
        layout.addText(diagnostic.text, "text");
        layout.close();
    }
    layout.close();
}

// The JSON report, written as it grows; what follows the parts is laid out
// on a thread of its own while they are. Once the file is complete, written
// hears whether it could be written and why not, before the texts laid out
// are freed.
void writeJsonReport(Gathered& gathered, ReportFile& file,
                     const std::function<void(bool, const std::string&)>& written)
{
    JsonLayout layout(kInlined);
    layout.openObject();
    layout.add(1, "format");
    layout.add(gathered.accepted, "accepted");
    Json roots = Json::array();
    for (const std::string& root : gathered.roots)
        roots.push_back(root);
    layout.add(roots, "roots");
    JsonLayout rest;
    rest.continueAfter(layout);
    Background restThread;
    const bool restApart = restThread.tryRun([&rest, &gathered] { layOutRest(rest, gathered); });
    layout.openArray("parts");
    const size_t pieces = (gathered.partCount + kPartsPerPiece - 1) / kPartsPerPiece;
    JsonLayout parts;  // where the pieces begin
    parts.continueAfter(layout, false);
    Helper helpers[kHelpers];
    size_t started = 0;  // the pieces of those not started are laid out here
    while (pieces >= kSplitPieces && started < kHelpers
           && helpers[started].thread.tryRun(
               [&, h = started] { layOutHelpersPieces(gathered, parts, pieces, h, helpers[h]); }))
        ++started;
    LaidOutTexts texts(gathered);
    for (size_t piece = 0; piece < pieces; ++piece) {
        const size_t h = piece % kHelpers;
        if (h < started) {
            Helper& helper = helpers[h];
            file.put(layout.pending());
            layout.pending().clear();
            helper.laidOut.waitFor(piece + 1);
            file.put(helperText(helper, piece).pending());
            gathered.piecesWritten.tell(piece + 1);
        } else {
            layOutPiece(layout, gathered, piece, texts);
            file.spill(layout.pending());
        }
    }
    for (Helper& helper : helpers)
        helper.thread.wait();
    if (pieces > 0) {
        file.put(layout.pending());
        layout.continueAfter(parts);  // after the parts, whoever laid them out
    }
    layout.close();
    restThread.wait();
    if (!restApart) {
        layOutRest(layout, gathered);
    } else {
        file.put(layout.pending());
        layout.pending().clear();
        file.put(rest.pending());
    }
    layout.close();
    std::string end = layout.take(), why;
    const bool ok = file.finish(end, why);
    written(ok, why);
}

// The text report: the inspection texts, laid out as the parts are
// gathered, then the broken references.
bool writeTextReport(Gathered& gathered, ReportFile& file, std::string& why)
{
    std::string text;
    for (size_t start = 0; start < gathered.partCount; start += kPartsPerPiece) {
        const size_t end = std::min(gathered.partCount, start + kPartsPerPiece);
        gathered.ready.waitFor(end);
        for (size_t p = start; p < end; ++p) {
            std::string_view inspect = gathered.parts[p].inspect;
            if (!gathered.parts[p].ownInspect) {
                text.clear();
                layOutInspect(text, gathered, p);
                inspect = gathered.texts.add(text);
            }
            file.put(inspect);
            gathered.inspects[p] = inspect;
        }
        gathered.laidOut.tell(end);
    }
    text.clear();
    const std::vector<BxBrokenRef>& broken = *gathered.broken;
    if (!broken.empty())
        text += "Broken references\n\n";
    for (const BxBrokenRef& ref : broken) {
        text += ref.document + " (line " + std::to_string(ref.line) + "): " + ref.reference + "\n";
        text += std::string(ref.isDirectory ? "    is the directory "
                            : ref.isSpecial ? "    is the special file "
                                            : "    names the missing file ")
                + ref.target + "\n";
        file.spill(text);
    }
    return file.finish(text, why);
}

}  // namespace

ReportWriter::ReportWriter() = default;

ReportWriter::~ReportWriter()
{
    std::string why;
    finish(why);
}

void ReportWriter::start(const std::string& dir, const Vector<BxPart>& parts, const std::vector<std::string>& roots,
                         const std::vector<BxBrokenRef>& broken, const std::vector<BxDiagnostic>& diagnostics,
                         bool accepted)
{
    std::string why;
    finish(why);
    std::shared_ptr<Gathered> shared = std::make_shared<Gathered>();
    Gathered& gathered = *shared;
    packagedLocally_ = std::make_unique<PackagedLocally>();
    gathered.packagedLocally = packagedLocally_.get();
    gathered.accepted = accepted;
    gathered.roots = roots;
    gathered.broken = &broken;
    gathered.diagnostics = &diagnostics;
    gathered.partCount = parts.getLength();
    gathered.urls.reserve(parts.getLength());
    size_t references = 0;
    for (int i = 0; i < parts.getLength(); ++i) {
        gathered.urls.push_back(gathered.strings.add(parts[i]->getUrl()->text));
        references += parts[i]->getNumReferences();
    }
    gathered.parts.reserve(parts.getLength());
    gathered.references.reserve(references);
    gathered.otherTargets.reserve(references);  // what is not used is never touched
    gathered.inspects.resize(parts.getLength());

    // Without a thread of its own, a file is written once the parts are
    // gathered, the text report first: the JSON one waits for its texts.
    jsonWritten_ = textWritten_ = false;
    // Each holds what is gathered, and lets go of it when done.
    filesPending_ = 2;
    std::function<void()> writeText = [this, shared, path = joinPath(dir, kReportText)]() mutable {
        {
            ReportFile file(path);
            textWritten_ = writeTextReport(*shared, file, textWhy_);
        }
        fileDone();
        shared.reset();
    };
    std::function<void()> writeJson = [this, shared, path = joinPath(dir, kReportJson)]() mutable {
        ReportFile file(path);
        writeJsonReport(*shared, file, [this](bool written, const std::string& why) {
            jsonWritten_ = written;
            jsonWhy_ = why;
            fileDone();
        });
        shared.reset();
    };
    const bool writingText = text_.tryRun(writeText);
    const bool writingJson = json_.tryRun(writeJson);
    const PartIndex index(parts);
    PartTypes types;
    for (int i = 0; i < parts.getLength(); ++i) {
        gatherPart(gathered, static_cast<size_t>(i), parts[i], index, types);
        const size_t count = static_cast<size_t>(i) + 1;
        if (count % kPartsPerPiece == 0 || count == gathered.partCount)
            gathered.ready.tell(count);
    }
    if (!writingText)
        writeText();
    if (!writingJson)
        writeJson();
}

const std::vector<std::string_view>& ReportWriter::packagedLocally() const
{
    static const std::vector<std::string_view> none;
    return packagedLocally_ ? packagedLocally_->paths : none;
}

// Told under the lock: a finish that hears it may end the writer.
void ReportWriter::fileDone()
{
    std::lock_guard<std::mutex> lock(filesMutex_);
    --filesPending_;
    fileDone_.notify_all();
}

bool ReportWriter::finish(std::string& why)
{
    {
        std::unique_lock<std::mutex> lock(filesMutex_);
        fileDone_.wait(lock, [this] { return filesPending_ == 0; });
    }
    packagedLocally_.reset();
    if (!jsonWritten_ || !textWritten_)
        why = jsonWritten_ ? textWhy_ : jsonWhy_;
    return jsonWritten_ && textWritten_;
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
