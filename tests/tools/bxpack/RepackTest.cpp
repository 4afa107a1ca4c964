// RepackTest.cpp - packing again into a package: unchanged outputs are taken
// over from the saved stage (the same inodes), changed ones are written as
// new files, and the result is what a fresh pack of the same set gives.
#include "BxpackHarness.h"

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <regex>
#include <set>

namespace {

class RepackTest : public BxpackTest {
protected:
    // Writes name, stamped in the past (a stamp of the last few seconds
    // proves nothing, as file system clocks are coarse); each write gets a
    // time of its own.
    void put(const std::string& name, const std::string& contents)
    {
        write(name, contents);
        stampInPast(name);
    }
    void stampInPast(const std::string& name)
    {
        const struct timespec times[2] = {{past_, 0}, {past_, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0) << name;
        ++past_;
    }

    ino_t inode(const std::string& name) const
    {
        struct stat status;
        return lstat(path(name).c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // The inode of every file of a stage, by its path there.
    std::map<std::string, ino_t> inodes(const std::string& stage) const
    {
        std::map<std::string, ino_t> found;
        for (const auto& [rel, contents] : tree(path(stage))) {
            if (contents != "<dir>")
                found[rel] = inode(stage + "/" + rel);
        }
        return found;
    }
    // The files of stage whose inode is not the one they had in before.
    std::set<std::string> written(const std::map<std::string, ino_t>& before, const std::string& stage) const
    {
        std::set<std::string> changed;
        for (const auto& [rel, ino] : inodes(stage)) {
            auto old = before.find(rel);
            if (old == before.end() || old->second != ino)
                changed.insert(rel);
        }
        return changed;
    }

    // The output path of every local part of the package's report, by URL.
    std::map<std::string, std::string> outputs(const std::string& pkg) const
    {
        const Json report = Json::parse(read(pkg + "/.src/bxpack-report.json"));
        std::map<std::string, std::string> found;
        for (const Json& part : report["parts"].items) {
            if (part["kind"].string == "local")
                found[part["url"].string] = part["outputPath"].string;
        }
        return found;
    }

    void site(const std::string& root = "site")
    {
        put(root + "/index.html",
            "<link rel=stylesheet href=s.css><a href=a.html>a</a><a href=b.html>b</a>"
            "<a href=d.html>d</a><a href=clash.html>c</a>\n");
        put(root + "/a.html", "<p>one</p><img src=img/x.png>\n");
        put(root + "/b.html", "<p>two</p><img src=img/z.png>\n");
        put(root + "/d.html", "<p>three</p>\n");
        put(root + "/clash.html", "<img src=img/logo.png>\n");
        put(root + "/s.css", "body { background: url(img/z.png) }\n");
        for (const char* image : {"x", "z", "w", "logo"})
            put(root + "/img/" + image + ".png", image);
    }

    time_t past_ = time(nullptr) - 3600;
};

TEST_F(RepackTest, AChangedSetPackedAgainIsWhatAFreshPackGives)
{
    site();
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);

    put("site/b.html", "<p>two, and more</p><img src=img/z.png>\n");        // page text
    put("site/s.css", "body { background: url(img/w.png) }\n");             // a reference
    put("site/index.html",                                                   // a new page, one removed
        "<link rel=stylesheet href=s.css><a href=a.html>a</a><a href=b.html>b</a>"
        "<a href=e.html>e</a><a href=clash.html>c</a>\n");
    put("site/e.html", "<img src=img/z.png>\n");
    ASSERT_EQ(unlink(path("site/d.html").c_str()), 0);
    ASSERT_EQ(rename(path("site/img/x.png").c_str(), path("site/img/y.png").c_str()), 0);  // an image renamed
    put("site/a.html", "<p>one</p><img src=img/y.png>\n");
    put("site/other/logo.png", "other");                                     // a clash reached first
    put("site/clash.html", "<img src=other/logo.png><img src=img/logo.png>\n");

    const RunResult again = run({"pack", "-q", "pkg"});
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_EQ(run({"pack", "-q", "fresh", "site/index.html"}).status, 0);

    // The same parts, each in a file of its own and nothing else in the stage.
    const std::map<std::string, std::string> repacked = outputs("pkg"), fresh = outputs("fresh");
    std::set<std::string> urls, freshUrls, files;
    for (const auto& [url, output] : repacked) {
        urls.insert(url);
        files.insert(output);
    }
    for (const auto& entry : fresh)
        freshUrls.insert(entry.first);
    EXPECT_EQ(urls, freshUrls);
    std::set<std::string> stageFiles;
    for (const auto& [rel, contents] : tree(path("pkg/stage")))
        stageFiles.insert(rel);
    EXPECT_EQ(stageFiles, files);
    EXPECT_EQ(tree(path("pkg/stage")).size(), tree(path("fresh/stage")).size());

    // Stable names: the old logo keeps its name, the new one takes the next.
    EXPECT_EQ(repacked.at("file:" + path("site/img/logo.png")), "logo.png");
    EXPECT_EQ(repacked.at("file:" + path("site/other/logo.png")), "logo__2.png");
    EXPECT_EQ(fresh.at("file:" + path("site/other/logo.png")), "logo.png");

    // Byte for byte where the names agree; the page that refers to the
    // clashing pair refers to the same parts in both.
    for (const auto& [url, output] : repacked) {
        if (url.find("clash.html") != std::string::npos || url.find("logo.png") != std::string::npos)
            continue;
        ASSERT_EQ(output, fresh.at(url)) << url;
        EXPECT_EQ(read("pkg/stage/" + output), read("fresh/stage/" + output)) << output;
    }
    EXPECT_EQ(read("pkg/stage/logo.png"), read("fresh/stage/logo__2.png"));
    auto targets = [&](const std::string& pkg, const std::map<std::string, std::string>& byUrl) {
        std::map<std::string, std::string> byOutput;
        for (const auto& [url, output] : byUrl)
            byOutput[output] = url;
        std::vector<std::string> found;
        const std::string page = read(pkg + "/stage/clash.html");
        const std::regex src("src=([^ >]+)");
        for (auto m = std::sregex_iterator(page.begin(), page.end(), src); m != std::sregex_iterator(); ++m)
            found.push_back(byOutput.at((*m)[1].str()));
        return found;
    };
    EXPECT_EQ(targets("pkg", repacked), targets("fresh", fresh));
}

TEST_F(RepackTest, OnlyWhatChangedIsWritten)
{
    site();
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
    std::map<std::string, ino_t> before = inodes("pkg/stage");
    struct stat saved;
    ASSERT_EQ(stat(path("pkg/stage/a.html").c_str(), &saved), 0);

    // Unchanged: every output is the saved file itself, its time kept.
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>{});
    struct stat now;
    ASSERT_EQ(stat(path("pkg/stage/a.html").c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_sec, saved.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);

    // One page's text.
    put("site/b.html", "<p>two, and more</p><img src=img/z.png>\n");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>{"b.html"});
    EXPECT_EQ(read("pkg/stage/b.html"), "<p>two, and more</p><img src=z.png>\n");

    // An image that moves in the package: the documents that refer to it.
    before = inodes("pkg/stage");
    ASSERT_EQ(run({"pack", "-q", "pkg", "--map", "site/img/z.png=pics/z.png"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), (std::set<std::string>{"b.html", "s.css", "pics/z.png"}));
    EXPECT_EQ(read("pkg/stage/s.css"), "body { background: url(pics/z.png) }\n");

    // An image renamed at its source, and the page that names it.
    before = inodes("pkg/stage");
    ASSERT_EQ(rename(path("site/img/x.png").c_str(), path("site/img/y.png").c_str()), 0);
    put("site/a.html", "<p>one</p><img src=img/y.png>\n");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), (std::set<std::string>{"a.html", "y.png"}));
    EXPECT_FALSE(has("pkg/stage/x.png"));
}

TEST_F(RepackTest, SourcesAreComparedByStampOrWithChecksumByContent)
{
    site();
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);

