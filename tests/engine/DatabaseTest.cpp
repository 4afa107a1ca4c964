// DatabaseTest.cpp - the packaging database: what writeTo stores, what
// readFrom restores, and every diagnostic of the reader, provoked with
// dictionaries written straight through the scribe.
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>
#include <JnAttributeDict.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

const char kHeader[] = "#BxEngine v1.0";

enum {
    kVersion = 61001,
    kParts = 61003,
    kRefs = 61004,
    kRoots = 61005,
    kMappings = 61006,
    kNextId = 61007,
    kTrustMes = 61008,
    kMapType = 61009,
    kAutoDup = 61010,
};

// One stored value of a crafted dictionary.
typedef std::variant<int32_t, std::string> Value;

void setValues(JnAttributeDict& dict, int attr, const std::vector<Value>& values)
{
    dict.bind(attr);
    for (size_t i = 0; i < values.size(); ++i) {
        if (const int32_t* n = std::get_if<int32_t>(&values[i]))
            dict.setInt32(attr, *n, static_cast<int>(i));
        else
            dict.setString(attr, std::get<std::string>(values[i]).c_str(), static_cast<int>(i));
    }
}

std::vector<Value> remoteValues(const std::string& url, int32_t id)
{
    return {"BxRemotePart", url, id, 0, 0};
}

// A database as the writer lays it out, with next id 1 unless set; the ids in
// omit are left out.
struct Db {
    float version = 1.1f;
    int32_t nextId = 1;
    JnAttributeDict mappings;
    std::vector<Value> trustMes;
    std::vector<Value> roots;
    JnAttributeDict parts;
    std::set<int> omit;

    JnAttributeDict build() const
    {
        JnAttributeDict db;
        if (!omit.count(kVersion))
            db.setFloat(kVersion, version, 0);
        if (!omit.count(kNextId))
            db.setInt32(kNextId, nextId, 0);
        if (!omit.count(kMappings))
            db.setAttrDict(kMappings, &mappings, 0);
        if (!omit.count(kMapType))
            db.setInt32(kMapType, BxEngine::MAP_FLAT, 0);
        if (!omit.count(kAutoDup))
            db.setBoolean(kAutoDup, true, 0);
        if (!omit.count(kTrustMes))
            setValues(db, kTrustMes, trustMes);
        if (!omit.count(kRoots))
            setValues(db, kRoots, roots);
        if (!omit.count(kParts))
            db.setAttrDict(kParts, &parts, 0);
        JnAttributeDict refs;
        if (!omit.count(kRefs))
            db.setAttrDict(kRefs, &refs, 0);
        return db;
    }
};

std::vector<std::string> fatal(const std::vector<std::string>& messages)
{
    std::vector<std::string> texts;
    for (const std::string& message : messages)
        texts.push_back("FATAL: " + message);
    return texts;
}

std::vector<std::string> rootUrls(const BxEngine& engine)
{
    std::vector<std::string> urls;
    for (int i = 0; i < engine.getNumRoots(); ++i)
        urls.push_back(engine.getIthRoot(i)->getUrl()->text);
    return urls;
}

std::vector<std::string> mappingTexts(const BxEngine& engine)
{
    std::vector<std::string> texts;
    for (int i = 0; i < engine.getNumMappings(); ++i) {
        const QuorlUrl* from = nullptr;
        const QuorlUrl* to = nullptr;
        engine.getIthMapping(i, &from, &to);
        texts.push_back(std::string(from->text) + " -> " + to->text);
    }
    return texts;
}

std::vector<std::string> trustMeTexts(const BxEngine& engine)
{
    std::vector<std::string> texts;
    for (int i = 0; i < engine.getNumTrustMes(); ++i)
        texts.push_back(engine.getIthTrustMe(i));
    return texts;
}

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() : engine(newEngine()), path(dir.at("db")) {}

    void writeDict(const JnAttributeDict& dict) const
    {
        std::unique_ptr<JnOutput> out(JnOutput::create(path.c_str(), kHeader));
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(JnAttrScribe::write(&dict, out.get()));
        ASSERT_TRUE(out->close());
    }

    std::unique_ptr<JnAttributeDict> readDict() const
    {
        std::unique_ptr<JnInput> in(JnInput::create(path.c_str(), kHeader));
        if (!in)
            return nullptr;
        return std::unique_ptr<JnAttributeDict>(JnAttrScribe::read(in.get()));
    }

    JnBool read() { return engine->readFrom(path.c_str(), errors); }

    JnBool readDb(const Db& db)
    {
        writeDict(db.build());
        return read();
    }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    std::string path;
    BxErrorList errors;
};

