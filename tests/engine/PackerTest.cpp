// PackerTest.cpp - the handler base class: reporting references, nested
// progress, the engines it hands out, and message formatting.
#include "EngineHarness.h"
#include "TempDir.h"
#include "WarnCapture.h"

#include <BxLocalRealPart.h>
#include <BxRef.h>
#include <BxTrustedPart.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TestPacker : public BxPacker {
public:
    using BxPacker::BxPacker;

    JnBool discoverFile(const char* fromPath, const char* toPath) override
    {
        seenFrom = fromPath ? fromPath : "(null)";
        seenToIsNull = toPath == nullptr;
        return true;
    }
    JnBool packageFile(const char*, const char*) override { return false; }

    std::string seenFrom;
    bool seenToIsNull = false;
};

// A packer made as a handler would make it, while the document is current.
class PackerTest : public ::testing::Test {
protected:
    PackerTest() : engine(newEngine())
    {
        dir.writeFile("index.html");
        document = partFor(*engine, fileUrl(dir.at("index.html")));
        engine->setCurrentPart(document);
        packer.reset(new TestPacker(engine.get(), engine.get(), errors, recordProgress, &progress, 0));
    }

    std::string targetUrl(int i) const { return document->getIthReference(i)->getTo()->getUrl()->text; }

    TempDir dir;
    std::unique_ptr<BxEngine> engine;
    BxPart* document = nullptr;
    BxErrorList errors;
    ProgressLog progress;
    std::unique_ptr<TestPacker> packer;
};

TEST_F(PackerTest, EmptyAndInlineReferencesAddNothing)
{
    for (const char* ref : {"", "data:text/plain,hi", "javascript:alert(1)", "vrmlscript:x()"})
        EXPECT_TRUE(packer->addRef(ref, BxRef::REFERENCES)) << ref;
    EXPECT_TRUE(packer->addRef(nullptr, BxRef::REFERENCES));
    EXPECT_EQ(document->getNumReferences(), 0);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(PackerTest, RelativeReferencesResolveAgainstTheDocumentAndDuplicatesMerge)
{
    dir.makeDir("img");
    dir.writeFile("img/a.gif");
    EXPECT_TRUE(packer->addRef("img/a.gif", BxRef::INLINES));
    EXPECT_TRUE(packer->addRef("img/a.gif", BxRef::INLINES));
    EXPECT_TRUE(packer->addRef("./img/a.gif#x", BxRef::INLINES));
    EXPECT_TRUE(packer->addRef("img/a.gif", BxRef::REFERENCES));  // other flags: a second reference

    ASSERT_EQ(document->getNumReferences(), 2);
    EXPECT_EQ(targetUrl(0), fileUrl(dir.at("img/a.gif")));
    EXPECT_EQ(document->getIthReference(0)->getFrom(), document);
    EXPECT_EQ(document->getIthReference(0)->getFlags(), BxRef::INLINES);
    EXPECT_EQ(document->getIthReference(0)->getGeneratedBy(), "");
    EXPECT_EQ(document->getIthReference(1)->getTo(), document->getIthReference(0)->getTo());
}

TEST_F(PackerTest, TrustedReferencesAreTakenAsWritten)
{
    engine->addTrustMe("http://cdn.example.com/");
    engine->addTrustMe("lib/");
    EXPECT_TRUE(packer->addRef("http://cdn.example.com/x.js?v=1", 0));
    EXPECT_TRUE(packer->addRef("lib/y.js", 0));  // not resolved against the document

    ASSERT_EQ(document->getNumReferences(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(document->getIthReference(i)->getTo()->getTypeId()
                    == BxTrustedPart::getClassTypeId());
    }
    EXPECT_EQ(targetUrl(0), "http://cdn.example.com/x.js?v=1");
    EXPECT_EQ(targetUrl(1), "lib/y.js");
}

TEST_F(PackerTest, MissingLocalFileIsOneFatalErrorNamingBothUrls)
{
    EXPECT_FALSE(packer->addRef("missing.html#a", 0));
    EXPECT_EQ(document->getNumReferences(), 0);
    EXPECT_EQ(errorTexts(errors),
              (std::vector<std::string>{"FATAL: \"" + fileUrl(dir.at("index.html"))
                                        + "\" has bad reference to \""
                                        + fileUrl(dir.at("missing.html#a")) + "\""}));
}

TEST_F(PackerTest, AddRefFromAnotherPart)
{
    dir.writeFile("other.html");
    dir.writeFile("sub.html");
    BxPart* other = partFor(*engine, fileUrl(dir.at("other.html")));
    EXPECT_TRUE(packer->addRef(other, "sub.html", 0));
    EXPECT_EQ(document->getNumReferences(), 0);
    ASSERT_EQ(other->getNumReferences(), 1);
    EXPECT_EQ(other->getIthReference(0)->getFrom(), other);
}

TEST_F(PackerTest, ProgressComesOneLevelDeeper)
{
    packer->progress(3, 9);
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0], (ProgressReport{1, 3, 9, fileUrl(dir.at("index.html"))}));
    EXPECT_EQ(progress.engines[0], engine.get());

    TestPacker silent(engine.get(), engine.get(), errors, nullptr, nullptr, 0);
    silent.progress(1, 2);
    EXPECT_EQ(progress.reports.size(), 1u);
}

