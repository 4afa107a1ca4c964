// Naming.cpp - the URL mappings that decide where parts land in the package,
// the two placement policies, and the check of the mappings' targets.
//
// The list (mapFroms, mapTos) keeps the mappings in the order they were first
// added, for listing and saving; mappingTree holds the same pairs for lookup.
#include "BxEngineRep.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxMappingTree.h>
#include <BxMsgs.h>
#include <QuorlUrl.h>
#include <Strings.h>

#include <cstring>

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
    if (i >= 0) {
        delete mapTos[i];
        replaceAt(mapTos, i, new QuorlUrl(*to));
    } else {
        mapFroms.append(new QuorlUrl(*from));
        mapTos.append(new QuorlUrl(*to));
    }
    mappingTree->addMapping(from, to);
    return true;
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
    mappingTree->removeMapping(from);
    mappingTree->pruneUnusedSubTrees();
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

int BxEngineRep::indexOfMappingFrom(const QuorlUrl* from) const
{
    if (!from)
        return -1;
    for (int i = 0; i < mapFroms.getLength(); ++i) {
        if (*mapFroms[i] == *from)
            return i;
    }
    return -1;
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

JnBool BxEngineRep::setOutputLocations(BxErrorList& errors)
{
    return errors.getLength() == 0;
}
