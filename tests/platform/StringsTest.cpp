// StringsTest.cpp - tests of the Strings array helpers.
#include "Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::vector<std::string> piecesOf(char* const* array)
{
    std::vector<std::string> pieces;
    for (int i = 0; i < Strings::count(array); ++i)
        pieces.emplace_back(array[i]);
    return pieces;
}

TEST(Strings, SplitDropsEmptyPieces)
{
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"docs/img/a.gif", '/', {"docs", "img", "a.gif"}},
        {"/a//b/", '/', {"a", "b"}},
        {"///", '/', {}},
        {"", '/', {}},
        {nullptr, '/', {}},
        {"plain", '/', {"plain"}},
        {"a,b", '/', {"a,b"}},
        {"a b", '\0', {"a b"}},
    };
    for (const Case& c : cases) {
        char** array = Strings::split(c.text, c.sep);
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(nullptr, array[c.expected.size()]) << (c.text ? c.text : "(null)");
        EXPECT_EQ(c.expected, piecesOf(array)) << (c.text ? c.text : "(null)");
        Strings::del(array);
    }
}

TEST(Strings, RemoveMatchesKeepsTheOtherPiecesInOrder)
{
    char** array = Strings::split("./a/./b/../.", '/');
    Strings::removeMatches(array, ".");
    EXPECT_EQ((std::vector<std::string>{"a", "b", ".."}), piecesOf(array));
    Strings::removeMatches(array, "zzz");
    EXPECT_EQ(3, Strings::count(array));
    Strings::removeMatches(array, nullptr);
    EXPECT_EQ(3, Strings::count(array));
    Strings::removeMatches(array, "a");
    Strings::removeMatches(array, "b");
    Strings::removeMatches(array, "..");
    EXPECT_EQ(0, Strings::count(array));
    EXPECT_EQ(nullptr, array[0]);
    Strings::del(array);
}

TEST(Strings, NullArrayIsAccepted)
{
    EXPECT_EQ(0, Strings::count(nullptr));
    Strings::removeMatches(nullptr, "x");
    Strings::del(nullptr);
}

// Arrays put together with malloc and strdup are released by del alike.
TEST(Strings, DelFreesHandMadeArrays)
{
    char** array = static_cast<char**>(malloc(3 * sizeof(char*)));
    array[0] = strdup("one");
    array[1] = strdup("two");
    array[2] = nullptr;
    Strings::removeMatches(array, "one");
    EXPECT_EQ((std::vector<std::string>{"two"}), piecesOf(array));
    Strings::del(array);
}