TEST_F(PackerTest, EnginesHandedOut)
{
    EXPECT_EQ(packer->getEngine(), engine.get());
    EXPECT_EQ(packer->getConstEngine(), engine.get());

    std::unique_ptr<BxEngine> other(newEngine());
    other->setCurrentPart(document);
    TestPacker both(engine.get(), other.get(), errors, nullptr, nullptr, 0);
    EXPECT_EQ(both.getConstEngine(), engine.get());
    TestPacker readOnly(nullptr, other.get(), errors, nullptr, nullptr, 0);
    EXPECT_EQ(readOnly.getEngine(), nullptr);
    EXPECT_EQ(readOnly.getConstEngine(), other.get());
}

// Outside a discover handler call there is no engine to change or no part to
// read: the packer refuses with an internal warning instead of crashing.
TEST_F(PackerTest, UseOutsideAHandlerCallIsRefused)
{
    WarnCapture warnings;
    TestPacker readOnly(nullptr, engine.get(), errors, nullptr, nullptr, 0);
    EXPECT_FALSE(readOnly.addRef("index.html", 0));
    EXPECT_EQ(document->getNumReferences(), 0);

    engine->setCurrentPart(nullptr);
    TestPacker partless(engine.get(), engine.get(), errors, nullptr, nullptr, 0);
    EXPECT_FALSE(partless.doDiscover());
    EXPECT_FALSE(partless.addRef("index.html", 0));
    ASSERT_EQ(warnings.warnings().size(), 3u);
    // A host's warning handler sees the source unit's bare name, not a
    // path of the machine that built the library.
    for (const WarnCapture::Warning& warning : warnings.warnings())
        EXPECT_EQ(warning.unit, "BxPacker.cpp");
    EXPECT_EQ(errors.getLength(), 0);
}

// What patchRef does not rewrite: no text, an immediate data URL (handed
// back as it is), and a call without an engine or a part.
TEST_F(PackerTest, PatchRefRewritesNothingThatNeedsNoRewrite)
{
    JnString out("kept");
    EXPECT_FALSE(packer->patchRef("", out));
    EXPECT_FALSE(packer->patchRef(nullptr, out));
    EXPECT_STREQ(out.getString(), "kept");

    EXPECT_FALSE(packer->patchRef("data:text/plain,hi", out));
    EXPECT_STREQ(out.getString(), "data:text/plain,hi");

    WarnCapture warnings;
    TestPacker engineless(nullptr, nullptr, errors, nullptr, nullptr, 0);
    EXPECT_FALSE(engineless.patchRef(document, "index.html", out));
    EXPECT_FALSE(packer->patchRef(nullptr, "index.html", out));
    EXPECT_FALSE(engineless.doPackage());
    EXPECT_EQ(warnings.warnings().size(), 3u);
    EXPECT_EQ(errors.getLength(), 0);
}

TEST_F(PackerTest, DoDiscoverReadsThePartsFileAndWritesNothing)
{
    EXPECT_TRUE(packer->doDiscover());
    EXPECT_EQ(packer->seenFrom, dir.at("index.html"));
    EXPECT_TRUE(packer->seenToIsNull);
}

TEST(PackerMessageTest, TwoStringMsgFormatsTheSixTextsWithNullsAsEmpty)
{
    EXPECT_EQ(BxPacker::TwoStringMsg("<%s|%s>", "one", nullptr, nullptr, nullptr, nullptr, nullptr),
              "<one|>");
    EXPECT_EQ(BxPacker::TwoStringMsg("%s%s%s%s%s%s", "a", "b", "c", "d", "e", "f"), "abcdef");
    EXPECT_EQ(BxPacker::TwoStringMsg("%2$s-%1$s", "x", "y", nullptr, nullptr, nullptr, nullptr),
              "y-x");
}

// The text is data: anything but string conversions for the six texts would
// read past them or write through one.
TEST(PackerMessageTest, TwoStringMsgShowsAnyOtherFormatAsWritten)
{
    for (const char* format : {"%s%s%s%s%s%s%s%s", "%d", "%n%s", "%7$s", "%1$s %s", "%5s"})
        EXPECT_EQ(BxPacker::TwoStringMsg(format, "a", "b", "c", "d", "e", "f"), format) << format;
    EXPECT_EQ(BxPacker::TwoStringMsg("100%% %s", "sure", nullptr, nullptr, nullptr, nullptr, nullptr),
              "100% sure");
}

// A format that uses an argument twice needs more room than the arguments'
// lengths; the text must still come out whole.
TEST(PackerMessageTest, TwoStringMsgSizesItsTextFromTheResult)
{
    const std::string longText(5000, 'q');
    const JnString text = BxPacker::TwoStringMsg("%1$s/%1$s/%1$s", longText.c_str(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(text.getString()), longText + "/" + longText + "/" + longText);
}

}  // namespace
