// BxMappingTreeTest.cpp - adding, removing, pruning, applying and printing URL mappings.
#include <BxMappingTree.h>

#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Mapping {
    const char* from;
    const char* to;
};

void addMapping(BxMappingTree& tree, const char* from, const char* to)
{
    QuorlUrl fromUrl(from);
    QuorlUrl toUrl(to);
    tree.addMapping(&fromUrl, &toUrl);
}

JnBool removeMapping(BxMappingTree& tree, const char* from)
{
    QuorlUrl fromUrl(from);
    return tree.removeMapping(&fromUrl);
}

std::unique_ptr<QuorlUrl> applyTo(BxMappingTree& tree, const char* url, JnString* mappingFrom = nullptr,
                                  JnString* mappingTo = nullptr)
{
    QuorlUrl urlToMap(url);
    return std::unique_ptr<QuorlUrl>(tree.applyMappingsTo(&urlToMap, mappingFrom, mappingTo));
}

std::string printed(BxMappingTree& tree, int indent = 0)
{
    testing::internal::CaptureStdout();
    tree.print(indent);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Sends standard output to /dev/null while it lives.
class DiscardedStdout {
public:
    DiscardedStdout() : saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~DiscardedStdout()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved;
};

std::string shown(const char* component)
{
    return component ? component : "(absent)";
}

// The expected URL is given as text; its parse names the components the result must have.
TEST(BxMappingTree, AppliesTheDeepestMappingOnTheUrlsChain)
{
    struct Case {
        const char* what;
        std::vector<Mapping> mappings;
        const char* url;
        const char* expected;  // null: no mapping applies
    };
    const std::vector<Case> cases = {
        {"directory to a relative URL", {{"file:/home/u/", "pkg/"}}, "file:/home/u/img/a.gif", "pkg/img/a.gif"},
        {"deeper of two nested mappings", {{"file:/home/u/", "pkg/"}, {"file:/home/u/img/", "pics/"}},
         "file:/home/u/img/a.gif", "pics/a.gif"},
        {"deeper one added first", {{"file:/home/u/img/", "pics/"}, {"file:/home/u/", "pkg/"}},
         "file:/home/u/img/a.gif", "pics/a.gif"},
        {"shallower beside the deeper", {{"file:/home/u/", "pkg/"}, {"file:/home/u/img/", "pics/"}},
         "file:/home/u/doc/x.html", "pkg/doc/x.html"},
        {"scheme without a node", {{"file:/home/u/", "pkg/"}}, "http://h/home/u/a.gif", nullptr},
        {"empty URL", {{"file:/home/u/", "pkg/"}}, "", nullptr},
        {"from without components sits on the root, never used", {{"", "x/"}}, "file:/a.gif", nullptr},
        {"URL outside every mapping", {{"file:/home/u/", "pkg/"}}, "file:/home/v/a.gif", nullptr},
        {"segment that only begins like the from's", {{"file:/home/u/doc", "d/"}}, "file:/home/u/docs/x.gif",
         nullptr},
        {"segments are case-sensitive", {{"file:/home/u/", "pkg/"}}, "file:/home/U/a.gif", nullptr},
        {"URL equal to the from, target with a path", {{"file:/home/u/docs/", "out/d/"}}, "file:/home/u/docs/",
         "out/d/"},
        {"URL equal to the from, target without a path", {{"file:/home/u/docs/", "http://h"}},
         "file:/home/u/docs/", "http://h"},
        {"below a from whose target has no path", {{"file:/home/u/", "http://h"}}, "file:/home/u/a.gif",
         "http://h/a.gif"},
        {"docs reaches the from docs/", {{"file:/home/u/docs/", "out/d/"}}, "file:/home/u/docs", "out/d/"},
        {"docs/ goes on below the from docs", {{"file:/home/u/docs", "out/d"}}, "file:/home/u/docs/x.gif",
         "out/d/x.gif"},
        {"whole host joins with one slash", {{"http://h", "/m"}}, "http://h/x/y.html", "/m/x/y.html"},
        {"whole host to a target ending in a slash", {{"http://h", "/m/"}}, "http://h/x/y.html", "/m/x/y.html"},
        {"whole host to a target without a path keeps the URL's path", {{"http://h", "ftp://mirror"}},
         "http://h/x/y.html", "ftp://mirror/x/y.html"},
        {"target with a scheme and no netloc takes the URL's", {{"http://h/a/", "file:/cache/"}},
         "http://h/a/b.gif", "file://h/cache/b.gif"},
        {"whole scheme, target with a scheme and no netloc", {{"http:", "file:/web/"}}, "http://h/x.html",
         "file://h/web/x.html"},
        {"from without a scheme never applies to a URL with one", {{"/home/u/", "pkg/"}}, "file:/home/u/a.gif",
         nullptr},
        {"from without a scheme applies to a URL without one", {{"/home/u/", "pkg/"}}, "/home/u/a.gif",
         "pkg/a.gif"},
        {"from without a netloc never applies to a URL with one", {{"http:/a/", "pkg/"}}, "http://h/a/x.gif",
         nullptr},
        {"params, query and fragment are dropped", {{"file:/home/u/", "pkg/"}}, "file:/home/u/a.gif;p?q#f",
         "pkg/a.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BxMappingTree tree;
        for (const Mapping& m : c.mappings)
            addMapping(tree, m.from, m.to);
        std::unique_ptr<QuorlUrl> result = applyTo(tree, c.url);
        if (!c.expected) {
            EXPECT_EQ(nullptr, result.get()) << "mapped to " << result->text;
            continue;
        }
        ASSERT_NE(nullptr, result.get());
        const QuorlUrl expected(c.expected);
        EXPECT_STREQ(expected.text, result->text);
        EXPECT_EQ(shown(expected.scheme), shown(result->scheme));
        EXPECT_EQ(shown(expected.netloc), shown(result->netloc));
        EXPECT_EQ(shown(expected.path), shown(result->path));
        EXPECT_EQ(nullptr, result->params);
        EXPECT_EQ(nullptr, result->query);
        EXPECT_EQ(nullptr, result->fragment);
    }
}

// Both texts start as "was:", so that the tests see appending rather than replacing.
TEST(BxMappingTree, AppendsTheTextsOfTheMappingUsed)
{
    struct Case {
        std::vector<Mapping> mappings;
        const char* url;
        const char* from;
        const char* to;
    };
    const std::vector<Case> cases = {
        {{{"file:/home/u/", "pkg/"}}, "file:/home/u/img/a.gif", "was:file:/home/u/", "was:pkg/"},
        {{{"file:/home/u/", "pkg/"}, {"file:/home/u/img/", "pics/"}}, "file:/home/u/img/a.gif",
         "was:file:/home/u/img/", "was:pics/"},
        {{{"http://h", "/m"}}, "http://h/x/y.html", "was:http://h", "was:/m"},
        {{{"http://h/a/", "file:/cache/"}}, "http://h/a/b.gif", "was:http://h/a/", "was:file:/cache/"},
        {{{"http://h/a/", "file:/cache/"}}, "http://h/b/c.gif", "was:", "was:"},  // nothing applies
        {{{"http://h/a/", "file:/cache/"}}, "ftp://h/a/c.gif", "was:", "was:"},   // scheme without a node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        BxMappingTree tree;
        for (const Mapping& m : c.mappings)
            addMapping(tree, m.from, m.to);
        JnString mappingFrom("was:");
        JnString mappingTo("was:");
        std::unique_ptr<QuorlUrl> result = applyTo(tree, c.url, &mappingFrom, &mappingTo);
        EXPECT_STREQ(c.from, mappingFrom.getString());
        EXPECT_STREQ(c.to, mappingTo.getString());
    }
}

TEST(BxMappingTree, AddingTheSameFromAgainReplacesItsTarget)
{
    BxMappingTree tree;
    addMapping(tree, "file:/home/u/", "pkg/");
    addMapping(tree, "file:/home/u", "other/");  // the same node, addressed without the slash

    std::unique_ptr<QuorlUrl> result = applyTo(tree, "file:/home/u/a.gif");
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("other/a.gif", result->text);
    EXPECT_EQ("Node: \n"
              "    Node: file \n"
              "        Node: / \n"
              "            Node: home/ \n"
              "                Node: file u/ \n"
              "                   O: ( other/ )\n",
              printed(tree));

    EXPECT_TRUE(removeMapping(tree, "file:/home/u/"));
    EXPECT_EQ(nullptr, applyTo(tree, "file:/home/u/a.gif").get());
}

TEST(BxMappingTree, ALeafWithAChildBecomesADirectory)
{
    BxMappingTree tree;
    addMapping(tree, "file:/a/b.wrl", "x.wrl");
    addMapping(tree, "file:/a/b.wrl/c/", "y/");

    JnString mappingFrom;
    std::unique_ptr<QuorlUrl> result = applyTo(tree, "file:/a/b.wrl/z.gif", &mappingFrom);
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("x.wrl/z.gif", result->text);
    EXPECT_STREQ("file:/a/b.wrl/", mappingFrom.getString());

    mappingFrom.makeEmpty();
    result = applyTo(tree, "file:/a/b.wrl/c/d.gif", &mappingFrom);
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("y/d.gif", result->text);
    EXPECT_STREQ("file:/a/b.wrl/c/", mappingFrom.getString());
}

TEST(BxMappingTree, SegmentKeysMatchWithOrWithoutOneTrailingSlash)
{
    BxMappingTree tree;
    BxMappingTree* docs = tree.getChildWithSegment("docs");
    EXPECT_EQ(docs, tree.getChildWithSegment("docs/"));
    EXPECT_EQ(docs, tree.findChildWithSegment("docs/"));
    for (const char* key : {"doc", "Docs", "docs//", "docs/x", "/docs"})
        EXPECT_EQ(nullptr, tree.findChildWithSegment(key)) << key;

    BxMappingTree* file = tree.getChildWithScheme("file");
    EXPECT_EQ(file, tree.getChildWithScheme("file"));
    EXPECT_EQ(nullptr, tree.findChildWithScheme("FILE"));
    EXPECT_EQ(nullptr, tree.findChildWithNetLoc("file"));  // a scheme node has no netloc key
}

TEST(BxMappingTree, GetRootClimbsToTheTopmostNode)
{
    BxMappingTree tree;
    BxMappingTree* deep = tree.getChildWithScheme("file")->getChildWithSegment("/")->getChildWithSegment("a/");
    EXPECT_EQ(&tree, deep->getRoot());
    EXPECT_EQ(&tree, tree.getRoot());
}

TEST(BxMappingTree, RemovingTheOnlyMappingPrunesToAnEmptyRoot)
{
    BxMappingTree tree;
    addMapping(tree, "file:/home/u/", "pkg/");
    EXPECT_FALSE(removeMapping(tree, "file:/home/"));    // inner node without a target
    EXPECT_FALSE(removeMapping(tree, "file:/home/v/"));  // no such node
    EXPECT_FALSE(removeMapping(tree, "http:/home/u/"));
    ASSERT_TRUE(removeMapping(tree, "file:/home/u/"));
    EXPECT_FALSE(removeMapping(tree, "file:/home/u/"));

    EXPECT_NE(nullptr, tree.findChildWithScheme("file"));  // removal is lazy
    EXPECT_EQ(nullptr, applyTo(tree, "file:/home/u/a.gif").get());
    EXPECT_EQ("Node: \n", printed(tree));

    addMapping(tree, "file:/home/u/", "again/");  // the root stays usable
    std::unique_ptr<QuorlUrl> result = applyTo(tree, "file:/home/u/a.gif");
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("again/a.gif", result->text);
}

TEST(BxMappingTree, PruningKeepsEveryBranchThatStillLeadsToAMapping)
{
    BxMappingTree tree;
    addMapping(tree, "file:/home/u/", "pkg/");
    addMapping(tree, "file:/home/u/img/", "pics/");
    addMapping(tree, "file:/home/v/", "v/");
    addMapping(tree, "http://h/x/", "web/");

    ASSERT_TRUE(removeMapping(tree, "file:/home/u/img/"));
    ASSERT_TRUE(removeMapping(tree, "file:/home/v/"));
    EXPECT_TRUE(tree.pruneUnusedSubTrees());
    EXPECT_EQ("Node: \n"
              "    Node: file \n"
              "        Node: / \n"
              "            Node: home/ \n"
              "                Node: file u/ \n"
              "                   O: ( pkg/ )\n"
              "    Node: http \n"
              "        Node: h \n"
              "            Node: / \n"
              "                Node: http h x/ \n"
              "                   O: ( web/ )\n",
              printed(tree));

    std::unique_ptr<QuorlUrl> result = applyTo(tree, "file:/home/u/img/a.gif");
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("pkg/img/a.gif", result->text);  // the shallower mapping applies again

    ASSERT_TRUE(removeMapping(tree, "file:/home/u/"));
    ASSERT_TRUE(removeMapping(tree, "http://h/x/"));
    EXPECT_FALSE(tree.pruneUnusedSubTrees());
    EXPECT_EQ("Node: \n", printed(tree));
}

TEST(BxMappingTree, RemoveAllMappingsKeepsTheNodesOwnTarget)
{
    BxMappingTree tree;
    addMapping(tree, "", "x/");
    addMapping(tree, "file:/home/u/", "pkg/");
    tree.removeAllMappings();
    EXPECT_EQ(nullptr, applyTo(tree, "file:/home/u/a.gif").get());
    EXPECT_EQ("Node: \n"
              "   O: ( x/ )\n",
              printed(tree));
}

TEST(BxMappingTree, PrintIndentsEachLevelByFourSpaces)
{
    BxMappingTree tree;
    addMapping(tree, "file:/u/", "pkg/");
    addMapping(tree, "http://h", "ftp://m/pub");
    EXPECT_EQ("  Node: \n"
              "      Node: file \n"
              "          Node: / \n"
              "              Node: file u/ \n"
              "                 O: ( pkg/ )\n"
              "      Node: http \n"
              "          Node: http h \n"
              "             O: ( ftp m /pub )\n",
              printed(tree, 2));
}

TEST(BxMappingTree, SegmentsAndMappedPathsOfAnyLengthWork)
{
    const std::string longSegment(2000, 's');
    const std::string longTarget = "pkg/" + std::string(1500, 't') + "/";
    const std::string longRest = std::string(1500, 'r') + ".gif";

    BxMappingTree tree;
    const std::string from = "file:/" + longSegment + "/";
    addMapping(tree, from.c_str(), longTarget.c_str());

    JnString mappingFrom;
    std::unique_ptr<QuorlUrl> result = applyTo(tree, (from + longRest).c_str(), &mappingFrom);
    ASSERT_NE(nullptr, result.get());
    EXPECT_EQ(longTarget + longRest, shown(result->path));
    EXPECT_EQ(from, mappingFrom.getString());
    EXPECT_TRUE(removeMapping(tree, from.c_str()));
}

// One node per segment: the teardown, pruning and printing of a chain this
// deep must not recurse once per level, and mappingFrom must come out whole.
TEST(BxMappingTree, AFromUrlOfAHundredThousandSegmentsWorksThroughout)
{
    std::string from = "file:/";
    for (int i = 1; i < 100000; ++i)
        from += "d/";
    const std::string url = from + "a.gif";

    auto tree = std::make_unique<BxMappingTree>();
    addMapping(*tree, from.c_str(), "pkg/");
    JnString mappingFrom;
    std::unique_ptr<QuorlUrl> result = applyTo(*tree, url.c_str(), &mappingFrom);
    ASSERT_NE(nullptr, result.get());
    EXPECT_STREQ("pkg/a.gif", result->text);
    EXPECT_EQ(from, mappingFrom.getString());

    ASSERT_TRUE(removeMapping(*tree, from.c_str()));
    EXPECT_FALSE(tree->pruneUnusedSubTrees());
    EXPECT_EQ(nullptr, tree->findChildWithScheme("file"));

    addMapping(*tree, from.c_str(), "pkg/");
    {
        DiscardedStdout discarded;
        tree->print(0);
    }
    tree.reset();
}

TEST(BxMappingTree, GetPathSegmentCopiesTheFirstSegment)
{
    struct Case {
        const char* path;
        const char* segment;  // null: no segment
    };
    const Case cases[] = {
        {"/docs/a.gif", "/"}, {"docs/img/a.gif", "docs/"}, {"a.gif", "a.gif"}, {"docs//", "docs/"},
        {"/", "/"}, {"", nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* path = c.path ? c.path : "(null)";
        std::vector<char> segment(std::strlen(path) + 1, 'x');
        const JnBool found = BxMappingTree::getPathSegment(c.path, segment.data());
        EXPECT_EQ(c.segment != nullptr, found != 0) << path;
        if (c.segment && found) {
            EXPECT_STREQ(c.segment, segment.data()) << path;
        }
    }
    EXPECT_FALSE(BxMappingTree::getPathSegment("docs/", nullptr));
}

TEST(BxMappingTree, CreateMappingMapsTheRestOfTheUrlThroughTheNodesTarget)
{
    BxMappingTree tree;
    addMapping(tree, "file:/home/u/", "pkg/");
    BxMappingTree* slash = tree.findChildWithScheme("file")->findChildWithSegment("/");
    BxMappingTree* home = slash->findChildWithSegment("home");
    BxMappingTree* u = home->findChildWithSegment("u");
    const QuorlUrl url("file:/home/u/img/a.gif");

    struct Case {
        int matchedLength;
        const char* expected;
    };
    const Case cases[] = {
        {8, "pkg/img/a.gif"},                   // "/home/u/", as applyMappingsTo matches it
        {0, "pkg/home/u/img/a.gif"}, {-3, "pkg/home/u/img/a.gif"},
        {22, "pkg/"}, {1000, "pkg/"},           // the whole path, or more
    };
    for (const Case& c : cases) {
        JnString mappingFrom("was:");
        JnString mappingTo("was:");
        std::unique_ptr<QuorlUrl> result(BxMappingTree::createMapping(u, c.matchedLength, &url, &mappingFrom,
                                                                      &mappingTo));
        ASSERT_NE(nullptr, result.get()) << c.matchedLength;
        EXPECT_STREQ(c.expected, result->text) << c.matchedLength;
        EXPECT_STREQ("was:file:/home/u/", mappingFrom.getString());
        EXPECT_STREQ("was:pkg/", mappingTo.getString());
    }

    JnString mappingFrom;
    EXPECT_EQ(nullptr, BxMappingTree::createMapping(nullptr, 0, &url, &mappingFrom, nullptr));
    EXPECT_EQ(nullptr, BxMappingTree::createMapping(home, 0, &url, &mappingFrom, nullptr));  // no target
    EXPECT_EQ(nullptr, BxMappingTree::createMapping(u, 0, nullptr, &mappingFrom, nullptr));
    EXPECT_STREQ("", mappingFrom.getString());
}

}  // namespace
