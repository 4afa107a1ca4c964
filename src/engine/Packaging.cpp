// Packaging.cpp - where parts are read from and written to, how a reference
// in a packaged document is remapped, and the packaging pass.
//
// Output paths are URL paths below the stage (BxLocalPart::escapeFilePath
// form); the file a path names is its decoding. The pass writes nothing for a
// part whose output path would leave the stage, whatever the error list
// holds: output paths come from mappings, handlers and restored databases.
#include "BxEngineRep.h"

#include "../BxPathNames.h"
#include "../BxCanonicalForm.h"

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
#include <internal/ResolutionKey.h>
#include <Strings.h>

#include <dirent.h>

#include <cerrno>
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

// The canonical form's look-up for places in the stage through the pass
// memo: a file missing from its folder's listing is missing, as access(2)
// would find; anything else is looked up as without the memo.
BxRealPath BxEngineRep::listedRealPath(void* data, const char* path, std::string& real)
{
    auto* memo = static_cast<PassMemo*>(data);
    const char* slash = strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    if (!slash || !*leaf || strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
        return bxSystemRealPath(nullptr, path, real);
    const std::string folder(path, slash == path ? 1 : static_cast<size_t>(slash - path));
    auto found = memo->stageFolders.find(folder);
    if (found == memo->stageFolders.end() || found->second.change != memo->stageChanges) {
        PassMemo::Listing read;
        read.change = memo->stageChanges;
        if (DIR* dir = opendir(folder.c_str())) {
            read.read = true;
            while (const struct dirent* entry = readdir(dir))
                read.names.insert(entry->d_name);
            closedir(dir);
        } else {
            read.missing = errno == ENOENT || errno == ENOTDIR;
        }
        found = memo->stageFolders.insert_or_assign(folder, std::move(read)).first;
    }
    const PassMemo::Listing& listing = found->second;
    if (listing.missing || (listing.read && !listing.names.count(leaf)))
        return BxRealPath::MISSING;
    return bxSystemRealPath(nullptr, path, real);
}

QuorlUrl* BxEngineRep::makeOutputUrl(const JnString& path) const
{
    const QuorlUrl located("file", "localhost", path.getString(), nullptr, nullptr, nullptr);
    if (!passMemo || !passMemo->placing)
        return makeCanonicalUrl(&located, true);
    return bxMakeCanonicalFileUrl(&located, true, listedRealPath, passMemo.get(), nullptr);
}

QuorlUrl* BxEngineRep::getPackageFrom(BxPart* part) const
{
    return new QuorlUrl(*part->getUrl());
}

QuorlUrl* BxEngineRep::getPackageTo(BxPart* part) const
{
    std::unique_ptr<QuorlUrl> made;
    const QuorlUrl* to = packageToOf(part, made);
    return made ? made.release() : new QuorlUrl(*to);
}

const QuorlUrl* BxEngineRep::packageToOf(const BxPart* part, std::unique_ptr<QuorlUrl>& made) const
{
    if (!passMemo) {
        made.reset(makeOutputUrl(getOutputAux(pkgDir, part, ".scratch")));
        return made.get();
    }
    std::unique_ptr<QuorlUrl>& remembered = passMemo->packageTo[part];
    if (!remembered)
        remembered.reset(makeOutputUrl(getOutputAux(pkgDir, part, ".scratch")));
    return remembered.get();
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

// ---- patching references as written -------------------------------------------------

QuorlUrl BxEngineRep::resolveAsWritten(const BxPart* from, const char* ref, JnBool trusted)
{
    return QuorlUrl(ref, trusted ? nullptr : from->getReachedUrl());
}

// What QuorlUrl's resolution of a reference reads of its base: nothing when
// the reference has a scheme; the scheme, the netloc and the path up to its
// last "/" when it has a path ("/a" reads less); all of it otherwise ("#f",
// "?q", ";p", "//host/a" (only the scheme, but such references are rare)):
// those are not remembered, as no other document shares them.
enum class BaseRead { NOTHING, FOLDER, WHOLE };

static BaseRead baseReadBy(const char* ref)
{
    const char* end = ref;
    while ((*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z') || (*end >= '0' && *end <= '9')
           || *end == '+' || *end == '-' || *end == '.')
        ++end;
    if (end != ref && *end == ':')
        return BaseRead::NOTHING;
    if (ref[0] == '/' && ref[1] == '/')
        return BaseRead::WHOLE;
    return strcspn(ref, ";?#") > 0 ? BaseRead::FOLDER : BaseRead::WHOLE;
}

// What the resolution of a relative path reads of base.
static std::string folderContextKey(const QuorlUrl& base)
{
    std::string key;
    appendResolutionKey(key, base, true);
    return key;
}

// Where patchRef remembers ref as written in from: null outside a packaging
// pass, and for a reference that reads all of its base.
PatchMemo::Context* BxEngineRep::patchContext(const BxPart* from, const char* ref, JnBool trusted) const
{
    if (!passMemo || state != BxEngine::PACKAGING)
        return nullptr;
    PatchMemo& memo = passMemo->patches;
    if (memo.document != from) {
        memo.document = from;
        memo.folderContext = nullptr;
    }
    if (trusted)
        return &memo.alone;
    const BaseRead read = baseReadBy(ref);
    if (read == BaseRead::NOTHING)
        return &memo.absolute;
    if (read == BaseRead::WHOLE)
        return nullptr;
    if (!memo.folderContext)
        memo.folderContext = &memo.folders[folderContextKey(*from->getReachedUrl())];
    return memo.folderContext;
}

// The memo's key of ref: its text up to its fragment, which the resolution
// keeps as written (RFC 1808 splits it off first), with the "#" that tells
// it has one ("#a" is no empty reference). fragment is what follows it, or
// null.
static std::string_view keyOf(const char* ref, const char*& fragment)
{
    fragment = strchr(ref, '#');
    if (!fragment)
        return ref;
    ++fragment;
    return std::string_view(ref, static_cast<size_t>(fragment - ref));
}

// Keeps what the reference of key reaches when the answer is a relative path:
// a part left outside is referred to by its URL, which is no work.
void BxEngineRep::rememberPatch(PatchMemo::Context& context, std::string_view key, const char* fragment,
                                const QuorlUrl& resolved, const BxPart* to) const
{
    PatchMemo::Reached reached;
    reached.target = traverseAliasIfAny(to);
    if (!reached.target || isKindOf(reached.target, BxRemotePart::getClassTypeId())
        || isKindOf(reached.target, BxTrustedPart::getClassTypeId()))
        return;
    if (resolved.fragment ? !fragment || strcmp(resolved.fragment, fragment) != 0 : fragment != nullptr)
        return;  // not the reference's own fragment after all
    if (resolved.params)
        reached.suffix.append(";").append(resolved.params);
    if (resolved.query)
        reached.suffix.append("?").append(resolved.query);
    context.insert(key, std::move(reached));
}

// remapReference for a local target, from what the memo keeps, into out.
void BxEngineRep::rememberedRemap(const BxPart* from, const PatchMemo::Reached& reached, const char* fragment,
                                  JnString& out) const
{
    const BxPart* target = reached.target;
    const char* to = target->outputPath.getString();
    const char* fromOut = from->outputPath.getString();
    if (fragment && target == from) {
        out.makeEmpty();  // a bare fragment into the document itself
    } else if (to[0] == '/') {
        out = to;
    } else {
        // Computed each time: a table of them by folder and target costs
        // more in cache misses than the walk along two paths.
        out = BxPathUtil::computeRelativePath(fromOut, to);
    }
    out += reached.suffix.c_str();
    if (fragment) {
        out += "#";
        out += fragment;
    }
}

JnBool BxEngineRep::patchRef(const BxPart* from, const char* ref, JnString& out, BxErrorList& errors) const
{
    const JnBool trusted = isTrustedRef(ref);
    PatchMemo::Context* context = patchContext(from, ref, trusted);
    const char* fragment = nullptr;
    const std::string_view key = keyOf(ref, fragment);
    if (const PatchMemo::Reached* reached = context ? context->find(key) : nullptr) {
        rememberedRemap(from, *reached, fragment, out);
        if (out.getLength() > 0)
            return true;
        context = nullptr;  // remembered already
    }

    const QuorlUrl resolved = resolveAsWritten(from, ref, trusted);
    out.makeEmpty();
    if (BxPart::isImmediateDataUrl(&resolved)) {
        out = resolved.text;
        return false;
    }
    if (const BxPart* to = findPart(&resolved)) {
        out = remapReference(from, &resolved, to);
        if (context)
            rememberPatch(*context, key, fragment, resolved, to);
    }
    if (out.getLength() > 0)
        return true;
    errors.append(new BxError(BxMsgs::getMsg(BxMsgs::TROUBLE_PATCHING_REF, 10000, 2,
                                             from->getUrl()->text, resolved.text),
                              BxError::FATAL));
    return false;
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
    if (passMemo)
        passMemo->placing = true;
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
        std::unique_ptr<QuorlUrl> made;
        const QuorlUrl* to = packageToOf(part, made);
        const std::string dir = posixDirname(BxLocalPart::getFilePath(to).getString());
        if (!seen.insert(dir).second)
            continue;
        if (passMemo && !isDirectory(dir.c_str()))
            ++passMemo->stageChanges;  // the listings read so far may lack it
        if (dir.empty() || my_mkdirp(dir.c_str(), 0755) == -1) {
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, dir.c_str()),
                                      BxError::FATAL));
            ok = false;
        }
    }
    if (passMemo)
        passMemo->placing = false;
    return ok;
}

void BxEngineRep::runPackageHandler(BxPart* part, BxErrorList& errors, BxProgressCB progress,
                                    void* progressData, int level)
{
    BxDiscoverCB discoverCB = nullptr;
    void* discoverHandlerData = nullptr;
    BxPackageCB packageCB = nullptr;
    void* handlerData = nullptr;
    if (getHandlers(part->getUrl(), errors, &discoverCB, &discoverHandlerData, &packageCB,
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
