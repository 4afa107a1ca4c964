// Discovery.cpp - the discovery pass, which walks the part graph from the
// roots through the host's discover handlers, and the generated parts that
// handlers make from template references.
//
// Handlers are host code that runs in the middle of the walk: they may add
// any number of parts, references and errors. The walks here therefore go by
// index and read every length again at each step.
#include "BxEngineRep.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMappingTree.h>
#include <BxMsgs.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <algorithm>
#include <cstdlib>

// Each discovery builds its queue under a round number of its own, unique in
// the process; a part carries the round of the queue that holds it.
static unsigned long lastQueueRound = 0;

// Appends part unless that very part is queued already.
void BxEngineRep::addPartToQ(BxPart* part)
{
    if (!part || part->queueRound == queueRound)
        return;
    part->queueRound = queueRound;
    queue.append(part);
}

void BxEngineRep::queueTargetsOf(const BxPart* part)
{
    for (int r = 0; r < part->getNumReferences(); ++r)
        addPartToQ(part->getIthReference(r)->getTo());
}

static JnBool isLocalRealPart(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalRealPart::getClassTypeId());
}

// Same target part, flags and generator text; the source does not count.
static JnBool refsAreSimilar(const BxRef* a, const BxRef* b)
{
    return a->getTo() == b->getTo() && a->getFlags() == b->getFlags()
           && a->getGeneratedBy() == b->getGeneratedBy();
}

static JnBool hasRefSimilarTo(const BxPart* part, const BxRef* ref)
{
    for (int r = 0; r < part->getNumReferences(); ++r) {
        if (refsAreSimilar(part->getIthReference(r), ref))
            return true;
    }
    return false;
}

static int countArray(void** array)
{
    int n = 0;
    while (array && array[n])
        ++n;
    return n;
}

void BxEngineRep::deleteRefs(BxRef** refs)
{
    if (!refs)
        return;
    for (int i = 0; refs[i]; ++i)
        delete refs[i];
    delete[] refs;
}

// ---- the pass ------------------------------------------------------------------

void BxEngineRep::discover(BxErrorList& errors, BxProgressCB progress, void* progressData,
                           int level)
{
    setState(BxEngine::DISCOVERING);
    PassScope memo(*this);

    // A repeated discovery starts again from the roots, through the same
    // once-only rule as every other addition.
    queue.truncate(0);
    queueRound = ++lastQueueRound;
    for (int i = 0; i < roots.getLength(); ++i)
        addPartToQ(roots[i]);

    auto report = [&](int index) {
        if (progress)
            progress(engine, errors, progressData, level, index, queue.getLength() - 1);
    };

    for (int i = 0; i < queue.getLength(); ++i) {
        BxPart* part = queue[i];
        if (part->getState() != BxPart::VIRGIN) {
            queueTargetsOf(part);
            currentPart = part;
            report(i);
            currentPart = nullptr;
            continue;
        }

        part->setState(BxPart::DISCOVERING);
        currentPart = part;
        report(i);
        if (isLocalRealPart(part)) {
            runDiscoverHandler(part, errors, progress, progressData, level);
            queueTargetsOf(part);
        }
        currentPart = nullptr;
        part->setState(BxPart::DISCOVERED);

        if (errors.anyDOA())
            break;
    }
    memo.finish(errors);

    reportPartsInPkgDir(errors);
    reportPartsReachedTwice(errors);
    setState(BxEngine::DISCOVERED);
}

void BxEngineRep::runDiscoverHandler(BxPart* part, BxErrorList& errors, BxProgressCB progress,
                                     void* progressData, int level)
{
    BxDiscoverCB discoverCB = nullptr;
    void* handlerData = nullptr;
    BxPackageCB packageCB = nullptr;
    void* packageHandlerData = nullptr;
    QuorlUrl* from = getDiscoverFrom(part);
    if (getHandlers(from, errors, &discoverCB, &handlerData, &packageCB, &packageHandlerData)
        && discoverCB)
        discoverCB(engine, errors, handlerData, progress, progressData, level);
    delete from;
}

// The directory as the file system names it: parts carry canonical URLs, in
// which symbolic links and relative paths are resolved, so a package directory
// given through a link or a relative path must be compared in the same form.
// A directory that cannot be resolved (it does not exist yet) is taken as given.
static JnString resolvedDir(const char* dir)
{
    char* resolved = realpath(dir, nullptr);
    if (!resolved)
        return JnString(dir);
    JnString text(resolved);
    free(resolved);
    BxEngineRep::ensureSlash(text);
    return text;
}

// Reports every reachable local document that lies inside the package
// directory. Without a package directory nothing can lie inside it.
void BxEngineRep::reportPartsInPkgDir(BxErrorList& errors) const
{
    if (!pkgDir)
        return;
    Vector<BxPart> reachable;
    collectAllParts(reachable);

    JnString dir = BxLocalPart::escapeFilePath(resolvedDir(pkgDir).getString());
    QuorlUrl insideFrom("file", nullptr, dir.getString(), nullptr, nullptr, nullptr);
    QuorlUrl insideTo(".");
    BxMappingTree inside;
    inside.addMapping(&insideFrom, &insideTo);

    for (int i = 0; i < reachable.getLength(); ++i) {
        const BxPart* part = reachable[i];
        if (!isLocalRealPart(part))
            continue;
        QuorlUrl* mapped = inside.applyMappingsTo(part->getUrl(), nullptr, nullptr);
        if (!mapped)
            continue;
        delete mapped;
        errors.append(new BxError(
            BxMsgs::getMsg(BxMsgs::PART_IN_PKGDIR, 1000, 2, part->getUrl()->text, pkgDir),
            BxError::FATAL));
    }
}