// ---- what the writer stores ----------------------------------------------------

TEST_F(DatabaseTest, EmptyEngineStoresEveryAttributeOnceUnderTheHeader)
{
    ASSERT_TRUE(engine->writeTo(path.c_str(), errors));
    EXPECT_EQ(errors.getLength(), 0);

    std::ifstream file(path);
    std::string firstLine;
    std::getline(file, firstLine);
    EXPECT_EQ(firstLine, kHeader);

    std::unique_ptr<JnAttributeDict> db = readDict();
    ASSERT_NE(db, nullptr);
    std::vector<int> ids;
    for (int i = 0; i < db->getCount(); ++i)
        ids.push_back(db->getAttributeId(i));
    EXPECT_EQ(ids, (std::vector<int>{kVersion, kParts, kRefs, kRoots, kMappings, kNextId,
                                     kTrustMes, kMapType, kAutoDup}));

    float version = 0;
    ASSERT_TRUE(db->getFloat(kVersion, version, 0));
    EXPECT_EQ(version, 1.1f);
    int32_t nextId = 0;
    ASSERT_TRUE(db->getInt32(kNextId, nextId, 0));
    EXPECT_EQ(nextId, 1);
    int32_t mapType = -1;
    ASSERT_TRUE(db->getInt32(kMapType, mapType, 0));
    EXPECT_EQ(mapType, BxEngine::MAP_FLAT);
    JnBool autoDup = false;
    ASSERT_TRUE(db->getBoolean(kAutoDup, autoDup, 0));
    EXPECT_TRUE(autoDup);
    for (int id : {kMappings, kParts, kRefs}) {
        const JnAttributeDict* sub = nullptr;
        ASSERT_TRUE(db->getAttrDict(id, sub, 0)) << id;
        EXPECT_EQ(sub->getCount(), 0) << id;
    }
    for (int id : {kTrustMes, kRoots}) {
        int count = -1;
        ASSERT_TRUE(db->getNumValues(id, count)) << id;
        EXPECT_EQ(count, 0) << id;
    }
    for (int id : {kVersion, kNextId, kMappings, kMapType, kAutoDup, kParts, kRefs}) {
        int count = -1;
        ASSERT_TRUE(db->getNumValues(id, count));
        EXPECT_EQ(count, 1) << id;
    }

    std::unique_ptr<BxEngine> copy(newEngine());
    EXPECT_TRUE(copy->readFrom(path.c_str(), errors));
    EXPECT_EQ(errors.getLength(), 0);
    EXPECT_EQ(copy->getState(), BxEngine::PREPPED);
}

// An engine with a root of every kind, a part reached only through a
// reference, mappings, trusted prefixes and both settings off their defaults.
class FullDatabaseTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        remote = BxRemotePart::create(new QuorlUrl("http://example.com/r.wrl"),
                                      engine->getPartId(), BxRemotePart::FETCHED, 1234);
        ASSERT_TRUE(engine->addPart(remote));

        engine->addTrustMe("http://trusted.example.org/");
        trusted = partFor(*engine, "http://trusted.example.org/lib/t.wrl?v=2#top");
        ASSERT_NE(trusted, nullptr);

        authorPath = dir.writeFile("doc.wrl", "#VRML");
        local = partFor(*engine, fileUrl(authorPath));
        ASSERT_NE(local, nullptr);
        struct stat st;
        ASSERT_EQ(stat(authorPath.c_str(), &st), 0);
        authorTime = static_cast<long>(st.st_mtime);

        BxRef** templates = new BxRef*[2]{new BxRef(nullptr, local, BxRef::GEN_FROM, "tool"),
                                          nullptr};
        generated = engine->getGenPart(templates, "gen.wrl");
        ASSERT_NE(generated, nullptr);

        leaf = partFor(*engine, "http://example.com/leaf.wrl");
        ASSERT_NE(leaf, nullptr);
        remote->addReference(new BxRef(remote, leaf, BxRef::INLINES, nullptr));

        for (BxPart* root : {static_cast<BxPart*>(remote), trusted, local, generated})
            ASSERT_TRUE(engine->addRoot(root));

        for (const char* from : {"file:/c/", "file:/a/", "file:/b/"}) {
            QuorlUrl fromUrl(from);
            QuorlUrl toUrl((std::string(from + 6) + "out/").c_str());
            ASSERT_TRUE(engine->addMapping(&fromUrl, &toUrl, errors));
        }
        engine->addTrustMe("http://second.example.org/");
        engine->setDefaultMappingType(BxEngine::MAP_FULL_PATH);
        engine->setAutoDupHandling(false);
        lastId = engine->getPartId();

        ASSERT_TRUE(engine->writeTo(path.c_str(), errors));
        ASSERT_EQ(errors.getLength(), 0);
    }

    BxRemotePart* remote = nullptr;
    BxPart* trusted = nullptr;
    BxPart* local = nullptr;
    BxPart* generated = nullptr;
    BxPart* leaf = nullptr;
    std::string authorPath;
    long authorTime = 0;
    BxPartID lastId = 0;
};

