// GeneratedCatalogTest.cpp - the BxMsgs.cat that the build compiles holds every built-in text exactly.
#include <gtest/gtest.h>

#include <nl_types.h>

namespace {

struct Entry {
    int number;
    const char* name;
    const char* text;
};

const Entry kBuiltIn[] = {
#define BX_MSG(number, name, text) {number, #name, text},
#include <BxMsgsTable.inc>
#undef BX_MSG
};

// The C++ literals and the gencat source come from the same table through
// different escaping rules; equal texts show that gencat read them as meant.
TEST(GeneratedCatalog, HoldsEveryBuiltInTextExactly)
{
    nl_catd catalog = catopen("BxMsgs.cat", NL_CAT_LOCALE);
    ASSERT_NE(reinterpret_cast<nl_catd>(-1), catalog) << "BxMsgs.cat not found through NLSPATH";
    for (const Entry& entry : kBuiltIn) {
        const char* text = catgets(catalog, 1, entry.number, nullptr);
        ASSERT_NE(nullptr, text) << entry.name;
        EXPECT_STREQ(entry.text, text) << entry.name;
    }
    const int pastTheLast = sizeof(kBuiltIn) / sizeof(kBuiltIn[0]) + 1;
    EXPECT_EQ(nullptr, catgets(catalog, 1, pastTheLast, nullptr));
    catclose(catalog);
}

}  // namespace
