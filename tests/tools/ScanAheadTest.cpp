// ScanAheadTest.cpp - documents read and scanned ahead of discovery, and
// packaged copies written by worker threads: the pools themselves, and
// discovery and packaging with workers giving exactly what they give without
// them, failures included.
#include "BxRefScan.h"
#include "BxWebHandlers.h"
#include "EngineHarness.h"
#include "PackRun.h"
#include "ScanPool.h"
#include "ScanTestSupport.h"
#include "TempDir.h"
#include "WritePool.h"

#include <BxLocalPart.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {

// Scans files on worker threads and holds the results against plain scans, first with ScanPool
// alone and then in whole packaging runs. With the pool, requests are added, waitIdle lets them
// finish, and take hands over a scan if the file is still as it was when scanned. For whole runs,
// ScanAheadTest builds a site under src/, and PackRun discovers and packages it with a given
// number of threads. PackRun then condenses what came out into an Outcome, so that a run with
// several threads can be compared with a run with one.
typedef std::vector<std::string> Texts;

// Puts a Unix socket at path: it stats as a file, and no one can read it.
bool makeSocket(const std::string& path)
{
    sockaddr_un address;
    // The path must leave room for its final NUL in sun_path, a small fixed array. A longer one
    // gives false, which the callers assert on, so a very deep temporary directory fails the test
    // here instead of binding a cut-off path.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    // Clearing the whole address first supplies the NUL after the path, since the copy below takes
    // the characters alone.
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Closing the descriptor does not remove the socket's file; it stays at path until it is
    // unlinked, and that is what the tests need.
    if (fd >= 0)
        close(fd);
    return made;
}

// ---- the pool ---------------------------------------------------------------------------

class ScanPoolTest : public ::testing::Test {
protected:
    // Writes a file in the test's directory and returns its path. Calling it again with the same
    // name puts new contents into the same file, which is how a test changes a document after it
    // was scanned.
    std::string file(const std::string& name, const std::string& contents)
    {
        return dir.writeFile(name, contents);
    }

    TempDir dir;
};

TEST_F(ScanPoolTest, ScansEachFormatAsTheScannersDo)
{
    const std::string html = "<link rel=stylesheet href=a.css><img src='b.png' srcset='c.png 2x'>";
    const std::string css = "@import 'd.css'; x { background: url(e.png) }";
    const std::string svg = "<svg xmlns:xlink='http://www.w3.org/1999/xlink'><image xlink:href='f.png'/></svg>";
    // The expected references come from calling the scanners directly on the same bytes, so the
    // test pins the pool to the scanners and not to a list of its own.
    const struct {
        std::string path;
        BxRefFormat format;
        std::vector<BxFoundRef> expected;
        std::string bytes;
    } cases[] = {{file("p.html", html), BxRefFormat::HTML, BxRefScan::scanHtml(html), html},
                 {file("s.css", css), BxRefFormat::CSS, BxRefScan::scanCss(css), css},
                 {file("i.svg", svg), BxRefFormat::SVG, BxRefScan::scanSvg(svg), svg}};

    bxweb::ScanPool pool(3);
    pool.add({{cases[0].path, cases[0].format}, {cases[1].path, cases[1].format}, {cases[2].path, cases[2].format}});
    // Without this wait a worker might still be reading, and the checks below are about finished
    // scans.
    pool.waitIdle();
    for (const auto& c : cases) {
        bxweb::AheadScan scan;
        // Stops the test when there is no scan, because the checks that follow would read an
        // unfilled one.
        ASSERT_TRUE(pool.take(c.path, c.format, scan)) << c.path;
        EXPECT_EQ(scan.bytes, c.bytes);
        EXPECT_EQ(describe(scan.bytes, scan.refs), describe(c.bytes, c.expected)) << c.path;
        EXPECT_EQ(describeUse(scan.refs), describeUse(c.expected)) << c.path;
        // The stamp in the scan must match the file as it stands now; that match is what lets a
        // caller use the bytes without reading the file again.
        bxweb::FileStamp now;
        ASSERT_TRUE(bxweb::statFile(c.path.c_str(), now));
        EXPECT_TRUE(scan.stamp == now);
        EXPECT_EQ(scan.stamp.mode, now.mode);
        // Taking a scan uses it up: a second request for the same path and format gets nothing.
        EXPECT_FALSE(pool.take(c.path, c.format, scan)) << "taken twice: " << c.path;
    }
}

