// BxPartKindsTest.cpp - the part kinds: run-time types, factories, URL
// classification, the canonical form of "file" URLs and the author file.
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <QuorlUrl.h>

#include <TempDir.h>
#include <WarnCapture.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string fileUrl(const std::string& path)
{
    return "file:" + path;
}

// ---- run-time types and factories ------------------------------------------

TEST(BxPartKinds, TypesCarryTheirNamesAndParents)
{
    struct Case {
        JnType type;
        const char* name;
        JnType parent;
    };
    BxPart::initClass();
    BxRemotePart::initClass();
    BxTrustedPart::initClass();
    BxLocalPart::initClass();
    BxLocalRealPart::initClass();
    BxLocalGenPart::initClass();
    const Case cases[] = {
        {BxPart::getClassTypeId(), "BxPart", JnType()},
        {BxRemotePart::getClassTypeId(), "BxRemotePart", BxPart::getClassTypeId()},
        {BxTrustedPart::getClassTypeId(), "BxTrustedPart", BxPart::getClassTypeId()},
        {BxLocalPart::getClassTypeId(), "BxLocalPart", BxPart::getClassTypeId()},
        {BxLocalRealPart::getClassTypeId(), "BxLocalRealPart", BxLocalPart::getClassTypeId()},
        {BxLocalGenPart::getClassTypeId(), "BxLocalGenPart", BxLocalPart::getClassTypeId()},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.type.isBad()) << c.name;
        EXPECT_STREQ(c.type.getName(), c.name);
        EXPECT_TRUE(c.type.getParent() == c.parent) << c.name;
        EXPECT_TRUE(JnType::fromName(c.name) == c.type) << c.name;
    }
    EXPECT_TRUE(BxPart::getClassTypeId().getParent().isBad());
}

TEST(BxPartKinds, EachKindReportsItsTypeAndInspectName)
{
    struct Case {
        std::unique_ptr<BxPart> part;
        JnType type;
        const char* inspectName;
        bool local;
    };
    Case cases[] = {
        {std::make_unique<BxPart>(new QuorlUrl("file:/a"), 1), BxPart::getClassTypeId(), "Document", false},
        {std::unique_ptr<BxPart>(BxRemotePart::create(new QuorlUrl("http://h/a"), 2,
                                                      BxRemotePart::NOT_FETCHED, 0)),
         BxRemotePart::getClassTypeId(), "Remote Document", false},
        {std::unique_ptr<BxPart>(BxTrustedPart::create(new QuorlUrl("http://t/a"), 3)),
         BxTrustedPart::getClassTypeId(), "Trusted Reference", false},
        {std::make_unique<BxLocalPart>(new QuorlUrl("file:/b"), 4), BxLocalPart::getClassTypeId(),
         "Document", true},
        {std::unique_ptr<BxPart>(BxLocalRealPart::create(new QuorlUrl("file:/c"), 5, "/c", 1)),
         BxLocalRealPart::getClassTypeId(), "Local Document", true},
        {std::unique_ptr<BxPart>(BxLocalGenPart::create(new QuorlUrl("file:/d"), 6)),
         BxLocalGenPart::getClassTypeId(), "Local Generated Document", true},
    };
    for (const Case& c : cases) {
        const char* name = c.type.getName();
        EXPECT_TRUE(c.part->getTypeId() == c.type) << name;
        EXPECT_STREQ(c.part->getInspectName().getString(), c.inspectName) << name;
        EXPECT_TRUE(c.part->getTypeId().isDerivedFrom(BxPart::getClassTypeId())) << name;
        EXPECT_EQ(static_cast<bool>(c.part->getTypeId().isDerivedFrom(BxLocalPart::getClassTypeId())),
                  c.local)
            << name;
        EXPECT_EQ(c.part->getState(), BxPart::VIRGIN) << name;
    }
}

