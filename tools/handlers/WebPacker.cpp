// WebPacker.cpp - the engine side of the HTML, CSS, SVG and XHTML handlers: what
// each reference of a document is (a local part, a remote part, something to
// leave alone, a broken reference), reporting it during discovery, and
// rewriting the document into its packaged copy.
//
// Discovery scans a document once and keeps the scan, with what it decided
// for each reference, under the file's path, size and modification time.
// Packaging takes the scan from there and parses again only when the file
// changed on disk in between. With more than one thread, the web documents
// that a document refers to are read and scanned by worker threads while
// discovery goes on (ScanPool.h); discovery then takes their scans, and,
// with enough of them, as far as they got, their judgements of the
// references (JudgeAhead). In packaging the engine's answers are had here
// and the copy is spliced and written by worker threads (WritePool.h).
//
// Packaging into a package that holds an earlier result (Reuse.h), a
// document whose source is as recorded is not parsed: its recorded scan
// serves; and its output is taken over from the saved stage when what its
// references become is the same too.
#include "BxRefResolver.h"
#include "BxRefScan.h"
#include "BxSha256.h"
#include "BxWebHandlers.h"
#include "Refresh.h"
#include "Reuse.h"
#include "ScanPool.h"
#include "WebInternal.h"
#include "WritePool.h"