// Whatever the pool cannot vouch for, the caller reads and scans itself.
TEST_F(ScanPoolTest, GivesNoScanItCannotVouchFor)
{
    const std::string queued = file("queued.html", "<img src=a.png>");
    const std::string changed = file("changed.html", "<img src=a.png>");
    const std::string vanished = file("vanished.html", "<img src=a.png>");
    const std::string socketPath = dir.at("socket.html");
    ASSERT_TRUE(makeSocket(socketPath));
    const std::string missing = dir.at("missing.html");

    bxweb::ScanPool pool(2);
    pool.add({{queued, BxRefFormat::HTML},
              {changed, BxRefFormat::HTML},
              {vanished, BxRefFormat::HTML},
              {socketPath, BxRefFormat::HTML},
              {missing, BxRefFormat::HTML}});
    // The wait has to come before the two changes below. Otherwise a worker could read
    // changed.html after its rewrite, and its scan would then rightly be handed out.
    pool.waitIdle();
    // The new text has 19 bytes where the old one had 15, so the file differs in size even if both
    // writes fall into the same tick of the clock.
    file("changed.html", "<img src=other.png>");
    unlink(vanished.c_str());

    const struct {
        std::string path;
        BxRefFormat format;
        const char* why;
    } cases[] = {{dir.at("never-queued.html"), BxRefFormat::HTML, "never queued"},
                 {queued, BxRefFormat::CSS, "scanned as another format"},
                 {changed, BxRefFormat::HTML, "changed since it was scanned"},
                 {vanished, BxRefFormat::HTML, "gone since it was scanned"},
                 {socketPath, BxRefFormat::HTML, "cannot be read"},
                 {missing, BxRefFormat::HTML, "does not exist"}};
    for (const auto& c : cases) {
        // A fresh scan for each case, so nothing from one case can show up in the next.
        bxweb::AheadScan scan;
        EXPECT_FALSE(pool.take(c.path, c.format, scan)) << c.why;
    }
}

TEST_F(ScanPoolTest, ShutsDownWithWorkQueuedAndTaken)
{
    // Two hundred files for four workers make it likely that requests are still waiting when the
    // pool is destroyed.
    std::vector<bxweb::ScanPool::Request> requests;
    for (int i = 0; i < 200; ++i)
        requests.push_back({file("p" + std::to_string(i) + ".html", std::string(2000, 'x') + "<img src=a.png>"),
                            BxRefFormat::HTML});
    {
        bxweb::ScanPool pool(4);
        pool.add(requests);
        bxweb::AheadScan scan;
        // The result is not checked, because it depends on timing: the first file may or may not
        // have been scanned by now.
        pool.take(requests[0].path, BxRefFormat::HTML, scan);
    }  // not waited for: the queued ones are dropped, the running ones finish
    // A pool without workers accepts requests but never scans them. take must then answer false at
    // once; waiting for a scan would never end.
    bxweb::ScanPool none(0);
    none.add(requests);
    bxweb::AheadScan scan;
    EXPECT_FALSE(none.take(requests[0].path, BxRefFormat::HTML, scan));
}

// ---- discovery and packaging with workers -----------------------------------------------

class ScanAheadTest : public PackSiteTest {};

