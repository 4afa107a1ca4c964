// VerifyArchiveTest.cpp - "bxpack verify ARCHIVE": an archive that bxpack
// wrote verifies as its package does; one changed afterwards, or made to
// write outside where it is unpacked, has a problem for every such entry,
// and nothing is written outside.
#include "ArchiveReading.h"
#include "BxpackHarness.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>

namespace {

// Runs the verify command on archives that the archive command wrote, and on one taken apart and
// rebuilt with changed and hostile entries. readItems turns a good archive into a list of Items,
// the test edits that list, and writeTar writes it out as a new archive. The fixture packs the
// example site into pkg before each test, since both tests make their archives from it. Its verify
// points TMPDIR at a folder of the test's own, so that whatever the command leaves behind there
// can be counted.
struct Item {
    std::string name;
    mode_t type = AE_IFREG;
    std::string contents;
    std::string link;      // AE_IFLNK: the target
    std::string hardlink;  // a hard link to this earlier entry
};

// The braces fill Item by position, so this must follow the order of its fields. The hard link
// field is left empty for what is read back; only entries added by hand set it.
std::vector<Item> readItems(const std::string& path)
{
    std::vector<Item> items;
    for (const ArchiveEntry& entry : readArchive(path))
        items.push_back({entry.path, entry.type, entry.contents, entry.linkTarget, ""});
    return items;
}

// Returns nothing because the ASSERT macros leave a function by a bare return. A failure here ends
// writeTar alone: the caller goes on, and its own checks then fail too.
void writeTar(const std::string& path, const std::vector<Item>& items)
{
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const Item& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        if (!item.link.empty())
            archive_entry_set_symlink(entry, item.link.c_str());
        if (!item.hardlink.empty())
            archive_entry_set_hardlink(entry, item.hardlink.c_str());
        // The size has to be known before the header is written. Only a plain file has one: "x"
        // gives 1, while a link, a pipe or a hard link gives 0 and gets no data after its header.
        archive_entry_set_size(entry, item.type == AE_IFREG && item.hardlink.empty()
                                          ? static_cast<la_int64_t>(item.contents.size())
                                          : 0);
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << item.name;
        if (!item.contents.empty())
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class VerifyArchiveTest : public BxpackTest {
protected:
    void SetUp() override
    {
        // libarchive converts entry names by the process's locale, which starts as "C"; names
        // beyond ASCII need a UTF-8 one to be read and written here.
        setlocale(LC_CTYPE, "C.UTF-8");
        copyTree(std::string(BX_SOURCE_DIR) + "/examples/site", path("site"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on pkg
        // being there.
        ASSERT_EQ(run({"pack", "-q", "pkg", "site/index.html"}).status, 0);
        mkdir(path("tmp").c_str(), 0755);
    }

    // verify, unpacking below the test's own tmp folder.
    RunResult verify(const std::string& archive, bool json = false) const
    {
        const std::string tmp = path("tmp");
        std::vector<std::string> args = {"verify", archive};
        if (json)
            args.push_back("--json");
        // The last argument makes setenv replace a TMPDIR that is already set in the environment.
        return run(args, [tmp] { setenv("TMPDIR", tmp.c_str(), 1); });
    }
};

TEST_F(VerifyArchiveTest, AnArchiveOfAPackageVerifiesAsThePackageDoes)
{
    // The package's own counts are the measure, not fixed numbers, so the example site can grow
    // without a change here.
    const Json package = Json::parse(run({"verify", "--json", "pkg"}).out);
    for (const char* name : {"a.zip", "a.tar.gz", "a.tar.zst"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run({"archive", "pkg", name}).status, 0);
        const RunResult result = verify(name, true);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const Json found = Json::parse(result.out);
        EXPECT_TRUE(found["passed"].boolean);
        EXPECT_EQ(found["documentsChecked"].number, package["documentsChecked"].number);
        EXPECT_EQ(found["referencesChecked"].number, package["referencesChecked"].number);
        // Checked in each round, so a copy left behind is reported under the archive that caused
        // it.
        EXPECT_EQ(tree(path("tmp")).size(), 0u) << "the unpacked copy is removed";
    }
    write("not-an-archive.tar", "plain text");
    const RunResult bad = verify("not-an-archive.tar");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.err, "\"not-an-archive.tar\" is not a directory, and cannot be read as an archive")) << bad.err;
}

// Every entry that differs from the manifest, or would land outside, is a
// problem of its own; none of them writes a byte outside the unpacked copy.
TEST_F(VerifyArchiveTest, EachEntryThatDiffersOrClimbsOutIsAProblemNamingIt)
{
    ASSERT_EQ(run({"archive", "pkg", "good.tar"}).status, 0);
    std::vector<Item> items;
    for (Item& item : readItems(path("good.tar"))) {
        if (item.name == "logo.png")
            continue;  // missing
        // Flipping the lowest bit of the middle byte keeps the length, so a comparison of sizes
        // cannot find this change; only the digest can. The "//" added to app.js below does change
        // the size.
        if (item.name == "index.html")
            item.contents[item.contents.size() / 2] ^= 1;  // same size, another digest
        if (item.name == "app.js")
            item.contents += "//";
        items.push_back(item);
    }
    const std::string outside = path("evil.txt");
    items.push_back({"extra.txt", AE_IFREG, "x", "", ""});
    // Comes after the changed app.js, so that one name has two problems: the first entry's size,
    // and the second entry itself.
    items.push_back({"app.js", AE_IFREG, "again", "", ""});
    items.push_back({"../../../evil.txt", AE_IFREG, "e", "", ""});
    items.push_back({outside, AE_IFREG, "e", "", ""});
    items.push_back({"up", AE_IFLNK, "", "../../x", ""});
    items.push_back({"root", AE_IFLNK, "", "/etc", ""});
    items.push_back({"dot", AE_IFLNK, "", ".", ""});
    // Outside by its text alone: "dot/.." cancels out, and two more steps up leave the top folder.
    items.push_back({"esc", AE_IFLNK, "", "dot/../../../evil.txt", ""});
    // By its text this is "x" inside the archive. But "dot" is the top folder itself, so ".." from
    // there leads out of it: only following the links shows that.
    items.push_back({"sideways", AE_IFLNK, "", "dot/../x", ""});
    // Unpacking this by its path would go through the link above, which is why an entry below a
    // link has to be refused even though its name holds no "..".
    items.push_back({"sideways/evil.txt", AE_IFREG, "e", "", ""});
    items.push_back({"hard", AE_IFREG, "", "", "index.html"});
    items.push_back({"pipe", AE_IFIFO, "", "", ""});
    writeTar(path("bad.tar"), items);

    const RunResult result = verify("bad.tar");
    EXPECT_EQ(result.status, 1) << result.err;
    // Each text has to begin a line of the output: it follows a newline or stands at the very
    // start. Some are cut short, as "app.js: holds ", to leave the rest of the line open.
    for (const std::string& line :
         {std::string("index.html: does not have the SHA-256 digest that the manifest gives"),
          std::string("app.js: holds "), std::string("logo.png: is a file of the manifest that the archive does not hold"),
          std::string("extra.txt: is in the archive but not in its manifest"),
          std::string("app.js: is in the archive twice"), std::string("../../../evil.txt: climbs out of the archive"),
          outside + ": climbs out of the archive", std::string("up: links outside the archive, to \"../../x\""),
          std::string("root: links outside the archive"), std::string("esc: links outside the archive"),
          std::string("sideways: resolves outside the archive, through other links"),
          std::string("sideways/evil.txt: lies below \"sideways\", which is no folder in the archive"),
          std::string("hard: is a hard link"), std::string("pipe: is neither a file, a folder nor a link")})
        EXPECT_TRUE(contains(result.out, "\n" + line) || result.out.compare(0, line.size(), line) == 0)
            << line << "\n" << result.out;
    // A link to its own folder stays inside; only the manifest lacks it.
    EXPECT_TRUE(contains(result.out, "\ndot: is in the archive but not in its manifest")) << result.out;
    EXPECT_FALSE(contains(result.out, "\ndot: links") || contains(result.out, "\ndot: resolves")) << result.out;
    EXPECT_FALSE(has("evil.txt"));
    // The unpacked copy has to go after a failed verify as well.
    EXPECT_EQ(tree(path("tmp")).size(), 0u);

    const Json json = Json::parse(verify("bad.tar", true).out);
    EXPECT_FALSE(json["passed"].boolean);
    // Taking the first problem also fixes the order of the list: the repeated entry comes before
    // the others.
    const Json& first = json["problems"][0];
    EXPECT_EQ(first["kind"].string, "entry");
    EXPECT_EQ(first["document"].string, "app.js");
    EXPECT_EQ(first["target"].string, "is in the archive twice; only the first was unpacked");
}

}  // namespace