#include <BxEngine.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxPacker.h>
#include <BxPathUtil.h>
#include <BxPart.h>
#include <BxRef.h>
#include <JnHelperAppDB.h>
#include <JnString.h>
#include <internal/MemoGauge.h>
#include <QuorlUrl.h>
#include <internal/ResolutionKey.h>
#include <Strings.h>

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {


bool judgementsRemembered = true;
long documentsJudgedAheadCount = 0;  // discovery's thread alone counts

// Discovery remembers at most this many judgements, and starts again when it
// has: a set whose documents share few references would otherwise fill a
// table that every look-up misses in the caches.
const size_t kJudgementsKept = 8192;

// Documents whose bytes discovery keeps for packaging, up to this many bytes
// in all; packaging reads the others again.
const size_t kKeptBytesLimit = size_t(256) << 20;

// What packaging does with one reference.
struct Decision {
    enum Action {
        LEAVE,          // written as it is
        PATCH,          // a part: what patchRef says
        PATCH_IF_PART,  // a link not followed: what patchRef says if its target is a part anyway
        BASE,           // the <base href>: the document's own directory
        ABSOLUTE        // made absolute, since the base it relied on is gone
    };
    Action action = LEAVE;
    // ABSOLUTE: the URL written in the copy. PATCH, PATCH_IF_PART: the
    // absolute URL the reference stands for, which the engine resolves as it
    // does the reference and parses faster.
    std::string url;
    // PATCH, PATCH_IF_PART: the engine checks the trusted prefixes against
    // the text it is handed, so while there are some it gets the text it
    // always got: the reference as written, url, or text.
    enum Given { WRITTEN, URL, TEXT } given = URL;
    std::string text;
    // PATCH, PATCH_IF_PART: the document has a base element, which the copy
    // turns into the document's own folder.
    bool underBase = false;
};

// What a file-system path names. Only regular files are packaged: a device
// or a pipe could be read without end (/dev/zero) or never (a FIFO).
enum class FileKind {
    MISSING = bxweb::Probe::MISSING,
    DIRECTORY = bxweb::Probe::DIRECTORY,
    SPECIAL = bxweb::Probe::SPECIAL,
    PRESENT = bxweb::Probe::PRESENT
};

// A reference's decision, and what discovery reports of it: the same for
// every reference with the same text that resolves against the same base.
struct Judgement {
    Decision decision;  // PATCH once addRef has taken it, for ADD_THEN_PATCH
    enum Effect {
        NONE,
        BROKEN,         // a broken reference to text, a kind of file
        ADD,            // addRef(text)
        ADD_THEN_PATCH  // addRef(text), and the decision is PATCH if it takes it
    };
    Effect effect = NONE;
    std::string text;
    FileKind kind = FileKind::MISSING;

    void broken(const std::string& target, FileKind of)
    {
        effect = BROKEN;
        text = target;
        kind = of;
    }
    void add(const std::string& reported)
    {
        effect = ADD;
        text = reported;
    }
};

// A judgement as discovery remembers it for the references that differ only
// in their fragment (".../a.html#one", ".../a.html#two"): resolution splits
// the fragment off first and puts it back last, so that what depends on it
// is the end of the texts that carry the URL.
struct RememberedJudgement {
    Judgement judgement;  // of the reference with fragment
    std::string fragment;

    // Whether each text that carries the URL ends in "#" and fragment, as
    // withFragment needs.
    bool fragmentEndsTexts() const
    {
        bool ends = true;
        forEachUrlText(judgement, [&](const std::string& text) {
            ends = ends && text.size() > fragment.size() && text[text.size() - fragment.size() - 1] == '#'
                   && text.compare(text.size() - fragment.size(), fragment.size(), fragment) == 0;
        });
        return ends;
    }
    // The judgement of the reference with other in place of fragment.
    Judgement withFragment(std::string_view other) const
    {
        Judgement changed = judgement;
        forEachUrlText(changed, [&](std::string& text) {
            text.replace(text.size() - fragment.size(), fragment.size(), other);
        });
        return changed;
    }

private:
    template <typename OfJudgement, typename Visit>
    static void forEachUrlText(OfJudgement& of, const Visit& visit)
    {
        for (auto* text : {&of.decision.url, &of.decision.text}) {
            if (!text->empty())
                visit(*text);
        }
        if (of.effect == Judgement::ADD || of.effect == Judgement::ADD_THEN_PATCH)
            visit(of.text);
    }
};

struct Scan {
    bxweb::FileStamp stamp;
    std::string digest;  // of the bytes scanned, when known
    BxRefEncoding encoding;   // the document's, as the scan found it
    std::string environment;  // the referrer's encoding it was scanned in, if any
    std::vector<BxFoundRef> refs;
    std::vector<Decision> decisions;
    bool hasBytes = false;
    std::string bytes;  // the document as scanned, when hasBytes
};

// What each reference of a document becomes, in one buffer (the copy is
// written by a worker, and one block is handed over and freed instead of
// one for each reference): text i is empty where the reference stays as
// written.
class ReplacementTexts {
public:
    std::string_view operator[](size_t i) const
    {
        const size_t begin = i ? ends_[i - 1] : 0;
        return std::string_view(all_).substr(begin, ends_[i] - begin);
    }
    size_t size() const { return ends_.size(); }
    bool noneReplaced() const { return all_.empty(); }
    void reserve(size_t count) { ends_.reserve(count); }
    void push_back(std::string_view text)
    {
        all_.append(text.data(), text.size());
        ends_.push_back(all_.size());
    }

private:
    std::string all_;
    std::vector<size_t> ends_;
};

// The digest of what the references became, in the encoding of environment
// (the texts go into it).
std::string editDigestOf(std::string_view environment, const ReplacementTexts& texts)
{
    bxweb::EditDigest edits;
    edits.add(true, environment);
    for (size_t i = 0; i < texts.size(); ++i)
        edits.add(!texts[i].empty(), texts[i]);
    return edits.take();
}

// A document's new reference texts as the record keeps them: none at all
// when every reference keeps its bytes.
std::vector<std::string> keptTexts(const ReplacementTexts& texts)
{
    std::vector<std::string> kept;
    if (texts.noneReplaced())
        return kept;
    kept.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        kept.emplace_back(texts[i]);
    return kept;
}

bool schemeIs(const QuorlUrl& url, const char* scheme)
{
    return url.scheme && strcasecmp(url.scheme, scheme) == 0;
}

// What the engine is handed for ref, of which decision was made, while it
// has trustMes trusted prefixes.
const std::string& engineTextOf(int trustMes, const Decision& decision, const BxFoundRef& ref)
{
    if (trustMes == 0)
        return decision.url;
    switch (decision.given) {
    case Decision::WRITTEN: return ref.url;
    case Decision::URL: return decision.url;
    case Decision::TEXT: break;
    }
    return decision.text;
}

// The judgement of ref, resolved by resolver, as judge makes it; engine
// tells the trusted prefixes (none without one), kindOf what a path names.
// With no engine it reads no state but what its arguments hold, and any
// thread may make it.
template <typename KindOf>
Judgement judgeRef(const BxFoundRef& ref, const BxRefResolver& resolver, bool discovering, bool followLinks,
                   const BxEngine* engine, const KindOf& kindOf)
{
    Judgement judgement;
    Decision& decision = judgement.decision;
    const std::string written = resolver.asBrowsersRead(ref.url);
    if (resolver.isSelf(ref))
        return judgement;
    const QuorlUrl& base = resolver.getBase();
    const bool baseInEffect = resolver.hasBase();
    const bool follow = ref.role != BxRefRole::HYPERLINK || followLinks;
    const bool report = discovering && follow;

    if (written.find('\0') != std::string::npos) {
        if (report)
            judgement.broken(written, FileKind::MISSING);  // no file name holds a NUL
        return judgement;
    }
    if (engine && engine->isTrustedRef(written.c_str())) {
        if (report)
            judgement.add(written);
        return judgement;
    }

    const QuorlUrl resolved(written.c_str(), &base);
    if (BxPart::isImmediateDataUrl(&resolved) || !resolved.scheme)
        return judgement;
    const bool remote = !schemeIs(resolved, "file");
    if (remote && report && (schemeIs(resolved, "http") || schemeIs(resolved, "https")))
        judgement.add(baseInEffect ? resolved.text : written);
    // A file on another machine is as remote as it gets. What stays outside
    // the package is written as it is, or absolute when it leaned on the base.
    if (remote || (resolved.netloc && *resolved.netloc && strcasecmp(resolved.netloc, "localhost") != 0)) {
        if (baseInEffect && written != resolved.text) {
            decision.action = Decision::ABSOLUTE;
            decision.url = resolved.text;
        }
        return judgement;
    }

    // A local file. The engine gets the reference as written unless the
    // base changed what it means or its scheme is not spelt "file".
    // (Most references hold no ";": then the URL resolved above serves.)
    const std::string local = BxRefResolver::localText(written);
    std::unique_ptr<QuorlUrl> escaped(local == written ? nullptr : new QuorlUrl(local.c_str(), &base));
    const QuorlUrl& localUrl = escaped ? *escaped : resolved;
    const std::string path = BxLocalPart::getFilePath(&localUrl).getString();  // of its path alone
    const FileKind kind = kindOf(path);
    if (kind != FileKind::PRESENT) {
        if (report)
            judgement.broken(path, kind);
        return judgement;
    }
    // A scheme written in the reference is the resolved one: a "file" one
    // (or none, the base's being "file") leaves the reference as written.
    bool asWritten = false;
    if (!baseInEffect) {
        if (localUrl.scheme && strcmp(localUrl.scheme, "file") == 0) {
            asWritten = true;
        } else {
            const QuorlUrl alone(local.c_str());
            asWritten = !alone.scheme || strcmp(alone.scheme, "file") == 0;
        }
    }
    if (!asWritten) {
        decision.url = QuorlUrl("file", localUrl.netloc, localUrl.path, localUrl.params, localUrl.query,
                                localUrl.fragment)
                           .text;
    } else {
        decision.url = localUrl.text;
        decision.given = escaped || written != ref.url ? Decision::TEXT : Decision::WRITTEN;
        if (decision.given == Decision::TEXT)
            decision.text = local;
    }
    decision.underBase = baseInEffect;
    if (!follow) {
        decision.action = Decision::PATCH_IF_PART;
        return judgement;
    }
    if (discovering) {
        judgement.effect = Judgement::ADD_THEN_PATCH;
        judgement.text = engineTextOf(engine ? engine->getNumTrustMes() : 0, decision, ref);
    } else {
        decision.action = Decision::PATCH;
    }
    return judgement;
}

// The first references of a document, as many as a worker got to after
// its scan, judged the way discovery judges them while there are no trusted
// prefixes, with the looks at files that the judgements took: discovery
// takes a judgement where its own first probe of the path found the same
// kind of file.
struct AheadJudgements : bxweb::FollowedScan {
    std::string reachedUrl;  // the text of the URL they resolved from
    bool followLinks = true;
    std::vector<Judgement> judgements;  // one a reference, in order; a base element's is none
    std::vector<int> lookOf;            // each judgement's index in looks, or -1
    std::vector<std::pair<std::string, bxweb::ProbeLook>> looks;
};

// Judges a document's references on the worker that scanned it.
class JudgeAhead : public bxweb::ScanFollowUp {
public:
    JudgeAhead(const QuorlUrl& reachedUrl, bool followLinks) : reachedUrl_(reachedUrl), followLinks_(followLinks) {}

    std::unique_ptr<bxweb::FollowedScan> follow(const bxweb::AheadScan& scan,
                                                const std::atomic<bool>& stop) const override
    {
        std::unique_ptr<AheadJudgements> ahead(new AheadJudgements);
        ahead->reachedUrl = reachedUrl_.text;
        ahead->followLinks = followLinks_;
        ahead->judgements.reserve(scan.refs.size());
        ahead->lookOf.reserve(scan.refs.size());
        std::unordered_map<std::string, int> looked;
        const BxRefResolver resolver(reachedUrl_, scan.refs);
        for (const BxFoundRef& ref : scan.refs) {
            if (stop.load(std::memory_order_relaxed))
                break;  // discovery judges the rest
            int look = -1;
            if (ref.role == BxRefRole::BASE) {
                ahead->judgements.emplace_back();
            } else {
                ahead->judgements.push_back(
                    judgeRef(ref, resolver, true, followLinks_, nullptr, [&](const std::string& path) {
                        if (path.empty())
                            return FileKind::MISSING;  // as fileKind answers, looking at nothing
                        const auto entry = looked.try_emplace(path, static_cast<int>(ahead->looks.size()));
                        if (entry.second)
                            ahead->looks.emplace_back(path, bxweb::lookAt(path));
                        look = entry.first->second;
                        return static_cast<FileKind>(ahead->looks[static_cast<size_t>(look)].second.kind);
                    }));
            }
            ahead->lookOf.push_back(look);
        }
        return ahead;
    }

private:
    const QuorlUrl reachedUrl_;
    const bool followLinks_;
};

}  // namespace

