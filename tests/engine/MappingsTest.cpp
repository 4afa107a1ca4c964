// MappingsTest.cpp - the mapping list: adding, replacing, removing, listing,
// and the check of the mappings' targets.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MappingsTest : public ::testing::Test {
protected:
    MappingsTest() : engine(newEngine()) {}

    JnBool add(const char* from, const char* to)
    {
        QuorlUrl fromUrl(from);
        QuorlUrl toUrl(to);
        return engine->addMapping(&fromUrl, &toUrl, errors);
    }

    void remove(const char* from)
    {
        QuorlUrl fromUrl(from);
        EXPECT_TRUE(engine->removeMapping(&fromUrl, errors));
    }

    // "from -> to" for every mapping in list order.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < engine->getNumMappings(); ++i) {
            const QuorlUrl* from = nullptr;
            const QuorlUrl* to = nullptr;
            engine->getIthMapping(i, &from, &to);
            result.push_back(std::string(from->text) + " -> " + to->text);
        }
        return result;
    }

    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
};

TEST_F(MappingsTest, AddingAnExistingFromReplacesItsToInPlace)
{
    EXPECT_TRUE(add("file:/a/", "x/"));
    EXPECT_TRUE(add("file:/b/", "y/"));
    EXPECT_TRUE(add("file:/a/", "z/"));

    EXPECT_EQ(listing(), (std::vector<std::string>{"file:/a/ -> z/", "file:/b/ -> y/"}));
    QuorlUrl a("file:/a/");
    EXPECT_EQ(engine->indexOfMappingFrom(&a), 0);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(MappingsTest, TheEngineKeepsItsOwnCopies)
{
    QuorlUrl* from = new QuorlUrl("file:/a/");
    QuorlUrl* to = new QuorlUrl("x/");
    engine->addMapping(from, to, errors);
    delete from;
    delete to;
    EXPECT_EQ(listing(), (std::vector<std::string>{"file:/a/ -> x/"}));
}

TEST_F(MappingsTest, RemovingTheMiddleMappingShiftsTheLaterOnes)
{
    add("file:/a/", "x/");
    add("file:/b/", "y/");
    add("file:/c/", "z/");

    remove("file:/b/");
    remove("file:/absent/");

    EXPECT_EQ(listing(), (std::vector<std::string>{"file:/a/ -> x/", "file:/c/ -> z/"}));
    QuorlUrl c("file:/c/");
    QuorlUrl b("file:/b/");
    EXPECT_EQ(engine->indexOfMappingFrom(&c), 1);
    EXPECT_EQ(engine->indexOfMappingFrom(&b), -1);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(MappingsTest, EmptyEndsAreRefusedWithFixedTexts)
{
    EXPECT_FALSE(add("", "x/"));
    EXPECT_FALSE(add("file:/a/", ""));
    EXPECT_EQ(engine->getNumMappings(), 0);
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{"FATAL: The \"from\" of a mapping was empty!",
                                        "FATAL: The \"to\" of a mapping was empty!"}));
}

struct MappingCheckCase {
    const char* name;
    const char* to;
    std::vector<std::string> messages;  // one per bad mapping
};

// Test names and ctest listings show the case name, never the bytes.
void PrintTo(const MappingCheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class MappingCheckTest : public MappingsTest,
                         public ::testing::WithParamInterface<MappingCheckCase> {};

TEST_P(MappingCheckTest, ReportsDotsInTheTargetPath)
{
    add("file:/src/", GetParam().to);

    std::vector<std::string> expected;
    for (const std::string& message : GetParam().messages)
        expected.push_back("FATAL: " + message);
    EXPECT_EQ(engine->checkMappings(errors), !expected.empty());
    EXPECT_EQ(errorTexts(errors), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MappingCheckTest,
    ::testing::Values(
        MappingCheckCase{"LeadingDot", "./pkg/", {}},
        MappingCheckCase{"RemoteTarget", "http://example.com", {}},
        MappingCheckCase{"NonLeadingDot", "pkg/./x/",
                         {"Bad mapping \"file:/src/\" --> \"pkg/./x/\"\n"
                          "\t\"pkg/./x/\" has a non-leading \".\"\n"}},
        MappingCheckCase{"DotDot", "../x/",
                         {"Bad mapping \"file:/src/\" --> \"../x/\"\n"
                          "\t\"../x/\" has a \"..\"\n"}},
        MappingCheckCase{"DotAndDotDot", "a/./../b",
                         {"Bad mapping \"file:/src/\" --> \"a/./../b\"\n"
                          "\t\"a/./../b\" has a non-leading \".\"\n"
                          "\t\"a/./../b\" has a \"..\"\n"}}),
    [](const ::testing::TestParamInfo<MappingCheckCase>& info) { return info.param.name; });

TEST_F(MappingsTest, CheckReportsEveryBadMappingInOrder)
{
    add("file:/one/", "../a/");
    add("file:/two/", "ok/");
    add("file:/three/", "b/./c");
    EXPECT_TRUE(engine->checkMappings(errors));
    ASSERT_EQ(errors.getLength(), 2);
    EXPECT_NE(errorTexts(errors)[0].find("file:/one/"), std::string::npos);
    EXPECT_NE(errorTexts(errors)[1].find("file:/three/"), std::string::npos);
}

TEST_F(MappingsTest, CheckWithoutMappingsAnswersTheListsEarlierState)
{
    EXPECT_FALSE(engine->checkMappings(errors));
    errors.append(new BxError("earlier", BxError::WARNING));
    EXPECT_FALSE(engine->checkMappings(errors));
    errors.append(new BxError("earlier", BxError::FATAL));
    EXPECT_TRUE(engine->checkMappings(errors));
    EXPECT_EQ(errors.getLength(), 2);
}

}  // namespace
