// RefEncodingTest.cpp - how a URL text is made fit to be written raw into a
// document: what gets percent-encoded and what stays.
#include "BxRefScan.h"

#include <gtest/gtest.h>

namespace {

TEST(RefEncoding, PercentEncodesOnlyWhatAUrlMayNotHoldRaw)
{
    struct Case {
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"img/a.png", "img/a.png"},
        {"../a b.png", "../a%20b.png"},
        {"caf\xC3\xA9.png", "caf%C3%A9.png"},
        {"caf\xE9.png", "caf%E9.png"},
        {"100%25.png", "100%25.png"},                 // an escape is never escaped again
        {"a%20b.png", "a%20b.png"},
        {"a%3Bb.png;p?q=1&r=%2F#frag", "a%3Bb.png;p?q=1&r=%2F#frag"},
        {"tab\there\x7F", "tab%09here%7F"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"()'!*$,=@:+~", "()'!*$,=@:+~"},
        {std::string("nul\0x", 5), "nul%00x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BxRefScan::encodeUrl(c.url), c.expected) << c.url;
}

TEST(RefEncoding, EncodingTwiceChangesNothing)
{
    const std::string once = BxRefScan::encodeUrl("a b/\xC3\xA9 \"x\" 100%.png");
    EXPECT_EQ(BxRefScan::encodeUrl(once), once);
}

}  // namespace
