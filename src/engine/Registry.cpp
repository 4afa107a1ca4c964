// Registry.cpp - the part registry: ids, registration, lookup by id and by
// document URL, the roots, the trusted prefixes, and the walk over every part
// reachable from the roots.
//
// Lookup by URL goes through partsByUrl, keyed by the URL's text (URL
// equality is text equality). Since parts are registered only through addPart
// and never leave, the first non-generated part entered under a text is the
// part that a search of the registry in listing order would find first.
#include "BxEngineRep.h"

#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMappingTree.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <QuorlUrl.h>
#include <internal/ResolutionKey.h>

#include "../BxCanonicalForm.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

// Every trusted prefix maps to this URL; only the presence of a mapping counts.
static const QuorlUrl* trustTarget()
{
    static const QuorlUrl dummy(".");
    return &dummy;
}

static int indexOfString(const Vector<JnString>& strings, const char* text)
{
    for (int i = 0; i < strings.getLength(); ++i) {
        if (*strings[i] == text)
            return i;
    }
    return -1;
}

JnBool BxEngineRep::isGenPart(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalGenPart::getClassTypeId());
}

// ---- ids and registration ----------------------------------------------------

BxPartID BxEngineRep::getPartId()
{
    return nextId++;
}

JnBool BxEngineRep::addPart(BxPart* part)
{
    if (!part)
        return false;
    void* existing = nullptr;
    if (parts.find(part->getId(), existing))
        return false;
    parts.enter(part->getId(), part);

    if (isGenPart(part)) {
        indexGenPart(part);
        return true;
    }
    if (part->getUrl())
        partsByUrl.emplace(part->getUrl()->text, part);  // an earlier part keeps the text
    return true;
}

JnBool BxEngineRep::isKnownPart(const BxPart* part) const
{
    void* existing = nullptr;
    return part && parts.find(part->getId(), existing);
}

BxPart* BxEngineRep::find(BxPartID id) const
{
    void* found = nullptr;
    if (!parts.find(id, found))
        return nullptr;
    return static_cast<BxPart*>(found);
}

// ---- lookup by URL -------------------------------------------------------------

