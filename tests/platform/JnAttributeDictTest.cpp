// JnAttributeDictTest.cpp - typed values, gaps, enumeration, copying and
// equality of JnAttributeDict, and the attribute name registry.
#include "JnAttributeDict.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Which typed getters succeed at (id, index).
std::string kindsAt(const JnAttributeDict& dict, int id, int index)
{
    int32_t i;
    float f;
    JnBool b;
    const char* s;
    const JnAttributeDict* d;
    std::string kinds;
    if (dict.getInt32(id, i, index))
        kinds += "i";
    if (dict.getFloat(id, f, index))
        kinds += "f";
    if (dict.getBoolean(id, b, index))
        kinds += "b";
    if (dict.getString(id, s, index))
        kinds += "s";
    if (dict.getAttrDict(id, d, index))
        kinds += "d";
    return kinds;
}

std::vector<int> idsOf(const JnAttributeDict& dict)
{
    std::vector<int> ids;
    for (int i = 0; i < dict.getCount(); ++i)
        ids.push_back(dict.getAttributeId(i));
    return ids;
}

TEST(JnAttributeDict, EachValueReadsBackOnlyAsItsOwnType)
{
    JnAttributeDict inner;
    inner.setInt32(1, 2, 0);
    JnAttributeDict dict;
    dict.setInt32(5, -7, 0);
    dict.setFloat(5, 1.5f, 1);
    dict.setBoolean(5, 1, 2);
    dict.setString(5, "text", 3);
    dict.setAttrDict(5, &inner, 4);

    EXPECT_EQ("i", kindsAt(dict, 5, 0));
    EXPECT_EQ("f", kindsAt(dict, 5, 1));
    EXPECT_EQ("b", kindsAt(dict, 5, 2));
    EXPECT_EQ("s", kindsAt(dict, 5, 3));
    EXPECT_EQ("d", kindsAt(dict, 5, 4));
    EXPECT_EQ("", kindsAt(dict, 5, 5));
    EXPECT_EQ("", kindsAt(dict, 6, 0));

    int32_t i = 0;
    float f = 0;
    JnBool b = 0;
    const char* s = nullptr;
    const JnAttributeDict* d = nullptr;
    ASSERT_TRUE(dict.getInt32(5, i, 0));
    ASSERT_TRUE(dict.getFloat(5, f, 1));
    ASSERT_TRUE(dict.getBoolean(5, b, 2));
    ASSERT_TRUE(dict.getString(5, s, 3));
    ASSERT_TRUE(dict.getAttrDict(5, d, 4));
    EXPECT_EQ(-7, i);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(1, b);
    EXPECT_STREQ("text", s);
    EXPECT_TRUE(*d == inner);
    int count = 0;
    ASSERT_TRUE(dict.getNumValues(5, count));
    EXPECT_EQ(5, count);
}

TEST(JnAttributeDict, ReplacingAValueChangesItsType)
{
    JnAttributeDict dict;
    dict.setString(1, "was a string", 0);
    dict.setInt32(1, 3, 0);
    EXPECT_EQ("i", kindsAt(dict, 1, 0));
    int count = 0;
    ASSERT_TRUE(dict.getNumValues(1, count));
    EXPECT_EQ(1, count);
}

TEST(JnAttributeDict, SettingPastTheEndLeavesAbsentGaps)
{
    JnAttributeDict dict;
    dict.setInt32(1, 9, 3);
    int count = 0;
    ASSERT_TRUE(dict.getNumValues(1, count));
    EXPECT_EQ(4, count);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ("", kindsAt(dict, 1, index)) << index;
    EXPECT_EQ("i", kindsAt(dict, 1, 3));

    dict.setString(1, "fills a gap", 1);
    EXPECT_EQ("s", kindsAt(dict, 1, 1));
    ASSERT_TRUE(dict.getNumValues(1, count));
    EXPECT_EQ(4, count);
}

