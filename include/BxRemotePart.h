// BxRemotePart.h - a part named by a URL that is neither local nor inline data.
#ifndef BX_REMOTE_PART_H
#define BX_REMOTE_PART_H

#include <BxPart.h>

class BxRemotePart : public BxPart {
    BX_DECLARE_TYPE()

public:
    // The library makes every remote part with NOT_FETCHED and only saves and
    // restores the value.
    enum FetchState { NOT_FETCHED = 0, FETCHED = 1, FETCH_FAILED = 2 };

    static BxRemotePart* create(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime);
    BxRemotePart(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime);
    virtual ~BxRemotePart();
    virtual JnString getInspectName() const;

    FetchState getTestFetchState();
    long getTestFetchTime();

    // Neither immediate data nor local; a URL without a scheme counts as remote.
    static JnBool isRemoteUrl(const QuorlUrl* url);

private:
    long testFetchTime;
    FetchState testFetchState;
};

#endif
