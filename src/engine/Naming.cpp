// Naming.cpp - the URL mappings that decide where parts land in the package,
// the two placement policies, the check of the mappings' targets, and the
// output-naming pass that gives every discovered part its output path.
//
// The list (mapFroms, mapTos) keeps the mappings in the order they were first
// added, for listing and saving; mappingTree holds the same pairs for lookup.
// Two froms that differ to the list may share one node of the tree ("docs"
// and "docs/", or froms that differ only in query or params), so after a
// change the tree is always the one built by adding the listed pairs in list
// order: what a restored database, which adds them that way, gives too. It is
// built again when it is next used (currentMappingTree).
#include "BxEngineRep.h"

#include "../BxPathNames.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxMappingTree.h>
#include <BxMsgs.h>
#include <BxRemotePart.h>
#include <QuorlUrl.h>
#include <Strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

static JnBool isEmptyUrl(const QuorlUrl* url)
{
    return !url || !*url->text;
}

// Vector offers no store at a position: the items after i move out and back.
static void replaceAt(Vector<QuorlUrl>& list, int i, QuorlUrl* item)
{
    Vector<QuorlUrl> after;
    for (int k = i + 1; k < list.getLength(); ++k)
        after.append(list[k]);
    list.truncate(i);
    list.append(item);
    for (int k = 0; k < after.getLength(); ++k)
        list.append(after[k]);
}

JnBool BxEngineRep::addMapping(const QuorlUrl* from, const QuorlUrl* to, BxErrorList& errors)
{
    if (isEmptyUrl(from)) {
        errors.append(new BxError("The \"from\" of a mapping was empty!", BxError::FATAL));
        return false;
    }
    if (isEmptyUrl(to)) {
        errors.append(new BxError("The \"to\" of a mapping was empty!", BxError::FATAL));
        return false;
    }

    int i = indexOfMappingFrom(from);
    if (i < 0) {
        mappingIndex.emplace(from->text, mapFroms.getLength());
        mapFroms.append(new QuorlUrl(*from));
        mapTos.append(new QuorlUrl(*to));
        // The new pair is last in list order, so adding it on top of the tree
        // gives the tree of the whole list.
        if (!mappingTreeStale)
            mappingTree->addMapping(from, to);
        return true;
    }
    delete mapTos[i];
    replaceAt(mapTos, i, new QuorlUrl(*to));
    mappingTreeStale = true;
    return true;
}

// The tree of the listed pairs, built again in list order after a
// replacement or a removal: only once, however many changes came before.
BxMappingTree* BxEngineRep::currentMappingTree()
{
    if (!mappingTreeStale)
        return mappingTree;
    delete mappingTree;
    mappingTree = new BxMappingTree();
    for (int k = 0; k < mapFroms.getLength(); ++k)
        mappingTree->addMapping(mapFroms[k], mapTos[k]);
    mappingTreeStale = false;
    return mappingTree;
}

JnBool BxEngineRep::removeMapping(const QuorlUrl* from, BxErrorList&)
{
    int i = indexOfMappingFrom(from);
    if (i < 0)
        return true;
    delete mapFroms[i];
    mapFroms.remove(i);
    delete mapTos[i];
    mapTos.remove(i);
    mappingIndex.clear();
    for (int k = 0; k < mapFroms.getLength(); ++k)
        mappingIndex.emplace(mapFroms[k]->text, k);
    mappingTreeStale = true;
    return true;
}

int BxEngineRep::getNumMappings() const
{
    return mapFroms.getLength();
}

void BxEngineRep::getIthMapping(int i, const QuorlUrl** from, const QuorlUrl** to) const
{
    *from = mapFroms[i];
    *to = mapTos[i];
}

// URL equality is text equality, so the index by text finds the position.
int BxEngineRep::indexOfMappingFrom(const QuorlUrl* from) const
{
    if (!from)
        return -1;
    auto found = mappingIndex.find(from->text);
    return found == mappingIndex.end() ? -1 : found->second;
}

void BxEngineRep::setDefaultMappingType(BxEngine::DefaultMappingType type)
{
    defaultMappingType = type;
}

