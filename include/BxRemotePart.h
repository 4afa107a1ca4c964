/// @file
/// BxRemotePart.h - a part named by a URL that is neither local nor inline data.
#ifndef BX_REMOTE_PART_H
#define BX_REMOTE_PART_H

#include <BxPart.h>

/// A part named by a URL that is neither local nor inline data. The library
/// never fetches it.
class BxRemotePart : public BxPart {
    BX_DECLARE_TYPE()

public:
    /// Whether the part was fetched. The library makes every remote part with
    /// NOT_FETCHED and only saves and restores the value.
    enum FetchState {
        NOT_FETCHED = 0,  ///< never fetched
        FETCHED = 1,      ///< fetched
        FETCH_FAILED = 2  ///< a fetch failed
    };

    /// As the constructor.
    static BxRemotePart* create(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime);
    BxRemotePart(QuorlUrl* url, BxPartID id, FetchState fetchState, long fetchTime);  ///< Takes ownership of url.
    virtual ~BxRemotePart();
    virtual JnString getInspectName() const;  ///< "Remote Document", from the catalog.

    FetchState getTestFetchState();  ///< The fetch state given at construction.
    long getTestFetchTime();         ///< The fetch time given at construction.

    /// Neither immediate data nor local; a URL without a scheme counts as remote.
    static JnBool isRemoteUrl(const QuorlUrl* url);

private:
    long testFetchTime;
    FetchState testFetchState;
};

#endif