struct BxWebContext::Rep {
    BxWebOptions options;
    std::unordered_map<std::string, Scan> scans;
    size_t keptBytes = 0;  // of the scans' bytes
    std::vector<BxBrokenRef> broken;
    int scanCount = 0;
    // What the paths the documents refer to name, as discovery found them:
    // many documents refer to one file. Forgotten when packaging starts.
    std::unordered_map<std::string, FileKind> kinds;
    std::unordered_map<std::string, std::string> realFolders;  // the probes' folders, without links
    // Discovery's judgements of references, by the keys decideOne builds, as
    // long as the kinds above: documents share most of their references' texts.
    std::unordered_map<std::string, RememberedJudgement> judgements;
    std::string judgementKey;  // the key being looked up, kept for its buffer
    MemoGauge judgementGauge;
    // The encodings of the documents in other encodings than UTF-8 that
    // refer to style sheets, by the sheets' paths: a sheet that declares
    // none is read in the first one's, as a browser reads it.
    std::unordered_map<std::string, std::string> sheetEncodings;

    // Scanning ahead: the pool while discovery runs, the parts handed to it,
    // and which format each file type is scanned as (-1: none).
    std::unique_ptr<bxweb::ScanPool> pool;
    std::unordered_set<BxPartID> queued;
    std::unordered_map<const char*, int> formatOfType;

    // The pool that writes and copies the packaged files of the running
    // packaging pass; it goes when the pass ends.
    std::unique_ptr<bxweb::WritePool> writer;

    // What the saved package holds, and this run's record.
    bxweb::Reuse reuse;

    // Discovery is over: what it kept for itself goes.
    void endDiscovery()
    {
        kinds = std::unordered_map<std::string, FileKind>();
        realFolders = std::unordered_map<std::string, std::string>();
        judgements = std::unordered_map<std::string, RememberedJudgement>();
        judgementGauge = MemoGauge();
        if (!pool)
            return;
        pool.reset();
        queued = std::unordered_set<BxPartID>();
    }
    void keep(Scan& scan, std::string& bytes)
    {
        if (keptBytes + bytes.size() > kKeptBytesLimit)
            return;
        keptBytes += bytes.size();
        scan.bytes = std::move(bytes);
        scan.hasBytes = true;
    }
    // The bytes kept with scan, which keeps them no longer.
    std::string takeBytes(Scan& scan)
    {
        keptBytes -= scan.bytes.size();
        scan.hasBytes = false;
        return std::move(scan.bytes);
    }
    int formatOf(const char* path);
    std::string_view sheetEncodingOf(const char* path) const
    {
        auto found = sheetEncodings.find(path);
        return found == sheetEncodings.end() ? std::string_view() : std::string_view(found->second);
    }
};

int BxWebContext::Rep::formatOf(const char* path)
{
    const char* type = JnHelperAppDB::getType(path);
    if (!type)
        return -1;
    auto known = formatOfType.find(type);
    if (known != formatOfType.end())
        return known->second;
    BxRefFormat found;
    const int format = bxWebFormatOfType(type, found) ? static_cast<int>(found) : -1;
    formatOfType.emplace(type, format);
    return format;
}

BxWebContext::BxWebContext(const BxWebOptions& options) : rep_(new Rep)
{
    rep_->options = options;
}

BxWebContext::~BxWebContext()
{
    delete rep_;
}

const BxWebOptions& BxWebContext::getOptions() const
{
    return rep_->options;
}

void BxWebContext::setOptions(const BxWebOptions& options)
{
    rep_->endDiscovery();
    rep_->options = options;
}