// The canonical form's look-up through the pass memo: one lstat tells that a
// file exists and is no symbolic link, and its real path is then its
// directory's, looked up once, with its own name. Anything else goes to the
// look-up of the uncached form. The memo keeps what the lstat found of the
// file for the part made of it.
BxRealPath BxEngineRep::rememberedRealPath(void* data, const char* path, std::string& real)
{
    auto* memo = static_cast<PassMemo*>(data);
    memo->statedFile.clear();
    const char* slash = strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    if (!slash || !*leaf || strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
        return bxSystemRealPath(nullptr, path, real);
    struct stat status;
    if (lstat(path, &status) != 0)
        return BxRealPath::MISSING;
    if (S_ISLNK(status.st_mode))
        return bxSystemRealPath(nullptr, path, real);

    const std::string dir(path, slash == path ? 1 : static_cast<size_t>(slash - path));
    auto found = memo->realDirs.find(dir);
    if (found == memo->realDirs.end()) {
        char* resolvedDir = realpath(dir.c_str(), nullptr);
        if (!resolvedDir)
            return bxSystemRealPath(nullptr, path, real);
        found = memo->realDirs.emplace(dir, resolvedDir).first;
        free(resolvedDir);
    }
    real = found->second;
    if (real != "/")
        real += '/';
    real += leaf;
    memo->statedFile = real;
    memo->statedTime = static_cast<long>(status.st_mtime);
    return BxRealPath::RESOLVED;
}

// The URL under which a part for url is registered: url itself under a
// trusted prefix, else its canonical document form. *memorable tells whether
// the pass memo may remember what the key names.
QuorlUrl* BxEngineRep::makeRegistryKey(const QuorlUrl* url, JnBool trusted,
                                       bool* memorable) const
{
    *memorable = false;
    if (trusted)
        return new QuorlUrl(*url);
    const bool local = BxLocalPart::isLocalUrl(url);
    bool resolved = false;
    std::unique_ptr<QuorlUrl> canonical(
        passMemo && local
            ? bxMakeCanonicalFileUrl(url, true, rememberedRealPath, passMemo.get(), &resolved)
            : makeCanonicalUrl(url, true));
    *memorable = passMemo && (resolved || !local);
    return makeDocumentUrl(canonical.get());
}

// Both take url's document form: params, query and fragment do not count.
BxPart* BxEngineRep::rememberedPart(const QuorlUrl* url, JnBool trusted) const
{
    if (!passMemo || trusted)
        return nullptr;
    return passMemo->parts.find(url);
}

void BxEngineRep::rememberPart(const QuorlUrl* url, bool memorable, BxPart* part) const
{
    if (memorable && part)
        passMemo->parts.insert(url, part);
}

BxPart* BxEngineRep::findPartByKey(const char* keyText) const
{
    auto found = partsByUrl.find(keyText);
    return found == partsByUrl.end() ? nullptr : found->second;
}

// The registered part for url. The key depends on scheme, netloc and path
// alone, so the pass memo remembers parts by that document form: "a.html#x"
// and "a.html#y" share one entry. Sets key when the registry had to be
// searched by it.
BxPart* BxEngineRep::lookUpPart(const QuorlUrl* url, JnBool trusted,
                                std::unique_ptr<QuorlUrl>& key, bool& memorable) const
{
    memorable = false;
    if (BxPart* part = rememberedPart(url, trusted))
        return part;
    key.reset(makeRegistryKey(url, trusted, &memorable));
    BxPart* found = findPartByKey(key->text);
    rememberPart(url, memorable, found);
    return found;
}

BxPart* BxEngineRep::findPart(const QuorlUrl* url) const
{
    if (!url)
        return nullptr;
    std::unique_ptr<QuorlUrl> key;
    bool memorable = false;
    return lookUpPart(url, isTrustedRef(url->text), key, memorable);
}

BxPart* BxEngineRep::getPart(const QuorlUrl* url)
{
    if (!url)
        return nullptr;
    const JnBool trusted = isTrustedRef(url->text);
    std::unique_ptr<QuorlUrl> key;
    bool memorable = false;
    if (BxPart* found = lookUpPart(url, trusted, key, memorable)) {
        if (key)  // a URL not already looked up in this pass
            noteReach(found, url);
        return found;
    }

    BxPart* created = nullptr;
    if (trusted) {
        BxPartID id = getPartId();
        created = BxTrustedPart::create(key.release(), id);
    } else if (BxRemotePart::isRemoteUrl(key.get())) {
        BxPartID id = getPartId();
        created = BxRemotePart::create(key.release(), id, BxRemotePart::NOT_FETCHED, 0);
    } else if ((memorable && BxLocalPart::isLocalUrl(key.get()))  // its real path was just found
               || BxLocalRealPart::isLocalRealUrl(key.get())) {
        created = newLocalRealPart(key.release(), getPartId());
        std::unique_ptr<QuorlUrl> reached(makeReachedUrl(url));
        setReachedUrl(created, reached.get());
    }
    if (!created)
        return nullptr;  // a missing local file, or inline data
    if (!addPart(created)) {
        delete created;
        return nullptr;
    }
    rememberPart(url, memorable, created);
    return created;
}

// The memo of reference targets starts again after this many: where
// documents share few reference texts, a larger table would cost more in
// cache misses than its hits save.
static const size_t kRefTargetsKept = 8192;

// The key of ref, written in from, in the memo of addRef's targets: within
// a pass a reference's part depends only on the reference and what it
// resolves against (from's reached URL), and a reference with a path
// resolves alike in every document of a folder. Nor does its fragment
// count, which resolution splits off first and a part's URL never holds.
// No memo is kept while there are trusted prefixes, which decide whether a
// text resolves at all. The key is built in the memo's buffer.
const std::string* BxEngineRep::refMemoKey(const BxPart* from, const char* ref) const
{
    const QuorlUrl* base = from->getReachedUrl();
    if (!passMemo || trustMes.getLength() > 0 || !base || !ref || !*ref)
        return nullptr;
    const char* hash = strchr(ref, '#');
    const std::string_view document(ref, hash && hash != ref ? static_cast<size_t>(hash - ref) : strlen(ref));
    std::string& key = passMemo->refKey;
    key.clear();
    appendResolutionKey(key, *base, resolvesFromFolder(document));
    key += document;
    return &key;
}

BxPart* BxEngineRep::rememberedRefTarget(const BxPart* from, const char* ref) const
{
    if (!passMemo)
        return nullptr;
    PassMemo& memo = *passMemo;
    memo.refEntryMade = false;
    const std::string* key = memo.refGauge.ask() ? refMemoKey(from, ref) : nullptr;
    if (!key)
        return nullptr;
    // Bounded, so that the table stays in the caches: see kRefTargetsKept.
    if (memo.refTargets.size() >= kRefTargetsKept)
        memo.refTargets.clear();
    const auto entry = memo.refTargets.try_emplace(*key, nullptr);
    memo.refGauge.count(!entry.second);
    memo.refEntry = entry.first;
    memo.refEntryMade = entry.second;
    return entry.first->second;
}

void BxEngineRep::rememberRefTarget(BxPart* target) const
{
    if (!passMemo || !passMemo->refEntryMade)
        return;
    PassMemo& memo = *passMemo;
    memo.refEntryMade = false;
    if (target)
        memo.refEntry->second = target;
    else
        memo.refTargets.erase(memo.refEntry);
}

// A local file's part. When the look-up's lstat was of the very file the
// part names, its author file and time are those the lstat found: the
// database then needs no stat of its own (getAuthorFile looks otherwise).
BxPart* BxEngineRep::newLocalRealPart(QuorlUrl* key, BxPartID id) const
{
    if (passMemo && !passMemo->statedFile.empty() && key->path) {
        const QuorlUrl fileUrl(key->scheme, key->netloc, key->path, nullptr, nullptr, nullptr);
        const JnString path = BxLocalPart::getFilePath(&fileUrl);
        if (passMemo->statedFile == path.getString())
            return BxLocalRealPart::create(key, id, path.getString(), passMemo->statedTime);
    }
    return BxLocalRealPart::create(key, id, nullptr, 0);
}

// A path up to and including its last "/": where a relative reference of
// a document at that path is resolved from.
static std::string_view folderOf(const char* path)
{
    const std::string_view text(path ? path : "");
    return text.substr(0, text.rfind('/') + 1);
}

// Of two "file" URLs.
static bool inSameFolder(const QuorlUrl* a, const QuorlUrl* b)
{
    const bool sameNetloc =
        a->netloc && b->netloc ? strcmp(a->netloc, b->netloc) == 0 : a->netloc == b->netloc;
    return sameNetloc && folderOf(a->path) == folderOf(b->path);
}

// A local file first reached from one folder and now from another: its
// references are resolved from the first, which discovery warns of. A URL
// in the first folder as given needs no canonical form.
void BxEngineRep::noteReach(const BxPart* part, const QuorlUrl* url)
{
    if (!part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId())
        || reachedAgainAs.count(part) || inSameFolder(url, part->getReachedUrl()))
        return;
    std::unique_ptr<QuorlUrl> reached(makeReachedUrl(url));
    if (!inSameFolder(reached.get(), part->getReachedUrl()))
        reachedAgainAs.emplace(part, reached->text);
}

