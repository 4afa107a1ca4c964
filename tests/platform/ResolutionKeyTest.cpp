// ResolutionKeyTest.cpp - bases that share a resolution key resolve every
// reference alike, and the documents of a folder share one.
#include "QuorlUrl.h"
#include "internal/ResolutionKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string keyOf(const QuorlUrl& base, const std::string& ref)
{
    std::string key;
    appendResolutionKey(key, base, resolvesFromFolder(ref));
    return key + ref;
}

TEST(ResolutionKeyTest, EqualKeysResolveAlike)
{
    std::vector<QuorlUrl> bases;
    for (const char* text : {"file:/site/a/one.html", "file:/site/a/two.html", "file:/site/a/", "file:/site/a",
                             "file:/site/b/one.html", "file:///site/a/one.html", "file://host/site/a/one.html",
                             "http://h/a/one.html?q=1#f", "http://h/a/one.html;p", "http://h/a/two.html",
                             "http://h", "http://h/", "https://h/a/one.html", "one.html", "a/one.html", "", "x:",
                             "//h/a/b"})
        bases.emplace_back(text);
    bases.emplace_back(nullptr, nullptr, "", nullptr, nullptr, nullptr);   // an empty path, present
    bases.emplace_back("file", "h", "", nullptr, "q", nullptr);
    const std::vector<std::string> refs = {"", "#f", "?q", ";p", "?q#f", ";p?q", "x.png", "./x.png", "../x.png",
                                           "../../x.png", ".", "..", "/x.png", "//g/x", "http:x", "http://g/x",
                                           "x.png#f", "x.png?q", "x.png;p", "a:b", "d/../x.png", "\\x.png"};
    for (const std::string& ref : refs) {
        for (size_t i = 0; i < bases.size(); ++i) {
            for (size_t j = 0; j < bases.size(); ++j) {
                if (keyOf(bases[i], ref) != keyOf(bases[j], ref))
                    continue;
                EXPECT_STREQ(QuorlUrl(ref.c_str(), &bases[i]).text, QuorlUrl(ref.c_str(), &bases[j]).text)
                    << "\"" << ref << "\" against " << bases[i].text << " and " << bases[j].text;
            }
        }
    }
}

TEST(ResolutionKeyTest, DocumentsOfAFolderShareTheKeyOfAReferenceWithAPath)
{
    const QuorlUrl one("file:/site/a/one.html");
    const QuorlUrl two("file:/site/a/two.html?q");
    for (const char* ref : {"x.png", "../x.png#f", "/x.png", "//h/x", "http://h/x"})
        EXPECT_EQ(keyOf(one, ref), keyOf(two, ref)) << ref;
    for (const char* ref : {"", "#f", "?q", ";p"})
        EXPECT_NE(keyOf(one, ref), keyOf(two, ref)) << ref;
    EXPECT_NE(keyOf(one, "x.png"), keyOf(QuorlUrl("file:/site/b/one.html"), "x.png"));
}

}  // namespace
