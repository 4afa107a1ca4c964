// QuorlUrlTest.cpp - parsing, resolution, assembly, equality and copying of QuorlUrl.
#include "QuorlUrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The six components; null where absent.
struct Components {
    const char* scheme;
    const char* netloc;
    const char* path;
    const char* params;
    const char* query;
    const char* fragment;
};

std::string describe(const char* component)
{
    return component ? "\"" + std::string(component) + "\"" : "null";
}

void expectComponent(const char* name, const char* expected, const char* actual)
{
    EXPECT_EQ(describe(expected), describe(actual)) << name;
}

void expectComponents(const Components& expected, const QuorlUrl& url)
{
    expectComponent("scheme", expected.scheme, url.scheme);
    expectComponent("netloc", expected.netloc, url.netloc);
    expectComponent("path", expected.path, url.path);
    expectComponent("params", expected.params, url.params);
    expectComponent("query", expected.query, url.query);
    expectComponent("fragment", expected.fragment, url.fragment);
}

Components componentsOf(const QuorlUrl& url)
{
    return {url.scheme, url.netloc, url.path, url.params, url.query, url.fragment};
}

// Text -> components -> text and back: what every parsed or resolved URL keeps.
void expectRoundTrips(const QuorlUrl& url)
{
    QuorlUrl reparsed(url.text);
    EXPECT_STREQ(url.text, reparsed.text);
    expectComponents(componentsOf(url), reparsed);

    QuorlUrl rebuilt(url.scheme, url.netloc, url.path, url.params, url.query, url.fragment);
    EXPECT_STREQ(url.text, rebuilt.text);
}

TEST(QuorlUrlTest, ResolvesEveryExampleOfRfc1808SectionFive)
{
    const QuorlUrl base("http://a/b/c/d;p?q#f");
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/d;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"", "http://a/b/c/d;p?q#f"},
        {"../../../g", "http://a/../g"},
        {"../../../../g", "http://a/../../g"},
        {"/./g", "http://a/./g"},
        {"/../g", "http://a/../g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"http:g", "http:g"},
        {"http:", "http:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        QuorlUrl resolved(c.reference, &base);
        EXPECT_STREQ(c.expected, resolved.text);
        expectRoundTrips(resolved);
    }
}