BxEngine::DefaultMappingType BxEngineRep::getDefaultMappingType()
{
    return defaultMappingType;
}

void BxEngineRep::setAutoDupHandling(JnBool on)
{
    autoDupHandling = on;
}

JnBool BxEngineRep::getAutoDupHandling() const
{
    return autoDupHandling;
}

// A target path may start with "." but must not climb out with ".." or carry
// "." further in; either would place parts outside the spot the mapping names.
JnBool BxEngineRep::checkMappings(BxErrorList& errors) const
{
    for (int i = 0; i < mapFroms.getLength(); ++i) {
        const QuorlUrl* from = mapFroms[i];
        const QuorlUrl* to = mapTos[i];
        if (!to->path)
            continue;

        JnBool hasDotDot = false;
        JnBool hasNonLeadingDot = false;
        char** components = Strings::split(to->path, '/');
        for (int c = 0; components && components[c]; ++c) {
            if (strcmp(components[c], "..") == 0)
                hasDotDot = true;
            if (c > 0 && strcmp(components[c], ".") == 0)
                hasNonLeadingDot = true;
        }
        Strings::del(components);
        if (!hasDotDot && !hasNonLeadingDot)
            continue;

        JnString text(BxMsgs::getMsg(BxMsgs::BAD_MAPPING, 5000, 2, from->text, to->text));
        if (hasNonLeadingDot)
            text += BxMsgs::getMsg(BxMsgs::MAPTO_HAS_NONLEADING_DOT, 1000, 1, to->text);
        if (hasDotDot)
            text += BxMsgs::getMsg(BxMsgs::MAPTO_HAS_DOTDOT, 1000, 1, to->text);
        errors.append(new BxError(text.getString(), BxError::FATAL));
    }
    return errors.anyFatal();
}

// ---- the output-naming pass ------------------------------------------------------
//
// Each part is compared only with the parts before it in the queue, with the
// output paths they hold at that moment (generated parts keep the paths of an
// earlier run until the second pass reaches them). The output index answers
// which part is the first to hold a path now, and follows every path the pass
// sets. A clash tries "__2", "__3", ...; within a pass, every number below the
// last one reached for a name is held by a part before the current one, so
// the search goes on from there.
//
// Names are stable from run to run: with automatic clash handling, a part
// that holds a path from an earlier run (its saved output path) keeps it
// while the path still fits what the part maps to (the same path, or the
// same with a "__n") and no part before it has taken it. That path is
// reserved for it meanwhile, so a new part reached earlier takes the next
// free "__n" instead. In a fresh package no part holds a path yet, and
// nothing is reserved.

enum : unsigned char { kLocalKind = 1, kGenKind = 2, kRemoteKind = 4 };

static unsigned char kindOf(const BxPart* part)
{
    const JnType type = part->getTypeId();
    return (type.isDerivedFrom(BxLocalPart::getClassTypeId()) ? kLocalKind : 0)
           | (type.isDerivedFrom(BxLocalGenPart::getClassTypeId()) ? kGenKind : 0)
           | (type.isDerivedFrom(BxRemotePart::getClassTypeId()) ? kRemoteKind : 0);
}

// Whether path has nothing for removeDots to change and reads as a URL path
// alone: no ":", "#", "?" or ";", and no "." piece or empty piece (so no
// leading, trailing or doubled "/"). Most output paths are such.
static bool isCleanPath(const std::string& path)
{
    size_t pieceStart = 0;
    for (size_t k = 0; k <= path.size(); ++k) {
        if (k == path.size() || path[k] == '/') {
            const size_t length = k - pieceStart;
            if (length == 0 || (length == 1 && path[pieceStart] == '.'))
                return false;
            pieceStart = k + 1;
        } else if (strchr(":#?;", path[k])) {
            return false;
        }
    }
    return true;
}