const std::vector<BxBrokenRef>& BxWebContext::getBrokenRefs() const
{
    return rep_->broken;
}

int BxWebContext::getScanCount() const
{
    return rep_->scanCount;
}

void BxWebContext::clearCache()
{
    rep_->endDiscovery();
    rep_->scans.clear();
    rep_->keptBytes = 0;
}

bool BxWebContext::usePackage(const char* recordPath, const char* savedStage, const char* scratchStage,
                              std::string& why)
{
    return rep_->reuse.open(recordPath, savedStage, scratchStage, rep_->options.checksum, why);
}

bool BxWebContext::writeRecord(const char* path, std::string& why) const
{
    return rep_->reuse.write(path, why);
}

const char* BxWebContext::getSavedOutputPath(const char* sourcePath) const
{
    const std::string* path = rep_->reuse.savedOutputPath(sourcePath);
    return path ? path->c_str() : nullptr;
}

bool BxWebContext::hasSavedOutputPaths() const
{
    return !rep_->reuse.savedEntries().empty();
}

void BxWebContext::setRecordNote(const std::string& note)
{
    rep_->reuse.setNote(note);
}

const std::string& BxWebContext::getSavedRecordNote() const
{
    return rep_->reuse.savedNote();
}

BxRefreshResult BxWebContext::refreshSavedPackage(const char* recordPath, const char* workFolder)
{
    return bxweb::refreshSaved(rep_->reuse, rep_->options.threads, recordPath ? recordPath : "",
                               workFolder ? workFolder : "");
}

class BxWebPacker : public BxPacker {
public:
    static bxweb::Reuse& reuseOf(BxWebContext& context) { return context.rep_->reuse; }

    BxWebPacker(BxWebContext& context, BxRefFormat format, BxEngine* engine, const BxEngine* constEngine,
                BxErrorList& errors, BxProgressCB progress, void* progressData, int level)
        : BxPacker(engine, constEngine, errors, progress, progressData, level),
          context_(*context.rep_),
          format_(format)
    {
    }

    JnBool discoverFile(const char* fromPath, const char* toPath) override;
    JnBool packageFile(const char* fromPath, const char* toPath) override;

    static bxweb::WritePool* passWriter(BxWebContext& context, const BxEngine* engine)
    {
        return writerFor(*context.rep_, engine);
    }

private:
    static bxweb::WritePool* writerFor(BxWebContext::Rep& rep, const BxEngine* engine);
    // Has pool look up, first, the outputs of the pass that go into folders
    // of kCrowdedFolder outputs or more, kNamesPerLookUp a job.
    static void lookUpCrowdedOutputs(bxweb::WritePool& pool, const BxEngine& engine);
    static constexpr size_t kCrowdedFolder = 2048;
    static constexpr size_t kNamesPerLookUp = 256;
    // Waits for the pass's writes and copies and reports what failed.
    static void endPass(const BxEngine* engine, BxErrorList& errors, void* rep);

    bool read(const char* path, std::string& bytes, bxweb::FileStamp& stamp);
    // Hands the web documents this document refers to, and that discovery
    // has yet to reach, to the pool.
    void scanTargetsAhead();
    // Tells the style sheets this document refers to, and that discovery has
    // yet to reach, the document's encoding.
    void passEncodingToSheets(const std::string& encoding);
    // discovering: report references to the engine and broken ones to the user.
    // ahead: the judgements a worker made of refs, if any.
    std::vector<Decision> decide(const std::vector<BxFoundRef>& refs, bool discovering,
                                 AheadJudgements* ahead = nullptr);
    // The decision of the i-th reference ref from ahead's judgement of it.
    Decision decideAhead(const BxFoundRef& ref, size_t i, AheadJudgements& ahead, const BxRefResolver& resolver);
    // ahead if it was judged as this document's references are.
    AheadJudgements* judgedAlike(std::unique_ptr<bxweb::FollowedScan>& followed) const;
    Decision decideOne(const BxFoundRef& ref, const BxRefResolver& resolver, bool discovering);
    Judgement judge(const BxFoundRef& ref, const BxRefResolver& resolver, bool discovering);
    // Reports the judgement of ref as discovery does; the decision that
    // follows, from decision, the judgement's own or a copy of it.
    Decision applyJudgement(const Judgement& judgement, Decision decision, const BxFoundRef& ref);
    void reportBroken(const BxFoundRef& ref, const std::string& target, FileKind kind);
    bool replacement(const Decision& decision, const BxFoundRef& ref, std::string& out);
    // What each reference of scan becomes (empty: it stays as written).
    ReplacementTexts replacements(const Scan& scan);
    // What the engine is handed for ref, of which decision was made.
    const std::string& engineText(const Decision& decision, const BxFoundRef& ref) const;
    FileKind fileKind(const std::string& path, bool discovering);

    BxWebContext::Rep& context_;
    BxRefFormat format_;
    // Packaging's own answers (it reads a document again only when it
    // changed): a document tends to refer to one file many times.
    std::unordered_map<std::string, FileKind> kinds_;
    // replacement's answers, kept to keep their room from one reference to
    // the next.
    JnString patched_;
    std::string text_;
};

FileKind BxWebPacker::fileKind(const std::string& path, bool discovering)
{
    if (path.empty())
        return FileKind::MISSING;
    std::unordered_map<std::string, FileKind>& kinds = discovering ? context_.kinds : kinds_;
    auto known = kinds.find(path);
    if (known != kinds.end())
        return known->second;
    const bxweb::Probe found = bxweb::probe(path, context_.realFolders);
    // What discovery found decides what the references mean: the record
    // keeps it, to tell whether they would still mean the same.
    if (discovering)
        context_.reuse.recordProbe(path, found);
    const FileKind kind = static_cast<FileKind>(found.kind);
    kinds.emplace(path, kind);
    return kind;
}

const std::string& BxWebPacker::engineText(const Decision& decision, const BxFoundRef& ref) const
{
    return engineTextOf(getConstEngine()->getNumTrustMes(), decision, ref);
}