// Pages that link each other in many ways, with style sheets, images, SVG,
// XHTML, broken references and a <base>, come out the same, byte for byte
// and diagnostic for diagnostic, with and without workers.
TEST_F(ScanAheadTest, WorkersChangeNothingThatDiscoveryOrPackagingGives)
{
    const int kPages = 60;
    file("css/site.css", "@import url(\"parts.css\");\nbody { background: url(../img/paper.png) }");
    file("css/parts.css", "nav { background: url('../img/nav.svg') } p { background: url(missing.png) }");
    file("img/paper.png");
    file("img/nav.svg", "<svg xmlns='http://www.w3.org/2000/svg'><style>@import 'nav.css';</style>"
                        "<image href='dot.png'/><a href='../index.html'><text>home</text></a></svg>");
    file("img/nav.css", "g { fill: url(#x) }");
    file("img/dot.png");
    file("page.xhtml", "<html xmlns='http://www.w3.org/1999/xhtml'><body><img src='img/dot.png'/></body></html>");
    // The base moves the page's references to pages/: p1.html means pages/p1.html, and
    // ../img/paper.png still means the image under src/img.
    file("based/index.html", "<base href='../pages/'><a href='p1.html'>one</a><img src='../img/paper.png'>");
    std::string index = "<link rel=stylesheet href=css/site.css><a href=page.xhtml>x</a><a href=based/>dir</a>"
                        "<a href=based/index.html>b</a>";
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "p" + std::to_string(i) + ".html";
        index += "<a href='pages/" + name + "'>" + std::to_string(i) + "</a>\n";
        // Every seventh page, from 0 to 56, names an image that does not exist. That makes nine
        // pages with a broken reference, whose order and positions must also agree between runs.
        std::string page = "<!DOCTYPE html><link rel=stylesheet href='../css/site.css'>\n<img src='../img/"
                           + std::string(i % 7 == 0 ? "gone" : "paper") + ".png'>\n";
        // Spreads the links over the pages so that many are reached by several paths: page 0 links
        // to 13, 26, 39, 52 and 5. The fragments differ, yet the target is the same file.
        for (int k = 1; k <= 5; ++k)
            page += "<a href='p" + std::to_string((i * 7 + k * 13) % kPages) + ".html#s" + std::to_string(k)
                    + "'>next</a>\n";
        page += "<svg><image href='../img/nav.svg'/></svg><p style=\"background: url('../img/dot.png')\">"
                "<a href='../index.html?from=" + std::to_string(i) + "'>up</a>";
        file("pages/" + name, page);
    }
    file("index.html", index);

    const PackRun::Outcome alone = pack(1, "index.html");
    // The nine besides the pages are index.html, page.xhtml, based/index.html, two style sheets in
    // css/, and paper.png, nav.svg, nav.css and dot.png in img/. The ?from= links to index.html
    // add no files.
    EXPECT_EQ(alone.stage.size(), size_t(kPages) + 9);
    EXPECT_FALSE(alone.broken.empty());
    // The same nine without the two PNG images, which hold no references to scan. Each document
    // counts once, however many pages refer to it.
    EXPECT_EQ(alone.scans, kPages + 7);
    for (int threads : {2, 8})
        EXPECT_TRUE(pack(threads, "index.html") == alone) << threads << " threads";

    // With links not followed, fewer documents are discovered, and workers must not bring in any
    // that a run without them leaves out.
    BxWebOptions noLinks;
    noLinks.followLinks = false;
    const PackRun::Outcome linksAlone = pack(1, "index.html", nullptr, noLinks);
    EXPECT_TRUE(pack(4, "index.html", nullptr, noLinks) == linksAlone);
}

// The workers scan b.html as soon as index.html is discovered; it changes
// before discovery reaches it, so what counts is what it holds then.
TEST_F(ScanAheadTest, ADocumentChangedAfterItWasScannedAheadIsReadAgain)
{
    // The 300 images stand before the link, so discovery has plenty to do between index.html and
    // b.html while workers can get to b.html.
    std::string index;
    for (int i = 0; i < 300; ++i) {
        file("img/" + std::to_string(i) + ".png");
        index += "<img src=img/" + std::to_string(i) + ".png>";
    }
    file("index.html", index + "<a href=b.html>b</a>");
    file("old.png");
    file("new.png");
    const std::string b = file("b.html", "<img src=old.png>");

    // The run with one thread shows what is right without workers; the run with four must give the
    // same.
    for (int threads : {1, 4}) {
        // Puts the old text back, since the run before left the new one in the file.
        file("b.html", "<img src=old.png>");
        const PackRun::Outcome outcome = pack(threads, "index.html", [&](const std::string& path) {
            // This runs just before the handler of b.html, the last moment at which a scan made
            // ahead can go stale. Other documents pass through untouched.
            if (path == b)
                file("b.html", "<p>later</p><img src=new.png>");
        });
        std::set<std::string> parts(outcome.parts.begin(), outcome.parts.end());
        EXPECT_TRUE(parts.count(fileUrl(site.at("src/new.png")))) << threads << " threads";
        EXPECT_FALSE(parts.count(fileUrl(site.at("src/old.png")))) << threads << " threads";
        // Checks the packaged bytes too: finding new.png while writing out the old text would be
        // just as wrong.
        EXPECT_EQ(outcome.stage.at("b.html"), "<p>later</p><img src=new.png>");
        EXPECT_EQ(outcome.allErrors, Texts{}) << threads << " threads";
    }
}