    // New bytes under the old stamp (same inode, size and time): only the
    // content tells.
    struct stat old;
    ASSERT_EQ(stat(path("site/img/x.png").c_str(), &old), 0);
    write("site/img/x.png", "X");
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path("site/img/x.png").c_str(), times, 0), 0);
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(read("pkg/stage/x.png"), "x");
    ASSERT_EQ(run({"pack", "-q", "--checksum", "pkg"}).status, 0);
    EXPECT_EQ(read("pkg/stage/x.png"), "X");

    // A new stamp on the same bytes: written again, unless by content.
    std::map<std::string, ino_t> before = inodes("pkg/stage");
    stampInPast("site/a.html");
    ASSERT_EQ(run({"pack", "-q", "--checksum", "pkg"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>{});
    stampInPast("site/a.html");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>{"a.html"});
}

TEST_F(RepackTest, NothingReachesTheSavedStageThroughTheScratchStage)
{
    site();
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
    const std::map<std::string, std::string> saved = tree(path("pkg/stage"));

    // A dry run links what is unchanged and writes the rest as new files:
    // the saved stage is as it was.
    put("site/b.html", "<p>changed</p><img src=img/z.png>\n");
    put("site/img/z.png", "Z");
    ASSERT_EQ(run({"pack", "-q", "--dry-run", "pkg"}).status, 0);
    EXPECT_EQ(tree(path("pkg/stage")), saved);
    EXPECT_EQ(read("pkg/.scratch/stage/z.png"), "Z");
    EXPECT_EQ(inode("pkg/.scratch/stage/a.html"), inode("pkg/stage/a.html"));

    // Two parts written to one name (no clash handling): the second one
    // replaces the first, whose file is the saved one.
    put("site/index.html", "<img src=img/x.png><img src=other/x.png>\n");
    put("site/other/x.png", "other");
    ASSERT_EQ(run({"pack", "-q", "--no-auto-dup", "--discard-scratch", "pkg"}).status, 1);
    const std::string first = read("pkg/stage/x.png");
    put("site/other/x.png", "changed");
    run({"pack", "-q", "--no-auto-dup", "--dry-run", "pkg"});
    EXPECT_EQ(read("pkg/stage/x.png"), first);

    // A saved file changed in place since is not taken over.
    put("site/index.html", "<a href=a.html>a</a>\n");
    ASSERT_EQ(run({"pack", "-q", "--auto-dup", "--discard-scratch", "pkg"}).status, 0);
    write("pkg/stage/a.html", "edited by hand");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(read("pkg/stage/a.html"), "<p>one</p><img src=x.png>\n");
}

}  // namespace

