// i18nTest.cpp - tests of the message translation hook, which translates nothing.
#include "i18n.h"

#include <gtest/gtest.h>

TEST(i18n, GivesTheMessageItself)
{
    const char* message = "%s and %s";
    EXPECT_EQ(message, i18n::getMsg(message, nullptr));
    EXPECT_EQ(message, i18n::getMsg(message, "domain"));
    EXPECT_EQ(nullptr, i18n::getMsg(nullptr, nullptr));
}
