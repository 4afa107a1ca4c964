// GoldenTest.cpp - the example site packaged byte for byte as the committed
// tree tests/tools/golden/site-stage says.
#include "BxpackHarness.h"

namespace {

TEST_F(BxpackTest, ExampleSitePackagesToTheGoldenStage)
{
    copyTree(std::string(BX_SOURCE_DIR) + "/examples/site", path("site"));
    const RunResult result = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Packaged 28 files into pkg/stage\nRoot page: pkg/stage/index.html\n");

    const auto expected = tree(std::string(BX_SOURCE_DIR) + "/tests/tools/golden/site-stage");
    const auto packaged = tree(path("pkg/stage"));
    for (const auto& [name, contents] : expected) {
        const auto found = packaged.find(name);
        ASSERT_NE(found, packaged.end()) << name << " was not packaged";
        EXPECT_EQ(found->second, contents) << name << " differs";
    }
    for (const auto& entry : packaged)
        EXPECT_EQ(expected.count(entry.first), 1u) << entry.first << " is not in the golden stage";
}

}  // namespace