// A worker that cannot read a document leaves it to discovery, which reports
// it as it does without workers.
TEST_F(ScanAheadTest, ASocketIsABrokenReferenceWithOrWithoutWorkers)
{
    // One socket is reached by a link and one as a style sheet, so both an HTML and a CSS document
    // fail to be read. a.html is an ordinary page between them.
    file("index.html", "<a href=a.html>a</a><a href=sock.html>s</a><link rel=stylesheet href=sock.css>");
    file("a.html", "<img src=x.png>");
    file("x.png");
    ASSERT_TRUE(makeSocket(site.at("src/sock.html")));
    ASSERT_TRUE(makeSocket(site.at("src/sock.css")));

    const PackRun::Outcome alone = pack(1, "index.html");
    // Asserted before the loop, which indexes both entries. They come in document order, the link
    // before the style sheet.
    ASSERT_EQ(alone.discoveryErrors.size(), 2u);
    // A socket is no file to package: the references to it are broken.
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "sock.html" : "sock.css";
        EXPECT_EQ(alone.discoveryErrors[i], "WARNING: Document \"" + fileUrl(site.at("src/index.html"))
                                                + "\" has a broken reference \"" + name + "\" (line 1): \""
                                                + site.at("src/" + name)
                                                + "\" is not a regular file; it is left as written");
    }
    // The comparison covers the error texts, so a worker that fails to read a socket must neither
    // add a message nor swallow one.
    EXPECT_TRUE(pack(3, "index.html") == alone);
}

// ---- writing and copying with workers ---------------------------------------------------

// Jobs finish in any order; their failures come back in the order they were
// added, once every job is done, with workers and without.
TEST(WritePoolTest, FailuresComeBackInTheOrderTheJobsWereAdded)
{
    for (int workers : {0, 1, 6}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::atomic<int> done(0);
        std::vector<std::string> expected;
        bxweb::WritePool pool(workers);
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0)
                expected.push_back("job " + std::to_string(i));
            pool.add(
                [i, &done](std::string& failure) {
                    if (i % 10 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++done;
                    failure = "job " + std::to_string(i);
                    return i % 3 != 0;
                },
                size_t(1) << 20);
        }
        EXPECT_EQ(pool.drain(), expected);
        EXPECT_EQ(done.load(), 200);
        EXPECT_EQ(pool.drain(), Texts{});
    }
}

// The host does queued jobs while it drains: one job waits for a later one,
// which the only worker, busy with the first, cannot do.
TEST(WritePoolTest, TheHostDoesQueuedJobsWhileItWaits)
{
    bxweb::WritePool pool(1);
    std::atomic<bool> later(false);
    std::atomic<bool> sawLater(false);
    pool.add(
        [&](std::string&) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!later && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawLater = later.load();
            return true;
        },
        1);
    pool.add(
        [&](std::string&) {
            later = true;
            return true;
        },
        1);
    EXPECT_EQ(pool.drain(), Texts{});
    EXPECT_TRUE(sawLater);
}

