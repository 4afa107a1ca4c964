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
    EXPECT_EQ(result.out, "Packaged 47 files into pkg/stage\nRoot page: pkg/stage/index.html\n");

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

// The package (stage, report, database) and what bxpack prints are the same
// byte for byte whether one thread or many read, scan, write and copy: the
// example site and a few hundred pages with images, style sheets and broken
// references, packed twice into the same place.
TEST_F(BxpackTest, OneJobAndManyJobsMakeTheSamePackage)
{
    copyTree(std::string(BX_SOURCE_DIR) + "/examples/site", path("site"));
    std::string index = "<a href=\"index.html\">home</a>\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        index += "<a href=\"many/p" + n + ".html\">" + n + "</a>\n";
        write("site/many/p" + n + ".html",
              "<link rel=stylesheet href=\"../css/site.css\"><img src=\"i" + n + ".png\"><img src=\"gone"
                  + std::to_string(i % 5) + ".png\"><a href=\"p" + std::to_string((i * 7 + 3) % 300)
                  + ".html#x\">next</a>");
        write("site/many/i" + n + ".png", std::string(1000 + i, char('a' + i % 26)));
    }
    write("site/many.html", index);

    std::map<std::string, std::string> first;
    std::string firstOut, firstErr;
    for (const char* jobs : {"1", "8", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const RunResult result = run({"pack", "--jobs", jobs, "pkg", "site/index.html", "site/many.html"});
        ASSERT_EQ(result.status, 0) << result.err;
        auto package = tree(path("pkg"));
        package.erase(".src/bxpack-outputs.bin");  // the files' stamps, inodes among them
        if (first.empty()) {
            first = package;
            firstOut = result.out;
            firstErr = result.err;
            EXPECT_GT(package.size(), 600u);
        } else {
            EXPECT_TRUE(package == first);
            for (const auto& [name, contents] : first)
                EXPECT_EQ(package.count(name) ? package.at(name) : "(missing)", contents) << name;
            EXPECT_EQ(result.out, firstOut);
            EXPECT_EQ(result.err, firstErr);
        }
        ASSERT_EQ(system(("rm -rf '" + path("pkg") + "'").c_str()), 0);
    }
}
