// EngineStateTest.cpp - a new engine's settings, the state names, the
// once-only class initialisation and the engine's ownership of its parts.
#include "EngineHarness.h"
#include "TempDir.h"

// White box: the state-name table is private to the engine.
#include "../../src/engine/BxEngineRep.h"

#include <BxRef.h>
#include <BxRemotePart.h>
#include <JnAttributeDict.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EngineStateTest, NewEngineDefaults)
{
    std::unique_ptr<BxEngine> engine(newEngine());
    EXPECT_EQ(engine->getState(), BxEngine::VIRGIN);
    EXPECT_EQ(engine->getPkgDir(), nullptr);
    EXPECT_EQ(engine->getCurrentPart(), nullptr);
    EXPECT_FALSE(engine->getHappiness());
    EXPECT_TRUE(engine->getAutoDupHandling());
    EXPECT_EQ(engine->getDefaultMappingType(), BxEngine::MAP_FLAT);
    EXPECT_EQ(engine->getNumRoots(), 0);
    EXPECT_EQ(engine->getNumTrustMes(), 0);
    EXPECT_EQ(engine->getNumMappings(), 0);

    engine->setHappiness(true);
    EXPECT_TRUE(engine->getHappiness());
}

TEST(EngineStateTest, StateNamesFollowTheEnumeration)
{
    const char* names[] = {"CANCELLED", "VIRGIN",      "PREPPING",   "PREPPED",
                           "READING_DB", "READ_DB",    "DISCOVERING", "DISCOVERED",
                           "PACKAGING",  "PACKAGED",   "COMMITTING", "COMMITTED"};
    for (int value = 0; value < 12; ++value)
        EXPECT_STREQ(BxEngineRep::getStateName(static_cast<BxEngine::State>(value)), names[value]);
    EXPECT_STREQ(BxEngineRep::getStateName(static_cast<BxEngine::State>(12)), "UNKNOWN");
}

JnBool dumpStateAtReport(const BxEngine* engine, BxErrorList&, void* data, int, int, int)
{
    *static_cast<std::string*>(data) = engine->toString().getString();
    return true;
}

TEST(EngineStateTest, DiscoveryPassesThroughDiscoveringToDiscovered)
{
    std::unique_ptr<BxEngine> engine(newEngine());
    engine->addRoot(partFor(*engine, "http://example.com/"));
    BxErrorList errors;
    std::string dumpDuringReport;
    engine->discover(errors, dumpStateAtReport, &dumpDuringReport, 0);
    EXPECT_EQ(dumpDuringReport.rfind("DISCOVERING BxEngine <", 0), 0u);
    EXPECT_EQ(engine->getState(), BxEngine::DISCOVERED);
    EXPECT_EQ(std::string(engine->toString().getString()).rfind("DISCOVERED BxEngine <", 0), 0u);
}

TEST(EngineStateTest, ClassInitialisationRunsOncePerProcess)
{
    BxEngine::initClass();
    ASSERT_STREQ(JnAttrRegistry::getName(61001), "DB_VERSION");
    JnAttrRegistry::bind(61001, "REBOUND");

    BxEngine::initClass();
    delete newEngine();

    EXPECT_STREQ(JnAttrRegistry::getName(61001), "REBOUND");
    JnAttrRegistry::bind(61001, "DB_VERSION");
}

// A remote part that counts its destructions.
class CountedPart : public BxRemotePart {
public:
    CountedPart(const char* url, BxPartID id, int* deaths)
        : BxRemotePart(new QuorlUrl(url), id, NOT_FETCHED, 0), deaths_(deaths)
    {
    }
    ~CountedPart() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(EngineStateTest, DestroyingTheEngineDeletesEachPartOnce)
{
    int deaths = 0;
    BxEngine* engine = newEngine();
    std::vector<BxPart*> parts;
    for (int i = 0; i < 4; ++i) {
        std::string url = "http://example.com/" + std::to_string(i);
        parts.push_back(new CountedPart(url.c_str(), engine->getPartId(), &deaths));
        ASSERT_TRUE(engine->addPart(parts.back()));
    }
    // Roots, queue entries and parts referred to by several parts.
    for (BxPart* from : parts)
        from->addReference(new BxRef(from, parts[3], BxRef::REFERENCES, nullptr));
    parts[0]->addReference(new BxRef(parts[0], parts[1], BxRef::INLINES, nullptr));
    engine->addRoot(parts[0]);
    engine->addRoot(parts[3]);
    BxErrorList errors;
    engine->discover(errors, nullptr, nullptr, 0);

    delete engine;
    EXPECT_EQ(deaths, 4);
}

}  // namespace
