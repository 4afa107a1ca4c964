/// @file
/// MemoGauge.h - whether a memo answers enough of its look-ups to be worth
/// asking.
#ifndef QUORL_MEMO_GAUGE_H
#define QUORL_MEMO_GAUGE_H

/// A memo costs every look-up a key, a probe and, on a miss, an entry, and
/// saves only where it holds the answer: over a set whose keys seldom come
/// back it costs more than it saves. The gauge counts the hits of each window
/// of look-ups; after one with too few of them the memo is passed by for as
/// many windows' worth of keys as there were such windows in a row, doubled
/// each time, then asked again. What the memo answers never changes with
/// it, only whether it is asked.
class MemoGauge {
public:
    /// Whether to look the next key up (and remember its answer on a miss).
    bool ask()
    {
        if (passing_ == 0)
            return true;
        --passing_;
        return false;
    }
    /// The outcome of a look-up made.
    void count(bool hit)
    {
        hits_ += hit ? 1 : 0;
        if (++lookups_ < kWindow)
            return;
        if (hits_ * 5 < lookups_ * 2) {  // fewer than two in five
            passing_ = kWindow << poorWindows_;
            poorWindows_ = poorWindows_ < kMostDoublings ? poorWindows_ + 1 : poorWindows_;
        } else {
            poorWindows_ = 0;
        }
        lookups_ = 0;
        hits_ = 0;
    }

private:
    static const unsigned kWindow = 2048;
    static const unsigned kMostDoublings = 6;
    unsigned lookups_ = 0;
    unsigned hits_ = 0;
    unsigned poorWindows_ = 0;  // windows in a row with too few hits
    unsigned passing_ = 0;  // keys still to pass by
};

#endif