TEST_F(FullDatabaseTest, EveryRootKindRoundTripsWithItsValues)
{
    ASSERT_EQ(unlink(authorPath.c_str()), 0);  // restored values need no file

    std::unique_ptr<BxEngine> copy(newEngine());
    ASSERT_TRUE(copy->readFrom(path.c_str(), errors));
    EXPECT_EQ(errors.getLength(), 0);
    EXPECT_EQ(copy->getState(), BxEngine::PREPPED);

    ASSERT_EQ(rootUrls(*copy), rootUrls(*engine));
    const JnType types[] = {BxRemotePart::getClassTypeId(), BxTrustedPart::getClassTypeId(),
                            BxLocalRealPart::getClassTypeId(), BxLocalGenPart::getClassTypeId()};
    for (int i = 0; i < 4; ++i) {
        BxPart* part = copy->getIthRoot(i);
        EXPECT_TRUE(part->getTypeId() == types[i]) << i;
        EXPECT_EQ(part->getId(), engine->getIthRoot(i)->getId()) << i;
        EXPECT_EQ(copy->find(part->getId()), part) << i;
        EXPECT_EQ(part->getNumReferences(), 0) << i;
    }
    EXPECT_EQ(std::string(copy->getIthRoot(1)->getUrl()->text),
              "http://trusted.example.org/lib/t.wrl?v=2#top");
    auto* remoteCopy = static_cast<BxRemotePart*>(copy->getIthRoot(0));
    EXPECT_EQ(remoteCopy->getTestFetchState(), BxRemotePart::FETCHED);
    EXPECT_EQ(remoteCopy->getTestFetchTime(), 1234);
    auto* localCopy = static_cast<BxLocalRealPart*>(copy->getIthRoot(2));
    EXPECT_EQ(std::string(localCopy->getAuthorFile().getString()), authorPath);
    EXPECT_EQ(localCopy->getAuthorTime(), authorTime);
    EXPECT_EQ(localCopy->getReachedUrl(), localCopy->getUrl());  // five values: reached by it

    EXPECT_EQ(copy->find(leaf->getId()), nullptr);  // reached parts are found again by discovery
    EXPECT_EQ(mappingTexts(*copy), (std::vector<std::string>{"file:/c/ -> c/out/",
                                                             "file:/a/ -> a/out/",
                                                             "file:/b/ -> b/out/"}));
    EXPECT_EQ(trustMeTexts(*copy), (std::vector<std::string>{"http://trusted.example.org/",
                                                             "http://second.example.org/"}));
    EXPECT_EQ(copy->getDefaultMappingType(), BxEngine::MAP_FULL_PATH);
    EXPECT_FALSE(copy->getAutoDupHandling());
    EXPECT_EQ(copy->getPartId(), lastId + 1);
}

