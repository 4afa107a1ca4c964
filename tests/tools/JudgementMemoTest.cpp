// JudgementMemoTest.cpp - discovery's memo of what each reference text comes
// to, and the judgements that the scanning workers make ahead of discovery,
// give what judging every reference anew gives: the parts, references,
// broken references, diagnostics and packaged bytes, across folders, base
// elements, links and embedded files, fragments that share an entry, and the
// options that change judgements.
#include "PackRun.h"
#include "WebInternal.h"

#include <gtest/gtest.h>

namespace {

class JudgementMemoTest : public PackSiteTest {
protected:
    PackRun::Outcome packRemembering(bool remember, int threads, const BxWebOptions& options)
    {
        bxweb::rememberJudgements(remember);
        PackRun::Outcome outcome = pack(threads, "index.html", nullptr, options);
        bxweb::rememberJudgements(true);
        return outcome;
    }

    // The same texts in every page: they name other files, or none, from
    // each folder, under each base, as links and as embedded files.
    void makeSite()
    {
        const std::string texts[] = {
            "x.png", "x.png#f", "x.png?v=1", "./x.png", "../x.png", "../a/x.png", "deep/x.png", "deep", "deep/",
            "missing.png", "#top", "?q", ";p", "", "img\\x.png", "b;x.html", "one.html", "one.html#s",
            "../index.html", "file:x.png", "file://" + site.at("src/a/x.png"), "file://elsewhere/x.png",
            "http://example.com/p", "http://example.com/p#f", "//example.com/q", "mailto:a@b", "data:,x",
            "../linked/x.png", "x.png#g", "x.png#", "x.png#f#g", "x.png?v=1#f", "one.html#t", "b;x.html#f",
            "b;x.html#g", "img\\x.png#f", "img\\x.png#g", "http://example.com/p#g", "deep#f", "missing.png#f",
            "file:x.png#f", "file:x.png#g"};
        std::string refs;
        for (const std::string& text : texts)
            refs += "<a href='" + text + "'>l</a><img src='" + text + "'>\n";
        file("a/x.png");
        file("a/img/x.png");
        file("a/deep/x.png");
        file("a/b;x.html", "<p>");
        file("b/deep/x.png");
        file("b/img/x.png");
        file("c/x.png");
        file("x.png");
        for (const char* page : {"a/one.html", "a/two.html", "a/deep/one.html", "b/one.html", "c/one.html"})
            file(page, "<!DOCTYPE html>" + refs);
        file("a/based.html", "<base href='../c/'>" + refs);
        file("b/remote.html", "<base href='http://example.com/docs/'>" + refs);
        site.makeSymlink(site.at("src/a"), "src/linked");
        file("index.html", "<a href='a/one.html'>1</a><a href='a/two.html'>2</a><a href='a/deep/one.html'>3</a>"
                           "<a href='b/one.html'>4</a><a href='c/one.html'>5</a><a href='a/based.html'>6</a>"
                           "<a href='b/remote.html'>7</a><a href='linked/two.html'>8</a>" + refs);
    }

    // The options that change judgements.
    static std::vector<BxWebOptions> optionSets()
    {
        BxWebOptions noLinks;
        noLinks.followLinks = false;
        BxWebOptions strict;
        strict.strict = true;
        return {BxWebOptions(), noLinks, strict};
    }
    static const char* nameOf(const BxWebOptions& options)
    {
        return !options.followLinks ? "links not followed" : options.strict ? "strict" : "default options";
    }
};

TEST_F(JudgementMemoTest, RememberedJudgementsAreThoseMadeAnew)
{
    makeSite();
    for (const BxWebOptions& options : optionSets()) {
        SCOPED_TRACE(nameOf(options));
        const PackRun::Outcome anew = packRemembering(false, 1, options);
        EXPECT_FALSE(anew.broken.empty());
        if (options.followLinks && !options.strict) {
            EXPECT_GT(anew.stage.size(), size_t(8));
        }
        for (int threads : {1, 4})
            EXPECT_TRUE(packRemembering(true, threads, options) == anew) << threads << " threads";
    }
}

TEST_F(JudgementMemoTest, JudgementsMadeAheadAreThoseMadeAnew)
{
    makeSite();
    for (const BxWebOptions& options : optionSets()) {
        SCOPED_TRACE(nameOf(options));
        const PackRun::Outcome anew = packRemembering(false, 1, options);
        // Discovery takes a worker's judgements where the worker had done
        // with the document when discovery got to it, which is up to the
        // threads: the runs go on until it took some. Without links, the
        // pages are not reached.
        bxweb::judgeAheadAlways(true);
        const long before = bxweb::documentsJudgedAhead();
        const int runs = options.followLinks ? 50 : 1;
        for (int run = 0; run < runs && (run == 0 || bxweb::documentsJudgedAhead() == before); ++run)
            EXPECT_TRUE(pack(4, "index.html", nullptr, options) == anew) << "run " << run;
        bxweb::judgeAheadAlways(false);
        if (options.followLinks) {
            EXPECT_GT(bxweb::documentsJudgedAhead(), before);
        }
    }
}

}  // namespace
