// FileUrlTest.cpp - one part per local file whatever the spelling of its URL,
// file names that hold URL delimiters, and documents inside the package
// directory in every spelling.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalPart.h>
#include <BxLocalRealPart.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

class FileUrlTest : public ::testing::Test {
protected:
    FileUrlTest() : engine(newEngine())
    {
        script.tag = "doc";
        script.calls = &calls;
        registerScript(*engine, "*", script);
    }

    void discover() { engine->discover(errors, nullptr, nullptr, 0); }

    // The distinct parts that discovery reached.
    std::set<const BxPart*> reachedParts() const
    {
        Vector<BxPart> parts;
        engine->collectAllParts(parts);
        std::set<const BxPart*> reached;
        for (int i = 0; i < parts.getLength(); ++i)
            reached.insert(parts[i]);
        return reached;
    }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
    HandlerScript script;
    std::vector<std::string> calls;
};

TEST_F(FileUrlTest, EverySpellingOfOneFileIsOnePart)
{
    dir.makeDir("d");
    dir.writeFile("d/b.txt");
    dir.makeSymlink(dir.at("d"), "link");
    const std::string path = dir.at("d/b.txt");
    const std::string spellings[] = {
        "file:" + path,
        "file://" + path,
        "file://localhost" + path,
        "file://LocalHost" + path,
        "file:" + dir.at("link/b.txt"),
        "file://" + dir.at("d/../d/./b.txt"),
    };
    BxPart* first = partFor(*engine, spellings[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getUrl()->text, ("file:" + path).c_str());
    for (const std::string& spelling : spellings)
        EXPECT_EQ(partFor(*engine, spelling), first) << spelling;
}

TEST_F(FileUrlTest, ReferencesInEverySpellingReachOnePartPerFile)
{
    dir.makeDir("d");
    dir.writeFile("d/root.txt");
    dir.writeFile("d/b.txt");
    dir.makeSymlink(dir.at("d"), "link");
    BxPart* root = partFor(*engine, "file://" + dir.at("d/root.txt"));
    engine->addRoot(root);
    script.refs[dir.at("d/root.txt")] = {
        "b.txt", "file:" + dir.at("d/b.txt"), "file://localhost" + dir.at("d/b.txt"),
        "file://" + dir.at("link/b.txt"), "../link/b.txt"};

    discover();

    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(reachedParts().size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"doc " + dir.at("d/root.txt"),
                                               "doc " + dir.at("d/b.txt")}));
}

// A folder or file named with a URL delimiter or "%" is reached through its
// escaped reference, and handlers get the file-system path.
TEST_F(FileUrlTest, FileNamesWithUrlDelimitersAreReachedThroughEscapes)
{
    struct Case {
        const char* folder;        // as on disk
        const char* file;          // as on disk
        const char* escapedFile;   // as a document refers to it
    } cases[] = {
        {"x#y", "b#c.html", "b%23c.html"},
        {"x?y", "b?c.html", "b%3Fc.html"},
        {"x;y", "b;c.html", "b%3Bc.html"},
        {"x%y", "100%.png", "100%25.png"},
        {"x y", "a b.png", "a%20b.png"},
        {"x%25y", "lit%25.png", "lit%2525.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        dir.makeDir(c.folder);
        dir.writeFile(std::string(c.folder) + "/a.html");
        dir.writeFile(std::string(c.folder) + "/" + c.file);

        std::unique_ptr<QuorlUrl> rootUrl(
            BxLocalPart::makeFileUrl((dir.path() + "/" + c.folder + "/a.html").c_str()));
        BxPart* root = engine->getPart(rootUrl.get());
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(BxLocalPart::getFilePath(root->getUrl()).getString(),
                     (dir.path() + "/" + c.folder + "/a.html").c_str());
        engine->addRoot(root);
        script.refs[dir.path() + "/" + c.folder + "/a.html"] = {c.escapedFile, "a.html"};
    }

    discover();

    EXPECT_EQ(errors.getLength(), 0) << errors.toString().getString();
    std::set<std::string> handled(calls.begin(), calls.end());
    for (const Case& c : cases) {
        EXPECT_EQ(handled.count("doc " + dir.path() + "/" + c.folder + "/" + c.file), 1u) << c.file;
        EXPECT_EQ(handled.count("doc " + dir.path() + "/" + c.folder + "/a.html"), 1u) << c.folder;
    }
    EXPECT_EQ(calls.size(), 2 * (sizeof cases / sizeof cases[0]));
}

TEST_F(FileUrlTest, FilePathDecodesEscapesExceptSlashAndNul)
{
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"file:/a%20b/c%23d", "/a b/c#d"},
        {"file:/100%25", "/100%"},
        {"file:/caf%C3%A9", "/caf\xC3\xA9"},
        {"file:/a%2Fb%2fc", "/a%2Fb%2fc"},
        {"file:/nul%00x", "/nul%00x"},
        {"file:/bad%zz%4", "/bad%zz%4"},
        {"file:", ""},
    };
    for (const Case& c : cases) {
        QuorlUrl url(c.url);
        EXPECT_STREQ(BxLocalPart::getFilePath(&url).getString(), c.path) << c.url;
    }
    std::unique_ptr<QuorlUrl> made(BxLocalPart::makeFileUrl("/d/a%b#c?d;e f"));
    EXPECT_STREQ(made->text, "file:/d/a%25b%23c%3Fd%3Be f");
    QuorlUrl reparsed(made->text);
    EXPECT_STREQ(BxLocalPart::getFilePath(&reparsed).getString(), "/d/a%b#c?d;e f");
}

TEST_F(FileUrlTest, RootInsideThePackageDirectoryIsReportedInEverySpelling)
{
    dir.makeDir("pkg");
    dir.makeDir("pkg/stage");
    dir.writeFile("pkg/stage/in.html");
    dir.makeSymlink(dir.at("pkg"), "pkglink");
    const std::string path = dir.at("pkg/stage/in.html");
    const std::string spellings[] = {
        "file:" + path, "file://" + path, "file://localhost" + path, "file://LocalHost" + path,
        "file:" + dir.at("pkglink/stage/in.html"),
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        std::unique_ptr<BxEngine> fresh(newEngine());
        registerScript(*fresh, "*", script);
        fresh->quiteSetPkgDir(dir.at("pkg").c_str());
        fresh->addRoot(partFor(*fresh, spelling));
        BxErrorList found;
        fresh->discover(found, nullptr, nullptr, 0);
        ASSERT_EQ(found.getLength(), 1);
        EXPECT_EQ(errorTexts(found)[0], "FATAL: Document \"file:" + path
                                            + "\" is in this package dir (\"" + dir.at("pkg")
                                            + "/\")!");
    }
}

}  // namespace
