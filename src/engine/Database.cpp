// Database.cpp - the packaging database: the engine's configuration, its
// part-id counter and its part graph as one attribute dictionary, written to
// and read from a file (".zarnupackage" in a package directory and in its
// scratch copy).
//
// The file is the scribe's text form of the dictionary under the header line
// sHeader; JnAttrScribe.cpp describes the lines. The top-level dictionary (the
// file holds it in ascending id order):
//
//   id     bound name  type      indexes  content                      reader
//   -----  ----------  --------  -------  ---------------------------  ---------------------
//   61001  DB_VERSION  Float     0        sDbVersion (1.1f)            required, exactly 1.1f
//   61007              Int32     0        nextId                       required
//   61006              AttrDict  0        the mappings dictionary      required
//   61009              Int32     0        defaultMappingType           absent: MAP_FLAT
//   61010              Boolean   0        autoDupHandling              absent: true
//   61008              String    0..n-1   trusted prefixes, in order   absent: none
//   61005  DB_ROOTS    Int32     0..n-1   root part ids, root order    required
//   61003  DB_PARTS    AttrDict  0        the parts dictionary         required
//   61004  DB_REFS     AttrDict  0        the references dictionary    checked, never kept
//
// 61008 and 61005 are present with no values when the lists are empty. 61002
// (DB_PKG_DIR) has a bound name but nothing is ever stored under it. Part ids
// are stored as Int32 holding the bits of the BxPartID.
//
// Mappings dictionary: attribute i for the i-th mapping (getIthMapping), with
// String 0 the from URL's text and String 1 the to URL's text.
//
// Parts dictionary: attribute i for the i-th part of collectAllParts (the
// roots, then what they reach). Its values follow the part's class chain from
// BxPart down, each class appending its own:
//
//   index  type    class            value
//   0      String  BxPart           type name: "BxRemotePart", "BxTrustedPart",
//                                   "BxLocalRealPart" or "BxLocalGenPart"
//   1      String  BxPart           the URL's text
//   2      Int32   BxPart           the id
//   3      Int32   BxRemotePart     testFetchState
//   4      Int32   BxRemotePart     testFetchTime
//   3      String  BxLocalRealPart  authorFile
//   4      Int32   BxLocalRealPart  authorTime
//   5      String  BxLocalRealPart  the URL it was first reached by, only
//                                   when that is not its own URL (a file
//                                   reached through a symbolic link)
//
// so remote and local author-file parts have five values (a local one six
// when it was reached through a link), trusted and generated parts three.
// Readers that know no sixth value ignore it; a part without one was
// reached by its own URL.
//
// References dictionary: attributes 0, 1, 2, ... for the references of the
// listed parts, part by part in list order and each part's in its own order:
// Int32 0 flags, Int32 1 from id, Int32 2 to id, String 3 generatedBy.
//
// Only the root parts are restored: discovery finds the others again from the
// roots, numbering new parts from the restored next id.
#include "BxEngineRep.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMsgs.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <JnAttributeDict.h>
#include <QuorlUrl.h>

#include <cstdint>
#include <memory>
#include <unistd.h>
#include <unordered_set>
#include <vector>

static const char sHeader[] = "#BxEngine v1.0";
// The header says 1.0 and the stored version is 1.1: both are part of the format.
static const float sDbVersion = 1.1f;

// Attribute ids of the top-level dictionary (BxEngineRep::initClass names some).
enum {
    kVersionAttr = 61001,
    kPartsAttr = 61003,
    kRefsAttr = 61004,
    kRootsAttr = 61005,
    kMappingsAttr = 61006,
    kNextIdAttr = 61007,
    kTrustMesAttr = 61008,
    kMapTypeAttr = 61009,
    kAutoDupAttr = 61010,
};

static void addFatal(BxErrorList& errors, const char* text)
{
    errors.append(new BxError(text, BxError::FATAL));
}

static int32_t storedId(BxPartID id)
{
    return static_cast<int32_t>(id);
}

static int32_t storedId(const BxPart* part)
{
    return storedId(part ? part->getId() : BxPart::NoPart);
}

// The class chain of type, from BxPart's type down to type itself.
static std::vector<JnType> classChainDown(JnType type)
{
    std::vector<JnType> chain;
    for (JnType t = type; !t.isBad(); t = t.getParent())
        chain.push_back(t);
    return std::vector<JnType>(chain.rbegin(), chain.rend());
}