// text without "." path pieces, and without a trailing "/"; ".." pieces stay.
static std::string removeDots(const std::string& text)
{
    QuorlUrl url(text.c_str());
    if (!url.path)
        return text;
    std::string path = url.path[0] == '/' ? "/" : "";
    char** pieces = Strings::split(url.path, '/');
    bool first = true;
    for (int k = 0; pieces && pieces[k]; ++k) {
        if (strcmp(pieces[k], ".") == 0)
            continue;
        if (!first)
            path += '/';
        path += pieces[k];
        first = false;
    }
    Strings::del(pieces);
    QuorlUrl cleaned(url.scheme, url.netloc, path.c_str(), url.params, url.query, url.fragment);
    return cleaned.text;
}

static bool isLocalScheme(const char* scheme)
{
    return !scheme || strcmp(scheme, "file") == 0;
}

// Whether url's text reads back with no scheme or with "file". No scheme
// reads back as none and a scheme of scheme characters as itself (the URL's
// text is written so); another one is read back.
static bool readsBackLocal(const QuorlUrl& url)
{
    static const char kSchemeCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    const char* scheme = url.scheme;
    if (!scheme || (*scheme && !scheme[strspn(scheme, kSchemeCharacters)]))
        return isLocalScheme(scheme);
    return isLocalScheme(QuorlUrl(url.text).scheme);
}

// Where out places a part: for a local part the path of out, without a
// leading "/", for another the whole URL; with the errors of a place that
// does not suit the part.
static std::string locationIn(const QuorlUrl& out, const char* partUrl, unsigned char kind,
                              BxErrorList& errors)
{
    const bool isLocalLocation = readsBackLocal(out);
    if (!(kind & kLocalKind)) {
        if ((kind & kRemoteKind) && isLocalLocation)
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::REMOTE_MAPPED_LOCAL, 5000, 2, partUrl, out.text),
                                      BxError::FATAL));
        return out.text;
    }
    if (!isLocalLocation)
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, 2, partUrl, out.text),
                                  BxError::FATAL));
    const char* path = out.path ? out.path : "";
    if (!*path)
        errors.append(new BxError(
            BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_TO_EMPTY_PATH, 5000, 2, partUrl, out.text), BxError::FATAL));
    return path[0] == '/' ? path + 1 : path;
}

// The clash names of a path: dir/stem__n.ext with n >= 2, where the stem is
// the base name up to its first ".".
struct ClashNames {
    explicit ClashNames(const std::string& path)
    {
        const std::string dir = posixDirname(path.c_str());
        const std::string base = posixBasename(path.c_str());
        const size_t dot = base.find('.');
        prefix = (dir == "." ? "" : dir + "/") + base.substr(0, dot) + "__";
        extension = dot == std::string::npos ? "" : base.substr(dot);
    }

    std::string numbered(int n) const { return prefix + std::to_string(n) + extension; }

    bool include(const std::string& name) const
    {
        if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            return false;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        return number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0'
               && (number.size() > 1 || number[0] >= '2');
    }

    // What the numbers reached for these names are kept under.
    std::string counterKey() const { return prefix + std::string(1, '\0') + extension; }

    std::string prefix;     // "dir/stem__"
    std::string extension;  // ".ext", or ""
};

// The first of the parts before position limit that holds the path numbered
// id, or -1.
int BxEngineRep::holderBefore(int id, int limit) const
{
    const int first = outputIndex.firstHolder(id);
    return first < limit ? first : -1;
}

// Whether a local part after position i, not a generated one, still holds
// the path numbered id from an earlier run.
bool BxEngineRep::isReservedAfter(int id, int i) const
{
    return outputIndex.anyHolderAfter(
        id, i, [this](int k) { return (namingKinds[k] & kLocalKind) && !(namingKinds[k] & kGenKind); });
}

void BxEngineRep::setOutputPathAt(BxPart* part, int i, int id, const std::string& path)
{
    outputIndex.hold(i, id);
    part->setOutputPath(path.c_str());
}