TEST_F(FullDatabaseTest, FileHoldsEveryReachedPartAndEveryReference)
{
    std::unique_ptr<JnAttributeDict> db = readDict();
    ASSERT_NE(db, nullptr);

    const JnAttributeDict* parts = nullptr;
    ASSERT_TRUE(db->getAttrDict(kParts, parts, 0));
    ASSERT_EQ(parts->getCount(), 5);
    const int valueCounts[] = {5, 3, 5, 3, 5};  // remote, trusted, local, generated, leaf
    for (int i = 0; i < 5; ++i) {
        int count = 0;
        ASSERT_TRUE(parts->getNumValues(i, count));
        EXPECT_EQ(count, valueCounts[i]) << i;
    }
    const char* text = nullptr;
    int32_t n = 0;
    ASSERT_TRUE(parts->getString(2, text, 0));
    EXPECT_STREQ(text, "BxLocalRealPart");
    ASSERT_TRUE(parts->getString(2, text, 1));
    EXPECT_STREQ(text, local->getUrl()->text);
    ASSERT_TRUE(parts->getInt32(2, n, 2));
    EXPECT_EQ(static_cast<BxPartID>(n), local->getId());
    ASSERT_TRUE(parts->getString(2, text, 3));
    EXPECT_EQ(std::string(text), authorPath);
    ASSERT_TRUE(parts->getInt32(2, n, 4));
    EXPECT_EQ(n, authorTime);
    ASSERT_TRUE(parts->getString(4, text, 0));
    EXPECT_STREQ(text, "BxRemotePart");
    ASSERT_TRUE(parts->getString(3, text, 0));
    EXPECT_STREQ(text, "BxLocalGenPart");

    int roots = 0;
    ASSERT_TRUE(db->getNumValues(kRoots, roots));
    EXPECT_EQ(roots, 4);

    // Remote's reference first (part 0), then the generated part's (part 3).
    const JnAttributeDict* refs = nullptr;
    ASSERT_TRUE(db->getAttrDict(kRefs, refs, 0));
    ASSERT_EQ(refs->getCount(), 2);
    struct Expected {
        int32_t flags;
        const BxPart* from;
        const BxPart* to;
        const char* generatedBy;
    } expected[] = {{BxRef::INLINES, remote, leaf, ""},
                    {BxRef::GEN_FROM, generated, local, "tool"}};
    for (int r = 0; r < 2; ++r) {
        int32_t flags = 0, from = 0, to = 0;
        ASSERT_TRUE(refs->getInt32(r, flags, 0));
        ASSERT_TRUE(refs->getInt32(r, from, 1));
        ASSERT_TRUE(refs->getInt32(r, to, 2));
        ASSERT_TRUE(refs->getString(r, text, 3));
        EXPECT_EQ(flags, expected[r].flags) << r;
        EXPECT_EQ(static_cast<BxPartID>(from), expected[r].from->getId()) << r;
        EXPECT_EQ(static_cast<BxPartID>(to), expected[r].to->getId()) << r;
        EXPECT_STREQ(text, expected[r].generatedBy) << r;
    }
}

// A root reached through a linked folder is stored with the URL it was
// reached by, so that a restored package resolves its references from there
// again; a part reached by its own URL stores five values, as it always did.
TEST_F(DatabaseTest, LinkedRootKeepsTheUrlItWasReachedBy)
{
    dir.makeDir("site");
    dir.makeDir("site/img");
    dir.makeDir("real");
    dir.writeFile("site/img/x.png");
    dir.writeFile("real/page.html");
    dir.makeSymlink("../real", "site/docs");
    const std::string reached = fileUrl(dir.at("site/docs/page.html"));
    engine->addRoot(partFor(*engine, reached));
    ASSERT_TRUE(engine->writeTo(path.c_str(), errors));

    std::unique_ptr<JnAttributeDict> db = readDict();
    ASSERT_NE(db, nullptr);
    const JnAttributeDict* parts = nullptr;
    ASSERT_TRUE(db->getAttrDict(kParts, parts, 0));
    int count = 0;
    ASSERT_TRUE(parts->getNumValues(0, count));
    EXPECT_EQ(count, 6);
    const char* text = nullptr;
    ASSERT_TRUE(parts->getString(0, text, 5));
    EXPECT_EQ(std::string(text), reached);

    std::unique_ptr<BxEngine> copy(newEngine());
    ASSERT_TRUE(copy->readFrom(path.c_str(), errors));
    EXPECT_EQ(errors.getLength(), 0);
    BxPart* root = copy->getIthRoot(0);
    EXPECT_EQ(std::string(root->getUrl()->text), fileUrl(dir.at("real/page.html")));
    EXPECT_EQ(std::string(root->getReachedUrl()->text), reached);

    HandlerScript script;
    script.refs[dir.at("real/page.html")] = {"../img/x.png"};
    registerScript(*copy, "*", script);
    copy->discover(errors, nullptr, nullptr, 0);
    EXPECT_EQ(errorTexts(errors), std::vector<std::string>{});
    ASSERT_EQ(root->getNumReferences(), 1);
    EXPECT_EQ(std::string(root->getIthReference(0)->getTo()->getUrl()->text),
              fileUrl(dir.at("site/img/x.png")));
}