// ---- writing -------------------------------------------------------------------
//
// storeDB walks the engine once and gives the database to a sink with
// JnAttrStream's calls: the stream writes the file's text as it goes;
// DictSink builds the whole dictionary, whose scribe text the stream's must
// equal byte for byte (tests write both ways).

namespace {

class DictSink {
public:
    explicit DictSink(JnAttributeDict* top) : dicts_{top} {}

    void beginDict(int) {}

    // An empty dictionary stored under id, filled where it lies: setAttrDict
    // stores a deep copy. Stored values stay put (the dictionary keeps them
    // on the heap).
    void beginDictAttribute(int id, int)
    {
        const JnAttributeDict empty;
        dicts_.back()->setAttrDict(id, &empty, 0);
        const JnAttributeDict* stored = nullptr;
        dicts_.back()->getAttrDict(id, stored, 0);
        dicts_.push_back(const_cast<JnAttributeDict*>(stored));  // the dictionary's own
    }

    void endDict() { dicts_.pop_back(); }

    void beginAttribute(int id)
    {
        id_ = id;
        dicts_.back()->bind(id);
    }

    void endAttribute() {}
    void setInt32(int32_t v, int index) { dicts_.back()->setInt32(id_, v, index); }
    void setFloat(float v, int index) { dicts_.back()->setFloat(id_, v, index); }
    void setBoolean(JnBool v, int index) { dicts_.back()->setBoolean(id_, v, index); }
    void setString(const char* v, int index) { dicts_.back()->setString(id_, v, index); }

private:
    std::vector<JnAttributeDict*> dicts_;
    int id_ = 0;
};

bool builtWhole = false;

}  // namespace

void BxEngineRep::setDatabaseBuiltWhole(JnBool whole)
{
    builtWhole = whole;
}

JnBool BxEngineRep::writeTo(const JnString& path, BxErrorList& errors) const
{
    JnOutput* out = JnOutput::create(path.getString(), sHeader);
    JnBool ok = false;
    if (out && builtWhole) {
        std::unique_ptr<JnAttributeDict> db(createDB());
        ok = JnAttrScribe::write(db.get(), out) != 0;
    } else if (out) {
        JnAttrStream stream(out);
        storeDB(stream);
        ok = stream.finish() != 0;
    }
    // What a failed close loses makes the file as bad as a failed write.
    if (out && !out->close())
        ok = false;
    if (!ok) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::CANT_WRITE_DB_TO, 1000, 1, path.getString()));
        if (unlink(path.getString()) != 0)
            addFatal(errors, BxMsgs::getMsg(BxMsgs::CANT_UNLINK_BAD_DB, 1000, 1, path.getString()));
    }
    delete out;
    return ok;
}

JnAttributeDict* BxEngineRep::createDB() const
{
    JnAttributeDict* db = new JnAttributeDict();
    DictSink sink(db);
    storeDB(sink);
    return db;
}

namespace {

// The references' values in the references dictionary, taken while the walk
// that lists the parts has each reference at hand: written later, they cost
// no second walk over the graph. They are kept in chunks that stay put as
// they grow, the few texts that name what generated a reference aside.
class StoredRefs {
public:
    struct Ref {
        int32_t flags;
        int32_t from;
        int32_t to;
    };

    static void keep(const BxPart* part, const BxRef* ref, void* data)
    {
        StoredRefs& refs = *static_cast<StoredRefs*>(data);
        if (refs.count_ % kChunk == 0) {
            std::unique_ptr<Ref[]> chunk(new Ref[kChunk]);
            refs.chunks_.push_back(std::move(chunk));
        }
        const BxPart* from = ref->getFrom();
        refs.chunks_.back()[refs.count_ % kChunk] =
            Ref{ref->getFlags(), from == part ? storedId(part) : storedId(from), storedId(ref->getTo())};
        if (ref->getGeneratedBy().getLength() > 0)
            refs.generatedBy_.emplace_back(refs.count_, ref->getGeneratedBy().getString());
        ++refs.count_;
    }

    size_t size() const { return count_; }
    const Ref& operator[](size_t n) const { return chunks_[n / kChunk][n % kChunk]; }

    // Walks the references in order: the text that generated each, "" for none.
    class Reader {
    public:
        explicit Reader(const StoredRefs& refs) : refs_(refs) {}
        const char* generatedBy(size_t n)
        {
            if (next_ == refs_.generatedBy_.size() || refs_.generatedBy_[next_].first != n)
                return "";
            return refs_.generatedBy_[next_++].second;
        }

