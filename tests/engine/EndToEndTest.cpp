// EndToEndTest.cpp - a small host from start to finish: line documents in
// subdirectories with clashing names, a mapping and a trusted prefix,
// packaged, accepted and saved; the saved files' bytes and references.
#include "EngineHarness.h"
#include "LineHandlers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

TEST(EndToEndTest, SmallHostPackagesAndSavesADocumentSet)
{
    TempDir dir;
    for (const char* folder : {"site", "site/docs", "site/docs/img", "site/img", "site/lib"})
        dir.makeDir(folder);
    dir.writeFile("site/index.html", "Welcome\n"
                                     "ref docs/guide.html#intro\n"
                                     "ref img/logo.png\n"
                                     "ref lib/app.js?v=3\n"
                                     "ref http://cdn.example/js/lib.js?v=2#main\n"
                                     "ref http://example.com/about\n"
                                     "ref #top\n");
    dir.writeFile("site/docs/guide.html", "Guide\n"
                                          "ref img/logo.png\n"
                                          "ref ../index.html#top\n"
                                          "ref ../img/logo.png\n");
    dir.writeFile("site/img/logo.png", std::string("\x89PNG\0one", 8));
    dir.writeFile("site/docs/img/logo.png", std::string("\x89PNG\0two", 8));
    dir.writeFile("site/lib/app.js", "console.log(1);\n");
    const std::string pkg = dir.at("pkg");

    BxErrorList errors;
    ASSERT_TRUE(BxEngine::createPkgDir(pkg.c_str(), errors));
    std::unique_ptr<BxEngine> engine(newEngine());
    engine->setPkgDir(pkg.c_str(), BxEngine::USE_SCRATCH, errors);
    engine->prep(errors);
    engine->addRoot(partFor(*engine, fileUrl(dir.at("site/index.html"))));
    engine->addTrustMe("http://cdn.example/js/");
    registerLineHandlers(*engine);
    engine->discover(errors, nullptr, nullptr, 0);
    QuorlUrl from(fileUrl(dir.at("site/lib/")).c_str());
    QuorlUrl to("scripts/");
    engine->addMapping(&from, &to, errors);
    EXPECT_FALSE(engine->checkMappings(errors));
    EXPECT_TRUE(engine->setOutputLocations(errors)) << errors.toString().getString();
    engine->package(errors, nullptr, nullptr, 0);
    ASSERT_EQ(errors.getLength(), 0) << errors.toString().getString();
    engine->setHappiness(true);
    engine->save(errors);
    ASSERT_EQ(errors.getLength(), 0) << errors.toString().getString();
    EXPECT_EQ(engine->getState(), BxEngine::COMMITTED);

    const std::string stage = pkg + "/stage/";
    EXPECT_EQ(readWhole(stage + "index.html"), "Welcome\n"
                                               "ref guide.html#intro\n"
                                               "ref logo.png\n"
                                               "ref scripts/app.js?v=3\n"
                                               "ref http://cdn.example/js/lib.js?v=2#main\n"
                                               "ref http://example.com/about\n"
                                               "ref #top\n");
    EXPECT_EQ(readWhole(stage + "guide.html"), "Guide\n"
                                               "ref logo__2.png\n"
                                               "ref index.html#top\n"
                                               "ref logo.png\n");
    EXPECT_EQ(readWhole(stage + "logo.png"), std::string("\x89PNG\0one", 8));
    EXPECT_EQ(readWhole(stage + "logo__2.png"), std::string("\x89PNG\0two", 8));
    EXPECT_EQ(readWhole(stage + "scripts/app.js"), "console.log(1);\n");

    // The original is untouched, and the saved package opens again.
    EXPECT_EQ(readWhole(dir.at("site/docs/guide.html")).substr(0, 6), "Guide\n");
    std::unique_ptr<BxEngine> reopened(newEngine());
    BxErrorList reading;
    reopened->setPkgDir(pkg.c_str(), BxEngine::DISCARD_SCRATCH, reading);
    EXPECT_EQ(reading.getLength(), 0) << reading.toString().getString();
    EXPECT_EQ(reopened->getNumMappings(), 1);
    EXPECT_EQ(reopened->getNumTrustMes(), 1);
    EXPECT_TRUE(reopened->getHappiness());
}

}  // namespace
