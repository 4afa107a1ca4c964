// ArchiveTest.cpp - "bxpack archive": every format from OUT's name, the same
// bytes for the same stage, the manifest, and an OUT that is replaced only by
// a whole archive.
#include "ArchiveReading.h"
#include "BxpackHarness.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <clocale>

namespace {

// Packs a copy of the example site into "pkg", then gives its stage an executable script and a
// symbolic link so that modes and links are covered too. The tests run "bxpack archive" on that
// package and compare what readArchive() or the manifest reports with the stage on disk. SetUp()
// has to pack before it changes the stage, and has to set the locale before an archive is read in
// this process.
class ArchiveTest : public BxpackTest {
protected:
    void SetUp() override
    {
        setlocale(LC_CTYPE, "C.UTF-8");  // the archive library reads names in the locale's encoding
        copyTree(std::string(BX_SOURCE_DIR) + "/examples/site", path("site"));
        ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
        // 0750 is neither of the modes expected in an archive: app.js must come back as 0755,
        // which shows that modes are normalised and not copied.
        chmod(path("pkg/stage/app.js").c_str(), 0750);
        ASSERT_EQ(symlink("index.html", path("pkg/stage/home.html").c_str()), 0);
    }
};

TEST_F(ArchiveTest, EachFormatHoldsTheStageAtItsTopTheSameWayEveryTime)
{
    // Taken once before the loop; the only later change to the stage is to time stamps, which
    // tree() does not record.
    const auto stage = tree(path("pkg/stage"));
    for (const char* name : {"a.zip", "a.tar", "a.tar.gz", "a.tgz", "a.tar.xz", "a.tar.zst"}) {
        SCOPED_TRACE(name);
        const RunResult first = run({"archive", "pkg", name});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.out + first.err, "");
        const std::string bytes = read(name);
        // Time stamps of the stage's files do not matter.
        utimes(path("pkg/stage/index.html").c_str(), nullptr);
        // The same name is used again, so this run also replaces an archive that already exists.
        ASSERT_EQ(run({"archive", "pkg", name}).status, 0);
        // Compared inside EXPECT_TRUE so that a failure does not print two binary archives.
        EXPECT_TRUE(read(name) == bytes) << "a second archive of the same stage differs";

        const std::vector<ArchiveEntry> entries = readArchive(path(name));
        ASSERT_FALSE(entries.empty());
        // The manifest comes first, outside the sorted order of the other entries; the sort check
        // below therefore starts at the second path.
        EXPECT_EQ(entries[0].path, ".bxpack-manifest.json");
        std::vector<std::string> paths;
        for (const ArchiveEntry& entry : entries) {
            paths.push_back(entry.path);
            // One fixed time is expected for all entries, even though index.html has just been
            // touched.
            EXPECT_EQ(entry.mtime, 315532800) << entry.path;
            EXPECT_EQ(entry.uid, 0) << entry.path;
            EXPECT_EQ(entry.gid, 0) << entry.path;
            EXPECT_EQ(entry.owner, "") << entry.path;
            if (entry.type == AE_IFREG && entry.path != ".bxpack-manifest.json") {
                // Stops the test here for an unknown path, as stage.at() below would throw.
                ASSERT_EQ(stage.count(entry.path), 1u) << entry.path;
                EXPECT_EQ(entry.contents, stage.at(entry.path)) << entry.path;
                EXPECT_EQ(entry.perm, entry.path == "app.js" ? 0755u : 0644u) << entry.path;
            }
        }
        EXPECT_TRUE(std::is_sorted(paths.begin() + 1, paths.end()));
        const auto link = std::find_if(entries.begin(), entries.end(), [](const ArchiveEntry& e) { return e.path == "home.html"; });
        ASSERT_NE(link, entries.end());
        EXPECT_EQ(link->type, static_cast<mode_t>(AE_IFLNK));
        EXPECT_EQ(link->linkTarget, "index.html");
        // The one extra entry is the manifest. Folders have their own keys in stage, so the count
        // also requires entries for them.
        EXPECT_EQ(entries.size(), stage.size() + 1);  // tree() reads the link as the file it names
    }
}

