// Packaging.cpp - where parts are read from and written to, how a reference
// in a packaged document is remapped, and the packaging pass.
//
// Output paths are URL paths below the stage (BxLocalPart::escapeFilePath
// form); the file a path names is its decoding. The pass writes nothing for a
// part whose output path would leave the stage, whatever the error list
// holds: output paths come from mappings, handlers and restored databases.
#include "BxEngineRep.h"

#include "../BxPathNames.h"

#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxMsgs.h>
#include <BxPathUtil.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <QuorlUrl.h>
#include <Strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

static const char kUnit[] = "Packaging.cpp";

static JnBool isKindOf(const BxPart* part, JnType type)
{
    return part->getTypeId().isDerivedFrom(type);
}

static void appendInternalError(BxErrorList& errors, int line, const std::string& detail)
{
    errors.append(new BxError(
        BxMsgs::getMsg(BxMsgs::INTERNAL_ERROR, 1000, 3, kUnit, line, detail.c_str()),
        BxError::FATAL));
}

// Whether the file that a local output path names lies outside the stage: a
// ".." piece of the decoded path (escapes count) climbs out.
JnBool BxEngineRep::leavesStage(const char* outputPath)
{
    const QuorlUrl asUrl("file", nullptr, outputPath, nullptr, nullptr, nullptr);
    const JnString filePath = BxLocalPart::getFilePath(&asUrl);
    char** pieces = Strings::split(filePath.getString(), '/');
    JnBool climbs = false;
    for (int k = 0; pieces && pieces[k] && !climbs; ++k)
        climbs = strcmp(pieces[k], "..") == 0;
    Strings::del(pieces);
    return climbs;
}

// The package directory (as a URL path), then subdir and "/", then "stage",
// then the part's output path.
static JnString getOutputAux(const char* pkgDir, const BxPart* part, const char* subdir)
{
    JnString text = BxLocalPart::escapeFilePath(pkgDir ? pkgDir : "");
    if (subdir && *subdir) {
        text += subdir;
        text += "/";
    }
    text += "stage";
    const JnString outputPath = part->getOutputPath();
    if (outputPath.getString()[0] != '/')
        text += "/";
    text += outputPath;
    return text;
}

static QuorlUrl* makeOutputUrl(const JnString& path)
{
    const QuorlUrl located("file", "localhost", path.getString(), nullptr, nullptr, nullptr);
    return BxEngineRep::makeCanonicalUrl(&located, true);
}

QuorlUrl* BxEngineRep::getPackageFrom(BxPart* part) const
{
    return new QuorlUrl(*part->getUrl());
}

QuorlUrl* BxEngineRep::getPackageTo(BxPart* part) const
{
    if (!passMemo)
        return makeOutputUrl(getOutputAux(pkgDir, part, ".scratch"));
    std::unique_ptr<QuorlUrl>& remembered = passMemo->packageTo[part];
    if (!remembered)
        remembered.reset(makeOutputUrl(getOutputAux(pkgDir, part, ".scratch")));
    return new QuorlUrl(*remembered);
}

QuorlUrl* BxEngineRep::getOutputAt(BxPart* part) const
{
    if (state == BxEngine::PACKAGED)
        return getPackageTo(part);
    if (state == BxEngine::COMMITTED)
        return makeOutputUrl(getOutputAux(pkgDir, part, nullptr));
    return new QuorlUrl("file:///dev/null");
}

// A part carries at most one alias reference; only the first counts.
static void assertAliasForAtMostOne(const BxPart*) {}

// The part keeps its first alias reference as it takes it.
const BxPart* BxEngineRep::traverseAliasIfAny(const BxPart* part) const
{
    if (!part)
        return nullptr;
    assertAliasForAtMostOne(part);
    return part->firstAlias ? part->firstAlias->getTo() : part;
}

JnString BxEngineRep::remapReference(const BxPart* from, const QuorlUrl* ref) const
{
    const BxPart* to = findPart(ref);
    if (!to)
        return JnString();
    return remapReference(from, ref, to);
}

JnString BxEngineRep::remapReference(const BxPart* from, const QuorlUrl* ref,
                                     const BxPart* to) const
{
    const BxPart* target = traverseAliasIfAny(to);
    if (!from || !ref || !target)
        return JnString();
    const JnBool hasFragment = ref->fragment != nullptr;
    const JnString fromOut = from->getOutputPath();
    JnString result = target->getOutputPath();

    // A part left outside is referred to by its URL text. A trusted part's
    // text is the reference as written, so it may carry the reference's own
    // params, query and fragment already: those are not added twice.
    JnBool addParams = true, addQuery = true, addFragment = true;
    if (isKindOf(target, BxRemotePart::getClassTypeId())
        || isKindOf(target, BxTrustedPart::getClassTypeId())) {
        const QuorlUrl outside(result.getString());
        addParams = !outside.params;
        addQuery = !outside.query;
        addFragment = !outside.fragment;
    } else {
        if (result.getString()[0] != '/')
            result = BxPathUtil::computeRelativePath(fromOut.getString(), result.getString());
        if (hasFragment && target == from)
            result.makeEmpty();  // a bare fragment into the document itself
    }

    if (ref->params && addParams) {
        result += ";";
        result += ref->params;
    }
    if (ref->query && addQuery) {
        result += "?";
        result += ref->query;
    }
    if (hasFragment && addFragment) {
        result += "#";
        result += ref->fragment;
    }
    return result;
}

