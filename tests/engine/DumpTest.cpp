// DumpTest.cpp - the engine's debugging text, line by line.
#include "EngineHarness.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class DumpTest : public ::testing::Test {
protected:
    DumpTest() : engine(newEngine()) {}

    std::string dump() const { return engine->toString().getString(); }

    // The first line as it must read for the engine in its current state:
    // the state's name, then the implementation object's address in decimal.
    std::string headerLine(const std::string& text, const char* stateName) const
    {
        const std::string opening = std::string(stateName) + " BxEngine <";
        const std::string closing = "> {\n";
        const size_t digits = opening.size();
        const size_t end = text.find(closing, digits);
        const bool wellFormed = text.compare(0, digits, opening) == 0 && end != std::string::npos
                                && end > digits
                                && text.find_first_not_of("0123456789", digits) == end;
        EXPECT_TRUE(wellFormed) << text;
        return wellFormed ? text.substr(0, end + closing.size()) : std::string();
    }

    std::unique_ptr<BxEngine> engine;
};

TEST_F(DumpTest, NewEngineGivesFourLines)
{
    const std::string text = dump();
    EXPECT_EQ(text, headerLine(text, "VIRGIN") + "AutoDupHandling? On\n  Handlers for:\n}\n");
}

TEST_F(DumpTest, SettingsTrustedPrefixesAndHandlerTypes)
{
    engine->setAutoDupHandling(false);
    engine->addTrustMe("http://cdn.example.com/");
    engine->addTrustMe("http://other.example.com/x/");
    engine->registerHandlers("*", scriptedDiscover, nullptr, packageNothing, nullptr);
    engine->registerHandlers("text/html", scriptedDiscover, nullptr, packageNothing, nullptr);

    const std::string text = dump();
    EXPECT_EQ(text, headerLine(text, "VIRGIN")
                        + "AutoDupHandling? Off\n"
                          "  TrustMes:\n"
                          "\t\"http://cdn.example.com/\"\n"
                          "\t\"http://other.example.com/x/\"\n"
                          "  Handlers for:\n"
                          "\t*\n"
                          "\ttext/html\n"
                          "}\n");
}

TEST_F(DumpTest, RootsAndQueueListEachPartsOwnForm)
{
    TempDir dir;
    dir.writeFile("index.html");
    dir.writeFile("a.html");
    HandlerScript script;
    script.refs[dir.at("index.html")] = {"a.html"};
    registerScript(*engine, "*", script);
    BxPart* root = partFor(*engine, fileUrl(dir.at("index.html")));
    engine->addRoot(root);
    BxErrorList errors;
    engine->discover(errors, nullptr, nullptr, 0);
    BxPart* leaf = root->getIthReference(0)->getTo();

    const std::string rootForm = root->toString().getString();
    const std::string leafForm = leaf->toString().getString();
    const std::string text = dump();
    EXPECT_EQ(text, headerLine(text, "DISCOVERED") + "AutoDupHandling? On\n"
                        + "  Roots:\n" + rootForm + "\n"
                        + "  Queue:\n" + rootForm + "\n" + leafForm + "\n"
                        + "  Handlers for:\n\t*\n}\n");
    // Each form ends with "\t}\n", so consecutive parts are apart by an empty line.
    EXPECT_NE(text.find("\t}\n\n\t"), std::string::npos);
}

}  // namespace