// Parts found in a pass take their author file and time from the look-up
// that found them; each must be the file's own, whether it was named
// directly, through a linked folder or as a link itself.
TEST_F(DatabaseTest, FilesFoundByDiscoveryAreStoredWithTheirOwnPathAndTime)
{
    dir.makeDir("real");
    const std::string page = dir.writeFile("page.html");
    const std::string plain = dir.writeFile("plain.png");
    const std::string target = dir.writeFile("real/target.png");
    const std::string inFolder = dir.writeFile("real/in-folder.png");
    dir.makeSymlink("real/target.png", "leaf-link.png");
    dir.makeSymlink("real", "folder-link");
    const std::map<std::string, long> times = {{plain, 1000000}, {target, 2000000}, {inFolder, 3000000}};
    for (const auto& entry : times) {
        const struct timespec stamps[2] = {{entry.second, 0}, {entry.second, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, entry.first.c_str(), stamps, 0), 0);
    }
    engine->addRoot(partFor(*engine, fileUrl(page)));
    HandlerScript script;
    script.refs[page] = {"plain.png", "leaf-link.png", "folder-link/in-folder.png"};
    registerScript(*engine, "*", script);
    engine->discover(errors, nullptr, nullptr, 0);
    ASSERT_EQ(errorTexts(errors), std::vector<std::string>{});
    ASSERT_TRUE(engine->writeTo(path.c_str(), errors));

    std::unique_ptr<JnAttributeDict> db = readDict();
    ASSERT_NE(db, nullptr);
    const JnAttributeDict* parts = nullptr;
    ASSERT_TRUE(db->getAttrDict(kParts, parts, 0));
    ASSERT_EQ(parts->getCount(), 4);
    std::map<std::string, long> stored;
    for (int i = 1; i < 4; ++i) {
        const char* file = nullptr;
        int32_t time = 0;
        ASSERT_TRUE(parts->getString(i, file, 3));
        ASSERT_TRUE(parts->getInt32(i, time, 4));
        stored[file] = time;
    }
    EXPECT_EQ(stored, times);
}

TEST_F(DatabaseTest, WriteIntoMissingDirectoryReportsBothFailures)
{
    const std::string missing = dir.at("missing/db");
    EXPECT_FALSE(engine->writeTo(missing.c_str(), errors));
    EXPECT_EQ(errorTexts(errors),
              fatal({"Can't write packaging database to \"" + missing + "\"",
                     "Can't delete bad database file \"" + missing + "\""}));
}