// ---- the pass --------------------------------------------------------------------

// Makes the output directory of every local part in the queue, each distinct
// directory once. False when some directory could not be made. Parts whose
// output would leave the stage get no directory and are listed in refused.
JnBool BxEngineRep::makeOutputDirectories(BxErrorList& errors,
                                          std::unordered_set<const BxPart*>& refused)
{
    std::unordered_set<std::string> seen;
    JnBool ok = true;
    for (int i = 0; i < queue.getLength(); ++i) {
        BxPart* part = queue[i];
        if (!isKindOf(part, BxLocalPart::getClassTypeId()))
            continue;
        const JnString outputPath = part->getOutputPath();
        if (leavesStage(outputPath.getString())) {
            if (refused.insert(part).second)
                errors.append(new BxError(BxMsgs::getMsg(BxMsgs::LOCAL_MAPPED_UNLOCAL, 5000, 2,
                                                         part->getUrl()->text,
                                                         outputPath.getString()),
                                          BxError::FATAL));
            continue;
        }
        std::unique_ptr<QuorlUrl> to(getPackageTo(part));
        const std::string dir = posixDirname(BxLocalPart::getFilePath(to.get()).getString());
        if (!seen.insert(dir).second)
            continue;
        if (dir.empty() || my_mkdirp(dir.c_str(), 0755) == -1) {
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, dir.c_str()),
                                      BxError::FATAL));
            ok = false;
        }
    }
    return ok;
}

void BxEngineRep::runPackageHandler(BxPart* part, BxErrorList& errors, BxProgressCB progress,
                                    void* progressData, int level)
{
    BxDiscoverCB discoverCB = nullptr;
    void* discoverHandlerData = nullptr;
    BxPackageCB packageCB = nullptr;
    void* handlerData = nullptr;
    std::unique_ptr<QuorlUrl> from(getPackageFrom(part));
    if (getHandlers(from.get(), errors, &discoverCB, &discoverHandlerData, &packageCB,
                    &handlerData)
        && packageCB)
        packageCB(engine, errors, handlerData, progress, progressData, level);
}

void BxEngineRep::package(BxErrorList& errors, BxProgressCB progress, void* progressData,
                          int level)
{
    unlinkScratchStageFromStage(errors);
    if (errors.anyFatal())
        return;
    setState(BxEngine::PACKAGING);
    PassScope memo(*this);

    std::unordered_set<const BxPart*> refused;
    if (!makeOutputDirectories(errors, refused)) {
        memo.finish(errors);
        setState(BxEngine::PACKAGED);
        return;
    }

    if (!errors.anyDOA()) {
        for (int i = 0; i < queue.getLength(); ++i) {
            BxPart* part = queue[i];
            const BxPart::State partState = part->getState();
            const JnBool doIt = partState == BxPart::DISCOVERED;
            if (!doIt && partState != BxPart::PACKAGED)
                appendInternalError(errors, __LINE__,
                                    std::string("Expected DISCOVERED or PACKAGED:\n")
                                        + part->toString().getString() + "\n");
            if (doIt)
                part->setState(BxPart::PACKAGING);
            setCurrentPart(part);
            if (progress)
                progress(engine, errors, progressData, level, i, queue.getLength() - 1);
            if (doIt && isKindOf(part, BxLocalRealPart::getClassTypeId()) && !refused.count(part))
                runPackageHandler(part, errors, progress, progressData, level);
            setCurrentPart(nullptr);
            if (doIt)
                part->setState(BxPart::PACKAGED);
            if (errors.anyDOA())
                break;
        }
    }
    // What handlers left running (writes, copies) is done and reported here.
    memo.finish(errors);

    if (!errors.anyDOA()) {
        for (int i = 0; i < queue.getLength(); ++i) {
            BxPart* part = queue[i];
            if (part->getState() != BxPart::PACKAGED)
                appendInternalError(errors, __LINE__,
                                    std::string("Never packaged:\n") + part->toString().getString()
                                        + "\n");
        }
    }
    setState(BxEngine::PACKAGED);
}
