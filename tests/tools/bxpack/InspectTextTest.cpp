// InspectTextTest.cpp - a message template is learned only from a format
// that it lays out as the format does, for every argument it will be given;
// the report lays out each part's inspection text as the part makes it.
#include "InspectText.h"
#include "Json.h"
#include "Report.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <BxWebHandlers.h>
#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// format with args, as printf formats it.
std::string printed(const std::string& format, const std::vector<std::string>& args)
{
    // Room for both arguments at their longest, the format's own text and some slack. A format
    // that shows one argument twice, as "%1$s and %1$s again" does, still fits. snprintf would cut
    // a longer result, not overrun the buffer.
    std::vector<char> text(2 * MessageTemplate::kLongest + format.size() + 64);
    // printf is handed two strings whatever the count, so a missing argument prints as empty. The
    // pointers belong to args and hold only for this call.
    const char* first = args.size() > 0 ? args[0].c_str() : "";
    const char* second = args.size() > 1 ? args[1].c_str() : "";
    snprintf(text.data(), text.size(), format.c_str(), first, second);
    return text.data();
}

TEST(MessageTemplate, IsLearnedOnlyFromAFormatThatSubstitutesItsArguments)
{
    const std::string longest(MessageTemplate::kLongest, 'x');
    struct Case {
        const char* format;
        size_t argCount;
        bool learned;
    };
    // The markers are written as two literals because a hex escape takes every hex digit after it:
    // "\x01A" would be the one byte 0x1A, not 0x01 followed by A.
    const Case cases[] = {
        {"Author Url:    %s\n", 1, true},
        {"Mapped Using:  \"%s\" --> \"%s\"\n", 2, true},
        {"%2$s before %1$s", 2, true},
        {"%1$s and %1$s again", 1, true},
        {"100%% of %s%%", 1, true},
        {"no argument shown", 1, true},
        {"%s", 1, true},
        {"[%5s]", 1, false},     // a width pads a short argument
        {"[%-2s]", 1, false},    // on either side
        {"[%1s]", 1, false},     // and an empty one
        {"[%.3s]", 1, false},    // a precision cuts a long one
        {"[%.4095s]", 1, false},  // even one byte short of the longest
        {"\x01" "A\x02 %s", 1, false},  // a marker in the text is no argument
    };
    for (const Case& c : cases) {
        MessageTemplate layout;
        const auto format = [&c](const std::vector<std::string>& args) { return printed(c.format, args); };
        // An unexpected answer ends the test here, so layOut is not called on a template whose
        // learning went wrong. A format refused as expected has nothing more to check.
        ASSERT_EQ(layout.learn(c.argCount, format), c.learned) << c.format;
        if (!c.learned)
            continue;
        // Each set has two arguments, and a one-argument format takes only the first. They cover
        // the empty string, percent signs that must not be read as conversions, quotes and a line
        // break, an argument of exactly kLongest bytes, and marker bytes, which are refused in a
        // format but must pass through as an argument.
        const std::vector<std::vector<std::string>> argSets = {
            {"a", "b"}, {"", ""}, {"file:/a b/%s%%\\\"", "x\ny"}, {longest, "z"}, {"\x01" "A\x02", "\x01" "B\x02"}};
        for (const std::vector<std::string>& set : argSets) {
            const std::vector<std::string> args(set.begin(), set.begin() + static_cast<long>(c.argCount));
            const std::vector<std::string_view> views(args.begin(), args.end());
            // Starting from a text that isn't empty shows that layOut appends to what is there and
            // leaves it alone. The views point into args, which therefore has to outlive the call.
            std::string text = "before ";
            layout.layOut(text, views.data());
            EXPECT_EQ(text, "before " + format(args)) << c.format << " with " << args[0].substr(0, 20);
        }
    }
}

// Only the URL, id and output path differ between the parts made here. The part keeps the state
// that create gave it until packaged() moves it on.
std::unique_ptr<BxPart> realPart(const std::string& url, BxPartID id, const char* outputPath)
{
    std::unique_ptr<BxPart> part(BxLocalRealPart::create(new QuorlUrl(url.c_str()), id, "/a/b.html", 1));
    part->setOutputPath(outputPath);
    return part;
}

void packaged(BxPart& part)
{
    // Visits each state between the two in turn, not just the last, and so relies on the
    // enumerators being consecutive and in this order.
    for (int state = BxPart::DISCOVERING; state <= BxPart::PACKAGED; ++state)
        part.setState(static_cast<BxPart::State>(state));
}

// Parts of every kind, with every line an inspection text can have, and
// references of many flags to listed parts, to a part not listed, to none.
struct VariedParts {
    // Kept alive with the others because two references point at it by raw pointer, though the
    // report is never given it as a part.
    std::unique_ptr<BxPart> unlisted;
    std::vector<std::unique_ptr<BxPart>> listed;
};