    private:
        const StoredRefs& refs_;
        size_t next_ = 0;
    };

private:
    static const size_t kChunk = 4096;
    std::vector<std::unique_ptr<Ref[]>> chunks_;
    std::vector<std::pair<size_t, const char*>> generatedBy_;  // owned by the references
    size_t count_ = 0;
};

// A part's texts lie apart from it on the heap: the parts are written with
// those a few ahead asked for, then their URLs once they have come, then
// their texts.
void prefetchUrlOf(const BxPart* part)
{
    __builtin_prefetch(part->getUrl());
}

void prefetchTextsOf(const BxPart* part)
{
    if (const QuorlUrl* url = part->getUrl())
        __builtin_prefetch(url->text);
    if (part->getTypeId() == BxLocalRealPart::getClassTypeId())
        __builtin_prefetch(static_cast<const BxLocalRealPart*>(part)->getAuthorFile().getString());
}

}  // namespace

// The top-level attributes in ascending id order, as the stream needs them.
template <typename Sink>
void BxEngineRep::storeDB(Sink& db) const
{
    Vector<BxPart> listed;
    StoredRefs refs;
    collectAllParts(listed, StoredRefs::keep, &refs);
    db.beginDict(9);

    db.beginAttribute(kVersionAttr);
    db.setFloat(sDbVersion, 0);
    db.endAttribute();

    db.beginDictAttribute(kPartsAttr, listed.getLength());
    for (int i = 0; i < listed.getLength(); ++i) {
        if (i + 12 < listed.getLength())
            prefetchPart(listed[i + 12]);
        if (i + 8 < listed.getLength())
            prefetchUrlOf(listed[i + 8]);
        if (i + 4 < listed.getLength())
            prefetchTextsOf(listed[i + 4]);
        db.beginAttribute(i);
        int index = 0;
        storeValuesOf(db, listed[i], listed[i]->getTypeId(), index);
        db.endAttribute();
    }
    db.endDict();

    db.beginDictAttribute(kRefsAttr, static_cast<int>(refs.size()));
    StoredRefs::Reader reader(refs);
    for (size_t n = 0; n < refs.size(); ++n) {
        const StoredRefs::Ref& ref = refs[n];
        db.beginAttribute(static_cast<int>(n));
        db.setInt32(ref.flags, 0);
        db.setInt32(ref.from, 1);
        db.setInt32(ref.to, 2);
        db.setString(reader.generatedBy(n), 3);
        db.endAttribute();
    }
    db.endDict();

    db.beginAttribute(kRootsAttr);
    for (int i = 0; i < getNumRoots(); ++i)
        db.setInt32(storedId(getIthRoot(i)), i);
    db.endAttribute();

    db.beginDictAttribute(kMappingsAttr, getNumMappings());
    for (int i = 0; i < getNumMappings(); ++i) {
        const QuorlUrl* from = nullptr;
        const QuorlUrl* to = nullptr;
        getIthMapping(i, &from, &to);
        db.beginAttribute(i);
        db.setString(from->text, 0);
        db.setString(to->text, 1);
        db.endAttribute();
    }
    db.endDict();

    db.beginAttribute(kNextIdAttr);
    db.setInt32(storedId(nextId), 0);
    db.endAttribute();

    db.beginAttribute(kTrustMesAttr);
    for (int i = 0; i < getNumTrustMes(); ++i)
        db.setString(getIthTrustMe(i), i);
    db.endAttribute();

    db.beginAttribute(kMapTypeAttr);
    db.setInt32(defaultMappingType, 0);
    db.endAttribute();

    db.beginAttribute(kAutoDupAttr);
    db.setBoolean(autoDupHandling, 0);
    db.endAttribute();
    db.endDict();
}