namespace {

TEST_F(RepackTest, AReusedScanSaysWhatItSaidAndKeepsItsEncoding)
{
    // A page in windows-1252 whose style sheet is read in the page's
    // encoding; another that declares an encoding nobody knows, and has a
    // broken reference.
    put("site/index.html",
        "<meta charset=windows-1252><link rel=stylesheet href=s.css><a href=\"odd.html?q=\xE9\">o</a>\n");
    put("site/s.css", "a { background: url(\"img/\xE9.png\") }\n");
    put("site/img/\xC3\xA9.png", "e");
    put("site/odd.html", "<meta charset=x-unknown><img src=missing.png>\n");
    const RunResult first = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::map<std::string, std::string> packaged = tree(path("pkg/stage"));
    const std::map<std::string, ino_t> before = inodes("pkg/stage");

    const RunResult again = run({"pack", "pkg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, first.err);
    EXPECT_NE(again.err.find("x-unknown"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("missing.png"), std::string::npos) << again.err;
    EXPECT_EQ(tree(path("pkg/stage")), packaged);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>{});

    // Read in another encoding, the sheet is scanned and written again.
    put("site/index.html", "<link rel=stylesheet href=s.css><a href=\"odd.html\">o</a>\n");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    ASSERT_EQ(run({"pack", "-q", "fresh", "site/index.html"}).status, 0);
    EXPECT_EQ(tree(path("pkg/stage")), tree(path("fresh/stage")));
}

}  // namespace

namespace {

// Stopped anywhere, a run that takes outputs over leaves the saved package
// as it was, or the new one once the save commits; the next run finishes.
// The record keeps what a scan found in a srcdoc: an unchanged page is
// rewritten from it as from a fresh scan.
TEST_F(RepackTest, AReusedScanKeepsTheReferencesOfASrcdoc)
{
    put("site/index.html", "<iframe srcdoc=\"<p>&amp;amp;</p><img src=img/z.png>\"></iframe>\n");
    put("site/img/z.png", "z");
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
    // A name the srcdoc's unquoted value must quote for.
    const RunResult again = run({"pack", "-q", "pkg", "--map", "site/img/z.png=pics/z=1.png"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read("pkg/stage/index.html"),
              "<iframe srcdoc=\"<p>&amp;amp;</p><img src=&quot;pics/z=1.png&quot;>\"></iframe>\n");
}

TEST_F(RepackTest, AnInterruptedRepackLeavesTheSavedPackageWhole)
{
    site();
    ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
    const std::string points[] = {"packaging:3", "packaging:3*2", "saving"};
    for (const std::string& at : points) {
        SCOPED_TRACE(at);
        const std::map<std::string, std::string> saved = tree(path("pkg/stage"));
        // A reference changes too: a change of text alone needs no pass.
        put("site/b.html", "<p>" + at + "</p><img src=img/z.png?" + std::to_string(&at - points) + ">\n");
        run({"pack", "-q", "pkg"}, [at] { setenv("BXPACK_TEST_SIGNAL", at.c_str(), 1); });
        if (at != "saving") {
            EXPECT_EQ(tree(path("pkg/stage")), saved);
        }

        ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
        const std::string fresh = "fresh" + std::to_string(&at - points);
        ASSERT_EQ(run({"pack", "-q", fresh, "site/index.html"}).status, 0);
        EXPECT_EQ(tree(path("pkg/stage")), tree(path(fresh + "/stage")));
    }
}

// A change of bytes alone (a page's text with its references where they
// were, an image) is packaged in place: only those outputs are written, the
// database and the report stay as they are, and the run says what the last
// one said. Nothing changed, nothing is written.
TEST_F(RepackTest, AChangeOfBytesAloneIsPackagedInPlace)
{
    site();
    put("site/d.html", "<p>three</p><img src=img/missing.png>\n");  // a warning, said again
    const RunResult first = run({"pack", "pkg", "site/index.html"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_NE(first.err.find("missing.png"), std::string::npos) << first.err;
    const std::map<std::string, ino_t> before = inodes("pkg/stage");
    const std::string database = read("pkg/.zarnupackage"), report = read("pkg/.src/bxpack-report.json");

    const RunResult same = run({"pack", "pkg"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, first.out);
    EXPECT_EQ(same.err, first.err);
    EXPECT_EQ(written(before, "pkg/stage"), std::set<std::string>());

    put("site/b.html", "<p>two, and then some more</p><img src=img/z.png>\n<p>and a line</p>\n");
    put("site/img/x.png", "X");
    const RunResult refreshed = run({"pack", "pkg"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(refreshed.out, first.out);
    EXPECT_EQ(refreshed.err, first.err);
    EXPECT_EQ(written(before, "pkg/stage"), (std::set<std::string>{"b.html", "x.png"}));
    EXPECT_EQ(read("pkg/.zarnupackage"), database);
    EXPECT_EQ(read("pkg/.src/bxpack-report.json"), report);
    ASSERT_EQ(run({"pack", "-q", "fresh", "site/index.html"}).status, 0);
    EXPECT_EQ(tree(path("pkg/stage")), tree(path("fresh/stage")));

    // The record it left vouches for the new bytes.
    const std::map<std::string, ino_t> after = inodes("pkg/stage");
    ASSERT_EQ(run({"pack", "-q", "pkg"}).status, 0);
    EXPECT_EQ(written(after, "pkg/stage"), std::set<std::string>());
}

// What a change of bytes alone cannot account for runs the passes, which
// give what a fresh pack gives.
TEST_F(RepackTest, WhatTheRecordCannotVouchForRunsThePasses)
{
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
        std::vector<std::string> options;
    } cases[] = {
        {"a missing file appears", [this](const std::string& root) { put(root + "/img/missing.png", "m"); }, {}},
        {"a reference moves to another line",
         [this](const std::string& root) {
             put(root + "/d.html", "<p>three</p>\n<img src=img/missing.png>\n");
         }, {}},
        {"a file is put into the saved stage",
         [this](const std::string& root) { write(root + "-pkg/stage/stray.txt", "stray"); }, {}},
        {"an output is changed in the saved stage",
         [this](const std::string& root) { write(root + "-pkg/stage/a.html", "changed"); }, {}},
        {"a folder is reached through a link",
         [this](const std::string& root) {
             ASSERT_EQ(rename(path(root + "/img").c_str(), path(root + "/pictures").c_str()), 0);
             ASSERT_EQ(symlink("pictures", path(root + "/img").c_str()), 0);
         }, {}},
        {"the command line sets a policy", [](const std::string&) {}, {"--full-path"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string root = "site" + std::to_string(i), pkg = root + "-pkg", fresh = root + "-fresh";
        site(root);
        put(root + "/d.html", "<p>three</p><img src=img/missing.png>\n");
        ASSERT_EQ(run({"pack", "-q", pkg, root + "/index.html"}).status, 0);
        cases[i].change(root);

        std::vector<std::string> again = {"pack", pkg}, anew = {"pack", fresh, root + "/index.html"};
        again.insert(again.end(), cases[i].options.begin(), cases[i].options.end());
        anew.insert(anew.end(), cases[i].options.begin(), cases[i].options.end());
        const RunResult repacked = run(again), packed = run(anew);
        EXPECT_EQ(repacked.status, 0) << repacked.err;
        EXPECT_EQ(repacked.err, std::regex_replace(packed.err, std::regex(fresh), pkg));
        EXPECT_EQ(tree(path(pkg + "/stage")), tree(path(fresh + "/stage")));
        EXPECT_EQ(outputs(pkg), outputs(fresh));
    }
}

}  // namespace
