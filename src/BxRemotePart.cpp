// BxRemotePart.cpp - parts named by URLs that are neither local nor inline data.
#include <BxRemotePart.h>

#include <BxLocalPart.h>
#include <BxMsgs.h>

BX_DEFINE_TYPE(BxRemotePart, BxPart::getClassTypeId(), "BxRemotePart")

BxRemotePart* BxRemotePart::create(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime)
{
    return new BxRemotePart(url, id, fetchState, fetchTime);
}

BxRemotePart::BxRemotePart(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime)
    : BxPart(url, id), testFetchTime(fetchTime), testFetchState(fetchState)
{
}

BxRemotePart::~BxRemotePart() = default;

JnString BxRemotePart::getInspectName() const
{
    return BxMsgs::getMsg(BxMsgs::BX_REMOTE_PART, 1000, 0);
}

BxRemotePart::FetchState BxRemotePart::getTestFetchState()
{
    return testFetchState;
}

long BxRemotePart::getTestFetchTime()
{
    return testFetchTime;
}

JnBool BxRemotePart::isRemoteUrl(const QuorlUrl* url)
{
    if (!url)
        return false;
    return !isImmediateDataUrl(url) && !BxLocalPart::isLocalUrl(url);
}