VariedParts variedParts()
{
    VariedParts varied;
    varied.unlisted = std::make_unique<BxPart>(new QuorlUrl("file:/elsewhere/u.html"), 11);
    std::vector<std::unique_ptr<BxPart>>& parts = varied.listed;
    // The order matters: the references below pick parts by index. 0 is index.html, 2 the
    // stylesheet, 3 named.html, 5 the generated part, 6 the remote one, 8 plain.txt and 9
    // far.html. Insert new parts at the end or renumber those uses.
    parts.push_back(realPart("file:/site/index.html", 1, "index.html"));
    parts.push_back(realPart("file:/site/img/a.png", 2, "pictures/a.png"));
    parts.back()->setMappingUsed(JnString("file:/site/img/"), JnString("pictures/"));
    parts.push_back(realPart("file:/site/a%20b.css", 3, "a b.css"));
    parts.back()->setPackagedAs(JnString("CSS"));
    parts.push_back(realPart("file:/site/named.html", 4, "renamed.html"));
    parts.back()->suggestBaseName("renamed.html");  // a proposed name
    // With "file:/site/" in front, this URL is 11 bytes longer than kLongest, past the longest
    // argument the template test lays out.
    parts.push_back(realPart("file:/site/" + std::string(MessageTemplate::kLongest, 'l'), 5, "long.html"));
    parts.push_back(std::unique_ptr<BxPart>(BxLocalGenPart::create(new QuorlUrl("file:/site/gen.html"), 6)));
    parts.back()->setOutputPath("gen.html");
    parts.back()->setMappingUsed(JnString(""), JnString("out/"));
    parts.push_back(std::unique_ptr<BxPart>(
        BxRemotePart::create(new QuorlUrl("https://example.com/x?q=\"1\""), 7, BxRemotePart::NOT_FETCHED, 0)));
    parts.back()->setOutputPath("https://example.com/x?q=\"1\"");
    parts.push_back(std::unique_ptr<BxPart>(BxTrustedPart::create(new QuorlUrl("https://cdn.example/t.js"), 8)));
    parts.push_back(std::make_unique<BxPart>(new QuorlUrl("file:/site/plain.txt"), 9));
    parts.back()->suggestBaseName("other.txt");  // proposes nothing: not local
    // The id also exceeds 2147483647, so a layout that treated it as a signed 32-bit number would
    // print it as negative.
    parts.push_back(realPart("file:/site/far.html", 4000000000u, "far.html"));  // an id past the others'
    // Only these three reach PACKAGED, and they are the ones the test expects from
    // packagedLocally. The other parts have not been taken that far, even where an output path is
    // set.
    for (size_t i = 0; i < 3; ++i)
        packaged(*parts[i]);

    BxPart& index = *parts[0];
    const int flagSets[] = {BxRef::REFERENCES,
                            BxRef::INLINES | BxRef::REFERENCES,
                            BxRef::DEPENDS_UPON,
                            0,
                            0xFF,
                            1 << 20,
                            BxRef::GEN_FROM | BxRef::DYNAMIC};
    int made = 0;
    for (const int flags : flagSets) {
        // Starting at 1 keeps index from referring to itself. Seven flag sets times nine targets
        // give 63 references, and the running count gives every fifth one a generator name, with
        // quotes that JSON must escape.
        for (size_t to = 1; to < parts.size(); ++to) {
            const char* generatedBy = ++made % 5 == 0 ? "tmpl \"x\"" : nullptr;
            index.addReference(new BxRef(&index, parts[to].get(), flags, generatedBy));
        }
    }
    // A reference without a target is legal, and its target in the JSON report is expected to be
    // null.
    index.addReference(new BxRef(&index, nullptr, BxRef::REFERENCES, nullptr));
    index.addReference(new BxRef(&index, nullptr, BxRef::GEN_FROM, "by nothing"));
    parts[2]->addReference(new BxRef(parts[2].get(), parts[1].get(), BxRef::INLINES, nullptr));
    parts[5]->addReference(new BxRef(parts[5].get(), parts[0].get(), BxRef::GEN_FROM, "gen"));
    parts[9]->addReference(new BxRef(parts[9].get(), parts[8].get(), BxRef::REFERENCES, nullptr));
    parts[3]->addReference(new BxRef(parts[3].get(), varied.unlisted.get(), BxRef::DEPENDS_UPON, "x"));
    parts[6]->addReference(new BxRef(parts[6].get(), varied.unlisted.get(), BxRef::REFERENCES, nullptr));
    return varied;
}

