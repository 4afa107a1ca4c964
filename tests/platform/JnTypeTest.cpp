// JnTypeTest.cpp - tests of JnType: creation by name, parents and derivation.
//
// The type table is process-wide, so every name here carries the test's prefix.
#include "JnType.h"

#include <gtest/gtest.h>

TEST(JnType, CreatedTypesAreFoundByNameWithTheirParents)
{
    const JnType root = JnType::createType(JnType(), "JnTypeTest.Part");
    const JnType child = JnType::createType(root, "JnTypeTest.LocalPart");
    const JnType grandChild = JnType::createType(child, "JnTypeTest.LocalRealPart");

    EXPECT_FALSE(root.isBad());
    EXPECT_STREQ("JnTypeTest.LocalPart", child.getName());
    EXPECT_TRUE(root.getParent().isBad());
    EXPECT_EQ(child, grandChild.getParent());
    EXPECT_EQ(grandChild, JnType::fromName("JnTypeTest.LocalRealPart"));
    EXPECT_NE(child, grandChild);
}

TEST(JnType, CreatingAnExistingNameReturnsTheTypeUnchanged)
{
    const JnType root = JnType::createType(JnType(), "JnTypeTest.Root");
    const JnType other = JnType::createType(JnType(), "JnTypeTest.Other");
    const JnType child = JnType::createType(root, "JnTypeTest.Child");

    const JnType again = JnType::createType(other, "JnTypeTest.Child");
    EXPECT_EQ(child, again);
    EXPECT_EQ(root, again.getParent());
}

TEST(JnType, DerivationFollowsTheParents)
{
    const JnType base = JnType::createType(JnType(), "JnTypeTest.Base");
    const JnType left = JnType::createType(base, "JnTypeTest.Left");
    const JnType leftLeaf = JnType::createType(left, "JnTypeTest.LeftLeaf");
    const JnType right = JnType::createType(base, "JnTypeTest.Right");

    EXPECT_TRUE(leftLeaf.isDerivedFrom(leftLeaf));
    EXPECT_TRUE(leftLeaf.isDerivedFrom(left));
    EXPECT_TRUE(leftLeaf.isDerivedFrom(base));
    EXPECT_FALSE(leftLeaf.isDerivedFrom(right));
    EXPECT_FALSE(base.isDerivedFrom(left));
}

TEST(JnType, BadTypeHasNoNameAndDerivesFromNothing)
{
    const JnType bad;
    const JnType base = JnType::createType(JnType(), "JnTypeTest.Solid");
    EXPECT_TRUE(bad.isBad());
    EXPECT_STREQ("", bad.getName());
    EXPECT_TRUE(bad.getParent().isBad());
    EXPECT_EQ(bad, JnType::fromName("JnTypeTest.NeverCreated"));
    EXPECT_TRUE(JnType::fromName(nullptr).isBad());
    EXPECT_TRUE(JnType::createType(base, nullptr).isBad());
    EXPECT_FALSE(bad.isDerivedFrom(bad));
    EXPECT_FALSE(bad.isDerivedFrom(base));
    EXPECT_FALSE(base.isDerivedFrom(bad));
}