bool BxWebPacker::read(const char* path, std::string& bytes, bxweb::FileStamp& stamp)
{
    std::string why;
    if (bxweb::readFile(path, bytes, stamp, why))
        return true;
    bxweb::fatal(errors, "Can't read \"" + bxweb::printable(path) + "\": " + why);
    return false;
}

void BxWebPacker::reportBroken(const BxFoundRef& ref, const std::string& target, FileKind kind)
{
    BxBrokenRef broken;
    broken.document = url->text;
    broken.reference = ref.url;
    broken.target = target;
    broken.line = ref.line;
    broken.offset = ref.begin;
    broken.isDirectory = kind == FileKind::DIRECTORY;
    broken.isSpecial = kind == FileKind::SPECIAL;
    context_.broken.push_back(broken);

    const std::string text = "Document \"" + std::string(url->text) + "\" has a broken reference \""
                             + bxweb::printable(ref.url) + "\" (line " + std::to_string(ref.line) + "): "
                             + (broken.isDirectory ? "\"" + bxweb::printable(target) + "\" is a directory"
                                : broken.isSpecial   ? "\"" + bxweb::printable(target) + "\" is not a regular file"
                                                     : "there is no file \"" + bxweb::printable(target) + "\"")
                             + "; it is left as written";
    if (context_.options.strict)
        bxweb::fatal(errors, text);
    else
        bxweb::warning(errors, text);
}

Judgement BxWebPacker::judge(const BxFoundRef& ref, const BxRefResolver& resolver, bool discovering)
{
    return judgeRef(ref, resolver, discovering, context_.options.followLinks, getConstEngine(),
                    [&](const std::string& path) { return fileKind(path, discovering); });
}

Decision BxWebPacker::applyJudgement(const Judgement& judgement, Decision decision, const BxFoundRef& ref)
{
    switch (judgement.effect) {
    case Judgement::NONE:
        break;
    case Judgement::BROKEN:
        reportBroken(ref, judgement.text, judgement.kind);
        break;
    case Judgement::ADD:
        addRef(judgement.text.c_str(), ref.flags);
        break;
    case Judgement::ADD_THEN_PATCH:
        if (addRef(judgement.text.c_str(), ref.flags))
            decision.action = Decision::PATCH;  // else the engine has said why
        break;
    }
    return decision;
}

// In discovery the judgement of a reference is remembered by what it
// depends on: the reference's text, whether it is a link, whether a base
// element is in effect, and what of the base its resolution reads. Trusted
// prefixes change what the engine is handed, so none is remembered while
// there are some; nor is the memo asked while it answers too few (MemoGauge).
Decision BxWebPacker::decideOne(const BxFoundRef& ref, const BxRefResolver& resolver, bool discovering)
{
    if (!discovering || getConstEngine()->getNumTrustMes() > 0 || !judgementsRemembered
        || !context_.judgementGauge.ask()) {
        Judgement judgement = judge(ref, resolver, discovering);
        return applyJudgement(judgement, std::move(judgement.decision), ref);
    }
    // References that differ only in their fragment share an entry.
    const size_t hash = ref.url.find('#');
    const bool byStem = hash != std::string::npos && hash > 0 && ref.url.find('\0') == std::string::npos;
    const std::string_view fragment = byStem ? std::string_view(ref.url).substr(hash + 1) : std::string_view();
    std::string& key = context_.judgementKey;
    key.assign(1, static_cast<char>((resolver.hasBase() ? 1 : 0) | (ref.role == BxRefRole::HYPERLINK ? 2 : 0)));
    appendResolutionKey(key, resolver.getBase(), resolvesFromFolder(ref.url));
    key.append(ref.url, 0, byStem ? hash + 1 : std::string::npos);
    if (context_.judgements.size() >= kJudgementsKept)
        context_.judgements.clear();
    const auto entry = context_.judgements.try_emplace(key);
    context_.judgementGauge.count(!entry.second);
    RememberedJudgement& remembered = entry.first->second;
    if (entry.second) {
        remembered.judgement = judge(ref, resolver, true);
        remembered.fragment = fragment;
    }
    if (fragment == remembered.fragment)
        return applyJudgement(remembered.judgement, remembered.judgement.decision, ref);
    Judgement judgement = remembered.fragmentEndsTexts() ? remembered.withFragment(fragment) : judge(ref, resolver, true);
    return applyJudgement(judgement, std::move(judgement.decision), ref);
}

AheadJudgements* BxWebPacker::judgedAlike(std::unique_ptr<bxweb::FollowedScan>& followed) const
{
    auto* ahead = static_cast<AheadJudgements*>(followed.get());
    if (!ahead || getConstEngine()->getNumTrustMes() > 0 || ahead->followLinks != context_.options.followLinks
        || ahead->lookOf.size() != ahead->judgements.size() || ahead->reachedUrl != part->getReachedUrl()->text)
        return nullptr;
    return ahead;
}

Decision BxWebPacker::decideAhead(const BxFoundRef& ref, size_t i, AheadJudgements& ahead,
                                  const BxRefResolver& resolver)
{
    Judgement& judgement = ahead.judgements[i];
    if (ahead.lookOf[i] >= 0) {
        // The first look at a path decides what it names for the whole of
        // discovery, as in fileKind.
        const auto& [path, look] = ahead.looks[static_cast<size_t>(ahead.lookOf[i])];
        const auto known = context_.kinds.find(path);
        if (known == context_.kinds.end()) {
            context_.reuse.recordProbe(path, bxweb::probe(path, look, context_.realFolders));
            context_.kinds.emplace(path, static_cast<FileKind>(look.kind));
        } else if (known->second != static_cast<FileKind>(look.kind)) {
            judgement = judge(ref, resolver, true);
        }
    }
    return applyJudgement(judgement, std::move(judgement.decision), ref);
}

