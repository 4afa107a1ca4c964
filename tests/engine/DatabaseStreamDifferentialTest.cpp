// DatabaseStreamDifferentialTest.cpp - the database is streamed to its file
// as the engine is walked; on random engines the file must hold exactly the
// bytes that the scribe writes for the whole dictionary built first.
#include "../../src/engine/BxEngineRep.h"
#include "EngineHarness.h"
#include "TempDir.h"

#include <BxLocalGenPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <BxTrustedPart.h>

#include <JnAttributeDict.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The database of engine, written whole or streamed.
std::string written(BxEngine& engine, const std::string& path, bool whole)
{
    BxEngineRep::setDatabaseBuiltWhole(whole);
    BxErrorList errors;
    const JnBool ok = engine.writeTo(path.c_str(), errors);
    BxEngineRep::setDatabaseBuiltWhole(false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(errors.getLength(), 0);
    return contentsOf(path);
}

class RandomEngine {
public:
    explicit RandomEngine(unsigned seed) : random(seed), engine(newEngine())
    {
        for (int i = 0; i < 5; ++i) {
            const std::string name = "d" + std::to_string(i) + (i % 2 ? ".html" : " \"q\".css");
            dir.writeFile(name, "x");
            locals.push_back(fileUrl(dir.at(name)));
        }
        // A file reached through a link is stored with the URL it was reached by.
        if (symlink(dir.at("d1.html").c_str(), dir.at("link.html").c_str()) == 0)
            locals.push_back(fileUrl(dir.at("link.html")));
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // Texts with the bytes the scribe escapes.
    std::string randomText()
    {
        static const char* const texts[] = {"", "tool", "a\\b", "\"q\"", "\x01\x7f\xff", "t\nl"};
        return texts[pick(6)];
    }

    BxPart* randomPart() { return parts.empty() ? nullptr : parts[pick(static_cast<int>(parts.size()))]; }

    void addPart()
    {
        BxPart* part = nullptr;
        switch (pick(4)) {
        case 0:
            part = partFor(*engine, locals[pick(static_cast<int>(locals.size()))] + (pick(2) ? "#f" : ""));
            break;
        case 1: {
            part = BxRemotePart::create(new QuorlUrl(("http://h.example.com/" + std::to_string(pick(50))).c_str()),
                                        engine->getPartId(), BxRemotePart::FETCHED, pick(100000) - 50000);
            if (!engine->addPart(part)) {
                delete part;
                part = nullptr;
            }
            break;
        }
        case 2:
            part = partFor(*engine, "http://trusted.example.org/t" + std::to_string(pick(9)) + ".js");
            break;
        default: {
            if (parts.empty())
                break;
            BxRef** templates = new BxRef*[2]{
                new BxRef(nullptr, randomPart(), BxRef::GEN_FROM, randomText().c_str()), nullptr};
            part = engine->getGenPart(templates, ("g" + std::to_string(pick(5)) + ".wrl").c_str());
            break;
        }
        }
        if (part)
            parts.push_back(part);
    }

    void addReference()
    {
        BxPart* from = randomPart();
        if (!from)
            return;
        const int flags = pick(2) ? BxRef::INLINES : BxRef::REFERENCES | BxRef::GEN_FROM;
        from->addReference(new BxRef(from, pick(5) ? randomPart() : nullptr, flags,
                                     pick(3) ? randomText().c_str() : nullptr));
    }

    void fill()
    {
        if (pick(2))
            engine->addTrustMe("http://trusted.example.org/");
        for (int i = pick(25); i > 0; --i)
            addPart();
        for (int i = pick(60); i > 0; --i)
            addReference();
        for (int i = pick(4); i > 0 && !parts.empty(); --i)
            engine->addRoot(randomPart());
        for (int i = pick(3); i > 0; --i) {
            const std::string from = "file:/m" + std::to_string(i) + "/";
            QuorlUrl fromUrl(from.c_str());
            QuorlUrl toUrl(("out" + randomText() + "/").c_str());
            BxErrorList errors;
            engine->addMapping(&fromUrl, &toUrl, errors);
        }
        if (pick(2))
            engine->addTrustMe(("http://p" + randomText() + ".example.org/").c_str());
        engine->setDefaultMappingType(pick(2) ? BxEngine::MAP_FULL_PATH : BxEngine::MAP_FLAT);
        engine->setAutoDupHandling(pick(2));
    }

    std::mt19937 random;
    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    std::vector<std::string> locals;
    std::vector<BxPart*> parts;
};

TEST(DatabaseStreamDifferentialTest, StreamedFileEqualsTheWholeDictionarysOnRandomEngines)
{
    for (unsigned seed = 0; seed < 300; ++seed) {
        RandomEngine random(seed);
        random.fill();
        const std::string path = random.dir.at("db");
        const std::string streamed = written(*random.engine, path, false);
        ASSERT_EQ(streamed, written(*random.engine, path, true)) << "seed " << seed;
        ASSERT_FALSE(streamed.empty());
    }
}

// The references dictionary is written from what the walk that lists the
// parts took; it must hold what a plain walk over the listed parts gives,
// on graphs far larger than the chunks it is kept in.
TEST(DatabaseStreamDifferentialTest, ReferencesAreStoredAsAPlainWalkGivesThem)
{
    for (unsigned seed = 0; seed < 4; ++seed) {
        RandomEngine random(seed);
        random.fill();
        for (int i = 0; i < 300; ++i) {
            const std::string url = "http://many.example.com/" + std::to_string(i);
            BxPart* part = BxRemotePart::create(new QuorlUrl(url.c_str()), random.engine->getPartId(),
                                                BxRemotePart::FETCHED, i);
            ASSERT_TRUE(random.engine->addPart(part));
            random.parts.push_back(part);
        }
        for (BxPart* part : random.parts)
            random.engine->addRoot(part);  // every reference is walked
        for (int i = 0; i < 12000; ++i)
            random.addReference();
        const std::string path = random.dir.at("db");
        written(*random.engine, path, false);

        std::unique_ptr<JnInput> in(JnInput::create(path.c_str(), "#BxEngine v1.0"));
        ASSERT_NE(in, nullptr);
        std::unique_ptr<JnAttributeDict> db(JnAttrScribe::read(in.get()));
        ASSERT_NE(db, nullptr);
        const JnAttributeDict* refs = nullptr;
        ASSERT_TRUE(db->getAttrDict(61004, refs, 0));

        Vector<BxPart> listed;
        random.engine->collectAllParts(listed);
        int n = 0;
        for (int p = 0; p < listed.getLength(); ++p) {
            for (int r = 0; r < listed[p]->getNumReferences(); ++r, ++n) {
                const BxRef* ref = listed[p]->getIthReference(r);
                int32_t flags = 0, from = 0, to = 0;
                const char* generatedBy = nullptr;
                ASSERT_TRUE(refs->getInt32(n, flags, 0) && refs->getInt32(n, from, 1) && refs->getInt32(n, to, 2)
                            && refs->getString(n, generatedBy, 3))
                    << n;
                EXPECT_EQ(flags, ref->getFlags()) << n;
                EXPECT_EQ(static_cast<BxPartID>(from), ref->getFrom()->getId()) << n;
                EXPECT_EQ(static_cast<BxPartID>(to), ref->getTo() ? ref->getTo()->getId() : BxPart::NoPart) << n;
                EXPECT_STREQ(generatedBy, ref->getGeneratedBy().getString()) << n;
            }
        }
        EXPECT_EQ(refs->getCount(), n);
        EXPECT_GT(n, 4096) << "seed " << seed;
    }
}

}  // namespace
