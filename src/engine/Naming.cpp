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
// earlier run until the second pass reaches them). hasOutput answers from
// outputIndex, which maps each output path to the queue positions holding it
// now and follows every path the pass sets. A clash tries "__2", "__3", ...;
// within a pass, every number below the last one reached for a name is held
// by a part before the current one, so the search goes on from there.
//
// Names are stable from run to run: with automatic clash handling, a part
// that holds a path from an earlier run (its saved output path) keeps it
// while the path still fits what the part maps to (the same path, or the
// same with a "__n") and no part before it has taken it. That path is
// reserved for it meanwhile, so a new part reached earlier takes the next
// free "__n" instead. In a fresh package no part holds a path yet, and
// nothing is reserved.

static JnBool isLocalPart(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalPart::getClassTypeId());
}

static JnBool isGenPartOf(const BxPart* part)
{
    return part->getTypeId().isDerivedFrom(BxLocalGenPart::getClassTypeId());
}

// text without "." path pieces, and without a trailing "/"; ".." pieces stay.
static JnString removeDots(const JnString& text)
{
    QuorlUrl url(text.getString());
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
    return JnString(cleaned.text);
}

static QuorlUrl* getAuthorUrlWithSuggestedBaseName(BxPart* part)
{
    const char* suggested = part->getSuggestedBaseName();
    if (suggested && isLocalPart(part))
        return makeUrlWithBaseName(*part->getUrl(), suggested);
    return new QuorlUrl(*part->getUrl());
}

QuorlUrl* BxEngineRep::getOutputLocationForUnmapped(BxPart* part, const QuorlUrl* url)
{
    if (isLocalPart(part) && defaultMappingType != BxEngine::MAP_FULL_PATH)
        return new QuorlUrl(posixBasename(url->path ? url->path : "").c_str());
    return new QuorlUrl(*url);
}

// The first of the parts before position limit whose output path is path, or -1.
int BxEngineRep::hasOutput(const char* path, int limit) const
{
    auto found = outputIndex.find(path);
    if (found == outputIndex.end() || found->second.empty())
        return -1;
    const int first = *found->second.begin();
    return first < limit ? first : -1;
}

// Whether a part after position i still holds path from an earlier run.
bool BxEngineRep::isReservedAfter(const char* path, int i) const
{
    auto found = outputIndex.find(path);
    if (found == outputIndex.end())
        return false;
    for (auto k = found->second.upper_bound(i); k != found->second.end(); ++k) {
        if (isLocalPart(queue[*k]) && !isGenPartOf(queue[*k]))
            return true;
    }
    return false;
}