TEST(JnAttributeDict, BoundAttributeIsPresentWithNoValues)
{
    JnAttributeDict dict;
    int count = -1;
    EXPECT_FALSE(dict.getNumValues(4, count));
    dict.bind(4);
    ASSERT_TRUE(dict.getNumValues(4, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ("", kindsAt(dict, 4, 0));

    dict.setInt32(4, 1, 1);
    dict.bind(4);  // binding again keeps the values
    ASSERT_TRUE(dict.getNumValues(4, count));
    EXPECT_EQ(2, count);
}

TEST(JnAttributeDict, NegativeIndexesAndNullValuesWriteNothing)
{
    JnAttributeDict inner;
    JnAttributeDict dict;
    dict.setInt32(1, 1, -1);
    dict.setFloat(2, 1, -1);
    dict.setBoolean(3, 1, -1);
    dict.setString(4, "x", -1);
    dict.setAttrDict(5, &inner, -1);
    dict.setString(6, nullptr, 0);
    dict.setAttrDict(7, nullptr, 0);
    EXPECT_EQ(0, dict.getCount());

    dict.setInt32(1, 1, 0);
    EXPECT_EQ("", kindsAt(dict, 1, -1));
    EXPECT_EQ("", kindsAt(dict, 1, std::numeric_limits<int>::min()));
}

TEST(JnAttributeDict, AttributesEnumerateInAscendingIdOrder)
{
    JnAttributeDict dict;
    for (int id : {61007, -3, 61001, 0, 61006, 61001})
        dict.setInt32(id, id, 0);
    dict.bind(5);
    EXPECT_EQ((std::vector<int>{-3, 0, 5, 61001, 61006, 61007}), idsOf(dict));
}

// Strings and dictionaries handed out must survive growth of the lists and
// of the dictionary around them (short strings live inside their holder).
TEST(JnAttributeDict, HandedOutStorageStaysValidWhileOtherValuesAreAdded)
{
    JnAttributeDict inner;
    inner.setString(1, "inner", 0);
    JnAttributeDict dict;
    dict.setString(10, "short", 0);
    dict.setAttrDict(10, &inner, 1);
    const char* text = nullptr;
    const JnAttributeDict* held = nullptr;
    ASSERT_TRUE(dict.getString(10, text, 0));
    ASSERT_TRUE(dict.getAttrDict(10, held, 1));

    for (int i = 0; i < 200; ++i) {
        dict.setInt32(10, i, 2 + i);
        dict.setString(11 + i, "after", 0);
        dict.setString(-1 - i, "before", 0);
    }
    EXPECT_STREQ("short", text);
    EXPECT_TRUE(*held == inner);
}

TEST(JnAttributeDict, SetAttrDictCopiesDeeply)
{
    JnAttributeDict leaf;
    leaf.setString(1, "leaf", 0);
    JnAttributeDict middle;
    middle.setAttrDict(2, &leaf, 0);
    JnAttributeDict dict;
    dict.setAttrDict(3, &middle, 0);

    leaf.setString(1, "changed", 0);
    middle.setInt32(2, 0, 0);
    const JnAttributeDict* storedMiddle = nullptr;
    const JnAttributeDict* storedLeaf = nullptr;
    const char* text = nullptr;
    ASSERT_TRUE(dict.getAttrDict(3, storedMiddle, 0));
    ASSERT_TRUE(storedMiddle->getAttrDict(2, storedLeaf, 0));
    ASSERT_TRUE(storedLeaf->getString(1, text, 0));
    EXPECT_STREQ("leaf", text);
}

// A value may be set from storage that the same call replaces.
TEST(JnAttributeDict, SetFromItsOwnStorage)
{
    JnAttributeDict dict;
    dict.setString(1, "a string long enough to live on the heap", 0);
    const char* text = nullptr;
    ASSERT_TRUE(dict.getString(1, text, 0));
    dict.setString(1, text, 0);
    ASSERT_TRUE(dict.getString(1, text, 0));
    EXPECT_STREQ("a string long enough to live on the heap", text);

    dict.setAttrDict(2, &dict, 0);  // a copy of itself as it was
    const JnAttributeDict* self = nullptr;
    ASSERT_TRUE(dict.getAttrDict(2, self, 0));
    EXPECT_EQ((std::vector<int>{1}), idsOf(*self));

    dict.setAttrDict(2, self, 0);  // replaced by a copy of what it held
    const JnAttributeDict* again = nullptr;
    ASSERT_TRUE(dict.getAttrDict(2, again, 0));
    EXPECT_EQ((std::vector<int>{1}), idsOf(*again));
}

TEST(JnAttributeDict, CopyIsDeepAndEqual)
{
    JnAttributeDict inner;
    inner.setString(1, "x", 0);
    JnAttributeDict dict;
    dict.setAttrDict(1, &inner, 2);
    dict.bind(2);
    JnAttributeDict copy(dict);
    EXPECT_TRUE(copy == dict);

    copy.setInt32(1, 0, 0);
    EXPECT_FALSE(copy == dict);
    EXPECT_EQ("", kindsAt(dict, 1, 0));
    const JnAttributeDict* held = nullptr;
    ASSERT_TRUE(dict.getAttrDict(1, held, 2));
    EXPECT_TRUE(*held == inner);
}

TEST(JnAttributeDict, BooleansAreStoredAsZeroOrOne)
{
    JnAttributeDict dict;
    dict.setBoolean(1, 7, 0);
    JnBool b = 0;
    ASSERT_TRUE(dict.getBoolean(1, b, 0));
    EXPECT_EQ(1, b);
}

TEST(JnAttributeDict, EqualityComparesIdsIndexesTypesAndValues)
{
    typedef std::function<void(JnAttributeDict&)> Fill;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Fill left;
        Fill right;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", [](JnAttributeDict&) {}, [](JnAttributeDict&) {}, true},
        {"absent vs bound", [](JnAttributeDict&) {}, [](JnAttributeDict& d) { d.bind(1); }, false},
        {"different ids", [](JnAttributeDict& d) { d.setInt32(1, 5, 0); },
         [](JnAttributeDict& d) { d.setInt32(2, 5, 0); }, false},
        {"different indexes", [](JnAttributeDict& d) { d.setInt32(1, 5, 0); },
         [](JnAttributeDict& d) { d.setInt32(1, 5, 1); }, false},
        {"gap vs value", [](JnAttributeDict& d) { d.setInt32(1, 5, 1); },
         [](JnAttributeDict& d) { d.setInt32(1, 5, 1); d.setInt32(1, 0, 0); }, false},
        {"same gaps", [](JnAttributeDict& d) { d.setInt32(1, 5, 3); },
         [](JnAttributeDict& d) { d.setInt32(1, 5, 3); }, true},
        {"int vs boolean", [](JnAttributeDict& d) { d.setInt32(1, 1, 0); },
         [](JnAttributeDict& d) { d.setBoolean(1, 1, 0); }, false},
        {"different ints", [](JnAttributeDict& d) { d.setInt32(1, 1, 0); },
         [](JnAttributeDict& d) { d.setInt32(1, 2, 0); }, false},
        {"different strings", [](JnAttributeDict& d) { d.setString(1, "a", 0); },
         [](JnAttributeDict& d) { d.setString(1, "b", 0); }, false},
        {"NaN equals itself", [=](JnAttributeDict& d) { d.setFloat(1, nan, 0); },
         [=](JnAttributeDict& d) { d.setFloat(1, nan, 0); }, true},
        {"NaNs with other bits", [=](JnAttributeDict& d) { d.setFloat(1, nan, 0); },
         [=](JnAttributeDict& d) { d.setFloat(1, -nan, 0); }, false},
        {"zero vs negative zero", [](JnAttributeDict& d) { d.setFloat(1, 0.0f, 0); },
         [](JnAttributeDict& d) { d.setFloat(1, -0.0f, 0); }, false},
        {"any true is true", [](JnAttributeDict& d) { d.setBoolean(1, 1, 0); },
         [](JnAttributeDict& d) { d.setBoolean(1, 2, 0); }, true},
        {"nested dictionaries differ deep down",
         [](JnAttributeDict& d) {
             JnAttributeDict leaf, mid;
             leaf.setInt32(1, 1, 0);
             mid.setAttrDict(1, &leaf, 0);
             d.setAttrDict(1, &mid, 0);
         },
         [](JnAttributeDict& d) {
             JnAttributeDict leaf, mid;
             leaf.setInt32(1, 2, 0);
             mid.setAttrDict(1, &leaf, 0);
             d.setAttrDict(1, &mid, 0);
         },
         false},
        {"insertion order does not matter",
         [](JnAttributeDict& d) { d.setInt32(1, 1, 0); d.setInt32(2, 2, 0); },
         [](JnAttributeDict& d) { d.setInt32(2, 2, 0); d.setInt32(1, 1, 0); }, true},
    };
    for (const Case& c : cases) {
        JnAttributeDict left, right;
        c.left(left);
        c.right(right);
        EXPECT_EQ(c.equal, left == right) << c.name;
        EXPECT_EQ(c.equal, right == left) << c.name;
    }
}

TEST(JnAttrRegistry, BindsOverwritesAndForgetsNames)
{
    EXPECT_EQ(nullptr, JnAttrRegistry::getName(-4242));
    JnAttrRegistry::bind(-4242, "FIRST");
    EXPECT_STREQ("FIRST", JnAttrRegistry::getName(-4242));
    JnAttrRegistry::bind(-4242, "SECOND");
    EXPECT_STREQ("SECOND", JnAttrRegistry::getName(-4242));
    JnAttrRegistry::bind(-4242, nullptr);
    EXPECT_EQ(nullptr, JnAttrRegistry::getName(-4242));
}

}  // namespace
