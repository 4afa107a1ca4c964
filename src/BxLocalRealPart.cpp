// BxLocalRealPart.cpp - local parts backed by an existing author file, whose
// path and modification time are found on first demand.
#include <BxLocalRealPart.h>

#include <BxMsgs.h>
#include <JnDebug.h>
#include <QuorlUrl.h>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kUnit[] = "BxLocalRealPart.cpp";

BX_DEFINE_TYPE(BxLocalRealPart, BxLocalPart::getClassTypeId(), "BxLocalRealPart")

BxLocalRealPart* BxLocalRealPart::create(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime)
{
    return new BxLocalRealPart(url, id, authorFile, authorTime);
}

BxLocalRealPart::BxLocalRealPart(QuorlUrl* url, BxPartID id, const char* authorFile, long authorTime)
    : BxLocalPart(url, id), authorFile(authorFile), authorTime(authorTime)
{
}

BxLocalRealPart::~BxLocalRealPart() = default;

JnString BxLocalRealPart::getInspectName() const
{
    return BxMsgs::getMsg(BxMsgs::BX_LOCAL_REAL_PART, 1000, 0);
}

JnBool BxLocalRealPart::isLocalRealUrl(const QuorlUrl* url)
{
    return isLocalUrl(url) && url->path && access(getFilePath(url).getString(), F_OK) == 0;
}

// Nothing is stored on failure, so a later call looks (and warns) again.
const JnString& BxLocalRealPart::getAuthorFile() const
{
    if (authorFile.getLength() > 0)
        return authorFile;
    const QuorlUrl* url = getUrl();
    if (!url || !url->path || !url->scheme) {
        JnDebug::warn(kUnit, __LINE__, "url missing scheme!");
        return authorFile;
    }
    if (strcasecmp(url->scheme, "file") != 0) {
        JnDebug::warn(kUnit, __LINE__, "BxLocalRealPart not using file: scheme!");
        return authorFile;
    }

    // Params, query and fragment name no part of the file.
    const QuorlUrl fileUrl(url->scheme, url->netloc, url->path, nullptr, nullptr, nullptr);
    const JnString filePath = getFilePath(&fileUrl);
    const char* candidate = filePath.getString();
    if (candidate[0] != '/')
        JnDebug::warn(kUnit, __LINE__, "wow! non-absolute path in \"%s\"?\n", fileUrl.text);

    struct stat status;
    if (stat(candidate, &status) != 0) {
        JnDebug::warn(kUnit, __LINE__, "Can't stat \"%s\"\n", candidate);
        return authorFile;
    }
    authorFile = candidate;
    authorTime = status.st_mtime;
    return authorFile;
}

long BxLocalRealPart::getAuthorTime() const
{
    (void)getAuthorFile();
    return authorTime;
}
