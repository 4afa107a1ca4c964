// HtmlOracleTest.cpp - the tokenizer's HTML scan against the scan of the tree
// gumbo builds: the same references on real documents, and, where gumbo
// departs from the current HTML standard, the standard's answer.
#include "HtmlScanDifference.h"
#include "../ScanTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace {

using namespace std::string_literals;

// Runs the tokenizer's scan and the scan of gumbo's tree on the same HTML and expects
// htmlScanDifference to find nothing. Two tests walk folders of real documents: collectHtml
// gathers the files, readFile loads them and expectAgreement compares each. They also demand a
// least number of files, because a walk that finds nothing would otherwise pass. The last test
// takes short pieces of HTML on which the two parsers part ways and checks both answers, and that
// the scan noted the place.
void collectHtml(const std::string& path, std::vector<std::string>& out)
{
    struct stat st;
    // A path that does not exist adds nothing and is no error; the callers notice by the number of
    // files.
    if (stat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        // The last dot decides, so "a.b.html" counts as HTML and a path without a dot does not.
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos && (path.compare(dot, 5, ".html") == 0 || path.compare(dot, 4, ".htm") == 0))
            out.push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Following "." or ".." would make the recursion go round in circles.
        if (name != "." && name != ".." && name != "node_modules")
            collectHtml(path + "/" + name, out);
    }
    closedir(dir);
}

// Binary mode keeps the bytes as they are, line ends included, since both scans are to see exactly
// what the file holds. A file that cannot be opened reads as empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every HTML file under the directories agrees with gumbo; answers how many there were.
size_t expectAgreement(const std::vector<std::string>& roots)
{
    std::vector<std::string> files;
    for (const std::string& root : roots)
        collectHtml(root, files);
    for (const std::string& file : files) {
        const std::string document = readFile(file);
        // An empty string means agreement. EXPECT lets the loop go on, so one run names each file
        // that differs.
        EXPECT_EQ(htmlScanDifference(document), "") << file;
    }
    return files.size();
}

TEST(HtmlOracle, TheExampleSiteAndTheFixturesScanAsWithGumbo)
{
    const std::string source = BX_SOURCE_DIR;
    EXPECT_GT(expectAgreement({source + "/examples", source + "/tests", source + "/fuzz/regressions"}), 10u);
}

// Where installed (postgresql-doc-15), or wherever PGDOCS names.
TEST(HtmlOracle, ThePostgresqlDocumentationScansAsWithGumbo)
{
    const char* docs = getenv("PGDOCS");
    const std::string root = docs ? docs : "/usr/share/doc/postgresql-doc-15/html";
    struct stat st;
    // Skips the test where the documentation is not installed, so that its absence does not count
    // as a failure. A folder that has an index.html must then give more than 100 files.
    if (stat((root + "/index.html").c_str(), &st) != 0)
        GTEST_SKIP() << root << " is not there";
    EXPECT_GT(expectAgreement({root}), 100u);
}

// Each place where gumbo departs from the current standard: the scan gives
// the standard's references, gumbo others, and the scan notes the place, so
// that the comparison stops there.
struct Departure {
    const char* name;
    // A bit, tested with "&" below, so a piece of HTML may show other departures besides this one.
    bxscan::HtmlDeparture what;
    // A string and not a char pointer, because one case has a NUL byte in its middle; the s suffix
    // on that literal keeps what follows the NUL.
    std::string html;
    Texts scan;   // the standard's, where the scan follows it
    Texts gumbo;
};

TEST(HtmlOracle, WhereGumboDepartsFromTheStandardTheScanFollowsTheStandard)
{
    // In some cases both lists are the same, as for "</p> ends foreign content": the parsers build
    // different trees there, but these references come out alike. The departure has to be noted
    // all the same.
    const Departure cases[] = {
        {"most elements are kept inside select", bxscan::SELECT_CONTENT,
         "<select><option>x<img src=i.png></select>", {"i.png I"}, {}},
        {"an end tag closes only an element of its own name", bxscan::UNKNOWN_END_TAG,
         "<xa><svg></xb><image href=i.png></svg></xa>", {"i.png I"}, {}},
        {"</p> ends foreign content", bxscan::FOREIGN_P_BR_END_TAG,
         "<svg><g></p><img src=i.png style='x:url(s.png)'></svg>", {"i.png I", "s.png I"}, {"i.png I", "s.png I"}},
        {"a repeated attribute without a value leaves the next one alone", bxscan::REPEATED_BARE_ATTRIBUTE,
         "<link crossorigin crossorigin href=a.css rel=stylesheet>", {"a.css D"}, {}},
        {"U+0000 NULL is part of an attribute's name", bxscan::NULL_IN_TAG,
         "<link rel=icon \0href=f.ico>"s, {}, {"f.ico I"}},
        {"an end tag with attributes closes foreign content", bxscan::FOREIGN_END_TAG,
         "<svg></svg x><q style='a:url(q.png)'>", {"q.png I"}, {"q.png I"}},
        {"misnested formatting elements", bxscan::MISNESTED_FORMATTING,
         "<b><p>x</b><img src=i.png>", {"i.png I"}, {"i.png I"}},
        {"an unquoted value begins with its character reference", bxscan::VALUE_STARTS_WITH_REFERENCE,
         "<img src=&amp;a.png>", {"&a.png I"}, {"a.png I"}},
        {"bytes that are no UTF-8 stay as they are in a tag", bxscan::INVALID_UTF8_IN_TAG,
         "<img\n\x99\n\x1a\n src=\"a.png\">", {"a.png I"}, {}},
        {"a long numeric reference ends where its digits do", bxscan::LONG_NUMERIC_REFERENCE,
         "<img src=\"&#x2eeeeeeeeeeeeeeeeeeeeeeeeeeFFFFFFFFFFFFFFF\"&#x5eee;.p4n)g hre\"f>", {"\xEF\xBF\xBD I"},
         {"\xEF\xBF\xBD\"\xE5\xBB\xAE.p4n)g hre I"}},
        {"a text node of an SVG style across a dropped tag: neither scan gives its reference", bxscan::STYLE_TEXT_EXTENT,
         "<svg><style>a{b:url(s.png)}</x>c</style></svg>", {}, {}},
        {"an end tag of an element gumbo does not know closes only that element", bxscan::UNKNOWN_END_TAG,
         "<picture><c></picture><source srcset=t>", {}, {"t I"}},
        {"past an element fostered out of a table the scan follows the table's modes only roughly",
         bxscan::FOSTER_PARENTED, "<picture><table><t><table><source srcset=e>", {}, {"e I"}},
        {"</> right before a tag is no part of it", bxscan::EMPTY_END_TAG_BEFORE_TAG,
         "<svg></><style>a{b:url(s.png)}</style><image href=i.png /></svg>", {"s.png I", "i.png I"}, {"i.png I"}},
    };
    for (const Departure& c : cases) {
        const std::string& html = c.html;
        // New for each case, so a departure noted in one cannot satisfy the check of the next.
        bxscan::HtmlDepartures departures;
        EXPECT_EQ(describeUse(bxscan::scanHtml(html, &departures)), c.scan) << c.name;
        EXPECT_EQ(describeUse(gumboScanHtml(html)), c.gumbo) << c.name;
        EXPECT_TRUE(departures.seen & c.what) << c.name;
        // Has to be empty even where the two lists above differ, because the comparison goes no
        // further than the place the scan noted.
        EXPECT_EQ(htmlScanDifference(html), "") << c.name;
    }
}

}  // namespace
