// BxPathUtilTest.cpp - relative paths from a referring file to its target, and addSlash.
#include <BxPathUtil.h>

#include <gtest/gtest.h>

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
