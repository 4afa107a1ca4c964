// BxPathUtilTest.cpp - relative paths from a referring file to its target,
// and addSlash.
#include <BxPathUtil.h>

#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(BxPathUtil, ComputesThePathFromTheReferringFileToItsTarget)
{
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"docs/a.wrl", "img/b.gif", "../img/b.gif"},
        {"docs/a.wrl", "docs/b.gif", "b.gif"},
        {"a/b/c.wrl", "x.gif", "../../x.gif"},
        {"a/b/c.wrl", "a/x/y.gif", "../x/y.gif"},
        {"a/b/c.wrl", "a/b", "../b"},                    // to is from's directory
        {"a/b/c.wrl", "a", "../../a"},
        {"a/b.wrl", "a/b.wrl/x", "b.wrl/x"},             // to lies below from
        {"b.wrl", "b.wrl/x/y", "b.wrl/x/y"},
        {"a.wrl", "img/b.gif", "img/b.gif"},
        {"docs/a.wrl", "docs/a.wrl", "a.wrl"},           // a file names itself
        {"./docs/a.wrl", "docs/./b.gif", "b.gif"},       // "." pieces are ignored
        {"docs//a.wrl", "docs/b.gif", "b.gif"},          // so are empty pieces
        {"a/../b.wrl", "c.gif", "../../c.gif"},          // ".." is an ordinary component
        {"/p/a.wrl", "q/b.gif", "/p/q/b.gif"},           // absolute referrer, relative target
        {"/p/", "q/b.gif", "/p/q/b.gif"},
        {"/a.wrl", "b.gif", "/b.gif"},
        {"/p/a.wrl", "/q/b.gif", "../q/b.gif"},          // both absolute
        {"docs/a.wrl", "", "/"},
        {"docs/a.wrl", ".", "/"},
        {"docs/a.wrl", "/", "/"},
        {"docs/a.wrl", nullptr, "/"},
        {"", "img/b.gif", "img/b.gif"},
        {nullptr, "./img/b.gif", "./img/b.gif"},         // to comes back as given
        {"/", "img/b.gif", "img/b.gif"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JnString(c.expected), BxPathUtil::computeRelativePath(c.from, c.to))
            << "from " << (c.from ? c.from : "(null)") << " to " << (c.to ? c.to : "(null)");
    }
}

// Random pairs of relative paths that share a prefix, one often lying along
// the other, with "." pieces anywhere but last: the result, resolved as a
// URL reference against from, must name to.
TEST(BxPathUtil, RelativePathResolvedAgainstFromNamesTo)
{
    const char* const names[] = {"a", "b", "c.wrl", "d.gif"};
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
        auto components = [&](int count) {
            std::vector<std::string> list;
            for (int i = 0; i < count; ++i)
                list.push_back(names[below(4)]);
            return list;
        };
        // The components joined by "/", with "." pieces before some of them.
        auto spell = [&](const std::vector<std::string>& list) {
            std::string path;
            for (const std::string& component : list) {
                if (below(4) == 0)
                    path += "./";
                path += component + "/";
            }
            path.pop_back();
            return path;
        };
        for (int trial = 0; trial < 2000; ++trial) {
            const std::vector<std::string> shared = components(below(4));
            std::vector<std::string> from = shared;
            std::vector<std::string> to = shared;
            for (const std::string& component : components(below(3)))
                from.push_back(component);
            for (const std::string& component : components(below(3)))
                to.push_back(component);
            if (from.empty() || to.empty())
                continue;
            const std::string fromText = spell(from);
            const std::string toText = spell(to);

            const JnString relative = BxPathUtil::computeRelativePath(fromText.c_str(), toText.c_str());
            const QuorlUrl base(("file:/r/" + fromText).c_str());
            const QuorlUrl resolved(relative.getString(), &base);
            std::string expected = "/r";
            for (const std::string& component : to)
                expected += "/" + component;
            ASSERT_STREQ(expected.c_str(), resolved.path)
                << "seed " << seed << ": from " << fromText << " to " << toText << " gives "
                << relative.getString();
        }
    }
}

// A file at the top refers to every path of up to three pieces ("..", "."
// and empty ones among them, rooted or not) as the general walk has it (the
// same name behind "./" takes the walk).
TEST(BxPathUtil, AFileAtTheTopRefersAsTheWalkHasIt)
{
    const char* const pieces[] = {"a", "b", "..", ".", ""};
    std::vector<std::string> paths;
    std::vector<std::string> shorter = {""};
    for (int depth = 1; depth <= 3; ++depth) {
        std::vector<std::string> longer;
        for (const std::string& start : shorter) {
            for (const char* piece : pieces)
                longer.push_back(depth == 1 ? piece : start + "/" + piece);
        }
        for (const std::string& path : longer) {
            paths.push_back(path);
            paths.push_back("/" + path);
        }
        shorter = longer;
    }
    for (const char* name : {"a", "b", "..", "x.html"}) {
        const std::string walked = std::string("./") + name;
        for (const std::string& to : paths)
            ASSERT_STREQ(BxPathUtil::computeRelativePath(walked.c_str(), to.c_str()).getString(),
                         BxPathUtil::computeRelativePath(name, to.c_str()).getString())
                << "from " << name << " to " << to;
    }
}

TEST(BxPathUtil, AddSlashEndsThePathWithOneSlash)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/"}, {"/", "/"}, {"docs", "docs/"}, {"docs/", "docs/"}, {"/a/b", "/a/b/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JnString(c.expected), BxPathUtil::addSlash(JnString(c.path))) << "path " << c.path;
}

}  // namespace