// The values of type's class chain from BxPart down to type, each class
// appending its own.
template <typename Sink>
void BxEngineRep::storeValuesOf(Sink& db, BxPart* part, JnType type, int& index) const
{
    if (type.isBad())
        return;
    storeValuesOf(db, part, type.getParent(), index);
    if (type == BxPart::getClassTypeId()) {
        db.setString(part->getTypeId().getName(), index++);
        db.setString(part->getUrl() ? part->getUrl()->text : "", index++);
        db.setInt32(storedId(part), index++);
    } else if (type == BxRemotePart::getClassTypeId()) {
        BxRemotePart* remote = static_cast<BxRemotePart*>(part);
        db.setInt32(remote->getTestFetchState(), index++);
        db.setInt32(static_cast<int32_t>(remote->getTestFetchTime()), index++);
    } else if (type == BxLocalRealPart::getClassTypeId()) {
        const BxLocalRealPart* local = static_cast<const BxLocalRealPart*>(part);
        db.setString(local->getAuthorFile().getString(), index++);
        db.setInt32(static_cast<int32_t>(local->getAuthorTime()), index++);
        if (local->getReachedUrl() != local->getUrl())
            db.setString(local->getReachedUrl()->text, index++);
    }
}

// ---- reading -------------------------------------------------------------------
//
// readFrom moves the engine to PREPPING, then PREPPED or CANCELLED. setupFromDB
// adds to what the engine holds and clears nothing. Every diagnostic is FATAL
// and makes the result false, and the reader goes on after each, except that a
// missing or wrong version or a missing next id stops it before the mappings
// (the next id is taken even when the version is wrong), and missing roots end
// it. Whatever it applied before a failure stays. Afterwards the next id lies
// above every registered id, whatever was stored, so that getPartId never
// hands out an id in use.
//
// Any dictionary is safe to read: the counts looped over are those of values
// present, every value comes through a typed getter that answers false for an
// absent index or another type, and the two enumerations read are kept inside
// their values (an unknown mapping type is MAP_FLAT; an unknown fetch state
// makes the part's values bad).

JnBool BxEngineRep::readFrom(const JnString& path, BxErrorList& errors)
{
    setState(BxEngine::PREPPING);
    JnInput* in = path.getLength() > 0 ? JnInput::create(path.getString(), sHeader) : nullptr;
    JnAttributeDict* db = in ? JnAttrScribe::read(in, kRefsAttr) : nullptr;
    JnBool ok = false;
    if (!db)
        addFatal(errors, BxMsgs::getMsg(BxMsgs::CANT_READ_DB_FROM, 1000, 1, path.getString()));
    else
        ok = setupFromDB(db, errors);
    delete db;
    delete in;
    setState(ok ? BxEngine::PREPPED : BxEngine::CANCELLED);
    return ok;
}

// Every pair of the mappings dictionary goes through addMapping, in order.
static JnBool restoreMappings(BxEngineRep& engine, const JnAttributeDict& db, BxErrorList& errors)
{
    const JnAttributeDict* mappings = nullptr;
    if (!db.getAttrDict(kMappingsAttr, mappings, 0)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_MISSING_MAPS, 1000, 0));
        return false;
    }
    JnBool ok = true;
    for (int p = 0; p < mappings->getCount(); ++p) {
        const int id = mappings->getAttributeId(p);
        const char* fromText = nullptr;
        const char* toText = nullptr;
        const JnBool hasFrom = mappings->getString(id, fromText, 0);
        const JnBool hasTo = mappings->getString(id, toText, 1);
        if (!hasFrom || !hasTo) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_BROKEN_ITH_MAP, 5000, 2,
                                            hasFrom ? fromText : "<NULL>",
                                            hasTo ? toText : "<NULL>"));
            ok = false;
            continue;
        }
        QuorlUrl from(fromText);
        QuorlUrl to(toText);
        if (!engine.addMapping(&from, &to, errors))
            ok = false;
    }
    return ok;
}

// addTrustMe refuses a value that is no String (a null text) and a prefix
// already present; neither counts as a failure of the read.
static void restoreTrustMes(BxEngineRep& engine, const JnAttributeDict& db)
{
    int n = 0;
    if (!db.getNumValues(kTrustMesAttr, n))
        return;
    for (int i = 0; i < n; ++i) {
        const char* prefix = nullptr;
        if (!db.getString(kTrustMesAttr, prefix, i))
            prefix = nullptr;
        engine.addTrustMe(prefix);
    }
}

// Only MAP_FULL_PATH is ever tested, so any other stored value is MAP_FLAT;
// mapping it here keeps the field inside its enumeration.
static BxEngine::DefaultMappingType storedMappingType(const JnAttributeDict& db)
{
    int32_t type = BxEngine::MAP_FLAT;
    if (db.getInt32(kMapTypeAttr, type, 0) && type == BxEngine::MAP_FULL_PATH)
        return BxEngine::MAP_FULL_PATH;
    return BxEngine::MAP_FLAT;
}

