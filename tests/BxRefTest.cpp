// BxRefTest.cpp - references: similarity, the debugging line and the
// inspection line.
#include <BxPart.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

std::string addressOf(const void* object)
{
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
}

class BxRefTest : public ::testing::Test {
protected:
    BxPart from{new QuorlUrl("file:/doc/from.wrl"), 4};
    BxPart to{new QuorlUrl("http://host/to.png"), 7};
    BxPart other{new QuorlUrl("file:/doc/other.wrl"), 9};
};

TEST_F(BxRefTest, KeepsWhatItWasMadeWith)
{
    BxRef ref(&from, &to, BxRef::INLINES | BxRef::DYNAMIC, "maker");
    EXPECT_EQ(ref.getFrom(), &from);
    EXPECT_EQ(ref.getTo(), &to);
    EXPECT_EQ(ref.getFlags(), BxRef::INLINES | BxRef::DYNAMIC);
    EXPECT_STREQ(ref.getGeneratedBy().getString(), "maker");
    EXPECT_STREQ(BxRef(&from, &to, 0, nullptr).getGeneratedBy().getString(), "");
}

TEST_F(BxRefTest, SimilarOnlyWhenPartsFlagsAndGeneratorTextAllMatch)
{
    struct Case {
        const char* what;
        BxPart* from;
        BxPart* to;
        int flags;
        const char* generatedBy;
        bool similar;
    };
    // Each case is compared with a reference from -> to, flags 2, "gen".
    const Case cases[] = {
        {"identical", &from, &to, 2, "gen", true},
        {"other from", &other, &to, 2, "gen", false},
        {"other to", &from, &other, 2, "gen", false},
        {"one more flag", &from, &to, 3, "gen", false},
        {"generator in other case", &from, &to, 2, "GEN", false},
        {"no generator", &from, &to, 2, nullptr, false},
    };
    BxRef base(&from, &to, 2, "gen");
    for (const Case& c : cases) {
        BxRef candidate(c.from, c.to, c.flags, c.generatedBy);
        EXPECT_EQ(static_cast<bool>(base.isSimilar(&candidate)), c.similar) << c.what;
        EXPECT_EQ(static_cast<bool>(candidate.isSimilar(&base)), c.similar) << c.what;
    }
    BxRef nullGenerator(&from, &to, 0, nullptr);
    BxRef emptyGenerator(&from, &to, 0, "");
    EXPECT_TRUE(nullGenerator.isSimilar(&emptyGenerator));
}

TEST_F(BxRefTest, PartsAreComparedByIdentityNotByUrl)
{
    BxPart twin(new QuorlUrl("http://host/to.png"), 7);
    BxRef a(&from, &to, 0, nullptr);
    BxRef b(&from, &twin, 0, nullptr);
    EXPECT_FALSE(a.isSimilar(&b));
}

TEST_F(BxRefTest, DebuggingLineListsFlagLettersLowestBitFirst)
{
    struct Case {
        int flags;
        const char* letters;
    };
    const Case cases[] = {
        {0, ""},
        {3, "ui"},
        {129, "ua"},
        {256, ""},
        {255, "uidrgyca"},
        {BxRef::REFERENCES | 512, "r"},
        {INT_MIN, ""},
    };
    for (const Case& c : cases) {
        BxRef ref(&from, &to, c.flags, nullptr);
        const std::string expected =
            std::string("BxRef \"") + c.letters + "\" <" + addressOf(&ref) + ">:  <4> --> <7>\n";
        EXPECT_EQ(ref.toString().getString(), expected) << "flags " << c.flags;
    }
}

TEST_F(BxRefTest, InspectionLineJoinsLabelsAndNamesTheTarget)
{
    struct Case {
        int flags;
        const char* generatedBy;
        const char* expected;
    };
    const Case cases[] = {
        {0, nullptr, ": http://host/to.png\n"},
        {BxRef::REFERENCES, nullptr, "References: http://host/to.png\n"},
        {BxRef::INLINES | BxRef::REFERENCES, nullptr, "Inlines: http://host/to.png\n"},
        {BxRef::INLINES | BxRef::DEPENDS_UPON, "", "Inlines & Depends upon: http://host/to.png\n"},
        {BxRef::GEN_FROM, "tmpl", "Generated from: http://host/to.png By: tmpl\n"},
        {255, nullptr,
         "Unpatchable & Inlines & Depends upon & Generated from & Dynamically & Directory Contains"
         " & Alias For: http://host/to.png\n"},
        {256, nullptr, ": http://host/to.png\n"},
        // A bit without a label is still taken: the joiner comes, the label is empty.
        {BxRef::INLINES | 256, nullptr, "Inlines & : http://host/to.png\n"},
        {BxRef::REFERENCES | 256, nullptr, ": http://host/to.png\n"},
    };
    for (const Case& c : cases) {
        BxRef ref(&from, &to, c.flags, c.generatedBy);
        EXPECT_STREQ(ref.toInspectString().getString(), c.expected) << "flags " << c.flags;
    }
}

TEST_F(BxRefTest, InspectionLineOfTargetWithoutUrlEndsAfterSeparator)
{
    BxPart noUrl(nullptr, 11);
    BxRef ref(&from, &noUrl, BxRef::UNPATCHABLE, nullptr);
    EXPECT_STREQ(ref.toInspectString().getString(), "Unpatchable: \n");
}

}  // namespace