TEST_F(DatabaseTest, FailedWriteLeavesNoFileBehind)
{
    // The scribe refuses a line it could not read back (over 4 MiB).
    engine->addTrustMe(("http://example.com/" + std::string(5 << 20, 'a')).c_str());
    EXPECT_FALSE(engine->writeTo(path.c_str(), errors));
    EXPECT_EQ(errorTexts(errors), fatal({"Can't write packaging database to \"" + path + "\""}));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// ---- what the reader restores ----------------------------------------------------

TEST_F(DatabaseTest, SettingsReadAsDefaultsWhenAbsent)
{
    engine->setDefaultMappingType(BxEngine::MAP_FULL_PATH);
    engine->setAutoDupHandling(false);
    Db db;
    db.omit = {kMapType, kAutoDup};
    EXPECT_TRUE(readDb(db));
    EXPECT_EQ(errors.getLength(), 0);
    EXPECT_EQ(engine->getDefaultMappingType(), BxEngine::MAP_FLAT);
    EXPECT_TRUE(engine->getAutoDupHandling());
}

TEST_F(DatabaseTest, StoredMappingTypeOtherThanFullPathReadsAsFlat)
{
    engine->setDefaultMappingType(BxEngine::MAP_FULL_PATH);
    JnAttributeDict dict = Db().build();
    dict.setInt32(kMapType, 7, 0);
    writeDict(dict);
    EXPECT_TRUE(read());
    EXPECT_EQ(engine->getDefaultMappingType(), BxEngine::MAP_FLAT);
}

TEST_F(DatabaseTest, ReadingAddsToWhatTheEngineHolds)
{
    BxPart* held = partFor(*engine, "http://example.com/held.wrl");
    engine->addRoot(held);
    engine->addTrustMe("http://b.example.org/");
    QuorlUrl from("file:/held/");
    QuorlUrl to("held/");
    engine->addMapping(&from, &to, errors);

    Db db;
    db.nextId = 7;
    setValues(db.mappings, 0, {"file:/new/", "new/"});
    db.trustMes = {"http://a.example.org/", 5, "http://b.example.org/", "http://c.example.org/"};
    setValues(db.parts, 0, remoteValues("http://example.com/new.wrl", 6));
    db.roots = {6};
    EXPECT_TRUE(readDb(db));
    EXPECT_EQ(errors.getLength(), 0);

    EXPECT_EQ(rootUrls(*engine), (std::vector<std::string>{"http://example.com/held.wrl",
                                                           "http://example.com/new.wrl"}));
    EXPECT_EQ(mappingTexts(*engine),
              (std::vector<std::string>{"file:/held/ -> held/", "file:/new/ -> new/"}));
    // A value that is no String and a prefix already present are refused quietly.
    EXPECT_EQ(trustMeTexts(*engine), (std::vector<std::string>{"http://b.example.org/",
                                                               "http://a.example.org/",
                                                               "http://c.example.org/"}));
    EXPECT_EQ(engine->find(held->getId()), held);
}

TEST_F(DatabaseTest, ReadLeavesTheEnginePreppedOrCancelled)
{
    EXPECT_FALSE(engine->readFrom(dir.at("absent").c_str(), errors));
    EXPECT_EQ(engine->getState(), BxEngine::CANCELLED);
    EXPECT_TRUE(readDb(Db()));
    EXPECT_EQ(engine->getState(), BxEngine::PREPPED);
    Db broken;
    broken.omit = {kRoots};
    EXPECT_FALSE(readDb(broken));
    EXPECT_EQ(engine->getState(), BxEngine::CANCELLED);
}

struct NextIdCase {
    const char* name;
    int32_t storedNextId;
    std::vector<int32_t> restoredIds;
    int partsHeldBefore;  // registered through getPart, ids 1, 2, ...
    BxPartID expected;
};

// Test names and ctest listings show the case name, never the bytes.
void PrintTo(const NextIdCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextIdTest : public DatabaseTest, public ::testing::WithParamInterface<NextIdCase> {};

TEST_P(NextIdTest, NextIdLiesAboveEveryRegisteredId)
{
    const NextIdCase& c = GetParam();
    for (int i = 0; i < c.partsHeldBefore; ++i)
        ASSERT_NE(partFor(*engine, "http://example.com/" + std::to_string(i)), nullptr);
    Db db;
    db.nextId = c.storedNextId;
    for (size_t i = 0; i < c.restoredIds.size(); ++i) {
        const int32_t id = c.restoredIds[i];
        const std::string url = "http://example.com/r" + std::to_string(id);
        setValues(db.parts, static_cast<int>(i), remoteValues(url, id));
        db.roots.push_back(id);
    }
    EXPECT_TRUE(readDb(db));
    EXPECT_EQ(errors.getLength(), 0);
    EXPECT_EQ(engine->getPartId(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextIdTest,
    ::testing::Values(NextIdCase{"BelowRestoredIds", 3, {5, 9}, 0, 10},
                      NextIdCase{"BelowIdsHeldBefore", 2, {}, 4, 5},
                      NextIdCase{"AboveEveryId", 20, {5}, 2, 20},
                      NextIdCase{"NoPartIsNeverHandedOut", 0, {}, 0, 1}),
    [](const ::testing::TestParamInfo<NextIdCase>& info) { return info.param.name; });

// ---- what the reader refuses ----------------------------------------------------

struct UnreadableCase {
    const char* name;
    const char* file;  // path inside the test directory; "" for the empty path
    const char* contents;  // null: no file
};

// Test names and ctest listings show the case name, never the bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableFileTest : public DatabaseTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, GivesCantReadAndCancels)
{
    const UnreadableCase& c = GetParam();
    const std::string file = *c.file ? dir.at(c.file) : "";
    if (c.contents)
        dir.writeFile(c.file, c.contents);
    EXPECT_FALSE(engine->readFrom(file.c_str(), errors));
    EXPECT_EQ(errorTexts(errors),
              fatal({"Can't read packaging database from \"" + file + "\""}));
    EXPECT_EQ(engine->getState(), BxEngine::CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"EmptyPath", "", nullptr}, UnreadableCase{"MissingFile", "absent", nullptr},
        UnreadableCase{"OtherHeader", "other", "#BxEngine v1.1\nversion 1\ndict 0\nend\n"},
        UnreadableCase{"TruncatedBody", "cut", "#BxEngine v1.0\nversion 1\ndict 1\n"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST_F(DatabaseTest, WrongVersionStopsAfterTheNextId)
{
    Db db;
    db.version = 1.0f;
    db.nextId = 42;
    setValues(db.mappings, 0, {"file:/a/", "a/"});
    db.trustMes = {"http://a.example.org/"};
    setValues(db.parts, 0, remoteValues("http://example.com/r.wrl", 5));
    db.roots = {5};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors),
              fatal({"Database has bad version (1.000000) -- need version (1.100000).  Sorry, "
                     "can't upgrade!"}));
    EXPECT_EQ(engine->getState(), BxEngine::CANCELLED);
    EXPECT_EQ(engine->getNumMappings(), 0);
    EXPECT_EQ(engine->getNumTrustMes(), 0);
    EXPECT_EQ(engine->getNumRoots(), 0);
    EXPECT_EQ(engine->find(5), nullptr);
    EXPECT_EQ(engine->getPartId(), 42u);
}

struct MissingCase {
    const char* name;
    std::set<int> omit;
    std::vector<std::string> messages;
    std::vector<std::string> roots;  // restored afterwards
    int mappings;                    // restored afterwards
};

// Test names and ctest listings show the case name, never the bytes.
void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissingAttributeTest : public DatabaseTest,
                             public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingAttributeTest, IsReportedAndTheReadGoesOnAsFarAsItCan)
{
    const MissingCase& c = GetParam();
    Db db;
    setValues(db.mappings, 0, {"file:/a/", "a/"});
    setValues(db.parts, 0, remoteValues("http://example.com/r.wrl", 3));
    db.roots = {3};
    db.omit = c.omit;
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors), fatal(c.messages));
    EXPECT_EQ(rootUrls(*engine), c.roots);
    EXPECT_EQ(engine->getNumMappings(), c.mappings);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, MissingAttributeTest,
    ::testing::Values(
        MissingCase{"Version", {kVersion}, {"Database missing version number!"}, {}, 0},
        MissingCase{"NextId", {kNextId}, {"Database missing \"next id\"!"}, {}, 0},
        MissingCase{"VersionAndNextId",
                    {kVersion, kNextId},
                    {"Database missing version number!", "Database missing \"next id\"!"},
                    {},
                    0},
        MissingCase{"Mappings", {kMappings}, {"Database missing mappings!"},
                    {"http://example.com/r.wrl"}, 0},
        MissingCase{"Parts",
                    {kParts},
                    {"Database missing parts!", "Database can't find part (id=3)",
                     "Database: can't add 0th root!"},
                    {},
                    1},
        MissingCase{"Roots", {kRoots}, {"Database missing \"roots\""}, {}, 1}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST_F(DatabaseTest, ValuesOfAnotherTypeCountAsMissing)
{
    JnAttributeDict dict = Db().build();
    dict.setInt32(kVersion, 1, 0);
    dict.setString(kMappings, "not a dictionary", 0);
    writeDict(dict);
    EXPECT_FALSE(read());
    EXPECT_EQ(errorTexts(errors), fatal({"Database missing version number!"}));

    JnAttributeDict wrongSections = Db().build();
    wrongSections.setString(kMappings, "not a dictionary", 0);
    wrongSections.setInt32(kParts, 0, 0);
    writeDict(wrongSections);
    BxErrorList later;
    EXPECT_FALSE(engine->readFrom(path.c_str(), later));
    EXPECT_EQ(errorTexts(later), fatal({"Database missing mappings!", "Database missing parts!"}));
}

TEST_F(DatabaseTest, BrokenMappingsAreReportedAndTheOthersAdded)
{
    Db db;
    setValues(db.mappings, 0, {"file:/a/"});
    setValues(db.mappings, 4, {1, "b/"});
    setValues(db.mappings, 5, {"", "c/"});
    setValues(db.mappings, 9, {"file:/d/", "d/"});
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors), fatal({"Ith mapping (\"file:/a/\"-->\"<NULL>\") is broken.",
                                         "Ith mapping (\"<NULL>\"-->\"b/\") is broken.",
                                         "The \"from\" of a mapping was empty!"}));
    EXPECT_EQ(mappingTexts(*engine), (std::vector<std::string>{"file:/d/ -> d/"}));
}

TEST_F(DatabaseTest, PartsOfOtherTypesAreSkippedAndLaterPartsRead)
{
    Db db;
    setValues(db.parts, 0, {"BxPart", "http://example.com/1", 1});
    setValues(db.parts, 1, {"BxLocalPart", "file:/tmp/2", 2});
    setValues(db.parts, 2, {"NoSuchClass", "http://example.com/3", 3});
    setValues(db.parts, 3, remoteValues("http://example.com/4", 4));
    db.roots = {4};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors), fatal({"Database part has bad type \"BxPart\"",
                                         "Database part has bad type \"BxLocalPart\"",
                                         "Database part has bad type \"NoSuchClass\""}));
    EXPECT_EQ(rootUrls(*engine), (std::vector<std::string>{"http://example.com/4"}));
}

