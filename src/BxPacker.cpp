// BxPacker.cpp - the handler base class: the part being handled, the file
// locations from the engine, reference reporting, nested progress reports and
// message formatting.
#include <BxPacker.h>

#include "BxMsgsP.h"
#include "engine/BxEngineRep.h"

#include <BxEngine.h>
#include <BxError.h>
#include <BxErrorList.h>
#include <BxLocalPart.h>
#include <BxMsgs.h>
#include <BxPart.h>
#include <BxRef.h>
#include <JnDebug.h>
#include <QuorlUrl.h>
#include <i18n.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

static const char kUnit[] = "BxPacker.cpp";

BxPacker::BxPacker(BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors,
                   BxProgressCB progress, void* progressData, int level)
    : part(nullptr),
      url(nullptr),
      errors(errors),
      engine(engine),
      constEngine(constEngine),
      progressCB(progress),
      progressData(progressData),
      level(level)
{
    const BxEngine* current = getConstEngine();
    part = current ? current->getCurrentPart() : nullptr;
    url = part ? part->getUrl() : nullptr;
}

BxPacker::~BxPacker() {}

JnBool BxPacker::doDiscover()
{
    if (!part) {
        JnDebug::warn(kUnit, __LINE__, "doDiscover() outside a handler call: no current part");
        return false;
    }
    QuorlUrl* from = getConstEngine()->getDiscoverFrom(part);
    QuorlUrl* to = getConstEngine()->getDiscoverTo(part);
    const JnString fromPath = BxLocalPart::getFilePath(from);
    const JnString toPath = BxLocalPart::getFilePath(to);
    JnBool result = discoverFile(fromPath.getString(), to ? toPath.getString() : nullptr);
    delete from;
    delete to;
    return result;
}

JnBool BxPacker::doPackage()
{
    if (!part) {
        JnDebug::warn(kUnit, __LINE__, "doPackage() outside a handler call: no current part");
        return false;
    }
    // getPackageFrom and getPackageTo, without their copies.
    std::unique_ptr<QuorlUrl> made;
    const JnString fromPath = BxLocalPart::getFilePath(part->getUrl());
    const JnString toPath = BxLocalPart::getFilePath(getConstEngine()->rep->packageToOf(part, made));
    return packageFile(fromPath.getString(), toPath.getString());
}

BxEngine* BxPacker::getEngine() const
{
    return engine;
}

const BxEngine* BxPacker::getConstEngine() const
{
    return engine ? engine : constEngine;
}

static QuorlUrl resolveRef(const BxEngine* engine, const BxPart* from, const char* ref)
{
    return BxEngineRep::resolveAsWritten(from, ref, engine->isTrustedRef(ref));
}

JnBool BxPacker::addRef(BxPart* from, const char* ref, int flags)
{
    if (!ref || !*ref)
        return true;
    if (!engine || !from) {
        JnDebug::warn(kUnit, __LINE__, "addRef(\"%s\") without an engine or a part", ref);
        return false;
    }

    const BxEngineRep& rep = *engine->rep;
    BxPart* target = rep.rememberedRefTarget(from, ref);
    if (!target) {
        const QuorlUrl chosenUrl = resolveRef(getConstEngine(), from, ref);
        const QuorlUrl* chosen = &chosenUrl;
        if (BxPart::isImmediateDataUrl(chosen)) {
            rep.rememberRefTarget(nullptr);
            return true;
        }

        target = engine->getPart(chosen);
        rep.rememberRefTarget(target);
        if (!target) {
            errors.append(new BxError(BxMsgs::getMsg(BxMsgs::DOC_HAS_BAD_REF, 10000, 2,
                                                     from->getUrl()->text, chosen->text),
                                      BxError::FATAL));
            return false;
        }
    }
    from->addReference(new BxRef(from, target, flags, nullptr));  // drops a duplicate itself
    return true;
}

JnBool BxPacker::addRef(const char* ref, int flags)
{
    return addRef(part, ref, flags);
}

JnBool BxPacker::patchRef(BxPart* from, const char* ref, JnString& out)
{
    if (!ref || !*ref)
        return false;
    const BxEngine* current = getConstEngine();
    if (!current || !from) {
        JnDebug::warn(kUnit, __LINE__, "patchRef(\"%s\") without an engine or a part", ref);
        return false;
    }
    return current->rep->patchRef(from, ref, out, errors);
}

JnBool BxPacker::patchRef(const char* ref, JnString& out)
{
    return patchRef(part, ref, out);
}

void BxPacker::progress(int index, int last)
{
    if (progressCB)
        progressCB(getConstEngine(), errors, progressData, level + 1, index, last);
}

// printf into a text sized from the formatted length, whatever it is.
static JnString formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    const int length = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) {
        va_end(args);
        return JnString();
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return JnString(buffer.data());
}

JnString BxPacker::TwoStringMsg(const char* msg, const char* s1, const char* s2, const char* s3,
                                const char* s4, const char* s5, const char* s6)
{
    const char* format = msg ? i18n::getMsg(msg, nullptr) : nullptr;
    if (!format)
        return JnString();
    // A translated text is data: only string conversions for the six texts
    // are formatted, anything else is shown as written.
    if (!BxMsgsP::isPlainStringFormat(format, 6))
        return JnString(format);
    return formatText(format, s1 ? s1 : "", s2 ? s2 : "", s3 ? s3 : "", s4 ? s4 : "",
                      s5 ? s5 : "", s6 ? s6 : "");
}