// A copy and a write that fail are reported with the texts they always had,
// in the order of their parts, after every other file of the pass is
// written and before the pass returns, whatever the number of threads.
TEST_F(ScanAheadTest, FailedWritesAndCopiesAreReportedByTheEndOfThePass)
{
    file("index.html", "<img src=b.png><a href=c.html>c</a><img src=ok.png><a href=d.html>d</a>");
    file("b.png", "b");
    file("c.html", "<img src=ok.png>");
    file("ok.png", "ok");
    file("d.html", "<img src=b.png>");
    std::string stage;
    // The copies to be made where a directory stands fail.
    auto blockTwo = [&](const std::string& pkg) {
        stage = pkg + "/.scratch/stage";
        mkdir((stage + "/b.png").c_str(), 0755);
        mkdir((stage + "/c.html").c_str(), 0755);
    };

    auto failures = [&] {
        return Texts{"FATAL: Can't copy \"" + site.at("src/b.png") + "\" to \"" + stage + "/b.png\": Is a directory",
                     "FATAL: Can't write \"" + stage + "/c.html\": Is a directory"};
    };

    const PackRun::Outcome alone = pack(1, "index.html", nullptr, BxWebOptions(), blockTwo);
    EXPECT_EQ(alone.allErrors, failures());
    EXPECT_EQ(alone.stage.at("ok.png"), "ok");
    EXPECT_EQ(alone.stage.at("d.html"), "<img src=b.png>");
    EXPECT_EQ(alone.stage.at("index.html"),
              "<img src=b.png><a href=c.html>c</a><img src=ok.png><a href=d.html>d</a>");
    for (int threads : {2, 8}) {
        const PackRun::Outcome outcome = pack(threads, "index.html", nullptr, BxWebOptions(), blockTwo);
        EXPECT_EQ(outcome.allErrors, failures()) << threads << " threads";
        EXPECT_EQ(outcome.stage, alone.stage) << threads << " threads";
    }
}

// Thousands of outputs in one folder (the workers look their names up before
// any is made) come out the same with and without workers, the one that a
// directory is in the way of failing alike.
TEST_F(ScanAheadTest, AFolderOfManyOutputsComesOutTheSameWithWorkers)
{
    const int kPages = 1100;
    std::string index;
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "p" + std::to_string(i) + ".html";
        index += "<a href='pages/" + name + "'>" + std::to_string(i) + "</a>\n";
        file("img/i" + std::to_string(i) + ".png", std::to_string(i));
        file("pages/" + name, "<img src='../img/i" + std::to_string(i) + ".png'><a href='p"
                                  + std::to_string((i * 7 + 3) % kPages) + ".html'>next</a>");
    }
    file("index.html", index);
    std::string stage;
    auto blockOne = [&](const std::string& pkg) {
        stage = pkg + "/.scratch/stage";
        mkdir((stage + "/p7.html").c_str(), 0755);
    };

    auto failures = [&] { return Texts{"FATAL: Can't write \"" + stage + "/p7.html\": Is a directory"}; };

    const PackRun::Outcome alone = pack(1, "index.html", nullptr, BxWebOptions(), blockOne);
    EXPECT_EQ(alone.allErrors, failures());
    EXPECT_EQ(alone.stage.size(), size_t(2 * kPages));  // p7.html is a directory
    EXPECT_EQ(alone.stage.at("p8.html"), "<img src='i8.png'><a href='p59.html'>next</a>");
    const PackRun::Outcome many = pack(8, "index.html", nullptr, BxWebOptions(), blockOne);
    EXPECT_EQ(many.allErrors, failures());
    EXPECT_EQ(many.stage, alone.stage);
}

// A copy with more edits than one writev takes is written whole, in order.
TEST_F(ScanAheadTest, ADocumentWithThousandsOfRewrittenReferencesIsWrittenWhole)
{
    std::string page, expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "i" + std::to_string(i % 7) + ".png";
        page += "<p>" + std::to_string(i) + "<img src=\"img/" + name + "\">";
        expected += "<p>" + std::to_string(i) + "<img src=\"" + name + "\">";
    }
    for (int k = 0; k < 7; ++k)
        file("img/i" + std::to_string(k) + ".png");
    file("index.html", page);
    for (int threads : {1, 4}) {
        const PackRun::Outcome outcome = pack(threads, "index.html");
        EXPECT_EQ(outcome.allErrors, Texts{}) << threads << " threads";
        EXPECT_TRUE(outcome.stage.at("index.html") == expected) << threads << " threads";
    }
}

}  // namespace