QuorlUrl* BxEngineRep::makeReachedUrl(const QuorlUrl* url)
{
    std::unique_ptr<QuorlUrl> canonical(makeCanonicalUrl(url, false));
    return makeDocumentUrl(canonical.get());
}

void BxEngineRep::setReachedUrl(BxPart* part, const QuorlUrl* reached)
{
    delete part->reachedUrl;
    part->reachedUrl = nullptr;
    if (reached && *reached != *part->getUrl())
        part->reachedUrl = new QuorlUrl(*reached);
}

QuorlUrl* BxEngineRep::makeCanonicalUrl(const QuorlUrl* url, char useRealPath)
{
    if (BxLocalPart::isLocalUrl(url))
        return BxLocalPart::makeCanonicalUrl(url, useRealPath);
    return new QuorlUrl(*url);
}

QuorlUrl* BxEngineRep::makeDocumentUrl(const QuorlUrl* url)
{
    return new QuorlUrl(url->scheme, url->netloc, url->path, nullptr, nullptr, nullptr);
}

// ---- roots ---------------------------------------------------------------------

// The list keeps root order (the database writes roots in it); the set
// beside it answers membership.
JnBool BxEngineRep::addRoot(const BxPart* part)
{
    if (!part || !rootSet.insert(part).second)
        return false;
    roots.append(const_cast<BxPart*>(part));
    return true;
}

JnBool BxEngineRep::removeRoot(BxPart* part)
{
    if (rootSet.erase(part) == 0)
        return false;
    roots.remove(roots.find(part));
    return true;
}

void BxEngineRep::removeAllRoots()
{
    roots.truncate(0);
    rootSet.clear();
}

int BxEngineRep::getNumRoots() const
{
    return roots.getLength();
}

BxPart* BxEngineRep::getIthRoot(int i) const
{
    return roots[i];
}

// ---- trusted prefixes ------------------------------------------------------------

int BxEngineRep::getNumTrustMes() const
{
    return trustMes.getLength();
}

const char* BxEngineRep::getIthTrustMe(int i) const
{
    return trustMes[i]->getString();
}

JnBool BxEngineRep::addTrustMe(const char* prefix)
{
    const QuorlUrl* target = trustTarget();
    if (!prefix || !trustSet.insert(prefix).second)
        return false;
    trustMes.append(new JnString(prefix));
    QuorlUrl from(prefix);
    trustTree->addMapping(&from, target);
    forgetRefTargets();
    return true;
}