// Whether held is the path that wants names or one of its clash names
// (dir/stem__n.ext, n >= 2).
static bool isNameOf(const std::string& held, const std::string& wanted, const std::string& prefix,
                     const std::string& extension)
{
    if (held == wanted)
        return true;
    if (held.size() <= prefix.size() + extension.size() || held.compare(0, prefix.size(), prefix) != 0
        || held.compare(held.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::string number = held.substr(prefix.size(), held.size() - prefix.size() - extension.size());
    return number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0'
           && (number.size() > 1 || number[0] >= '2');
}

void BxEngineRep::setOutputPathAt(BxPart* part, int i, const char* path)
{
    auto held = outputIndex.find(part->getOutputPath().getString());
    if (held != outputIndex.end())
        held->second.erase(i);
    part->setOutputPath(path);
    outputIndex[path].insert(i);
}

JnBool BxEngineRep::setOutputLocations(BxErrorList& errors)
{
    outputIndex.clear();
    for (int i = 0; i < queue.getLength(); ++i)
        outputIndex[queue[i]->getOutputPath().getString()].insert(i);

    clashCounters.clear();
    for (int i = 0; i < queue.getLength(); ++i) {
        if (!isGenPartOf(queue[i]))
            setOneOutputLocation(queue[i], i, autoDupHandling, errors);
    }
    // The first pass changed no path that the second one compares with, but
    // the generated parts' stale paths are gone now: numbers start again.
    clashCounters.clear();
    for (int i = 0; i < queue.getLength(); ++i) {
        if (isGenPartOf(queue[i]))
            setOneOutputLocation(queue[i], i, true, errors);
    }

    outputIndex.clear();
    clashCounters.clear();
    return errors.getLength() == 0;
}

void BxEngineRep::setOneOutputLocation(BxPart* part, int i, JnBool autoDup, BxErrorList& errors)
{
    const char* partUrl = part->getUrl()->text;
    std::unique_ptr<QuorlUrl> author(getAuthorUrlWithSuggestedBaseName(part));
    JnString from;
    JnString to;
    std::unique_ptr<QuorlUrl> out(currentMappingTree()->applyMappingsTo(author.get(), &from, &to));
    if (!out)
        out.reset(getOutputLocationForUnmapped(part, author.get()));
    part->setMappingUsed(from, to);

    JnString location(out->text);
    const QuorlUrl parsed(location.getString());
    const JnBool isLocalLocation = !parsed.scheme || strcmp(parsed.scheme, "file") == 0;
    const JnBool local = isLocalPart(part);
    if (local) {
        if (!isLocalLocation)
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, 2, partUrl,
                                                     location.getString()),
                                      BxError::FATAL));
        location = out->path ? out->path : "";
        if (location.getLength() == 0)
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_TO_EMPTY_PATH, 5000, 2,
                                                     partUrl, out->text),
                                      BxError::FATAL));
        else if (location.getString()[0] == '/')
            location.deleteSubString(0, 0);
    } else if (part->getTypeId().isDerivedFrom(BxRemotePart::getClassTypeId())
               && isLocalLocation) {
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::REMOTE_MAPPED_LOCAL, 5000, 2, partUrl,
                                                 location.getString()),
                                  BxError::FATAL));
    }

    setOutput(part, location, i, autoDup, errors);

    // A mapping or a suggested name may climb out of the stage; the packaging
    // pass never writes such a part.
    const JnString outputPath = part->getOutputPath();
    if (local && leavesStage(outputPath.getString()))
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, 2, partUrl,
                                                 outputPath.getString()),
                                  BxError::FATAL));
}

void BxEngineRep::setOutput(BxPart* part, JnString path, int i, JnBool autoDup,
                            BxErrorList& errors)
{
    if (!isLocalPart(part)) {
        setOutputPathAt(part, i, path.getString());
        return;
    }

    path = removeDots(path);
    const std::string dir = posixDirname(path.getString());
    const std::string base = posixBasename(path.getString());
    const size_t dot = base.find('.');
    const std::string stem = base.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : base.substr(dot);
    const std::string prefix = (dir == "." ? "" : dir + "/") + stem + "__";
    std::string candidate = path.getString();

    const bool stable = autoDup && !isGenPartOf(part);
    const std::string held = part->getOutputPath().getString();
    if (stable && isNameOf(held, candidate, prefix, extension) && hasOutput(held.c_str(), i) < 0) {
        setOutputPathAt(part, i, held.c_str());
        return;
    }
    auto taken = [&](const char* name) {
        return hasOutput(name, i) >= 0 || (stable && isReservedAfter(name, i));
    };
    const int j = hasOutput(path.getString(), i);
    if (autoDup && taken(path.getString())) {
        int& last = clashCounters[prefix + std::string(1, '\0') + extension];
        for (int n = std::max(last + 1, 2);; ++n) {
            candidate = prefix + std::to_string(n) + extension;
            if (!taken(candidate.c_str())) {
                last = n;
                break;
            }
        }
    } else if (j >= 0) {
        errors.append(new BxError(BxMsgs::getMsg(BxMsgs::DUP_OUTPUT_PATH, 1000, 3,
                                                 part->getUrl()->text, queue[j]->getUrl()->text,
                                                 path.getString()),
                                  BxError::FATAL));
    }
    setOutputPathAt(part, i, candidate.c_str());
}