struct BadPartCase {
    const char* name;
    std::vector<Value> values;
    std::string message;
};

// Test names and ctest listings show the case name, never the bytes.
void PrintTo(const BadPartCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadPartTest : public DatabaseTest, public ::testing::WithParamInterface<BadPartCase> {};

// The bad part sits at attribute 7, position 0; the good one after it is read.
TEST_P(BadPartTest, IsReportedByPositionAndSkipped)
{
    Db db;
    setValues(db.parts, 7, GetParam().values);
    setValues(db.parts, 9, remoteValues("http://example.com/good", 2));
    db.roots = {1, 2};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors),
              fatal({GetParam().message, "Database can't find part (id=1)",
                     "Database: can't add 0th root!"}));
    EXPECT_EQ(rootUrls(*engine), (std::vector<std::string>{"http://example.com/good"}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadPartTest,
    ::testing::Values(
        BadPartCase{"TypeNameNoString",
                    {7, "http://example.com/x", 1},
                    "Database part #0 description missing typename!"},
        BadPartCase{"RemoteWithFourValues",
                    {"BxRemotePart", "http://example.com/x", 1, 0},
                    "Database has bad values for part #0 (type \"BxRemotePart\")"},
        BadPartCase{"FetchStateOutsideItsEnumeration",
                    {"BxRemotePart", "http://example.com/x", 1, 7, 0},
                    "Database has bad values for part #0 (type \"BxRemotePart\")"},
        BadPartCase{"UrlNoString",
                    {"BxTrustedPart", 3, 1},
                    "Database has bad values for part #0 (type \"BxTrustedPart\")"},
        BadPartCase{"IdNoInt32",
                    {"BxLocalGenPart", "file:/tmp/g", "1"},
                    "Database has bad values for part #0 (type \"BxLocalGenPart\")"},
        BadPartCase{"AuthorFileNoString",
                    {"BxLocalRealPart", "file:/tmp/x", 1, 5, 6},
                    "Database has bad values for part #0 (type \"BxLocalRealPart\")"},
        BadPartCase{"AuthorTimeMissing",
                    {"BxLocalRealPart", "file:/tmp/x", 1, "/tmp/x"},
                    "Database has bad values for part #0 (type \"BxLocalRealPart\")"},
        BadPartCase{"ReachedUrlNoString",
                    {"BxLocalRealPart", "file:/tmp/x", 1, "/tmp/x", 6, 7},
                    "Database has bad values for part #0 (type \"BxLocalRealPart\")"},
        BadPartCase{"ReachedUrlNoFileUrl",
                    {"BxLocalRealPart", "file:/tmp/x", 1, "/tmp/x", 6, "http://example.com/x"},
                    "Database has bad values for part #0 (type \"BxLocalRealPart\")"}),
    [](const ::testing::TestParamInfo<BadPartCase>& info) { return info.param.name; });

TEST_F(DatabaseTest, DuplicateRootIdAddsThePartOnce)
{
    Db db;
    setValues(db.parts, 0, remoteValues("http://example.com/r", 5));
    db.roots = {5, 5};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors), fatal({"Database: can't add 1th root!"}));
    EXPECT_EQ(rootUrls(*engine), (std::vector<std::string>{"http://example.com/r"}));
}