JnBool BxEngineRep::removeTrustMe(const char* prefix)
{
    if (!prefix || trustSet.erase(prefix) == 0)
        return false;
    const int i = indexOfString(trustMes, prefix);
    delete trustMes[i];
    trustMes.remove(i);

    QuorlUrl from(prefix);
    trustTree->removeMapping(&from);
    trustTree->pruneUnusedSubTrees();

    // Prefixes that differ only by a trailing "/" share one node of the tree,
    // so removing one took the other's mapping too: put back those that stay.
    for (int k = 0; k < trustMes.getLength(); ++k) {
        QuorlUrl kept(trustMes[k]->getString());
        trustTree->addMapping(&kept, trustTarget());
    }
    forgetRefTargets();
    return true;
}

void BxEngineRep::removeAllTrustMes()
{
    for (int i = trustMes.getLength() - 1; i >= 0; --i) {
        QuorlUrl from(trustMes[i]->getString());
        trustTree->removeMapping(&from);
        delete trustMes[i];
    }
    trustMes.truncate(0);
    trustSet.clear();
    trustTree->pruneUnusedSubTrees();
    forgetRefTargets();
}

void BxEngineRep::forgetRefTargets() const
{
    if (!passMemo)
        return;
    passMemo->refTargets.clear();
    passMemo->refEntryMade = false;
}

JnBool BxEngineRep::isTrustedRef(const char* ref) const
{
    // Without prefixes no mapping can apply; this spares a parse per reference.
    if (!ref || trustMes.getLength() == 0)
        return false;
    QuorlUrl url(ref);
    QuorlUrl* mapped = trustTree->applyMappingsTo(&url, nullptr, nullptr);
    const JnBool trusted = mapped != nullptr;
    delete mapped;
    return trusted;
}

// ---- reachable parts ---------------------------------------------------------------

// Each walk marks the parts it reached with a number of its own, unique in
// the process: a part is listed once without a set to look it up in.
static unsigned long lastWalkRound = 0;

// The references of a part and the parts they lead to lie all over the
// heap: a walk over a large graph waits on memory at each one unless they
// are asked for ahead, the references first, then (once they have come) the
// parts they lead to.
static void prefetchReferencesOf(const BxPart* part)
{
    const int count = part->getNumReferences();
    for (int r = 0; r < count; ++r) {
        const char* ref = reinterpret_cast<const char*>(part->getIthReference(r));
        __builtin_prefetch(ref);
        __builtin_prefetch(ref + sizeof(BxRef) - 1);  // it may lie across two cache lines
    }
}

static void prefetchTargetsOf(const BxPart* part)
{
    const int count = part->getNumReferences();
    for (int r = 0; r < count; ++r) {
        // A part's id, URL and walk marks lie in its first two lines or so.
        const char* target = reinterpret_cast<const char*>(part->getIthReference(r)->getTo());
        if (!target)
            continue;
        __builtin_prefetch(target);
        __builtin_prefetch(target + 64);
        __builtin_prefetch(target + 128);
    }
}

// A part's id, URL, references and walk marks lie in its first two lines.
void BxEngineRep::prefetchPart(const BxPart* part)
{
    __builtin_prefetch(part);
    __builtin_prefetch(reinterpret_cast<const char*>(part) + 64);
}

void BxEngineRep::collectAllParts(Vector<BxPart>& out) const
{
    collectAllParts(out, nullptr, nullptr);
}

void BxEngineRep::collectAllParts(Vector<BxPart>& out, RefVisitor eachRef, void* data) const
{
    const unsigned long round = ++lastWalkRound;
    auto reach = [&](BxPart* part) {
        if (part->walkRound != round) {
            part->walkRound = round;
            out.append(part);
        }
    };
    for (int i = 0; i < roots.getLength(); ++i)
        reach(roots[i]);
    // out grows during the walk; the walk covers what it appends, and what
    // it held before (those parts are not marked: they may be listed again).
    // The references of the part after next and the targets of the next are
    // asked for ahead, so that each part's have come when it is walked.
    if (out.getLength() > 0) {
        prefetchReferencesOf(out[0]);
        prefetchTargetsOf(out[0]);
    }
    if (out.getLength() > 1)
        prefetchReferencesOf(out[1]);
    for (int i = 0; i < out.getLength(); ++i) {
        const BxPart* part = out[i];
        if (i + 4 < out.getLength())
            prefetchPart(out[i + 4]);
        if (i + 2 < out.getLength())
            prefetchReferencesOf(out[i + 2]);
        if (i + 1 < out.getLength())
            prefetchTargetsOf(out[i + 1]);
        const int count = part->getNumReferences();
        for (int r = 0; r < count; ++r) {
            const BxRef* ref = part->getIthReference(r);
            if (BxPart* target = ref->getTo())
                reach(target);
            if (eachRef)
                eachRef(part, ref, data);
        }
    }
}