static JnBool storedAutoDupHandling(const JnAttributeDict& db)
{
    JnBool on = true;
    if (!db.getBoolean(kAutoDupAttr, on, 0))
        return true;
    return on;
}

static JnBool isStoredKind(JnType type)
{
    return type == BxRemotePart::getClassTypeId() || type == BxTrustedPart::getClassTypeId()
           || type == BxLocalRealPart::getClassTypeId()
           || type == BxLocalGenPart::getClassTypeId();
}

namespace {

// A part's values after its type name, as storeValuesOf stored them.
struct StoredPart {
    const char* url = nullptr;  // owned by the dictionary
    int32_t id = 0;
    int32_t fetchState = 0;
    int32_t fetchTime = 0;
    const char* authorFile = nullptr;  // owned by the dictionary
    int32_t authorTime = 0;
    const char* reachedUrl = nullptr;  // owned by the dictionary; null: the URL
};

}  // namespace

// The enumeration cannot hold other values; a stored one is damage.
static JnBool isFetchState(int32_t value)
{
    return value == BxRemotePart::NOT_FETCHED || value == BxRemotePart::FETCHED
           || value == BxRemotePart::FETCH_FAILED;
}

// Reads along type's class chain from BxPart down, starting at index 1; false
// at the first value that is absent or of another type.
static JnBool readStoredPart(const JnAttributeDict& partsDict, int pid, JnType type,
                             StoredPart& out)
{
    int index = 1;
    for (JnType t : classChainDown(type)) {
        if (t == BxPart::getClassTypeId()) {
            if (!partsDict.getString(pid, out.url, index)
                || !partsDict.getInt32(pid, out.id, index + 1))
                return false;
            index += 2;
        } else if (t == BxRemotePart::getClassTypeId()) {
            if (!partsDict.getInt32(pid, out.fetchState, index)
                || !partsDict.getInt32(pid, out.fetchTime, index + 1)
                || !isFetchState(out.fetchState))
                return false;
            index += 2;
        } else if (t == BxLocalRealPart::getClassTypeId()) {
            if (!partsDict.getString(pid, out.authorFile, index)
                || !partsDict.getInt32(pid, out.authorTime, index + 1))
                return false;
            index += 2;
            // The reached URL is optional; it names a local file, as the URL does.
            int count = 0;
            if (partsDict.getNumValues(pid, count) && count > index) {
                if (!partsDict.getString(pid, out.reachedUrl, index))
                    return false;
                const QuorlUrl reached(out.reachedUrl);
                if (!BxLocalPart::isLocalUrl(&reached))
                    return false;
            }
        }
    }
    return true;
}

// A new part of type (one of the stored kinds) owning a new URL.
static BxPart* makeStoredPart(JnType type, const StoredPart& stored)
{
    QuorlUrl* url = new QuorlUrl(stored.url);
    const BxPartID id = static_cast<BxPartID>(stored.id);
    if (type == BxRemotePart::getClassTypeId()) {
        const auto fetchState = static_cast<BxRemotePart::FetchState>(stored.fetchState);
        return BxRemotePart::create(url, id, fetchState, stored.fetchTime);
    }
    if (type == BxTrustedPart::getClassTypeId())
        return BxTrustedPart::create(url, id);
    if (type == BxLocalRealPart::getClassTypeId()) {
        BxPart* part = BxLocalRealPart::create(url, id, stored.authorFile, stored.authorTime);
        if (stored.reachedUrl) {
            const QuorlUrl reached(stored.reachedUrl);
            BxEngineRep::setReachedUrl(part, &reached);
        }
        return part;
    }
    return BxLocalGenPart::create(url, id);
}

// The ids stored as roots; a value that is no Int32 matches nothing.
static std::unordered_set<BxPartID> storedRootIds(const JnAttributeDict& db)
{
    std::unordered_set<BxPartID> ids;
    int n = 0;
    if (!db.getNumValues(kRootsAttr, n))
        return ids;
    for (int j = 0; j < n; ++j) {
        int32_t id = 0;
        if (db.getInt32(kRootsAttr, id, j))
            ids.insert(static_cast<BxPartID>(id));
    }
    return ids;
}

