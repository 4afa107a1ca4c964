// JnStringTest.cpp - tests of JnString: null input, numbers, appending and deletion.
#include "JnString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(JnString, NullReadsAsEmptyEverywhere)
{
    JnString s(static_cast<const char*>(nullptr));
    EXPECT_STREQ("", s.getString());
    EXPECT_EQ(0, s.getLength());
    EXPECT_TRUE(s == static_cast<const char*>(nullptr));

    s = "abc";
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ("abc", s.getString());
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ("", s.getString());
}

TEST(JnString, IntegerIsWrittenInDecimal)
{
    EXPECT_STREQ("0", JnString(0).getString());
    EXPECT_STREQ("-17", JnString(-17).getString());
    EXPECT_STREQ("2147483647", JnString(INT_MAX).getString());
    EXPECT_STREQ("-2147483648", JnString(INT_MIN).getString());
}

TEST(JnString, AppendingToItselfDoublesTheText)
{
    JnString s("ab");
    s += s;
    EXPECT_STREQ("abab", s.getString());
    s += s.getString();
    EXPECT_STREQ("abababab", s.getString());
    s = s.getString() + 6;
    EXPECT_STREQ("ab", s.getString());
}

TEST(JnString, ComparesByContent)
{
    JnString a("x/y");
    JnString b("x/");
    EXPECT_TRUE(a != b);
    b += "y";
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == "x/y");
    EXPECT_TRUE(a != "x/y/");
    b.makeEmpty();
    EXPECT_TRUE(b == "");
}

TEST(JnString, DeleteSubStringIsInclusiveAndClamped)
{
    struct Case {
        int start, end;
        const char* expected;
    };
    const Case cases[] = {
        {2, 3, "abef"},     {2, -1, "ab"},       {0, -1, ""},         {0, 0, "bcdef"},
        {5, 5, "abcde"},    {4, 100, "abcd"},    {-5, 1, "cdef"},     {6, -1, "abcdef"},
        {100, 200, "abcdef"}, {3, 1, "abcdef"},  {-3, -2, ""},
    };
    for (const Case& c : cases) {
        JnString s("abcdef");
        s.deleteSubString(c.start, c.end);
        EXPECT_STREQ(c.expected, s.getString()) << "deleteSubString(" << c.start << ", " << c.end << ")";
        EXPECT_EQ(static_cast<int>(strlen(c.expected)), s.getLength());
    }

    JnString empty;
    empty.deleteSubString(0);
    EXPECT_STREQ("", empty.getString());
}
