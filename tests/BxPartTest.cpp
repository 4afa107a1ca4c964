// BxPartTest.cpp - the part base: defaults, the forward-only state machine,
// copied texts, immediate-data URLs and duplicate-free references.
#include <BxPart.h>
#include <BxRef.h>
#include <QuorlUrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<BxPart> makePart(const char* url, BxPartID id)
{
    return std::make_unique<BxPart>(new QuorlUrl(url), id);
}

TEST(BxPart, NewPartIsVirginWithNothingSet)
{
    auto part = makePart("file:/a/b.wrl", 7);
    EXPECT_EQ(part->getState(), BxPart::VIRGIN);
    EXPECT_EQ(part->getId(), 7u);
    EXPECT_STREQ(part->getUrl()->text, "file:/a/b.wrl");
    EXPECT_EQ(part->getNumReferences(), 0);
    EXPECT_STREQ(part->getOutputPath().getString(), "");
    EXPECT_EQ(part->getSuggestedBaseName(), nullptr);
    EXPECT_STREQ(part->getPackagedAs().getString(), "");
    JnString from("x"), to("y");
    part->getMappingUsed(from, to);
    EXPECT_STREQ(from.getString(), "");
    EXPECT_STREQ(to.getString(), "");
}

// A host may bind the constant to a reference or take its address, which
// needs a definition in the library and not only the value in the header.
TEST(BxPart, NoPartIsAnAddressableZero)
{
    const BxPartID* noPart = &BxPart::NoPart;
    EXPECT_EQ(*noPart, 0u);
}

TEST(BxPart, StateMovesOnlyOneStepForward)
{
    struct Step {
        BxPart::State requested;
        BxPart::State after;
    };
    const Step steps[] = {
        {BxPart::DISCOVERED, BxPart::VIRGIN},       // skip
        {BxPart::VIRGIN, BxPart::VIRGIN},           // stay
        {BxPart::DISCOVERING, BxPart::DISCOVERING},
        {BxPart::VIRGIN, BxPart::DISCOVERING},      // back
        {BxPart::PACKAGED, BxPart::DISCOVERING},    // far skip
        {BxPart::DISCOVERED, BxPart::DISCOVERED},
        {BxPart::PACKAGING, BxPart::PACKAGING},
        {BxPart::PACKAGED, BxPart::PACKAGED},
        {BxPart::PACKAGING, BxPart::PACKAGED},      // packaging again keeps it packaged
        {static_cast<BxPart::State>(5), BxPart::PACKAGED},
    };
    auto part = makePart("file:/a", 1);
    for (const Step& step : steps) {
        part->setState(step.requested);
        EXPECT_EQ(part->getState(), step.after) << "after requesting " << step.requested;
    }
}

TEST(BxPart, TextsAreCopiedInAndOut)
{
    auto part = makePart("file:/a", 1);
    std::string path = "dir/out.wrl";
    std::string base = "base.wrl";
    part->setOutputPath(path.c_str());
    part->suggestBaseName(base.c_str());
    path[0] = 'X';
    base[0] = 'X';
    EXPECT_STREQ(part->getOutputPath().getString(), "dir/out.wrl");
    EXPECT_STREQ(part->getSuggestedBaseName(), "base.wrl");

    JnString plugin("VRML");
    part->setPackagedAs(plugin);
    plugin = "changed";
    EXPECT_STREQ(part->getPackagedAs().getString(), "VRML");

    part->setMappingUsed(JnString("file:/src/"), JnString("out/"));
    JnString from, to;
    part->getMappingUsed(from, to);
    EXPECT_STREQ(from.getString(), "file:/src/");
    EXPECT_STREQ(to.getString(), "out/");

    part->setOutputPath(nullptr);
    EXPECT_STREQ(part->getOutputPath().getString(), "");
}

TEST(BxPart, EmptyOrNullSuggestionClearsIt)
{
    auto part = makePart("file:/a", 1);
    for (const char* cleared : {static_cast<const char*>(nullptr), ""}) {
        part->suggestBaseName("b.wrl");
        ASSERT_NE(part->getSuggestedBaseName(), nullptr);
        part->suggestBaseName(cleared);
        EXPECT_EQ(part->getSuggestedBaseName(), nullptr);
    }
}

TEST(BxPart, ImmediateDataUrlsAreTheThreeInlineSchemes)
{
    struct Case {
        const char* url;
        bool immediate;
    };
    const Case cases[] = {
        {"data:text/plain,hello", true},
        {"javascript:alert(1)", true},
        {"vrmlscript:function f() {}", true},
        {"Javascript:alert(1)", false},
        {"DATA:x", false},
        {"file:/a.wrl", false},
        {"http://host/a.wrl", false},
        {"relative/a.wrl", false},
    };
    for (const Case& c : cases) {
        QuorlUrl url(c.url);
        EXPECT_EQ(static_cast<bool>(BxPart::isImmediateDataUrl(&url)), c.immediate) << c.url;
    }
    EXPECT_FALSE(BxPart::isImmediateDataUrl(nullptr));
}

// Each part owns the references it keeps and deletes the ones it refuses;
// under the leak checker a refused reference that survived would show.
class BxPartReferences : public ::testing::Test {
protected:
    std::unique_ptr<BxPart> from = makePart("file:/from.wrl", 1);
    std::unique_ptr<BxPart> to = makePart("file:/to.wrl", 2);
    std::unique_ptr<BxPart> other = makePart("file:/other.wrl", 3);
};