// Registers the stored parts whose ids are root ids; the others are checked
// and dropped.
static JnBool restoreParts(BxEngineRep& engine, const JnAttributeDict& db, BxErrorList& errors)
{
    const JnAttributeDict* partsDict = nullptr;
    if (!db.getAttrDict(kPartsAttr, partsDict, 0)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_MISSING_PARTS, 1000, 0));
        return false;
    }
    const std::unordered_set<BxPartID> rootIds = storedRootIds(db);
    JnBool ok = true;
    for (int p = 0; p < partsDict->getCount(); ++p) {
        const int pid = partsDict->getAttributeId(p);
        const char* name = nullptr;
        if (!partsDict->getString(pid, name, 0)) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_PART_MISSING_TYPE, 1000, 1, p));
            ok = false;
            continue;
        }
        const JnType type = JnType::fromName(name);
        if (!isStoredKind(type)) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_BAD_TYPE_FOR_PART, 1000, 1, name));
            ok = false;
            continue;
        }
        StoredPart stored;
        if (!readStoredPart(*partsDict, pid, type, stored)) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_BAD_PART_VALUES, 1000, 2, p, name));
            ok = false;
            continue;
        }
        if (rootIds.count(static_cast<BxPartID>(stored.id)) == 0)
            continue;  // discovery finds it again from the roots

        BxPart* part = makeStoredPart(type, stored);
        if (!engine.addPart(part)) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_DUP_PART_ID, 5000, 3, stored.id, name,
                                            stored.url));
            delete part;
            ok = false;
        }
    }
    return ok;
}

static JnBool restoreRoots(BxEngineRep& engine, const JnAttributeDict& db, BxErrorList& errors)
{
    int n = 0;
    if (!db.getNumValues(kRootsAttr, n)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_MISSING_ROOTS, 1000, 0));
        return false;
    }
    JnBool ok = true;
    for (int j = 0; j < n; ++j) {
        BxPart* part = engine.partFromId(&db, kRootsAttr, j, errors);
        if (!part || !engine.addRoot(part)) {
            addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_CANT_ADD_ROOT, 1000, 1, j));
            ok = false;
        }
    }
    return ok;
}

// The lowest id from nextId on that lies above every registered part's id and
// is not NoPart. Above the largest possible id there is none: it stays as is.
static BxPartID idAboveParts(const JnDict& parts, BxPartID nextId)
{
    JnVoidList ids;
    JnVoidList registered;
    parts.makePList(ids, registered);
    for (int i = 0; i < registered.getLength(); ++i) {
        const BxPartID id = static_cast<const BxPart*>(registered[i])->getId();
        if (id >= nextId && id != UINT32_MAX)
            nextId = id + 1;
    }
    return nextId == BxPart::NoPart ? BxPart::NoPart + 1 : nextId;
}

JnBool BxEngineRep::setupFromDB(const JnAttributeDict* db, BxErrorList& errors)
{
    const JnAttributeDict none;
    const JnAttributeDict& dict = db ? *db : none;
    JnBool ok = true;

    float version = 0;
    if (!dict.getFloat(kVersionAttr, version, 0)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_MISSING_VERSION, 1000, 0));
        ok = false;
    } else if (version != sDbVersion) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_VERSION_MISMATCH, 1000, 2,
                                        static_cast<double>(version),
                                        static_cast<double>(sDbVersion)));
        ok = false;
    }
    int32_t storedNextId = 0;
    if (!dict.getInt32(kNextIdAttr, storedNextId, 0)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_MISSING_NEXT_ID, 1000, 0));
        ok = false;
    } else {
        nextId = static_cast<BxPartID>(storedNextId);
    }

    if (ok) {
        if (!restoreMappings(*this, dict, errors))
            ok = false;
        restoreTrustMes(*this, dict);
        setDefaultMappingType(storedMappingType(dict));
        setAutoDupHandling(storedAutoDupHandling(dict));
        if (!restoreParts(*this, dict, errors))
            ok = false;
        if (!restoreRoots(*this, dict, errors))
            ok = false;
    }

    // A stored next id at or below a registered id would hand that id out again.
    nextId = idAboveParts(parts, nextId);
    return ok;
}

BxPart* BxEngineRep::partFromId(const JnAttributeDict* dict, int attrId, int index,
                                BxErrorList& errors) const
{
    int32_t id = 0;
    if (!dict || !dict->getInt32(attrId, id, index)) {
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_BAD_TYPE_FOR_ID, 1000, 0));
        return nullptr;
    }
    BxPart* part = find(static_cast<BxPartID>(id));
    if (!part)
        addFatal(errors, BxMsgs::getMsg(BxMsgs::DB_CANT_FIND_PART, 1000, 1, id));
    return part;
}