TEST(BxPartKinds, RemotePartKeepsItsFetchValues)
{
    std::unique_ptr<BxRemotePart> part(
        BxRemotePart::create(new QuorlUrl("http://h/a"), 12, BxRemotePart::FETCH_FAILED, 86400));
    EXPECT_EQ(part->getId(), 12u);
    EXPECT_STREQ(part->getUrl()->text, "http://h/a");
    EXPECT_EQ(part->getTestFetchState(), BxRemotePart::FETCH_FAILED);
    EXPECT_EQ(part->getTestFetchTime(), 86400);
}

// ---- URL classes -------------------------------------------------------------

TEST(BxPartKinds, LocalUrlIsExactlyTheFileScheme)
{
    struct Case {
        const char* url;
        bool local;
    };
    const Case cases[] = {
        {"file:/a.wrl", true},
        {"file://localhost/a.wrl", true},
        {"file:relative.wrl", true},
        {"FILE:/a.wrl", false},
        {"File:/a.wrl", false},
        {"http://host/a.wrl", false},
        {"/a.wrl", false},
    };
    for (const Case& c : cases) {
        QuorlUrl url(c.url);
        EXPECT_EQ(static_cast<bool>(BxLocalPart::isLocalUrl(&url)), c.local) << c.url;
    }
    EXPECT_FALSE(BxLocalPart::isLocalUrl(nullptr));
}

TEST(BxPartKinds, RemoteUrlIsNeitherLocalNorImmediateData)
{
    struct Case {
        const char* url;
        bool remote;
    };
    const Case cases[] = {
        {"http://host/a.wrl", true},
        {"ftp://host/a.wrl", true},
        {"FILE:/a.wrl", true},
        {"Javascript:x()", true},
        {"relative/a.wrl", true},
        {"/absolute/a.wrl", true},
        {"file:/a.wrl", false},
        {"data:,x", false},
        {"javascript:x()", false},
        {"vrmlscript:x()", false},
    };
    for (const Case& c : cases) {
        QuorlUrl url(c.url);
        EXPECT_EQ(static_cast<bool>(BxRemotePart::isRemoteUrl(&url)), c.remote) << c.url;
    }
    EXPECT_FALSE(BxRemotePart::isRemoteUrl(nullptr));
}

