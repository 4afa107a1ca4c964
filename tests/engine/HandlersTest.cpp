// HandlersTest.cpp - which registration handles a document: its type, a super
// type, or "*", and the two diagnostics of the choice.
#include "EngineHarness.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class HandlersTest : public ::testing::Test {
protected:
    HandlersTest() : engine(newEngine()) { engine->quiteSetPkgDir(dir.at("pkg").c_str()); }

    HandlerScript& handler(const char* type, const char* tag)
    {
        scripts.emplace_back(new HandlerScript);
        HandlerScript& script = *scripts.back();
        script.tag = tag;
        script.calls = &calls;
        registerScript(*engine, type, script);
        return script;
    }

    void addRoot(const std::string& name)
    {
        dir.writeFile(name);
        engine->addRoot(partFor(*engine, fileUrl(dir.at(name))));
    }

    std::string call(const char* tag, const std::string& name) const
    {
        return std::string(tag) + " " + dir.at(name);
    }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxErrorList errors;
    std::vector<std::unique_ptr<HandlerScript>> scripts;
    std::vector<std::string> calls;
};

TEST_F(HandlersTest, TypeThenSuperTypeThenDefault)
{
    handler("*", "default");
    handler("text/html", "html");
    handler("text/*", "text");
    addRoot("page.html");   // text/html
    addRoot("style.css");   // text/css, under text/*
    addRoot("photo.png");   // image/png, nothing registered
    addRoot("README");      // no type at all

    engine->discover(errors, nullptr, nullptr, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{call("html", "page.html"), call("text", "style.css"),
                                               call("default", "photo.png"),
                                               call("default", "README")}));
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{"FATAL: Can't type \"" + fileUrl(dir.at("README"))
                                        + "\" -- using default"}));
}

TEST_F(HandlersTest, FirstRegistrationOfATypeStays)
{
    HandlerScript first;
    first.tag = "first";
    first.calls = &calls;
    HandlerScript second = first;
    second.tag = "second";
    EXPECT_TRUE(engine->registerHandlers("text/html", scriptedDiscover, &first, packageNothing,
                                         nullptr));
    EXPECT_FALSE(engine->registerHandlers("text/html", scriptedDiscover, &second, packageNothing,
                                          nullptr));
    addRoot("page.html");

    engine->discover(errors, nullptr, nullptr, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{call("first", "page.html")}));
}

TEST_F(HandlersTest, TypeNamesAreCaseSensitive)
{
    handler("*", "default");
    handler("TEXT/HTML", "upper");
    addRoot("page.html");

    engine->discover(errors, nullptr, nullptr, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{call("default", "page.html")}));
}

TEST_F(HandlersTest, WithoutDefaultAnUnregisteredTypeIsDoa)
{
    handler("text/html", "html");
    addRoot("photo.png");
    addRoot("page.html");

    engine->discover(errors, nullptr, nullptr, 0);

    EXPECT_TRUE(calls.empty());  // the walk stops after the DOA part
    EXPECT_EQ(errorTexts(errors), (std::vector<std::string>{
                                      "FATAL!: Can't find default handler (while seeking handler "
                                      "for type \"image/png\")"}));
    EXPECT_TRUE(errors.anyDOA());
}

TEST_F(HandlersTest, WithoutDefaultAnUntypedFileIsFatalThenDoa)
{
    handler("text/html", "html");
    addRoot("README");

    engine->discover(errors, nullptr, nullptr, 0);

    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{
                  "FATAL: Can't type \"" + fileUrl(dir.at("README")) + "\" -- using default",
                  "FATAL!: Can't find default handler (while seeking handler for type \"*\")"}));
}

}  // namespace
