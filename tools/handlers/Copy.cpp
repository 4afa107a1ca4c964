// Copy.cpp - the handler for every file that is no web document: no
// references, and a packaged copy that is the file itself, byte for byte,
// with its permission bits, copied by a worker thread while the pass goes on.
// Packaging again, an unchanged file's output is taken over from the saved
// package instead (Reuse.h).
#include "BxSha256.h"
#include "BxWebHandlers.h"
#include "Reuse.h"
#include "WebInternal.h"
#include "WritePool.h"

#include <BxPacker.h>
#include <BxPart.h>
#include <JnString.h>

#include <string>

namespace {

// The source's stamp before its bytes are copied (a change while they are
// makes the next run copy it again), and its digest where it is to be had:
// what the record keeps of it. False when it has no stamp.
bool describeSource(const bxweb::Reuse& reuse, const char* path, bxweb::PackagedOutput& output)
{
    if (!bxweb::statFile(path, output.source))
        return false;
    std::string why;
    if (!reuse.comparesContent())
        output.digest = reuse.savedDigest(path, output.source);
    else if (!BxSha256::ofFile(path, output.digest, why))
        output.digest.clear();  // the copy says why
    return true;
}

class CopyPacker : public BxPacker {
public:
    CopyPacker(BxWebContext* context, BxEngine* engine, const BxEngine* constEngine, BxErrorList& errors,
               BxProgressCB progress, void* progressData, int level)
        : BxPacker(engine, constEngine, errors, progress, progressData, level), context_(context)
    {
    }

    // Nothing to find; a file that cannot be read is better known now than
    // when the package is half written.
    JnBool discoverFile(const char* fromPath, const char*) override
    {
        std::string why;
        if (bxweb::canRead(fromPath, why))
            return true;
        bxweb::fatal(errors, "Can't read \"" + bxweb::printable(fromPath) + "\": " + why);
        return false;
    }

    JnBool packageFile(const char* fromPath, const char* toPath) override
    {
        bxweb::Reuse* reuse = bxweb::reuseOf(context_);
        bxweb::PackagedOutput output;
        output.outputPath = part->getOutputPath().getString();
        // Only a file the saved package holds may be taken over from there:
        // the others are looked at by the worker that copies them.
        const bool described = reuse && reuse->isRecorded(fromPath, output.format);
        const bool recording = described && describeSource(*reuse, fromPath, output);
        if (recording) {
            std::string why;
            if (reuse->takeOver(fromPath, output, toPath, why)) {
                reuse->record(fromPath, std::move(output));
                return true;
            }
            if (!why.empty()) {
                bxweb::fatal(errors, "Can't take \"" + bxweb::printable(toPath)
                                         + "\" over from the saved package: " + why);
                return false;
            }
        }
        bxweb::WritePool* pool = bxweb::passWriter(context_, getConstEngine());
        const bxweb::Creation creation = pool ? pool->creation() : bxweb::Creation::NAMED;
        bxweb::WritePool::Work copy = [from = std::string(fromPath), to = std::string(toPath), reuse, described,
                                       creation, recording = recording,
                                       output = std::move(output)](std::string& failure) mutable {
            if (reuse && !described)
                recording = describeSource(*reuse, from.c_str(), output);
            std::string why;
            if (!bxweb::copyFile(from.c_str(), to.c_str(), why, creation)) {
                failure = "Can't copy \"" + bxweb::printable(from) + "\" to \"" + bxweb::printable(to) + "\": " + why;
                return false;
            }
            if (recording && bxweb::statFile(to.c_str(), output.output))
                reuse->record(from, std::move(output));
            return true;
        };
        return bxweb::doOrQueue(pool, std::move(copy), 0, errors);
    }

private:
    BxWebContext* context_;  // may be null: then each copy is made at once
};

}  // namespace

JnBool bxDiscoverCopy(BxEngine* engine, BxErrorList& errors, void*, BxProgressCB progress, void* progressData,
                      int level)
{
    CopyPacker packer(nullptr, engine, engine, errors, progress, progressData, level);
    return packer.doDiscover();
}

JnBool bxPackageCopy(const BxEngine* engine, BxErrorList& errors, void* context, BxProgressCB progress,
                     void* progressData, int level)
{
    CopyPacker packer(static_cast<BxWebContext*>(context), nullptr, engine, errors, progress, progressData, level);
    return packer.doPackage();
}

JnBool bxRegisterCopyHandler(BxEngine& engine)
{
    return engine.registerHandlers("*", bxDiscoverCopy, nullptr, bxPackageCopy, nullptr);
}
