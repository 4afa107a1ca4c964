// BxPart.cpp - the base of every part: identity, state, references, pass
// results, and the inspection and debugging forms.
#include <BxPart.h>

#include "BxPathNames.h"

#include <BxLocalPart.h>
#include <BxMsgs.h>
#include <BxRef.h>
#include <QuorlUrl.h>


#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

BX_DEFINE_TYPE(BxPart, JnType(), "BxPart")

// Defined here as well, so that a host may bind it to a reference or take
// its address without an undefined symbol.
const BxPartID BxPart::NoPart;

static const char* getStateName(BxPart::State state)
{
    switch (state) {
    case BxPart::VIRGIN: return "VIRGIN";
    case BxPart::DISCOVERING: return "DISCOVERING";
    case BxPart::DISCOVERED: return "DISCOVERED";
    case BxPart::PACKAGING: return "PACKAGING";
    case BxPart::PACKAGED: return "PACKAGED";
    }
    return "";
}

static const char* urlText(const QuorlUrl* url)
{
    return url ? url->text : "";
}

// The references of a part in an open-addressing table, by what makes two
// similar (BxRef::isSimilar): one allocation however many there are.
struct BxPart::SimilarIndex {
    std::vector<BxRef*> slots;  // a power of two of them; null: free
    size_t count = 0;

    static size_t hashOf(BxRef* ref)
    {
        const char* by = ref->getGeneratedBy().getString();
        size_t hash = std::hash<std::string_view>()(by ? by : "");
        for (size_t word : {reinterpret_cast<size_t>(ref->getFrom()), reinterpret_cast<size_t>(ref->getTo()),
                            static_cast<size_t>(ref->getFlags())})
            hash = (hash ^ word) * 0x100000001b3ull;
        return hash ^ (hash >> 29);
    }
    // The similar reference it holds; null when there was none, and ref is
    // then held.
    BxRef* findOrAdd(BxRef* ref)
    {
        if ((count + 1) * 2 > slots.size())
            grow();
        const size_t mask = slots.size() - 1;
        for (size_t i = hashOf(ref) & mask;; i = (i + 1) & mask) {
            if (!slots[i]) {
                slots[i] = ref;
                ++count;
                return nullptr;
            }
            if (ref->isSimilar(slots[i]))
                return slots[i];
        }
    }
    void grow()
    {
        std::vector<BxRef*> old(slots.empty() ? 64 : slots.size() * 2, nullptr);
        old.swap(slots);
        count = 0;
        for (BxRef* ref : old) {
            if (ref)
                findOrAdd(ref);
        }
    }
};

// Below this many references a walk finds a similar one as fast as an index.
static const int kIndexedReferences = 32;

BxPart::BxPart(QuorlUrl* url, BxPartID id) : id(id), state(VIRGIN), url(url) {}

// The URL goes first, then the texts, then the references, last added first.
BxPart::~BxPart()
{
    delete url;
    delete reachedUrl;
    outputPath.makeEmpty();
    suggestedBaseName.makeEmpty();
    packagedAs.makeEmpty();
    mappingUsedFrom.makeEmpty();
    mappingUsedTo.makeEmpty();
    for (int i = references.getLength() - 1; i >= 0; --i)
        delete references[i];
}

JnBool BxPart::isImmediateDataUrl(const QuorlUrl* url)
{
    if (!url || !url->scheme)
        return false;
    return strcmp(url->scheme, "vrmlscript") == 0 || strcmp(url->scheme, "javascript") == 0 ||
           strcmp(url->scheme, "data") == 0;
}

BxPart::State BxPart::getState() const
{
    return state;
}

// Only the defined states are reachable: nothing follows PACKAGED.
void BxPart::setState(State newState)
{
    if (newState == state + 1 && newState <= PACKAGED)
        state = newState;
}

const QuorlUrl* BxPart::getUrl() const
{
    return url;
}

const QuorlUrl* BxPart::getReachedUrl() const
{
    return reachedUrl ? reachedUrl : url;
}

BxPartID BxPart::getId() const
{
    return id;
}

JnBool BxPart::addReference(BxRef* ref)
{
    if (!ref)
        return false;
    if (!similarIndex && references.getLength() >= kIndexedReferences) {
        similarIndex.reset(new SimilarIndex);
        for (int i = 0; i < references.getLength(); ++i)
            similarIndex->findOrAdd(references[i]);
    }
    if (similarIndex) {
        if (similarIndex->findOrAdd(ref)) {
            delete ref;
            return false;
        }
        references.append(ref);
    } else if (!ensureHasSimilar(ref, &references)) {
        return false;
    }
    if (!firstAlias && (ref->getFlags() & BxRef::IS_ALIAS_FOR))
        firstAlias = ref;
    if (referenceAdded)
        referenceAdded(referenceObserver, this, ref);
    return true;
}

