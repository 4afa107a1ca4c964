// InspectTest.cpp - "bxpack inspect": the report of the last saved run, as
// inspection text and as JSON, with every awkward byte escaped; a damaged
// report is refused, by inspect and by verify.
#include "BxpackHarness.h"

#include <gmock/gmock.h>

namespace {

class InspectTest : public BxpackTest {
protected:
    void SetUp() override
    {
        write("site/index.html",
              "<img src=\"img/a.png\"> <img src=\"gone.png\">\n"
              "<a href=\"https://example.com/x\">x</a>\n");
        write("site/img/a.png", "png");
    }

    std::string url(const std::string& name) const { return "file:" + path(name); }
};

TEST_F(InspectTest, TextIsTheInspectionOfEveryPartThenTheBrokenReferences)
{
    ASSERT_EQ(run({"pack", "--map", "site/img=pictures", "pkg", "site/index.html"}).status, 0);
    const RunResult result = run({"inspect", "pkg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Local Document\n\n"
              "Author Url:    " + url("site/index.html") + "\n"
              "Packaged As:   index.html\n\n\n"
              "Inlines: " + url("site/img/a.png") + "\n"
              "References: https://example.com/x\n"
              "Local Document\n\n"
              "Author Url:    " + url("site/img/a.png") + "\n"
              "Mapped Using:  \"" + url("site/img/") + "\" --> \"pictures/\"\n"
              "Packaged As:   pictures/a.png\n\n\n"
              "Remote Document\n\n"
              "Author Url:    https://example.com/x\n"
              "Packaged As:   https://example.com/x\n\n\n"
              "Broken references\n\n" + url("site/index.html") + " (line 1): gone.png\n"
              "    names the missing file " + path("site/gone.png") + "\n");
}

TEST_F(InspectTest, JsonCarriesPartsReferencesMappingsAndBrokenReferences)
{
    ASSERT_EQ(run({"pack", "--map", "site/img=pictures", "pkg", "site/index.html"}).status, 0);
    const RunResult result = run({"inspect", "--json", "pkg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json report = Json::parse(result.out);
    EXPECT_TRUE(report["accepted"].boolean);
    ASSERT_EQ(report["roots"].size(), 1u);
    EXPECT_EQ(report["roots"][0].string, url("site/index.html"));

    const Json& parts = report["parts"];
    ASSERT_EQ(parts.size(), 3u);
    const Json& index = parts[0];
    EXPECT_EQ(index["kind"].string, "local");
    EXPECT_EQ(index["url"].string, url("site/index.html"));
    EXPECT_EQ(index["outputPath"].string, "index.html");
    EXPECT_EQ(index["mapping"].kind, Json::NUL);
    ASSERT_EQ(index["references"].size(), 2u);
    EXPECT_EQ(index["references"][0]["flags"][0].string, "INLINES");
    EXPECT_EQ(index["references"][0]["target"].string, url("site/img/a.png"));
    EXPECT_EQ(index["references"][1]["flags"][0].string, "REFERENCES");
    EXPECT_EQ(index["references"][1]["target"].string, "https://example.com/x");

    const Json& image = parts[1];
    EXPECT_EQ(image["outputPath"].string, "pictures/a.png");
    EXPECT_EQ(image["mapping"]["from"].string, url("site/img/"));
    EXPECT_EQ(image["mapping"]["to"].string, "pictures/");
    EXPECT_EQ(parts[2]["kind"].string, "remote");
    EXPECT_EQ(parts[2]["outputPath"].string, "https://example.com/x");

    // The same inspection texts as the plain report.
    std::string texts;
    for (const Json& part : parts.items)
        texts += part["inspect"].string;
    EXPECT_EQ(run({"inspect", "pkg"}).out.compare(0, texts.size(), texts), 0);

    const Json& broken = report["brokenReferences"];
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0]["document"].string, url("site/index.html"));
    EXPECT_EQ(broken[0]["reference"].string, "gone.png");
    EXPECT_EQ(broken[0]["target"].string, path("site/gone.png"));
    EXPECT_EQ(broken[0]["line"].number, 1);
    EXPECT_FALSE(broken[0]["isDirectory"].boolean);
    ASSERT_EQ(report["diagnostics"].size(), 1u);
    EXPECT_EQ(report["diagnostics"][0]["severity"].string, "WARNING");
}

TEST_F(InspectTest, JsonEscapesQuotesControlsAndBytesThatAreNotUtf8)
{
    // A broken reference holding a quote, a backslash, U+0001, U+007F, an
    // e with an acute accent, a stray byte, an overlong "/" and a surrogate:
    // each byte of the last three that is no UTF-8 becomes U+FFFD.
    write("site/index.html", "<img src=\"a&quot;b\\c\x01\x7f\xC3\xA9-\xff-\xC0\xAF-\xED\xA0\x80.png\">\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const std::string text = run({"inspect", "--json", "pkg"}).out;
    const Json report = Json::parse(text);
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(report["brokenReferences"][0]["reference"].string,
              "a\"b\\c\x01\x7f\xC3\xA9-" + replacement + "-" + replacement + replacement + "-" + replacement
                  + replacement + replacement + ".png");
    EXPECT_NE(text.find("a\\\"b\\\\c\\u0001\\u007f\xC3\xA9-"), std::string::npos) << text;
}

// The layout scripts and people diff: two spaces a level, the references
// of a part, its mapping and each finding of verify on one line.
TEST_F(InspectTest, JsonTextsAreLaidOutMemberByMemberInTheirOrder)
{
    write("site/index.html", "<img src=\"img/a.png\"> <img src=\"gone.png\">\n");
    ASSERT_EQ(run({"pack", "--map", "site/img=pictures", "pkg", "site/index.html"}).status, 0);
    const auto shown = [this](std::string text) {
        for (size_t at = text.find(dir.path()); at != std::string::npos; at = text.find(dir.path(), at))
            text.replace(at, dir.path().size(), "@");
        return text;
    };
    EXPECT_EQ(shown(run({"inspect", "--json", "pkg"}).out), R"json({
  "format": 1,
  "accepted": true,
  "roots": [
    "file:@/site/index.html"
  ],
  "parts": [
    {
      "id": 1,
      "kind": "local",
      "url": "file:@/site/index.html",
      "outputPath": "index.html",
      "mapping": null,
      "references": [
        {"flags": ["INLINES"], "target": "file:@/site/img/a.png"}
      ],
      "inspect": "Local Document\n\nAuthor Url:    file:@/site/index.html\nPackaged As:   index.html\n\n\nInlines: file:@/site/img/a.png\n"
    },
    {
      "id": 2,
      "kind": "local",
      "url": "file:@/site/img/a.png",
      "outputPath": "pictures/a.png",
      "mapping": {"from": "file:@/site/img/", "to": "pictures/"},
      "references": [],
      "inspect": "Local Document\n\nAuthor Url:    file:@/site/img/a.png\nMapped Using:  \"file:@/site/img/\" --> \"pictures/\"\nPackaged As:   pictures/a.png\n\n\n"
    }
  ],
  "brokenReferences": [
    {
      "document": "file:@/site/index.html",
      "reference": "gone.png",
      "target": "@/site/gone.png",
      "line": 1,
      "isDirectory": false,
      "isSpecial": false
    }
  ],
  "diagnostics": [
    {
      "severity": "WARNING",
      "text": "WARNING: Document \"file:@/site/index.html\" has a broken reference \"gone.png\" (line 1): there is no file \"@/site/gone.png\"; it is left as written"
    }
  ]
}
)json");

    unlink(path("pkg/stage/pictures/a.png").c_str());
    EXPECT_EQ(shown(run({"verify", "--json", "pkg"}).out), R"json({
  "format": 1,
  "passed": false,
  "savedReport": "read",
  "documentsChecked": 1,
  "referencesChecked": 2,
  "problems": [
    {"kind": "missing", "document": "index.html", "line": 1, "reference": "pictures/a.png", "target": "@/pkg/stage/pictures/a.png"}
  ],
  "inherited": [
    {"kind": "missing", "document": "index.html", "line": 1, "reference": "gone.png", "target": "@/pkg/stage/gone.png"}
  ]
}
)json");
}

TEST_F(InspectTest, ShowsTheLastSavedRunNotADryRun)
{
    write("site/other.html", "<p>other</p>\n");
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    ASSERT_EQ(run({"pack", "--dry-run", "pkg", "site/other.html"}).status, 0);
    const Json report = Json::parse(run({"inspect", "--json", "pkg"}).out);
    EXPECT_EQ(report["roots"][0].string, url("site/index.html"));
}

TEST_F(InspectTest, PackageNeverSavedHasNoReport)
{
    ASSERT_EQ(run({"pack", "--dry-run", "pkg", "site/index.html"}).status, 0);
    const RunResult result = run({"inspect", "pkg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no saved packaging run"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// A saved JSON report damaged in one way: text in place of from, or the
// whole file when from is empty.
struct DamageCase {
    const char* name;
    std::string from;
    std::string to;
    const char* why;  // part of the reason given
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedReportTest : public InspectTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedReportTest, InspectRefusesItAndVerifyInheritsNothingFromIt)
{
    ASSERT_EQ(run({"pack", "pkg", "site/index.html"}).status, 0);
    const std::string report = "pkg/.src/bxpack-report.json";
    const DamageCase& damage = GetParam();
    std::string text = damage.to;
    if (!damage.from.empty()) {
        text = read(report);
        const size_t at = text.find(damage.from);
        ASSERT_NE(at, std::string::npos) << damage.from;
        text.replace(at, damage.from.size(), damage.to);
    }
    write(report, text);

    const RunResult inspect = run({"inspect", "--json", "pkg"});
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(inspect.out, "");
    EXPECT_THAT(inspect.err, ::testing::HasSubstr("bxpack: the saved report \"" + report + "\" cannot be read: "));
    EXPECT_THAT(inspect.err, ::testing::HasSubstr(damage.why));

    // The missing picture is a problem now, not inherited.
    const RunResult verify = run({"verify", "pkg"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_THAT(verify.out, ::testing::HasSubstr("1 problem, 0 inherited\n"));
    EXPECT_THAT(verify.err, ::testing::HasSubstr("cannot be read ("));
    EXPECT_THAT(verify.err, ::testing::HasSubstr(damage.why));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedReportTest,
    ::testing::Values(DamageCase{"Truncated", "", "{\"format\": 1, \"parts\": [", "unexpected end of input"},
                      DamageCase{"NotAnObject", "", "[]", "the top-level value is not an object"},
                      DamageCase{"WrongType", "\"accepted\": true", "\"accepted\": \"yes\"",
                                 "\"accepted\" is not a boolean"},
                      DamageCase{"WrongTypeDeepInside", "\"line\": 1,", "\"line\": \"1\",",
                                 "\"brokenReferences[0].line\" is not an integer"},
                      DamageCase{"MemberMissing", "\"outputPath\"", "\"output\"",
                                 "\"parts[0]\" has no member \"outputPath\""},
                      DamageCase{"DeepNesting", "", std::string(100000, '[') + std::string(100000, ']'),
                                 "nested more than 64 deep"},
                      DamageCase{"HugeNumber", "\"line\": 1,", "\"line\": 1e999,", "number overflow"},
                      DamageCase{"IntegerTooBig", "\"line\": 1,",
                                 "\"line\": 123456789012345678901234567890,", "is not an integer"},
                      DamageCase{"AnotherFormat", "\"format\": 1", "\"format\": 2", "of format 2"},
                      DamageCase{"NotUtf8", "gone.png", "gone\xFF.png", "ill-formed UTF-8"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
