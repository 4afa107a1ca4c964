// BxInspectTest.cpp - the two printed forms of a part, to the character: the
// inspection report from catalog texts and the debugging dump.
#include <BxLocalGenPart.h>
#include <BxLocalPart.h>
#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxRemotePart.h>
#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::string addressOf(const void* object)
{
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
}

std::string inspect(const BxPart& part)
{
    return part.toInspectString().getString();
}

std::unique_ptr<BxLocalRealPart> makeRealPart(const char* url, BxPartID id)
{
    return std::unique_ptr<BxLocalRealPart>(BxLocalRealPart::create(new QuorlUrl(url), id, "/a/b.wrl", 1));
}

TEST(BxInspect, PartWithNothingOptionalPrintsNameAuthorAndBlankLines)
{
    BxPart part(new QuorlUrl("file:/a/b.wrl"), 1);
    EXPECT_EQ(inspect(part), "Document\n\nAuthor Url:    file:/a/b.wrl\n\n\n");
}

TEST(BxInspect, LocalDocumentWithOutputPathAndReferences)
{
    auto doc = makeRealPart("file:/a/b.wrl", 1);
    BxRemotePart image(new QuorlUrl("http://host/i.png"), 2, BxRemotePart::NOT_FETCHED, 0);
    BxLocalGenPart generated(new QuorlUrl("file:/a/gen.wrl"), 3);
    doc->setOutputPath("b.wrl");
    doc->addReference(new BxRef(doc.get(), &image, BxRef::INLINES | BxRef::REFERENCES, nullptr));
    doc->addReference(new BxRef(doc.get(), &generated, BxRef::GEN_FROM, "tmpl"));
    EXPECT_EQ(inspect(*doc),
              "Local Document\n"
              "\n"
              "Author Url:    file:/a/b.wrl\n"
              "Packaged As:   b.wrl\n"
              "\n"
              "\n"
              "Inlines: http://host/i.png\n"
              "Generated from: file:/a/gen.wrl By: tmpl\n");
}

TEST(BxInspect, EveryOptionalLineInOrder)
{
    auto doc = makeRealPart("file://elsewhere/a/b.wrl;p?q#f", 1);
    doc->setPackagedAs(JnString("VRML"));
    doc->suggestBaseName("c.wrl");
    doc->setMappingUsed(JnString("file:/a/"), JnString("out/"));
    doc->setOutputPath("out/c.wrl");
    EXPECT_EQ(inspect(*doc),
              "Local Document\n"
              "\n"
              "Author Url:    file://elsewhere/a/b.wrl;p?q#f\n"
              "Packaged by:   VRML plug-in\n"
              "Proposed Name: file://elsewhere/a/c.wrl;p?q#f\n"
              "Mapped Using:  \"file:/a/\" --> \"out/\"\n"
              "Packaged As:   out/c.wrl\n"
              "\n"
              "\n");
}

TEST(BxInspect, ProposedNameAppearsOnlyForLocalKindsWithANewName)
{
    struct Case {
        const char* what;
        std::unique_ptr<BxPart> part;
        const char* suggestion;
        const char* proposedLine;  // null when none is printed
    };
    Case cases[] = {
        {"remote part", std::unique_ptr<BxPart>(BxRemotePart::create(new QuorlUrl("http://h/a/b.wrl"), 1,
                                                                     BxRemotePart::NOT_FETCHED, 0)),
         "c.wrl", nullptr},
        {"plain part", std::make_unique<BxPart>(new QuorlUrl("file:/a/b.wrl"), 1), "c.wrl", nullptr},
        {"same name", makeRealPart("file:/a/b.wrl", 1), "b.wrl", nullptr},
        {"generated part", std::unique_ptr<BxPart>(BxLocalGenPart::create(new QuorlUrl("file:/a/b.wrl"), 1)),
         "c.wrl", "Proposed Name: file:/a/c.wrl\n"},
        {"local base", std::make_unique<BxLocalPart>(new QuorlUrl("file:/a/b.wrl"), 1), "c.wrl",
         "Proposed Name: file:/a/c.wrl\n"},
        {"top directory", makeRealPart("file:/b.wrl", 1), "c.wrl", "Proposed Name: file:/c.wrl\n"},
        {"trailing slash", makeRealPart("file:/a/dir/", 1), "c.wrl", "Proposed Name: file:/a/c.wrl\n"},
        {"relative path", makeRealPart("file:b.wrl", 1), "c.wrl", "Proposed Name: file:./c.wrl\n"},
        {"no path", makeRealPart("file:", 1), "c.wrl", "Proposed Name: file:./c.wrl\n"},
    };
    for (Case& c : cases) {
        c.part->suggestBaseName(c.suggestion);
        const std::string name = c.part->getInspectName().getString();
        const std::string expected = name + "\n\nAuthor Url:    " + c.part->getUrl()->text + "\n" +
                                     (c.proposedLine ? c.proposedLine : "") + "\n\n";
        EXPECT_EQ(inspect(*c.part), expected) << c.what;
    }
}

TEST(BxInspect, MappingWithOneEmptySideIsStillShown)
{
    BxPart part(new QuorlUrl("file:/a/b.wrl"), 1);
    part.setMappingUsed(JnString(""), JnString("out/"));
    EXPECT_EQ(inspect(part),
              "Document\n\nAuthor Url:    file:/a/b.wrl\nMapped Using:  \"\" --> \"out/\"\n\n\n");
}

TEST(BxInspect, DebuggingFormWithoutReferences)
{
    BxPart part(new QuorlUrl("file:/a/b.wrl"), 1);
    const std::string expected = "\tVIRGIN BxPart <" + addressOf(&part) +
                                 "> {\n"
                                 "\t  Author URL: file:/a/b.wrl\t\n"
                                 "\t  ID: 1\n"
                                 "\t SuggestedBaseName: \t\n"
                                 "\t OutputPath: \t\n"
                                 "\t}\n";
    EXPECT_EQ(part.toString().getString(), expected);
}

TEST(BxInspect, DebuggingFormListsStateTypeTextsAndReferences)
{
    auto doc = makeRealPart("file:/a/b.wrl", 4000000000u);
    BxRemotePart image(new QuorlUrl("http://host/i.png"), 7, BxRemotePart::NOT_FETCHED, 0);
    doc->setState(BxPart::DISCOVERING);
    doc->setState(BxPart::DISCOVERED);
    doc->suggestBaseName("c.wrl");
    doc->setOutputPath("out/c.wrl");
    BxRef* first = new BxRef(doc.get(), &image, BxRef::UNPATCHABLE | BxRef::INLINES, nullptr);
    BxRef* second = new BxRef(doc.get(), &image, BxRef::IS_ALIAS_FOR, "x");
    doc->addReference(first);
    doc->addReference(second);
    const std::string expected = "\tDISCOVERED BxLocalRealPart <" + addressOf(doc.get()) +
                                 "> {\n"
                                 "\t  Author URL: file:/a/b.wrl\t\n"
                                 "\t  ID: 4000000000\n"
                                 "\t SuggestedBaseName: c.wrl\t\n"
                                 "\t OutputPath: out/c.wrl\t\n"
                                 "\t  References:\n"
                                 "\t\tBxRef \"ui\" <" + addressOf(first) + ">:  <4000000000> --> <7>\n"
                                 "\t\tBxRef \"a\" <" + addressOf(second) + ">:  <4000000000> --> <7>\n"
                                 "\t}\n";
    EXPECT_EQ(doc->toString().getString(), expected);
}

}  // namespace