int BxPart::getNumReferences() const
{
    return references.getLength();
}

BxRef* BxPart::getIthReference(int i) const
{
    return references[i];
}

void BxPart::setPackagedAs(JnString name)
{
    packagedAs = name;
}

JnString BxPart::getPackagedAs() const
{
    return packagedAs;
}

void BxPart::setMappingUsed(JnString from, JnString to)
{
    mappingUsedFrom = from;
    mappingUsedTo = to;
}

void BxPart::getMappingUsed(JnString& from, JnString& to) const
{
    from = mappingUsedFrom;
    to = mappingUsedTo;
}

void BxPart::suggestBaseName(const char* name)
{
    suggestedBaseName = name;
}

const char* BxPart::getSuggestedBaseName() const
{
    return suggestedBaseName.getLength() > 0 ? suggestedBaseName.getString() : nullptr;
}

void BxPart::setOutputPath(const char* path)
{
    outputPath = path;
}

JnString BxPart::getOutputPath() const
{
    return outputPath;
}

int BxPart::findSimilar(BxRef* ref, Vector<BxRef>* refs)
{
    if (!ref || !refs)
        return -1;
    for (int i = 0; i < refs->getLength(); ++i) {
        if (ref->isSimilar((*refs)[i]))
            return i;
    }
    return -1;
}

JnBool BxPart::ensureHasSimilar(BxRef* ref, Vector<BxRef>* refs)
{
    // The reference is handed over either way: a refused one dies here.
    if (!ref || !refs || findSimilar(ref, refs) >= 0) {
        delete ref;
        return false;
    }
    refs->append(ref);
    return true;
}

JnString BxPart::getInspectName() const
{
    return BxMsgs::getMsg(BxMsgs::BX_PART, 1000, 0);
}

// Made in one text with room for the usual lines: a report asks for every
// part's, and a text grown piece by piece is allocated again and again.
JnString BxPart::toInspectString() const
{
    std::string text;
    text.reserve(256 + 96 * static_cast<size_t>(references.getLength()));
    text += getInspectName().getString();
    text += "\n\n";
    text += BxMsgs::getMsg(BxMsgs::AUTHOR_URL, 1000, 1, urlText(url));
    if (packagedAs.getLength() > 0)
        text += BxMsgs::getMsg(BxMsgs::PKG_AS, 1000, 1, packagedAs.getString());

    // Only local parts are renamed by the suggestion, so only they show it.
    const char* baseName = getSuggestedBaseName();
    if (baseName && url && getTypeId().isDerivedFrom(BxLocalPart::getClassTypeId())) {
        const std::unique_ptr<QuorlUrl> proposed(makeUrlWithBaseName(*url, baseName));
        if (strcmp(proposed->text, url->text) != 0)
            text += BxMsgs::getMsg(BxMsgs::PROPOSED_NAME, 1000, 1, proposed->text);
    }

    if (mappingUsedFrom.getLength() > 0 || mappingUsedTo.getLength() > 0)
        text += BxMsgs::getMsg(BxMsgs::MAPPING_USED, 1000, 2, mappingUsedFrom.getString(),
                               mappingUsedTo.getString());
    if (outputPath.getLength() > 0)
        text += BxMsgs::getMsg(BxMsgs::OUTPUT_LOC, 1000, 1, outputPath.getString());
    text += "\n\n";
    for (int i = 0; i < references.getLength(); ++i)
        references[i]->appendInspectString(text);
    return JnString(text.c_str());
}

JnString BxPart::toString() const
{
    std::string text = "\t";
    text += getStateName(state);
    text += " ";
    text += getTypeId().getName();
    text += " <";
    text += std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    text += "> {\n";
    text += "\t  Author URL: ";
    text += urlText(url);
    text += "\t\n";
    text += "\t  ID: " + std::to_string(id) + "\n";
    text += "\t SuggestedBaseName: ";
    text += suggestedBaseName.getString();
    text += "\t\n";
    text += "\t OutputPath: ";
    text += outputPath.getString();
    text += "\t\n";
    if (references.getLength() > 0) {
        text += "\t  References:\n";
        for (int i = 0; i < references.getLength(); ++i) {
            text += "\t\t";
            text += references[i]->toString().getString();
        }
    }
    text += "\t}\n";
    return JnString(text.c_str());
}
