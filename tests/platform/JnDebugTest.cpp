// JnDebugTest.cpp - tests of internal warnings: formatting, handlers and the default output.
#include "JnDebug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Warning {
    std::string unit;
    int line;
    std::string text;
};

std::vector<Warning> captured;

void capture(const char* unit, int line, const char* text)
{
    captured.push_back(Warning{unit, line, text});
}

// Routes warnings into `captured` for the life of the fixture.
class JnDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured.clear();
        previous_ = JnDebug::setWarnHandler(capture);
    }
    void TearDown() override { JnDebug::setWarnHandler(previous_); }

    JnDebug::WarnHandler previous_ = nullptr;
};

}  // namespace

TEST_F(JnDebugTest, FormatsTheWholeTextForTheHandler)
{
    const std::string longArgument(10000, 'x');
    JnDebug::warn("BxPart.cpp", 42, "can't resolve \"%s\" (%d)", longArgument.c_str(), -3);
    JnDebug::warn("BxRef.cpp", 7, "plain");
    ASSERT_EQ(2u, captured.size());
    EXPECT_EQ("BxPart.cpp", captured[0].unit);
    EXPECT_EQ(42, captured[0].line);
    EXPECT_EQ("can't resolve \"" + longArgument + "\" (-3)", captured[0].text);
    EXPECT_EQ("plain", captured[1].text);
}

TEST_F(JnDebugTest, SettingAHandlerReturnsThePreviousOne)
{
    EXPECT_EQ(&capture, JnDebug::setWarnHandler(nullptr));
    const JnDebug::WarnHandler defaultHandler = JnDebug::setWarnHandler(capture);
    EXPECT_NE(nullptr, defaultHandler);
    EXPECT_NE(&capture, defaultHandler);
}

TEST(JnDebug, DefaultHandlerWritesOneLineToStderr)
{
    const JnDebug::WarnHandler previous = JnDebug::setWarnHandler(nullptr);
    testing::internal::CaptureStderr();
    JnDebug::warn("unit.cpp", 12, "lost %s", "it");
    JnDebug::warn("unit.cpp", 13, "ends in a newline\n");
    const std::string output = testing::internal::GetCapturedStderr();
    JnDebug::setWarnHandler(previous);
    EXPECT_EQ("unit.cpp:12: warning: lost it\nunit.cpp:13: warning: ends in a newline\n", output);
}