TEST_F(BxPartReferences, SimilarReferenceIsRefusedAndDeleted)
{
    BxRef* first = new BxRef(from.get(), to.get(), BxRef::INLINES, "gen");
    EXPECT_TRUE(from->addReference(first));
    EXPECT_FALSE(from->addReference(new BxRef(from.get(), to.get(), BxRef::INLINES, "gen")));
    ASSERT_EQ(from->getNumReferences(), 1);
    EXPECT_EQ(from->getIthReference(0), first);
}

TEST_F(BxPartReferences, NullAndEmptyGeneratorTextAreTheSame)
{
    EXPECT_TRUE(from->addReference(new BxRef(from.get(), to.get(), 0, nullptr)));
    EXPECT_FALSE(from->addReference(new BxRef(from.get(), to.get(), 0, "")));
    EXPECT_EQ(from->getNumReferences(), 1);
}

TEST_F(BxPartReferences, ReferencesThatDifferInOneThingAreAllKeptInOrder)
{
    BxRef* added[] = {
        new BxRef(from.get(), to.get(), BxRef::INLINES, nullptr),
        new BxRef(from.get(), to.get(), BxRef::INLINES | BxRef::REFERENCES, nullptr),
        new BxRef(from.get(), other.get(), BxRef::INLINES, nullptr),
        new BxRef(from.get(), to.get(), BxRef::INLINES, "x"),
        new BxRef(from.get(), to.get(), BxRef::INLINES, "X"),
    };
    for (BxRef* ref : added)
        EXPECT_TRUE(from->addReference(ref));
    ASSERT_EQ(from->getNumReferences(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(from->getIthReference(i), added[i]) << i;
}

// Past the first few references a part finds a similar one through an
// index: it keeps and refuses exactly what the walk over all of them would,
// in the same order.
TEST_F(BxPartReferences, ManyReferencesKeepWhatTheWalkKeeps)
{
    std::vector<std::unique_ptr<BxPart>> targets;
    for (int t = 0; t < 7; ++t)
        targets.push_back(makePart(("file:/t" + std::to_string(t) + ".wrl").c_str(), 10 + t));
    const int flags[] = {BxRef::INLINES, BxRef::REFERENCES, BxRef::IS_ALIAS_FOR, BxRef::INLINES | BxRef::GEN_FROM};
    const char* generators[] = {nullptr, "", "a", "b"};
    Vector<BxRef> walked;  // what the walk keeps
    std::vector<std::unique_ptr<BxRef>> walkedOwned;
    for (int i = 0; i < 400; ++i) {
        BxPart* target = targets[(i * 5 + i / 7) % 7].get();
        const int flag = flags[(i / 3) % 4];
        const char* generator = generators[(i * 3 + i / 11) % 4];
        auto twin = std::make_unique<BxRef>(from.get(), target, flag, generator);
        const bool walkKeeps = BxPart::findSimilar(twin.get(), &walked) < 0;
        if (walkKeeps) {
            walked.append(twin.get());
            walkedOwned.push_back(std::move(twin));
        }
        EXPECT_EQ(static_cast<bool>(from->addReference(new BxRef(from.get(), target, flag, generator))), walkKeeps)
            << i;
    }
    ASSERT_EQ(from->getNumReferences(), walked.getLength());
    for (int i = 0; i < walked.getLength(); ++i) {
        EXPECT_EQ(from->getIthReference(i)->getTo(), walked[i]->getTo()) << i;
        EXPECT_EQ(from->getIthReference(i)->getFlags(), walked[i]->getFlags()) << i;
        EXPECT_EQ(from->getIthReference(i)->getGeneratedBy(), walked[i]->getGeneratedBy()) << i;
    }
    EXPECT_GT(walked.getLength(), 40);
}

TEST_F(BxPartReferences, FindSimilarGivesFirstMatchingPosition)
{
    Vector<BxRef> refs;
    BxRef probe(from.get(), to.get(), BxRef::DEPENDS_UPON, nullptr);
    EXPECT_EQ(BxPart::findSimilar(&probe, &refs), -1);

    BxRef a(from.get(), other.get(), BxRef::DEPENDS_UPON, nullptr);
    BxRef b(from.get(), to.get(), BxRef::DEPENDS_UPON, nullptr);
    refs.append(&a);
    EXPECT_EQ(BxPart::findSimilar(&probe, &refs), -1);
    refs.append(&b);
    refs.append(&b);
    EXPECT_EQ(BxPart::findSimilar(&probe, &refs), 1);
}

TEST_F(BxPartReferences, EnsureHasSimilarAppendsOrDeletes)
{
    Vector<BxRef> refs;
    BxRef* kept = new BxRef(from.get(), to.get(), BxRef::GEN_FROM, "t");
    EXPECT_TRUE(BxPart::ensureHasSimilar(kept, &refs));
    EXPECT_FALSE(BxPart::ensureHasSimilar(new BxRef(from.get(), to.get(), BxRef::GEN_FROM, "t"), &refs));
    ASSERT_EQ(refs.getLength(), 1);
    EXPECT_EQ(refs[0], kept);
    delete kept;
}

TEST(BxPart, NullReferenceIsRefused)
{
    auto part = makePart("file:/a", 1);
    EXPECT_FALSE(part->addReference(nullptr));
    EXPECT_EQ(part->getNumReferences(), 0);
}

}  // namespace