// A file that can't be opened reads as an empty string, so a missing report shows up as a failed
// comparison in the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the report of owned and checks it against the parts' own texts and
// the layout of the whole report as one value.
void expectReportOf(const std::vector<std::unique_ptr<BxPart>>& owned, const std::vector<BxBrokenRef>& broken,
                    const std::vector<BxDiagnostic>& diagnostics, const std::vector<std::string>& packagedLocally)
{
    // Holds plain pointers while owned keeps the parts, so owned must outlive the writer. It must
    // not be empty either, as its first part serves as the root.
    Vector<BxPart> parts;
    std::string expectedText;
    for (const std::unique_ptr<BxPart>& part : owned) {
        parts.append(part.get());
        expectedText += part->toInspectString().getString();
    }
    const TempDir dir;
    ReportWriter writer;
    writer.start(dir.path(), parts, {owned[0]->getUrl()->text}, broken, diagnostics, true);
    const std::vector<std::string_view> local = writer.packagedLocally();
    // The names are copied out of the views and compared before finish is called, in the order of
    // the parts.
    EXPECT_EQ(std::vector<std::string>(local.begin(), local.end()), packagedLocally);
    std::string why;
    ASSERT_TRUE(writer.finish(why)) << why;

    const std::string text = readFile(dir.at(kReportText));
    // Only the beginning is compared: the parts' texts come first, in list order, and the text
    // report may go on after them.
    EXPECT_EQ(text.substr(0, expectedText.size()), expectedText);
    const std::string json = readFile(dir.at(kReportJson));
    Json report;
    ASSERT_TRUE(parseJson(json, report, why)) << why;
    // Parsing the report and laying it out again in one go must give the same bytes, so a wrong
    // comma, indent or line break where separately laid out stretches join is caught, even if the
    // JSON is still valid.
    EXPECT_EQ(json, jsonText(report, {"/parts/*/mapping", "/parts/*/references/*"}));  // laid out as a whole
    // The sizes are asserted, not merely expected, because the loops below index by the parts' own
    // counts.
    ASSERT_EQ(report["parts"].size(), owned.size());
    for (size_t i = 0; i < owned.size(); ++i) {
        const Json& part = report["parts"][i];
        EXPECT_EQ(part["url"], owned[i]->getUrl()->text);
        EXPECT_EQ(part["inspect"], owned[i]->toInspectString().getString()) << owned[i]->getUrl()->text;
        ASSERT_EQ(part["references"].size(), static_cast<size_t>(owned[i]->getNumReferences()));
        for (int r = 0; r < owned[i]->getNumReferences(); ++r) {
            const BxPart* target = owned[i]->getIthReference(r)->getTo();
            const Json& json = part["references"][r]["target"];
            EXPECT_EQ(json, target ? Json(target->getUrl()->text) : Json()) << i << " " << r;
        }
    }
    ASSERT_EQ(report["brokenReferences"].size(), broken.size());
    for (size_t i = 0; i < broken.size(); ++i)
        EXPECT_EQ(report["brokenReferences"][i]["reference"], broken[i].reference);
    ASSERT_EQ(report["diagnostics"].size(), diagnostics.size());
    for (size_t i = 0; i < diagnostics.size(); ++i)
        EXPECT_EQ(report["diagnostics"][i]["text"], diagnostics[i].text);
}

TEST(ReportWriter, InspectionTextsAreThePartsOwn)
{
    ASSERT_TRUE(InspectLayout().usable());  // the built-in catalog's texts: laid out here
    const VariedParts varied = variedParts();
    expectReportOf(varied.listed, {}, {}, {"index.html", "pictures/a.png", "a b.css"});
}

// Enough parts that several threads lay out the JSON report's, each reusing
// its texts, with broken references and diagnostics laid out apart.
TEST(ReportWriter, LargeReportIsLaidOutAsOne)
{
    const size_t count = 2000;
    std::vector<std::unique_ptr<BxPart>> owned;
    std::vector<std::string> packagedLocally;
    for (size_t i = 0; i < count; ++i) {
        // Every seventh name, beginning with p0, holds a two-byte UTF-8 letter and a quote, so
        // plain ASCII strings and ones needing more care are mixed throughout the report.
        const std::string name = "p" + std::to_string(i) + (i % 7 ? ".html" : "\xc3\xa9\".html");
        owned.push_back(realPart("file:/site/" + name, static_cast<BxPartID>(i + 1), name.c_str()));
        if (i % 3 == 0) {
            packaged(*owned.back());
            packagedLocally.push_back(name);
        }
    }
    // A second pass, since references lead to parts further on that must already exist. Part i
    // gets i % 5 of them, wrapping at the end: part 1999 refers to parts 36, 73, 110 and 147. No
    // step reaches the part itself.
    for (size_t i = 0; i < count; ++i) {
        for (size_t step = 1; step <= i % 5; ++step)
            owned[i]->addReference(new BxRef(owned[i].get(), owned[(i + step * 37) % count].get(),
                                             step % 2 ? BxRef::REFERENCES : BxRef::INLINES, nullptr));
    }
    std::vector<BxBrokenRef> broken;
    std::vector<BxDiagnostic> diagnostics;
    for (int i = 0; i < 300; ++i) {
        broken.push_back({"file:/site/p1.html", "gone" + std::to_string(i) + ".png", "/site/gone.png", i, false, i % 2 == 1});
        diagnostics.push_back({BxError::WARNING, "warning \"" + std::to_string(i) + "\"\n"});
    }
    expectReportOf(owned, broken, diagnostics, packagedLocally);
}

}  // namespace