// A document reached from two folders has its references resolved from the
// first; one that refers to nothing loses nothing by it.
void BxEngineRep::reportPartsReachedTwice(BxErrorList& errors) const
{
    for (int i = 0; i < queue.getLength(); ++i) {
        const BxPart* part = queue[i];
        auto again = reachedAgainAs.find(part);
        if (again == reachedAgainAs.end() || part->getNumReferences() == 0)
            continue;
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::REACHED_FROM_TWO_FOLDERS, 5000, 2,
                                                 part->getReachedUrl()->text,
                                                 again->second.c_str()),
                                  BxError::WARNING));
    }
}

QuorlUrl* BxEngineRep::getDiscoverFrom(BxPart* part) const
{
    return new QuorlUrl(*part->getUrl());
}

QuorlUrl* BxEngineRep::getDiscoverTo(BxPart*) const
{
    return nullptr;
}

// ---- generated parts ---------------------------------------------------------------

// Registers a generated part in the index and watches the references it
// takes from now on; those it holds already are indexed at once.
void BxEngineRep::indexGenPart(BxPart* part)
{
    part->genPartPosition = genParts.size();
    genParts.push_back(part);
    for (int r = 0; r < part->getNumReferences(); ++r)
        indexGenPartRef(part, part->getIthReference(r));
    part->referenceAdded = genPartReferenceAdded;
    part->referenceObserver = this;
}

void BxEngineRep::indexGenPartRef(const BxPart* part, const BxRef* ref)
{
    const size_t pos = part->genPartPosition;
    std::vector<size_t>& positions = genPartsByTarget[ref->getTo()];
    // Parts usually gain references while they are the newest, so this is
    // an append; a reference added to an older part is inserted in order.
    auto at = std::lower_bound(positions.begin(), positions.end(), pos);
    if (at == positions.end() || *at != pos)
        positions.insert(at, pos);
}

void BxEngineRep::genPartReferenceAdded(void* engine, BxPart* part, const BxRef* ref)
{
    static_cast<BxEngineRep*>(engine)->indexGenPartRef(part, ref);
}

// The templates that differ from every earlier one: a part keeps no two
// similar references, so a part made from (a, a) holds one.
static std::vector<const BxRef*> distinctTemplates(BxRef** refs)
{
    std::vector<const BxRef*> distinct;
    for (int k = 0; refs && refs[k]; ++k) {
        bool seen = false;
        for (const BxRef* earlier : distinct)
            seen = seen || refsAreSimilar(earlier, refs[k]);
        if (!seen)
            distinct.push_back(refs[k]);
    }
    return distinct;
}

// The first generated part in registration order that holds, for each
// distinct template, a similar reference, and no other reference.
BxPart* BxEngineRep::findGenPart(BxRef** refs) const
{
    const std::vector<const BxRef*> templates = distinctTemplates(refs);
    if (templates.empty()) {
        // Parts gain references and never lose them: the first part without
        // any only moves forward.
        while (firstWithoutRefs < genParts.size()
               && genParts[firstWithoutRefs]->getNumReferences() > 0)
            ++firstWithoutRefs;
        return firstWithoutRefs < genParts.size() ? genParts[firstWithoutRefs] : nullptr;
    }

    // A match refers to every template's target, so the generated parts that
    // refer to the least shared of those targets are the only candidates.
    const std::vector<size_t>* candidates = nullptr;
    for (const BxRef* ref : templates) {
        auto found = genPartsByTarget.find(ref->getTo());
        if (found == genPartsByTarget.end())
            return nullptr;
        if (!candidates || found->second.size() < candidates->size())
            candidates = &found->second;
    }

    const int n = static_cast<int>(templates.size());
    for (size_t pos : *candidates) {
        BxPart* part = genParts[pos];
        if (part->getNumReferences() != n)
            continue;
        int k = 0;
        while (k < n && hasRefSimilarTo(part, templates[k]))
            ++k;
        if (k == n)
            return part;
    }
    return nullptr;
}

BxPart* BxEngineRep::getGenPart(BxRef** refs, const char* name)
{
    BxPart* result = findGenPart(refs);
    if (!result)
        result = makeGenPart(refs, name);
    deleteRefs(refs);
    return result;
}

// A new generated part named relative to the first template's target, with a
// copy of each template as its references, in array order. Null when there is
// no template to name it by, a template has no target, or registration fails.
BxPart* BxEngineRep::makeGenPart(BxRef** refs, const char* name)
{
    const int n = countArray(reinterpret_cast<void**>(refs));
    if (n == 0)
        return nullptr;
    for (int k = 0; k < n; ++k) {
        if (!refs[k]->getTo())
            return nullptr;
    }

    QuorlUrl* url = new QuorlUrl(name ? name : "", refs[0]->getTo()->getUrl());
    BxPart* part = BxLocalGenPart::create(url, getPartId());
    for (int k = 0; k < n; ++k) {
        part->addReference(new BxRef(part, refs[k]->getTo(), refs[k]->getFlags(),
                                     refs[k]->getGeneratedBy().getString()));
    }
    if (!addPart(part)) {
        delete part;
        return nullptr;
    }
    return part;
}