TEST_F(DatabaseTest, PartWithAnIdAlreadyRegisteredIsRefused)
{
    BxPart* held = partFor(*engine, "http://example.com/held");  // id 1
    Db db;
    db.nextId = 9;
    setValues(db.parts, 0, remoteValues("http://example.com/first", 5));
    setValues(db.parts, 1, {"BxTrustedPart", "http://example.com/second", 5});
    setValues(db.parts, 2, {"BxLocalGenPart", "file:/tmp/gen", 1});
    db.roots = {5, 1};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors),
              fatal({"Database already had part with id 5 when tried to add "
                     "<BxTrustedPart,http://example.com/second>",
                     "Database already had part with id 1 when tried to add "
                     "<BxLocalGenPart,file:/tmp/gen>"}));
    EXPECT_EQ(rootUrls(*engine), (std::vector<std::string>{"http://example.com/first",
                                                           "http://example.com/held"}));
    EXPECT_EQ(engine->find(1), held);
}

TEST_F(DatabaseTest, RootIdsWithoutPartOrOfAnotherTypeAreReported)
{
    Db db;
    db.roots = {3, "4"};
    EXPECT_FALSE(readDb(db));
    EXPECT_EQ(errorTexts(errors),
              fatal({"Database can't find part (id=3)", "Database: can't add 0th root!",
                     "Database found bad type when looking for partId",
                     "Database: can't add 1th root!"}));
    EXPECT_EQ(engine->getNumRoots(), 0);
}

}  // namespace