std::vector<Decision> BxWebPacker::decide(const std::vector<BxFoundRef>& refs, bool discovering,
                                          AheadJudgements* ahead)
{
    // References resolve from where the document was reached, as in a
    // browser.
    const BxRefResolver resolver(*part->getReachedUrl(), refs);
    std::vector<Decision> decisions;
    decisions.reserve(refs.size());
    for (const BxFoundRef& ref : refs) {
        if (ref.role == BxRefRole::BASE) {
            Decision decision;
            decision.action = resolver.hasBase() ? Decision::BASE : Decision::LEAVE;
            decisions.push_back(decision);
            continue;
        }
        decisions.push_back(ahead && decisions.size() < ahead->judgements.size()
                                ? decideAhead(ref, decisions.size(), *ahead, resolver)
                                : decideOne(ref, resolver, discovering));
    }
    return decisions;
}

JnBool BxWebPacker::discoverFile(const char* fromPath, const char*)
{
    Scan scan;
    std::string bytes;
    BxRefEncoding encoding;
    const std::string_view environment = context_.sheetEncodingOf(fromPath);
    bxweb::AheadScan ahead;
    AheadJudgements* judged = nullptr;  // by the worker that scanned the document
    const bxweb::Reuse& reuse = context_.reuse;
    const bxweb::PackagedOutput* recorded = nullptr;
    // A recorded scan serves where the document is read in the same
    // encoding as then: a style sheet may take its referrer's.
    auto usable = [&](const bxweb::PackagedOutput* entry) {
        return entry && entry->environment == environment ? entry : nullptr;
    };
    if (!reuse.comparesContent()
        && (recorded = usable(reuse.unchangedByStamp(fromPath, static_cast<int>(format_), scan.stamp)))) {
        scan.refs = reuse.refsOf(*recorded);
        scan.digest = recorded->digest;
        encoding = recorded->encoding;
    } else if (context_.pool && context_.pool->take(fromPath, format_, ahead)) {
        scan.stamp = ahead.stamp;
        bytes = std::move(ahead.bytes);
        if (environment.empty()) {
            scan.refs = std::move(ahead.refs);
            encoding = ahead.encoding;
            judged = judgedAlike(ahead.followed);
            documentsJudgedAheadCount += judged && !judged->judgements.empty() ? 1 : 0;
        } else {
            // Workers know no referrer's encoding.
            scan.refs = BxRefScan::scanDocument(format_, bytes, &encoding, environment);
        }
        ++context_.scanCount;
    } else {
        if (!read(fromPath, bytes, scan.stamp))
            return false;
        if (reuse.comparesContent())
            recorded = usable(reuse.unchangedByContent(fromPath, static_cast<int>(format_), bytes, scan.digest));
        if (recorded) {
            scan.refs = reuse.refsOf(*recorded);
            encoding = recorded->encoding;
        } else {
            scan.refs = BxRefScan::scanDocument(format_, bytes, &encoding, environment);
            ++context_.scanCount;
        }
    }
    if (!encoding.unreadable.empty())
        bxweb::warning(errors, "Document \"" + std::string(url->text) + "\" declares the encoding \""
                                   + bxweb::printable(encoding.unreadable) + "\", which can't be read; it is read as "
                                   + encoding.name);
    scan.decisions = decide(scan.refs, true, judged);
    if (context_.pool)
        context_.pool->discard(std::move(ahead.followed));
    scan.encoding = encoding;
    scan.environment = std::string(environment);
    if (encoding.name != "UTF-8")
        passEncodingToSheets(encoding.name);
    Scan& kept = context_.scans[fromPath];
    context_.takeBytes(kept);
    kept = std::move(scan);
    if (!recorded || reuse.comparesContent())  // the bytes were read
        context_.keep(kept, bytes);
    scanTargetsAhead();
    return true;
}

void BxWebPacker::scanTargetsAhead()
{
    if (context_.options.threads <= 1)
        return;
    if (!context_.pool)
        context_.pool.reset(new bxweb::ScanPool(context_.options.threads - 1));
    std::vector<bxweb::ScanPool::Request> requests;
    const bool judgeAhead = context_.pool->followsUp() && getConstEngine()->getNumTrustMes() == 0;
    for (int r = 0; r < part->getNumReferences(); ++r) {
        const BxPart* target = part->getIthReference(r)->getTo();
        if (!target || target->getState() != BxPart::VIRGIN
            || !target->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId())
            || !context_.queued.insert(target->getId()).second)
            continue;
        // The path the engine will hand to the document's handler.
        const JnString path = BxLocalPart::getFilePath(target->getUrl());
        const int format = context_.formatOf(path.getString());
        // A recorded document is most likely unchanged: discovery looks.
        if (format < 0 || context_.reuse.isRecorded(path.getString(), format))
            continue;
        std::shared_ptr<const bxweb::ScanFollowUp> followUp;
        if (judgeAhead && target->getReachedUrl())
            followUp = std::make_shared<JudgeAhead>(*target->getReachedUrl(), context_.options.followLinks);
        requests.push_back({path.getString(), static_cast<BxRefFormat>(format), std::move(followUp)});
    }
    context_.pool->add(requests);
}

