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

#include <cstring>
#include <memory>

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

// The URL under which a part for url is registered: url itself under a
// trusted prefix, else its canonical document form.
QuorlUrl* BxEngineRep::makeRegistryKey(const QuorlUrl* url, JnBool trusted)
{
    if (trusted)
        return new QuorlUrl(*url);
    std::unique_ptr<QuorlUrl> canonical(makeCanonicalUrl(url, true));
    return makeDocumentUrl(canonical.get());
}

BxPart* BxEngineRep::findPartByKey(const QuorlUrl* key) const
{
    auto found = partsByUrl.find(key->text);
    return found == partsByUrl.end() ? nullptr : found->second;
}

BxPart* BxEngineRep::findPart(const QuorlUrl* url) const
{
    if (!url)
        return nullptr;
    std::unique_ptr<QuorlUrl> key(makeRegistryKey(url, isTrustedRef(url->text)));
    return findPartByKey(key.get());
}

BxPart* BxEngineRep::getPart(const QuorlUrl* url)
{
    if (!url)
        return nullptr;
    const JnBool trusted = isTrustedRef(url->text);
    std::unique_ptr<QuorlUrl> key(makeRegistryKey(url, trusted));
    if (BxPart* found = findPartByKey(key.get()))
        return found;

    BxPart* created = nullptr;
    if (trusted) {
        BxPartID id = getPartId();
        created = BxTrustedPart::create(key.release(), id);
    } else if (BxRemotePart::isRemoteUrl(key.get())) {
        BxPartID id = getPartId();
        created = BxRemotePart::create(key.release(), id, BxRemotePart::NOT_FETCHED, 0);
    } else if (BxLocalRealPart::isLocalRealUrl(key.get())) {
        BxPartID id = getPartId();
        created = BxLocalRealPart::create(key.release(), id, nullptr, 0);
    }
    if (!created)
        return nullptr;  // a missing local file, or inline data
    if (!addPart(created)) {
        delete created;
        return nullptr;
    }
    return created;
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
    if (!prefix || indexOfString(trustMes, prefix) >= 0)
        return false;
    trustMes.append(new JnString(prefix));
    QuorlUrl from(prefix);
    trustTree->addMapping(&from, target);
    return true;
}

JnBool BxEngineRep::removeTrustMe(const char* prefix)
{
    int i = prefix ? indexOfString(trustMes, prefix) : -1;
    if (i < 0)
        return false;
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
    trustTree->pruneUnusedSubTrees();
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

void BxEngineRep::collectAllParts(Vector<BxPart>& out) const
{
    std::unordered_set<const BxPart*> seen;
    for (int i = 0; i < roots.getLength(); ++i) {
        if (seen.insert(roots[i]).second)
            out.append(roots[i]);
    }
    // out grows during the walk; the walk covers what it appends.
    for (int i = 0; i < out.getLength(); ++i) {
        const BxPart* part = out[i];
        for (int r = 0; r < part->getNumReferences(); ++r) {
            BxPart* target = part->getIthReference(r)->getTo();
            if (target && seen.insert(target).second)
                out.append(target);
        }
    }
}
