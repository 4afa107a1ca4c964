// MemoGaugeTest.cpp - a memo is asked while it answers enough of its
// look-ups, and passed by for ever longer after windows that answer too few.
#include "internal/MemoGauge.h"

#include <gtest/gtest.h>

namespace {

const int kWindow = 2048;

// Asks gauge for a window's worth of keys, each a hit when hit(i) says so;
// how many of them it let through.
template <typename Hit>
int runWindow(MemoGauge& gauge, Hit hit)
{
    int asked = 0;
    for (int i = 0; i < kWindow; ++i) {
        if (gauge.ask()) {
            gauge.count(hit(asked));
            ++asked;
        }
    }
    return asked;
}

TEST(MemoGaugeTest, AsksWhileTwoInFiveHit)
{
    MemoGauge gauge;
    for (int window = 0; window < 10; ++window)
        EXPECT_EQ(runWindow(gauge, [](int i) { return i % 5 < 2; }), kWindow) << window;
}

TEST(MemoGaugeTest, PassesByForLongerAfterEachPoorWindowAndAsksAgainAfterAGoodOne)
{
    MemoGauge gauge;
    const auto poor = [](int i) { return i % 5 == 0; };
    EXPECT_EQ(runWindow(gauge, poor), kWindow);  // poor: the next window is passed by
    EXPECT_EQ(runWindow(gauge, poor), 0);
    EXPECT_EQ(runWindow(gauge, poor), kWindow);  // poor again: two windows
    EXPECT_EQ(runWindow(gauge, poor), 0);
    EXPECT_EQ(runWindow(gauge, poor), 0);
    EXPECT_EQ(runWindow(gauge, [](int) { return true; }), kWindow);  // good: asked on
    EXPECT_EQ(runWindow(gauge, poor), kWindow);  // poor after a good one: one window again
    EXPECT_EQ(runWindow(gauge, poor), 0);
    EXPECT_EQ(runWindow(gauge, poor), kWindow);
}

}  // namespace
