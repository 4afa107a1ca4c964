// JnVoidListTest.cpp - tests of JnVoidList and Vector: editing and the bounds check.
#include "JnVoidList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

static int items[5];

static std::string contents(const JnVoidList& list)
{
    std::string text;
    for (int i = 0; i < list.getLength(); ++i)
        text += std::to_string(static_cast<int*>(list[i]) - items);
    return text;
}

TEST(JnVoidList, InsertRemoveAndTruncateKeepTheOrder)
{
    JnVoidList list;
    list.append(&items[1]);
    list.append(&items[3]);
    list.insert(&items[0], 0);
    list.insert(&items[2], 2);
    list.insert(&items[4], 4);
    EXPECT_EQ("01234", contents(list));

    list.remove(2);
    EXPECT_EQ("0134", contents(list));
    list.remove(3);
    EXPECT_EQ("013", contents(list));
    list.truncate(3);
    EXPECT_EQ("013", contents(list));
    list.truncate(1);
    EXPECT_EQ("0", contents(list));
    list.truncate(0);
    EXPECT_EQ(0, list.getLength());
}

TEST(JnVoidList, FindGivesTheFirstPosition)
{
    JnVoidList list;
    list.append(&items[0]);
    list.append(&items[1]);
    list.append(&items[0]);
    EXPECT_EQ(0, list.find(&items[0]));
    EXPECT_EQ(1, list.find(&items[1]));
    EXPECT_EQ(-1, list.find(&items[2]));
    list[0] = &items[2];
    EXPECT_EQ(2, list.find(&items[0]));
    EXPECT_EQ(0, list.find(&items[2]));
}

TEST(JnVoidListDeathTest, BadPositionIsReportedAndAborts)
{
    struct Case {
        const char* what;
        std::function<void(JnVoidList&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"index -1", [](JnVoidList& l) { (void)l[-1]; }, "operator\\[\\]: position -1 .* length 3"},
        {"index past the end", [](JnVoidList& l) { (void)l[3]; }, "operator\\[\\]: position 3 .* length 3"},
        {"insert past the end", [](JnVoidList& l) { l.insert(nullptr, 4); }, "insert: position 4 .* length 3"},
        {"insert before 0", [](JnVoidList& l) { l.insert(nullptr, -1); }, "insert: position -1 .* length 3"},
        {"remove at the end", [](JnVoidList& l) { l.remove(3); }, "remove: position 3 .* length 3"},
        {"truncate to more", [](JnVoidList& l) { l.truncate(4); }, "truncate: position 4 .* length 3"},
        {"truncate below 0", [](JnVoidList& l) { l.truncate(-1); }, "truncate: position -1 .* length 3"},
    };
    for (const Case& c : cases) {
        JnVoidList list;
        for (int i = 0; i < 3; ++i)
            list.append(&items[i]);
        EXPECT_DEATH(c.call(list), std::string("JnVoidList.cpp:[0-9]+: warning: JnVoidList::") + c.message)
            << c.what;
    }
}

TEST(JnVoidListDeathTest, EmptyListHasNoPositionZero)
{
    JnVoidList list;
    EXPECT_DEATH((void)list[0], "position 0 .* length 0");
    Vector<int> typed;
    EXPECT_DEATH(typed.remove(0), "position 0 .* length 0");
}

TEST(Vector, HoldsTypedPointers)
{
    Vector<int> vector;
    vector.append(&items[2]);
    vector.append(&items[4]);
    EXPECT_EQ(2, vector.getLength());
    EXPECT_EQ(&items[4], vector[1]);
    EXPECT_EQ(1, vector.find(&items[4]));
    vector.remove(0);
    EXPECT_EQ(&items[4], vector[0]);
    vector.truncate(0);
    EXPECT_EQ(0, vector.getLength());
}
