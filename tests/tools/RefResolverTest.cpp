// RefResolverTest.cpp - which base element a document's references resolve
// against, which references name the document itself, where ";" goes, and
// what a backslash is.
#include "BxRefResolver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const QuorlUrl kDocument("file:///site/docs/page.html");

BxFoundRef found(const std::string& url, BxRefRole role = BxRefRole::RESOURCE)
{
    BxFoundRef ref;
    ref.url = url;
    ref.role = role;
    return ref;
}

TEST(RefResolver, TheFirstBaseElementCountsWhenItIsOneToUse)
{
    struct Case {
        std::vector<std::string> bases;  // the base elements' URLs, in order
        const char* base;                // what the references resolve against
    };
    const Case cases[] = {
        {{}, "file:///site/docs/page.html"},
        {{"https://example.com/a/"}, "https://example.com/a/"},
        {{"../"}, "file:///site/"},  // relative to the document
        {{"https://example.com/a/", "https://example.org/"}, "https://example.com/a/"},
        // One that cannot be used is ignored, and so are the ones after it.
        {{"data:text/html,x", "https://example.org/"}, "file:///site/docs/page.html"},
        {{std::string("https://example.com/\0/", 22), "https://example.org/"}, "file:///site/docs/page.html"},
    };
    for (const Case& c : cases) {
        std::vector<BxFoundRef> refs = {found("a.png")};
        for (const std::string& base : c.bases)
            refs.push_back(found(base, BxRefRole::BASE));
        const BxRefResolver resolver(kDocument, refs);
        EXPECT_STREQ(resolver.getBase().text, c.base) << testing::PrintToString(c.bases);
        EXPECT_EQ(resolver.hasBase(), std::string(c.base) != kDocument.text);
    }
}

TEST(RefResolver, ABareFragmentIsTheDocumentItselfButALinksOneFollowsTheBase)
{
    const BxRefResolver plain(kDocument, {});
    const BxRefResolver based(kDocument, {found("https://example.com/", BxRefRole::BASE)});
    EXPECT_TRUE(plain.isSelf(found("#top")));
    EXPECT_TRUE(plain.isSelf(found("#top", BxRefRole::HYPERLINK)));
    EXPECT_TRUE(based.isSelf(found("#marker")));
    EXPECT_FALSE(based.isSelf(found("#top", BxRefRole::HYPERLINK)));
    EXPECT_FALSE(plain.isSelf(found("page.html#top")));
    EXPECT_FALSE(plain.isSelf(found("")));
}

TEST(RefResolver, ASemicolonBelongsToThePath)
{
    EXPECT_EQ(BxRefResolver::localText("a;b/c;d.png?x=1;2#e;f"), "a%3Bb/c%3Bd.png?x=1;2#e;f");
    EXPECT_EQ(BxRefResolver::localText("plain.png?;"), "plain.png?;");
    const BxRefResolver resolver(kDocument, {});
    const QuorlUrl resolved = resolver.resolveLocal("../img/a;1.png");
    EXPECT_STREQ(resolved.text, "file:///site/img/a%3B1.png");
    EXPECT_EQ(resolved.params, nullptr);
}

// Browsers read a backslash as a slash in the URLs of the special schemes,
// up to the query.
TEST(RefResolver, ABackslashIsASlashInFileAndHttpUrls)
{
    const BxRefResolver plain(kDocument, {});
    const BxRefResolver based(kDocument, {found("urn:x:", BxRefRole::BASE)});
    const struct {
        const BxRefResolver& resolver;
        const char* written;
        const char* read;
    } cases[] = {
        {plain, "img\\a.png?q=\\#f\\", "img/a.png?q=\\#f\\"},
        {plain, "\\\\host\\x.png", "//host/x.png"},
        {plain, "HTTPS:\\\\example.com\\a", "HTTPS://example.com/a"},
        {plain, "javascript:f('\\n')", "javascript:f('\\n')"},
        {plain, "c:\\x.png", "c:\\x.png"},  // a scheme "c" of its own
        {based, "img\\a.png", "img\\a.png"},  // resolving against a base of no special scheme
        {based, "file:img\\a.png", "file:img/a.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.resolver.asBrowsersRead(c.written), c.read) << c.written;
    EXPECT_STREQ(plain.resolveLocal("..\\img\\a.png").text, "file:///site/img/a.png");
    const BxRefResolver slashedBase(kDocument, {found("..\\img\\", BxRefRole::BASE)});
    EXPECT_STREQ(slashedBase.getBase().text, "file:///site/img/");
}

}  // namespace