TEST(QuorlUrlTest, ParsesComponentsAndResolvesAgainstDocuments)
{
    struct Case {
        const char* base;  // null: parsed alone
        const char* text;
        const char* expectedText;
        Components expected;
    } cases[] = {
        {nullptr, "file:///dev/null", "file:///dev/null", {"file", "", "/dev/null", nullptr, nullptr, nullptr}},
        {nullptr, "file:/a/b.wrl", "file:/a/b.wrl", {"file", nullptr, "/a/b.wrl", nullptr, nullptr, nullptr}},
        {nullptr, "FILE://LocalHost/x", "FILE://LocalHost/x", {"FILE", "LocalHost", "/x", nullptr, nullptr, nullptr}},
        {nullptr, "http://a/b/c/d;p?q#f", "http://a/b/c/d;p?q#f", {"http", "a", "/b/c/d", "p", "q", "f"}},
        {nullptr, ".", ".", {nullptr, nullptr, ".", nullptr, nullptr, nullptr}},
        {nullptr, "a.gif", "a.gif", {nullptr, nullptr, "a.gif", nullptr, nullptr, nullptr}},
        {nullptr, "", "", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {nullptr, "//host", "//host", {nullptr, "host", nullptr, nullptr, nullptr, nullptr}},
        {nullptr, "http://host", "http://host", {"http", "host", nullptr, nullptr, nullptr, nullptr}},
        {nullptr, "http://a/b?", "http://a/b?", {"http", "a", "/b", nullptr, "", nullptr}},
        {nullptr, "http://a/b;", "http://a/b;", {"http", "a", "/b", "", nullptr, nullptr}},
        {nullptr, "http://a/b#", "http://a/b#", {"http", "a", "/b", nullptr, nullptr, ""}},
        {nullptr, "javascript:alert('hi')", "javascript:alert('hi')", {"javascript", nullptr, "alert('hi')", nullptr, nullptr, nullptr}},
        {nullptr, "data:text/plain;base64,SGk=", "data:text/plain;base64,SGk=", {"data", nullptr, "text/plain", "base64,SGk=", nullptr, nullptr}},
        // Each separator splits at its first occurrence, in parsing order.
        {nullptr, "a;b?c;d?e#f#g", "a;b?c;d?e#f#g", {nullptr, nullptr, "a", "b", "c;d?e", "f#g"}},
        {nullptr, "http://h?q;p/x", "http://h?q;p/x", {"http", "h?q;p", "/x", nullptr, nullptr, nullptr}},
        {nullptr, "a+1.-b:c", "a+1.-b:c", {"a+1.-b", nullptr, "c", nullptr, nullptr, nullptr}},
        {nullptr, "a_b:c", "a_b:c", {nullptr, nullptr, "a_b:c", nullptr, nullptr, nullptr}},
        {nullptr, ":c", ":c", {nullptr, nullptr, ":c", nullptr, nullptr, nullptr}},
        // Resolution beyond the RFC examples.
        {"file:/doc/a.wrl", "#view", "file:/doc/a.wrl#view", {"file", nullptr, "/doc/a.wrl", nullptr, nullptr, "view"}},
        {"http://h/doc.wrl;p?q#old", "#view", "http://h/doc.wrl;p?q#view", {"http", "h", "/doc.wrl", "p", "q", "view"}},
        {"file:/doc/a.wrl", "javascript:go()", "javascript:go()", {"javascript", nullptr, "go()", nullptr, nullptr, nullptr}},
        {"http://a", "g", "http://a/g", {"http", "a", "/g", nullptr, nullptr, nullptr}},
        {"http://a", "?y", "http://a/?y", {"http", "a", "/", nullptr, "y", nullptr}},
        {"http://a/b/c", "///g", "http:///g", {"http", "", "/g", nullptr, nullptr, nullptr}},
        {"http://a/b;p?q", "?", "http://a/b;p?", {"http", "a", "/b", "p", "", nullptr}},
        {"http://a/b;p?q", ";", "http://a/b;", {"http", "a", "/b", "", nullptr, nullptr}},
        {"", "g", "g", {nullptr, nullptr, "g", nullptr, nullptr, nullptr}},
        {"x/y/z", "../g", "x/g", {nullptr, nullptr, "x/g", nullptr, nullptr, nullptr}},
        {"a//b/c", "../../g", "a/g", {nullptr, nullptr, "a/g", nullptr, nullptr, nullptr}},
        // Results that would misparse are written in a form that reads back.
        {"x", "./c:d", "./c:d", {nullptr, nullptr, "./c:d", nullptr, nullptr, nullptr}},
        {"s:b/c", "..///x", "s:/.//x", {"s", nullptr, "/.//x", nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "(no base)") + " + " + c.text);
        std::unique_ptr<QuorlUrl> base(c.base ? new QuorlUrl(c.base) : nullptr);
        QuorlUrl url(c.text, base.get());
        EXPECT_STREQ(c.expectedText, url.text);
        expectComponents(c.expected, url);
        expectRoundTrips(url);
        if (!base) {
            EXPECT_EQ(url, QuorlUrl(c.text, static_cast<const char*>(nullptr)));
        }
    }
}

TEST(QuorlUrlTest, ComponentsReadBackUnchangedAndAssembleIntoText)
{
    struct Case {
        Components given;
        const char* expectedText;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ""},
        {{"file", nullptr, "/a/b.wrl", nullptr, nullptr, nullptr}, "file:/a/b.wrl"},
        {{"file", "localhost", "/a/b.wrl", nullptr, nullptr, nullptr}, "file://localhost/a/b.wrl"},
        {{"http", "h", "/p", "x", "y", "z"}, "http://h/p;x?y#z"},
        // Components that no parse produces.
        {{"", "", "", "", "", ""}, ":///;?#"},
        {{"http", "h", "x/y", nullptr, nullptr, nullptr}, "http://h/x/y"},
        {{"http", "h", nullptr, nullptr, "q", nullptr}, "http://h/?q"},
        {{"file", nullptr, "//x", nullptr, nullptr, nullptr}, "file:/.//x"},
        {{nullptr, nullptr, "a:b", nullptr, nullptr, nullptr}, "./a:b"},
        {{"file", nullptr, "/a;b?c#d", nullptr, nullptr, nullptr}, "file:/a%3Bb%3Fc%23d"},
        {{nullptr, "a/b#c?d;e", nullptr, nullptr, nullptr, nullptr}, "//a%2Fb%23c?d;e"},
        {{nullptr, nullptr, nullptr, "p;?#", "q;?#", "f;?#"}, ";p;%3F%23?q;?%23#f;?#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedText);
        const Components& g = c.given;
        QuorlUrl url(g.scheme, g.netloc, g.path, g.params, g.query, g.fragment);
        expectComponents(g, url);
        EXPECT_STREQ(c.expectedText, url.text);
    }
}

TEST(QuorlUrlTest, ParseableComponentsSurviveTextAndBack)
{
    const Components cases[] = {
        {"file", nullptr, "/tmp/x.wrl", nullptr, nullptr, nullptr},
        {"file", "", "/dev/null", nullptr, nullptr, nullptr},
        {"http", "h:80", "/a/b", "", "", ""},
        {nullptr, nullptr, "../x", "p", nullptr, "f"},
        {nullptr, "h", "/", nullptr, "q", nullptr},
        {"data", nullptr, "text/plain", "base64,SGk=", nullptr, nullptr},
    };
    for (const Components& c : cases) {
        QuorlUrl built(c.scheme, c.netloc, c.path, c.params, c.query, c.fragment);
        SCOPED_TRACE(built.text);
        expectComponents(c, QuorlUrl(built.text));
        expectRoundTrips(built);
    }
}

TEST(QuorlUrlTest, EqualExactlyWhenTextsAreEqual)
{
    QuorlUrl parsed("file://localhost/a;p?q#f");
    EXPECT_TRUE(parsed == QuorlUrl("file://localhost/a;p?q#f"));
    EXPECT_TRUE(parsed == QuorlUrl("file", "localhost", "/a", "p", "q", "f"));
    EXPECT_FALSE(parsed != QuorlUrl("file", "localhost", "/a", "p", "q", "f"));
    EXPECT_TRUE(parsed != QuorlUrl("file://localhost/a;p?q"));
    EXPECT_TRUE(QuorlUrl("file:/a?") != QuorlUrl("file:/a"));
    EXPECT_TRUE(QuorlUrl("File:/a") != QuorlUrl("file:/a"));

    // A separator inside a component is not the separator itself.
    EXPECT_TRUE(QuorlUrl("file", nullptr, "/a#b", nullptr, nullptr, nullptr) !=
                QuorlUrl("file", nullptr, "/a", nullptr, nullptr, "b"));
    EXPECT_TRUE(QuorlUrl(nullptr, nullptr, "a:b", nullptr, nullptr, nullptr) !=
                QuorlUrl("a", nullptr, "b", nullptr, nullptr, nullptr));
}

TEST(QuorlUrlTest, CopyOwnsItsStorage)
{
    auto original = std::make_unique<QuorlUrl>("http://h/p;x?y");
    QuorlUrl copy(*original);
    EXPECT_TRUE(copy == *original);
    EXPECT_NE(original->text, copy.text);
    EXPECT_NE(original->path, copy.path);
    original.reset();

    expectComponents({"http", "h", "/p", "x", "y", nullptr}, copy);
    EXPECT_STREQ("http://h/p;x?y", copy.text);
    QuorlUrl copyOfCopy(copy);
    EXPECT_TRUE(copyOfCopy == copy);
    EXPECT_EQ(nullptr, copyOfCopy.fragment);
}

}  // namespace