TEST_F(ArchiveTest, TheManifestListsEveryFileWithItsDigestAndTheRootPages)
{
    ASSERT_EQ(run({"archive", "pkg", "a.tar"}).status, 0);
    // Relies on the manifest being entry 0, as the format test checks.
    const Json manifest = Json::parse(readArchive(path("a.tar"))[0].contents);
    EXPECT_EQ(manifest["format"].number, 1);
    ASSERT_EQ(manifest["roots"].items.size(), 1u);
    EXPECT_EQ(manifest["roots"].items[0].string, "index.html");
    // Without this flag a manifest that lacks app.js would pass, as the loop would check nothing.
    bool sawScript = false;
    for (const Json& file : manifest["files"].items) {
        if (file["path"].string != "app.js")
            continue;
        sawScript = true;
        EXPECT_EQ(file["size"].number, static_cast<double>(read("pkg/stage/app.js").size()));
        // SHA-256 gives 32 bytes, written as 64 hexadecimal digits.
        EXPECT_EQ(file["sha256"].string.size(), 64u);
    }
    EXPECT_TRUE(sawScript);
    ASSERT_EQ(manifest["links"].items.size(), 1u);
    EXPECT_EQ(manifest["links"].items[0]["target"].string, "index.html");

    // The digests of two known texts, through a stage that holds them.
    write("site2/index.html", "<a href=abc.txt>x</a><a href=empty.txt>y</a>");
    write("site2/abc.txt", "abc");
    // The empty file covers a digest taken over no data at all.
    write("site2/empty.txt", "");
    ASSERT_EQ(run({"pack", "-q", "pkg2", "site2/index.html"}).status, 0);
    ASSERT_EQ(run({"archive", "pkg2", "b.tar"}).status, 0);
    std::map<std::string, std::string> digests;
    const Json small = Json::parse(readArchive(path("b.tar"))[0].contents);
    for (const Json& file : small["files"].items)
        digests[file["path"].string] = file["sha256"].string;
    // A path missing from the manifest gives an empty string here, so it fails the comparison too.
    EXPECT_EQ(digests["abc.txt"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digests["empty.txt"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(ArchiveTest, ProblemsLeaveAnExistingArchiveAsItWas)
{
    write("old.tar", "old archive");
    // A named pipe in the stage makes archiving fail after OUT's name has been accepted, with
    // old.tar already in place.
    ASSERT_EQ(mkfifo(path("pkg/stage/pipe").c_str(), 0644), 0);
    const RunResult special = run({"archive", "pkg", "old.tar"});
    EXPECT_EQ(special.status, 1);
    EXPECT_NE(special.err.find("pipe\" is neither a file, a folder nor a link"), std::string::npos) << special.err;
    EXPECT_EQ(read("old.tar"), "old archive");
    // The pipe must be gone before tree() runs below: readAll() would open it and block, waiting
    // for a writer.
    unlink(path("pkg/stage/pipe").c_str());

    // An unsupported ending exits with 2, while the failures about the package itself exit with 1.
    const RunResult format = run({"archive", "pkg", "a.rar"});
    EXPECT_EQ(format.status, 2);
    EXPECT_NE(format.err.find("must end in .zip, .tar"), std::string::npos) << format.err;

    // "site" is the plain source folder and was never a target of "pack".
    const RunResult notPackage = run({"archive", "site", "a.tar"});
    EXPECT_EQ(notPackage.status, 1);
    EXPECT_NE(notPackage.err.find("is not a package directory"), std::string::npos) << notPackage.err;

    // Looks for leftover names with text after ".tar", such as "old.tar.x"; "old.tar" itself has
    // no second dot and does not match.
    for (const auto& entry : tree(dir.path()))
        EXPECT_EQ(entry.first.find(".tar."), std::string::npos) << entry.first << " was left behind";
}

}  // namespace