void BxWebPacker::passEncodingToSheets(const std::string& encoding)
{
    for (int r = 0; r < part->getNumReferences(); ++r) {
        const BxPart* target = part->getIthReference(r)->getTo();
        if (!target || target->getState() != BxPart::VIRGIN
            || !target->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const JnString path = BxLocalPart::getFilePath(target->getUrl());
        if (context_.formatOf(path.getString()) == static_cast<int>(BxRefFormat::CSS))
            context_.sheetEncodings.emplace(path.getString(), encoding);
    }
}

bool BxWebPacker::replacement(const Decision& decision, const BxFoundRef& ref, std::string& out)
{
    switch (decision.action) {
    case Decision::LEAVE:
        return false;
    case Decision::BASE:
        out = "./";
        return true;
    case Decision::ABSOLUTE:
        out = decision.url;
        return true;
    case Decision::PATCH_IF_PART: {
        const QuorlUrl target(decision.url.c_str(), part->getReachedUrl());
        if (!getConstEngine()->findPart(&target))
            return false;
        break;
    }
    case Decision::PATCH:
        break;
    }
    if (!patchRef(engineText(decision, ref).c_str(), patched_))
        return false;  // the engine has reported it; the reference stays as written
    out = patched_.getString();
    // The engine writes a reference into the document itself as a bare
    // fragment, which the copy's base would resolve to the folder.
    if (decision.underBase && (out[0] == '#' || out[0] == '?' || out[0] == ';')) {
        const JnString self = part->getOutputPath();
        out = BxPathUtil::computeRelativePath(self.getString(), self.getString()).getString() + out;
    }
    return true;
}

ReplacementTexts BxWebPacker::replacements(const Scan& scan)
{
    ReplacementTexts texts;
    texts.reserve(scan.refs.size());
    for (size_t i = 0; i < scan.refs.size(); ++i) {
        // A reference that already says what it must say keeps its bytes.
        const bool replaced = replacement(scan.decisions[i], scan.refs[i], text_) && text_ != scan.refs[i].url;
        texts.push_back(replaced ? std::string_view(text_) : std::string_view());
    }
    return texts;
}

JnBool BxWebPacker::packageFile(const char* fromPath, const char* toPath)
{
    context_.endDiscovery();

    const std::string_view environment = context_.sheetEncodingOf(fromPath);
    bxweb::PackagedOutput output;
    output.format = static_cast<int>(format_);
    output.outputPath = part->getOutputPath().getString();
    output.environment = std::string(environment);
    ReplacementTexts texts;
    bool haveTexts = false;
    auto cached = context_.scans.find(fromPath);
    Scan* scan = cached != context_.scans.end() ? &cached->second : nullptr;
    bxweb::FileStamp stamp;
    const bool unchanged = scan && bxweb::statFile(fromPath, stamp) && stamp == scan->stamp;
    // The digest of the edits tells whether a saved output serves; for a
    // document with none the worker makes it.
    const bool recorded = context_.reuse.isRecorded(fromPath, output.format);
    if (unchanged) {
        output.source = stamp;
        texts = replacements(*scan);
        if (recorded)
            output.editDigest = editDigestOf(environment, texts);
        haveTexts = true;
        output.digest = scan->digest;
        std::string why;
        if (context_.reuse.takeOver(fromPath, output, toPath, why)) {
            output.encoding = scan->encoding;
            output.refs = std::move(scan->refs);
            output.texts = keptTexts(texts);
            context_.takeBytes(*scan);
            context_.reuse.record(fromPath, std::move(output));
            return true;
        }
        if (!why.empty()) {
            bxweb::fatal(errors, "Can't take \"" + bxweb::printable(toPath) + "\" over from the saved package: " + why);
            return false;
        }
    }

    std::string bytes;
    if (unchanged && scan->hasBytes) {
        bytes = context_.takeBytes(*scan);
    } else {
        if (scan)
            context_.takeBytes(*scan);  // of another version, if any
        if (!read(fromPath, bytes, stamp))
            return false;
    }

    Scan fresh;
    if (!scan || !(scan->stamp == stamp)) {
        if (scan)
            bxweb::warning(errors, "Document \"" + std::string(url->text)
                                       + "\" changed on disk since it was discovered; it was read again");
        fresh.refs = BxRefScan::scanDocument(format_, bytes, &fresh.encoding, environment);
        fresh.environment = std::string(environment);
        ++context_.scanCount;
        fresh.decisions = decide(fresh.refs, false);
        fresh.stamp = stamp;
        scan = &fresh;
        haveTexts = false;
    }
    if (!haveTexts) {
        texts = replacements(*scan);
        output.editDigest = recorded ? editDigestOf(environment, texts) : std::string();
    }

    const size_t size = bytes.size();
    output.source = stamp;
    output.digest = scan->digest;
    output.encoding = scan->encoding;
    output.refs = std::move(scan->refs);
    // Splicing the texts in needs no engine: the worker does it.
    bxweb::WritePool* pool = writerFor(context_, getConstEngine());
    const bxweb::Creation creation = pool ? pool->creation() : bxweb::Creation::NAMED;
    bxweb::WritePool::Work write = [bytes = std::move(bytes), texts = std::move(texts), format = format_, creation,
                                    to = std::string(toPath), from = std::string(fromPath), mode = stamp.mode,
                                    reuse = &context_.reuse, output = std::move(output)](std::string& failure) mutable {
        const std::vector<BxRefEdit> edits = BxRefScan::planDocumentEdits(
            format, bytes, output.refs,
            [&](size_t i, std::string& out) {
                if (texts[i].empty())
                    return false;
                out = texts[i];
                return true;
            },
            output.environment);
        if (output.editDigest.empty())
            output.editDigest = editDigestOf(output.environment, texts);
        output.texts = keptTexts(texts);
        std::string why;
        if (!bxweb::writeFile(to.c_str(), BxRefScan::editedPieces(bytes, edits), mode, why, creation)) {
            failure = "Can't write \"" + bxweb::printable(to) + "\": " + why;
            return false;
        }
        if (output.digest.empty() && reuse->comparesContent())
            output.digest = BxSha256::ofText(bytes);
        if (bxweb::statFile(to.c_str(), output.output))
            reuse->record(from, std::move(output));
        return true;
    };
    return bxweb::doOrQueue(pool, std::move(write), size, errors);
}

bxweb::WritePool* BxWebPacker::writerFor(BxWebContext::Rep& rep, const BxEngine* engine)
{
    if (!engine || !engine->callAtPassEnd(endPass, &rep))
        return nullptr;
    if (!rep.writer) {
        rep.writer.reset(new bxweb::WritePool(rep.options.threads - 1));
        if (rep.writer->creation() == bxweb::Creation::UNNAMED)
            lookUpCrowdedOutputs(*rep.writer, *engine);
    }
    return rep.writer.get();
}

// A file made in a folder of thousands waits for the folder's lock, which
// the kernel holds while it looks the name up among them, unless it knows
// the name to be missing already, as it does once the name was looked up
// while the folder was still empty. So the outputs of the folders that the
// pass fills with many are looked up by the workers before any is made.
void BxWebPacker::lookUpCrowdedOutputs(bxweb::WritePool& pool, const BxEngine& engine)
{
    Vector<BxPart> parts;
    engine.collectAllParts(parts);
    std::vector<std::pair<BxPart*, std::string>> toMake;  // with its output folder
    std::unordered_map<std::string, size_t> perFolder;
    for (int i = 0; i < parts.getLength(); ++i) {
        BxPart* part = parts[i];
        if (part->getState() != BxPart::DISCOVERED
            || !part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId()))
            continue;
        const JnString outputPath = part->getOutputPath();
        const char* slash = strrchr(outputPath.getString(), '/');
        toMake.emplace_back(part, std::string(outputPath.getString(),
                                              slash ? static_cast<size_t>(slash - outputPath.getString()) : 0));
        ++perFolder[toMake.back().second];
    }
    std::vector<std::string> names;
    for (const std::pair<BxPart*, std::string>& output : toMake) {
        if (perFolder[output.second] < kCrowdedFolder)
            continue;
        std::unique_ptr<QuorlUrl> to(engine.getPackageTo(output.first));
        names.push_back(BxLocalPart::getFilePath(to.get()).getString());
        if (names.size() == kNamesPerLookUp) {
            pool.lookUp(std::move(names));
            names.clear();
        }
    }
    if (!names.empty())
        pool.lookUp(std::move(names));
}

