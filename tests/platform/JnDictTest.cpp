// JnDictTest.cpp - tests of JnDict: first-entry order through replacement, removal and growth.
#include "JnDict.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

static void* valueFor(unsigned long key)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(key * 10 + 1));
}

static std::vector<unsigned long> keysOf(const JnDict& dict)
{
    JnVoidList keys, values;
    dict.makePList(keys, values);
    EXPECT_EQ(keys.getLength(), values.getLength());
    std::vector<unsigned long> result;
    for (int i = 0; i < keys.getLength(); ++i)
        result.push_back(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(keys[i])));
    return result;
}

static std::vector<std::pair<unsigned long, void*>> applied;

static void collect(unsigned long key, void* value)
{
    applied.emplace_back(key, value);
}

TEST(JnDict, ListsKeysInFirstEntryOrder)
{
    JnDict dict;
    const unsigned long keys[] = {42, 7, ULONG_MAX, 0, 1000};
    for (unsigned long key : keys)
        EXPECT_TRUE(dict.enter(key, valueFor(key)));
    EXPECT_FALSE(dict.enter(7, valueFor(99)));  // replaced in place

    EXPECT_EQ(5, dict.getCount());
    EXPECT_EQ((std::vector<unsigned long>{42, 7, ULONG_MAX, 0, 1000}), keysOf(dict));
    void* value = nullptr;
    EXPECT_TRUE(dict.find(7, value));
    EXPECT_EQ(valueFor(99), value);
    EXPECT_TRUE(dict.find(ULONG_MAX, value));
    EXPECT_EQ(valueFor(ULONG_MAX), value);

    applied.clear();
    dict.applyToAll(collect);
    ASSERT_EQ(5u, applied.size());
    EXPECT_EQ(42ul, applied[0].first);
    EXPECT_EQ(valueFor(99), applied[1].second);
    EXPECT_EQ(1000ul, applied[4].first);
}

TEST(JnDict, RemovedKeysLeaveTheListingAndReturnAtTheEnd)
{
    JnDict dict;
    for (unsigned long key = 1; key <= 4; ++key)
        dict.enter(key, valueFor(key));
    EXPECT_TRUE(dict.remove(2));
    EXPECT_FALSE(dict.remove(2));
    EXPECT_FALSE(dict.remove(9));

    void* value = valueFor(77);
    EXPECT_FALSE(dict.find(2, value));
    EXPECT_EQ(valueFor(77), value);  // untouched when absent
    EXPECT_EQ(3, dict.getCount());
    EXPECT_EQ((std::vector<unsigned long>{1, 3, 4}), keysOf(dict));

    EXPECT_TRUE(dict.enter(2, valueFor(2)));
    EXPECT_EQ((std::vector<unsigned long>{1, 3, 4, 2}), keysOf(dict));
}

// Enough removals to compact the entries several times over.
TEST(JnDict, OrderAndValuesSurviveManyRemovals)
{
    JnDict dict(3);
    const unsigned long count = 5000;
    for (unsigned long key = 0; key < count; ++key)
        dict.enter(key * 7919, valueFor(key));
    std::vector<unsigned long> expected;
    for (unsigned long key = 0; key < count; ++key) {
        if (key % 4 != 3)
            EXPECT_TRUE(dict.remove(key * 7919));
        else
            expected.push_back(key * 7919);
    }
    EXPECT_EQ(static_cast<int>(expected.size()), dict.getCount());
    EXPECT_EQ(expected, keysOf(dict));
    for (unsigned long key = 0; key < count; ++key) {
        void* value = nullptr;
        EXPECT_EQ(key % 4 == 3, dict.find(key * 7919, value) != 0);
        if (key % 4 == 3) {
            EXPECT_EQ(valueFor(key), value);
        }
    }
    EXPECT_FALSE(dict.enter(3 * 7919, valueFor(1)));
    EXPECT_EQ(expected, keysOf(dict));
}

TEST(JnDict, ClearEmptiesAndMakePListReplacesTheLists)
{
    JnDict dict;
    dict.enter(5, valueFor(5));
    dict.enter(6, valueFor(6));
    dict.remove(5);
    dict.clear();
    EXPECT_EQ(0, dict.getCount());
    void* value = nullptr;
    EXPECT_FALSE(dict.find(6, value));

    JnVoidList keys, values;
    keys.append(nullptr);
    values.append(nullptr);
    dict.makePList(keys, values);
    EXPECT_EQ(0, keys.getLength());
    EXPECT_EQ(0, values.getLength());

    EXPECT_TRUE(dict.enter(6, valueFor(6)));
    EXPECT_EQ((std::vector<unsigned long>{6}), keysOf(dict));
}