TEST(BxPartKinds, LocalRealUrlNeedsFileSchemeAndAnExistingPath)
{
    TempDir dir;
    const std::string file = dir.writeFile("a.wrl");
    const std::string subdir = dir.makeDir("sub");
    struct Case {
        std::string url;
        bool real;
    };
    const Case cases[] = {
        {fileUrl(file), true},
        {fileUrl(subdir), true},
        {"file://localhost" + file, true},
        {fileUrl(dir.at("missing.wrl")), false},
        {"FILE:" + file, false},
        {"http://host" + file, false},
    };
    for (const Case& c : cases) {
        QuorlUrl url(c.url.c_str());
        EXPECT_EQ(static_cast<bool>(BxLocalRealPart::isLocalRealUrl(&url)), c.real) << c.url;
    }
    QuorlUrl noPath("file", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(BxLocalRealPart::isLocalRealUrl(&noPath));
}

// ---- canonical form ----------------------------------------------------------

std::string canonicalText(const std::string& url, bool useRealPath)
{
    QuorlUrl given(url.c_str());
    std::unique_ptr<QuorlUrl> canonical(BxLocalPart::makeCanonicalUrl(&given, useRealPath));
    return canonical ? canonical->text : "<null>";
}

TEST(BxCanonicalUrl, RewritesPathPrefixesAndDropsLocalhostNetloc)
{
    struct Case {
        const char* url;
        const char* canonical;
    };
    // None of these paths exists, so the real path plays no part.
    const Case cases[] = {
        {"file:/nonexistent-bx/a.wrl", "file:/nonexistent-bx/a.wrl"},
        {"file:/tmp_mnt/nonexistent-bx/a.wrl", "file:/nonexistent-bx/a.wrl"},
        {"file:/tmp_mntx/a.wrl", "file:x/a.wrl"},
        {"file:/tmp_mnt/hosts/localhost/x", "file:/x"},
        {"file:/hosts/localhost/a/b.wrl", "file:/a/b.wrl"},
        {"file://LocalHost/tmp_mnt/hosts/localhost/a/b.wrl", "file:/a/b.wrl"},
        {"file://localhost/a.wrl", "file:/a.wrl"},
        {"file://LOCALHOST/a.wrl", "file:/a.wrl"},
        {"file://elsewhere/a.wrl", "file://elsewhere/a.wrl"},
        {"file:/hosts/localhost", "file:/hosts/localhost"},
        {"file:/hosts//a.wrl", "file:/hosts//a.wrl"},
        {"file:/hosts/", "file:/hosts/"},
        {"file:/nonexistent-bx/a.wrl;p?q=1#frag", "file:/nonexistent-bx/a.wrl;p?q=1#frag"},
        {"file://localhost", "file:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalText(c.url, true), c.canonical) << c.url;
        EXPECT_EQ(canonicalText(c.url, false), c.canonical) << c.url;
    }
}

TEST(BxCanonicalUrl, TwoSpellingsOfOneFileMeet)
{
    QuorlUrl a("file://LocalHost/tmp_mnt/hosts/localhost/nonexistent-bx/b.wrl");
    QuorlUrl b("file:/nonexistent-bx/b.wrl");
    std::unique_ptr<QuorlUrl> ca(BxLocalPart::makeCanonicalUrl(&a, true));
    std::unique_ptr<QuorlUrl> cb(BxLocalPart::makeCanonicalUrl(&b, true));
    EXPECT_TRUE(*ca == *cb);
    EXPECT_EQ(ca->netloc, nullptr);
    EXPECT_STREQ(ca->path, "/nonexistent-bx/b.wrl");
}

TEST(BxCanonicalUrl, RealPathResolvesLinksOnlyWhenAsked)
{
    TempDir dir;
    dir.makeDir("real");
    const std::string file = dir.writeFile("real/a.wrl");
    dir.makeSymlink("real", "link");
    const std::string viaLink = dir.at("link/a.wrl");
    const std::string messy = dir.path() + "//real/./../real/a.wrl";

    EXPECT_EQ(canonicalText(fileUrl(viaLink), true), fileUrl(file));
    EXPECT_EQ(canonicalText(fileUrl(messy), true), fileUrl(file));
    EXPECT_EQ(canonicalText("file://localhost" + viaLink + "#view", true), fileUrl(file) + "#view");

    EXPECT_EQ(canonicalText(fileUrl(viaLink), false), fileUrl(viaLink));
    EXPECT_EQ(canonicalText(fileUrl(messy), false), fileUrl(messy));

    // A relative path is never resolved, even when it names a file here.
    EXPECT_EQ(canonicalText("file:.", true), "file:.");
}

TEST(BxCanonicalUrl, NoPathGivesAnEmptyPath)
{
    QuorlUrl noPath("file", "localhost", nullptr, nullptr, "q", nullptr);
    std::unique_ptr<QuorlUrl> canonical(BxLocalPart::makeCanonicalUrl(&noPath, true));
    EXPECT_EQ(canonical->netloc, nullptr);
    EXPECT_STREQ(canonical->scheme, "file");
    EXPECT_STREQ(canonical->query, "q");
    EXPECT_STREQ(canonical->path ? canonical->path : "", "");
}

// Makes, inside dir, a chain of directories whose real path is longer than
// the longest path realpath can give, reachable through two short symbolic
// links, and returns the short path of the file at its bottom.
std::string makeFileBeyondLongestPath(const TempDir& dir)
{
    const std::string segment(200, 'd');
    const int levelsPerHalf = 12;
    std::string half;
    for (int i = 0; i < levelsPerHalf; ++i)
        half += (i ? "/" : "") + segment;

    // Each half is made one level at a time through directory descriptors,
    // since the full path is too long for the path-taking calls.
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 2 * levelsPerHalf && fd >= 0; ++i) {
        mkdirat(fd, segment.c_str(), 0755);
        const int next = openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        if (i == levelsPerHalf - 1)
            symlinkat((half + "/f").c_str(), next, "second");
        close(fd);
        fd = next;
    }
    if (fd >= 0) {
        close(openat(fd, "f", O_CREAT | O_WRONLY, 0644));
        close(fd);
    }
    dir.makeSymlink(half, "first");
    return dir.at("first/second");
}

TEST(BxCanonicalUrl, RealPathFailureForExistingFileGivesPlainCopy)
{
    TempDir dir;
    const std::string path = makeFileBeyondLongestPath(dir);
    const std::string url = "file://LOCALHOST" + path + "?q";
    QuorlUrl given(url.c_str());
    ASSERT_TRUE(BxLocalRealPart::isLocalRealUrl(&given));
    char* real = realpath(path.c_str(), nullptr);
    const bool resolved = real != nullptr;
    free(real);
    if (resolved)
        GTEST_SKIP() << "this system's realpath handles paths of any length";
    EXPECT_EQ(canonicalText(url, true), url);
}

// ---- official host names -------------------------------------------------------

class BxCanonicalHosts : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("BX_DEBUG"); }
    void TearDown() override { unsetenv("BX_DEBUG"); }

    static std::string canonicalWithStderr(const char* url, std::string& err)
    {
        testing::internal::CaptureStderr();
        std::string text = canonicalText(url, true);
        err = testing::internal::GetCapturedStderr();
        return text;
    }
};