void BxWebPacker::endPass(const BxEngine*, BxErrorList& errors, void* data)
{
    BxWebContext::Rep& rep = *static_cast<BxWebContext::Rep*>(data);
    if (!rep.writer)
        return;
    for (const std::string& failure : rep.writer->drain())
        bxweb::fatal(errors, failure);
    rep.writer.reset();
}

void bxweb::rememberJudgements(bool on)
{
    judgementsRemembered = on;
}

void bxweb::judgeAheadAlways(bool on)
{
    bxweb::ScanPool::followAlways(on);
}

long bxweb::documentsJudgedAhead()
{
    return documentsJudgedAheadCount;
}

bxweb::WritePool* bxweb::passWriter(BxWebContext* context, const BxEngine* engine)
{
    return context ? BxWebPacker::passWriter(*context, engine) : nullptr;
}

// ---- handler functions and registration ----------------------------------------------

namespace {

template <BxRefFormat format>
JnBool discoverAs(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                  void* progressData, int level)
{
    BxWebPacker packer(*static_cast<BxWebContext*>(context), format, engine, engine, errors, progress,
                       progressData, level);
    return packer.doDiscover();
}

template <BxRefFormat format>
JnBool packageAs(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                 void* progressData, int level)
{
    BxWebPacker packer(*static_cast<BxWebContext*>(context), format, nullptr, engine, errors, progress,
                       progressData, level);
    return packer.doPackage();
}

}  // namespace

JnBool bxDiscoverHtml(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                      void* progressData, int level)
{
    return discoverAs<BxRefFormat::HTML>(engine, errors, context, progress, progressData, level);
}

JnBool bxPackageHtml(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                     void* progressData, int level)
{
    return packageAs<BxRefFormat::HTML>(engine, errors, context, progress, progressData, level);
}

JnBool bxDiscoverCss(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                     void* progressData, int level)
{
    return discoverAs<BxRefFormat::CSS>(engine, errors, context, progress, progressData, level);
}

JnBool bxPackageCss(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                    void* progressData, int level)
{
    return packageAs<BxRefFormat::CSS>(engine, errors, context, progress, progressData, level);
}

JnBool bxDiscoverSvg(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                     void* progressData, int level)
{
    return discoverAs<BxRefFormat::SVG>(engine, errors, context, progress, progressData, level);
}

JnBool bxPackageSvg(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                    void* progressData, int level)
{
    return packageAs<BxRefFormat::SVG>(engine, errors, context, progress, progressData, level);
}

JnBool bxDiscoverXhtml(BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                       void* progressData, int level)
{
    return discoverAs<BxRefFormat::XHTML>(engine, errors, context, progress, progressData, level);
}

JnBool bxPackageXhtml(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                      void* progressData, int level)
{
    return packageAs<BxRefFormat::XHTML>(engine, errors, context, progress, progressData, level);
}

namespace {

const struct {
    const char* type;
    BxRefFormat format;
} kWebFormats[] = {{"text/html", BxRefFormat::HTML},
                   {"text/css", BxRefFormat::CSS},
                   {"image/svg+xml", BxRefFormat::SVG},
                   {"application/xhtml+xml", BxRefFormat::XHTML}};

}  // namespace

JnBool bxWebFormatOfType(const char* type, BxRefFormat& format)
{
    if (!type)
        return false;
    char** names = JnHelperAppDB::getSuperTypes(type, true);
    bool found = false;
    for (int i = 0; names && names[i] && !found; ++i) {
        for (const auto& known : kWebFormats) {
            if (strcmp(names[i], known.type) == 0) {
                format = known.format;
                found = true;
                break;
            }
        }
    }
    Strings::del(names);
    return found;
}

JnBool bxRegisterWebHandlers(BxEngine& engine, BxWebContext& context)
{
    const struct {
        const char* type;
        BxDiscoverCB discover;
        BxPackageCB package;
    } registrations[] = {{"text/html", bxDiscoverHtml, bxPackageHtml},
                         {"text/css", bxDiscoverCss, bxPackageCss},
                         {"image/svg+xml", bxDiscoverSvg, bxPackageSvg},
                         {"application/xhtml+xml", bxDiscoverXhtml, bxPackageXhtml},
                         {"*", bxDiscoverCopy, bxPackageCopy}};
    JnBool all = true;
    for (const auto& registration : registrations) {
        if (!engine.registerHandlers(registration.type, registration.discover, &context, registration.package,
                                     &context))
            all = false;
    }
    return all;
}

bxweb::Reuse* bxweb::reuseOf(void* handlerData)
{
    return handlerData ? &BxWebPacker::reuseOf(*static_cast<BxWebContext*>(handlerData)) : nullptr;
}