JnBool BxEngineRep::setOutputLocations(BxErrorList& errors)
{
    const int count = queue.getLength();
    namingKinds.resize(count);
    outputIndex.reset(count);
    for (int i = 0; i < count; ++i) {
        namingKinds[i] = kindOf(queue[i]);
        outputIndex.hold(i, outputIndex.idOf(queue[i]->outputPath.getString()));
    }

    clashCounters.clear();
    for (int i = 0; i < count; ++i) {
        if (!(namingKinds[i] & kGenKind))
            setOneOutputLocation(queue[i], i, autoDupHandling, errors);
    }
    // The first pass changed no path that the second one compares with, but
    // the generated parts' stale paths are gone now: numbers start again.
    clashCounters.clear();
    for (int i = 0; i < count; ++i) {
        if (namingKinds[i] & kGenKind)
            setOneOutputLocation(queue[i], i, true, errors);
    }

    outputIndex.release();
    namingKinds.clear();
    clashCounters.clear();
    return errors.getLength() == 0;
}

void BxEngineRep::setOneOutputLocation(BxPart* part, int i, JnBool autoDup, BxErrorList& errors)
{
    const char* partUrl = part->getUrl()->text;
    const unsigned char kind = namingKinds[i];
    const bool local = kind & kLocalKind;
    std::unique_ptr<QuorlUrl> renamed;
    if (local && part->getSuggestedBaseName())
        renamed.reset(makeUrlWithBaseName(*part->getUrl(), part->getSuggestedBaseName()));
    const QuorlUrl* author = renamed ? renamed.get() : part->getUrl();
    JnString from;
    JnString to;
    std::unique_ptr<QuorlUrl> out(currentMappingTree()->applyMappingsTo(author, &from, &to));
    part->setMappingUsed(from, to);

    // Unmapped, a local part lands at the top of the stage under its file
    // name, unless the policy keeps whole paths; another stays where it is.
    // A clean file name is the path of the URL it makes, so it is the
    // location at once.
    std::string location;
    bool placed = false;
    if (!out && local && defaultMappingType != BxEngine::MAP_FULL_PATH) {
        location = posixBasename(author->path ? author->path : "");
        placed = isCleanPath(location);
        if (!placed)
            out.reset(new QuorlUrl(location.c_str()));
    }
    if (!placed)
        location = locationIn(out ? *out : *author, partUrl, kind, errors);

    setOutput(part, location, i, autoDup, errors);

    // A mapping or a suggested name may climb out of the stage; the packaging
    // pass never writes such a part. Climbing takes a ".." piece, which a
    // path without ".." or an escape cannot have.
    const char* outputPath = part->outputPath.getString();
    if (local && (strstr(outputPath, "..") || strchr(outputPath, '%')) && leavesStage(outputPath))
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, 2, partUrl, outputPath),
                                  BxError::FATAL));
}

void BxEngineRep::setOutput(BxPart* part, std::string path, int i, JnBool autoDup, BxErrorList& errors)
{
    if (!(namingKinds[i] & kLocalKind)) {
        setOutputPathAt(part, i, outputIndex.idOf(path), path);
        return;
    }

    if (!isCleanPath(path))
        path = removeDots(path);
    const int wanted = outputIndex.idOf(path);
    const bool stable = autoDup && !(namingKinds[i] & kGenKind);
    const int held = outputIndex.heldAt(i);
    if (stable && outputIndex.firstHolder(held) == i
        && (held == wanted
            || (part->outputPath.getLength() > 0 && ClashNames(path).include(part->outputPath.getString()))))
        return;  // it keeps the path it holds
    auto taken = [&](int id) { return holderBefore(id, i) >= 0 || (stable && isReservedAfter(id, i)); };
    if (autoDup && taken(wanted)) {
        const ClashNames names(path);
        int& last = clashCounters[names.counterKey()];
        for (int n = std::max(last + 1, 2);; ++n) {
            const std::string candidate = names.numbered(n);
            const int id = outputIndex.idOf(candidate);
            if (!taken(id)) {
                last = n;
                setOutputPathAt(part, i, id, candidate);
                return;
            }
        }
    }
    const int j = holderBefore(wanted, i);
    if (j >= 0)
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::DUP_OUTPUT_PATH, 1000, 3, part->getUrl()->text,
                                                 queue[j]->getUrl()->text, path.c_str()),
                                  BxError::FATAL));
    setOutputPathAt(part, i, wanted, path);
}