TEST_F(BxCanonicalHosts, UnknownHostStaysAsWrittenAndIsQuiet)
{
    std::string err;
    EXPECT_EQ(canonicalWithStderr("file:/hosts/nosuchhost.invalid/a.wrl", err),
              "file:/hosts/nosuchhost.invalid/a.wrl");
    EXPECT_EQ(err, "");
}

TEST_F(BxCanonicalHosts, UnknownHostIsExplainedUnderBxDebug)
{
    setenv("BX_DEBUG", "", 1);
    std::string err;
    EXPECT_EQ(canonicalWithStderr("file:/hosts/nosuchhost.invalid/a.wrl", err),
              "file:/hosts/nosuchhost.invalid/a.wrl");
    const std::string prefix = "getOfficialName(nosuchhost.invalid): ";
    ASSERT_GT(err.size(), prefix.size() + 1) << err;
    EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(BxCanonicalHosts, KnownHostIsNamedByItsOfficialName)
{
    // Only "localhost" is sure to resolve; written in capitals it is not the
    // text that drops the host, so it is looked up and renamed.
    const std::string canonical = canonicalText("file:/hosts/LOCALHOST/a.wrl", true);
    const std::string prefix = "file:/hosts/";
    const std::string suffix = "/a.wrl";
    ASSERT_GT(canonical.size(), prefix.size() + suffix.size()) << canonical;
    ASSERT_EQ(canonical.compare(0, prefix.size(), prefix), 0) << canonical;
    ASSERT_EQ(canonical.compare(canonical.size() - suffix.size(), suffix.size(), suffix), 0) << canonical;
    const std::string host =
        canonical.substr(prefix.size(), canonical.size() - prefix.size() - suffix.size());
    EXPECT_NE(host, "LOCALHOST");
    EXPECT_EQ(strncasecmp(host.c_str(), "localhost", 9), 0) << host;
}

// ---- author file -----------------------------------------------------------------

std::unique_ptr<BxLocalRealPart> makeRealPart(QuorlUrl* url)
{
    return std::unique_ptr<BxLocalRealPart>(BxLocalRealPart::create(url, 1, nullptr, 0));
}

std::unique_ptr<BxLocalRealPart> makeRealPart(const std::string& url)
{
    return makeRealPart(new QuorlUrl(url.c_str()));
}

void setModificationTime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(BxAuthorFile, FoundFromUrlPathWithItsModificationTime)
{
    TempDir dir;
    const std::string file = dir.writeFile("a.wrl");
    setModificationTime(file, 1000000000);
    WarnCapture warnings;

    for (const std::string& url : {fileUrl(file) + ";p?q#f", "FILE://elsewhere" + file}) {
        auto part = makeRealPart(url);
        EXPECT_EQ(part->getAuthorTime(), 1000000000) << url;
        EXPECT_STREQ(part->getAuthorFile().getString(), file.c_str()) << url;
    }
    QuorlUrl capitals(("FILE:" + file).c_str());
    EXPECT_FALSE(BxLocalPart::isLocalUrl(&capitals));
    EXPECT_EQ(warnings.texts(), Strings());
}

TEST(BxAuthorFile, IsFoundOnceAndKeptWhenTheFileChanges)
{
    TempDir dir;
    const std::string file = dir.writeFile("a.wrl");
    setModificationTime(file, 2000);
    auto part = makeRealPart(fileUrl(file));
    ASSERT_STREQ(part->getAuthorFile().getString(), file.c_str());

    setModificationTime(file, 3000);
    EXPECT_EQ(part->getAuthorTime(), 2000);
    unlink(file.c_str());
    WarnCapture warnings;
    EXPECT_STREQ(part->getAuthorFile().getString(), file.c_str());
    EXPECT_EQ(warnings.texts(), Strings());
}

TEST(BxAuthorFile, ValuesFromTheDatabaseAreAnsweredWithoutLooking)
{
    WarnCapture warnings;
    std::unique_ptr<BxLocalRealPart> part(
        BxLocalRealPart::create(new QuorlUrl("file:/nonexistent-bx/a.wrl"), 3, "/stored/a.wrl", 42));
    EXPECT_STREQ(part->getAuthorFile().getString(), "/stored/a.wrl");
    EXPECT_EQ(part->getAuthorTime(), 42);
    EXPECT_EQ(warnings.texts(), Strings());
}

TEST(BxAuthorFile, ProblemsAreInternalWarningsAndNothingIsStored)
{
    struct Case {
        const char* what;
        QuorlUrl* url;
        Strings warnings;
    };
    Case cases[] = {
        {"no scheme", new QuorlUrl("/nonexistent-bx/a.wrl"), {"url missing scheme!"}},
        {"no path", new QuorlUrl("file", "host", nullptr, nullptr, nullptr, nullptr),
         {"url missing scheme!"}},
        {"other scheme", new QuorlUrl("http://host/a.wrl"), {"BxLocalRealPart not using file: scheme!"}},
        {"missing file", new QuorlUrl("file:/nonexistent-bx/a.wrl#f"),
         {"Can't stat \"/nonexistent-bx/a.wrl\"\n"}},
        {"relative path", new QuorlUrl("file:nonexistent-bx/a.wrl?q"),
         {"wow! non-absolute path in \"file:nonexistent-bx/a.wrl\"?\n",
          "Can't stat \"nonexistent-bx/a.wrl\"\n"}},
    };
    for (Case& c : cases) {
        auto part = makeRealPart(c.url);
        WarnCapture warnings;
        EXPECT_STREQ(part->getAuthorFile().getString(), "") << c.what;
        EXPECT_EQ(warnings.texts(), c.warnings) << c.what;
        for (const WarnCapture::Warning& warning : warnings.warnings()) {
            EXPECT_EQ(warning.unit, "BxLocalRealPart.cpp") << c.what;
            EXPECT_GT(warning.line, 0) << c.what;
        }

        // Nothing was stored, so the next demand looks and warns again.
        warnings.clear();
        EXPECT_EQ(part->getAuthorTime(), 0) << c.what;
        EXPECT_EQ(warnings.texts(), c.warnings) << c.what;
    }
}

TEST(BxAuthorFile, RelativePathThatExistsIsTakenAfterTheWarning)
{
    TempDir dir;
    const std::string file = dir.writeFile("a.wrl");
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    {
        auto part = makeRealPart("file:a.wrl");
        WarnCapture warnings;
        EXPECT_STREQ(part->getAuthorFile().getString(), "a.wrl");
        EXPECT_EQ(warnings.texts(), Strings({"wow! non-absolute path in \"file:a.wrl\"?\n"}));
    }
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

}  // namespace
