// RewordedCatalogTest.cpp - getMsg and error labels with a site's reworded catalog (Reworded.msg) on NLSPATH.
#include <BxError.h>
#include <BxErrorList.h>
#include <BxMsgs.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RewordedCatalog, ShowsTheCatalogsTexts)
{
    EXPECT_STREQ("Unable to create the folder \"/x\"", BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, "/x"));
    EXPECT_STREQ("The reference to \"img.gif\" in \"doc.html\" is bad",
                 BxMsgs::getMsg(BxMsgs::DOC_HAS_BAD_REF, 10000, 2, "doc.html", "img.gif"));
    EXPECT_STREQ("A move failed.", BxMsgs::getMsg(BxMsgs::TROUBLE_MOVING, 5000, 2, "from", "to"));
    EXPECT_STREQ("Unpatchable (100%)", BxMsgs::getMsg(BxMsgs::UNPATCHABLE, 1000, 0));
}

TEST(RewordedCatalog, KeysTheCatalogLacksKeepTheirBuiltInTexts)
{
    EXPECT_STREQ("Can't read packaging database from \"db\"",
                 BxMsgs::getMsg(BxMsgs::CANT_READ_DB_FROM, 1000, 1, "db"));
    EXPECT_STREQ("&", BxMsgs::getMsg(BxMsgs::AMPERSAND, 1000, 0));
    EXPECT_STREQ("**Bad message id #80 for catalog BxMsgs.cat**",
                 BxMsgs::getMsg(static_cast<BxMsgs::msgKey>(80), 1000, 0));
}

TEST(RewordedCatalog, TextAskingForMoreArgumentsThanPassedGivesTheKeyName)
{
    EXPECT_STREQ("CANT_TYPE_FILE", BxMsgs::getMsg(BxMsgs::CANT_TYPE_FILE, 1000, 1, "f"));
    EXPECT_STREQ("INLINES", BxMsgs::getMsg(BxMsgs::INLINES, 1000, 0));  // a lone '%' at the end counts one
    // With a second argument passed the count fits, but the built-in text
    // reads only one, so the type of the second is unknown.
    EXPECT_STREQ("Can't type \"f\" -- using default",
                 BxMsgs::getMsg(BxMsgs::CANT_TYPE_FILE, 1000, 2, "f", "g"));
}

TEST(RewordedCatalog, UnsafeTextsGiveWayToTheBuiltInText)
{
    EXPECT_STREQ("Database has bad version (1.000000) -- need version (1.100000).  Sorry, can't upgrade!",
                 BxMsgs::getMsg(BxMsgs::DB_VERSION_MISMATCH, 1000, 2, 1.0, 1.1));
    EXPECT_STREQ("Can't cleanup \"dir\"", BxMsgs::getMsg(BxMsgs::CANT_CLEANUP, 1000, 1, "dir"));
    EXPECT_STREQ("Both \"a\" and \"b\" map to \"c\" in the output directory!",
                 BxMsgs::getMsg(BxMsgs::DUP_OUTPUT_PATH, 1000, 3, "a", "b", "c"));
    EXPECT_STREQ("Document \"d\" is in this package dir (\"p\")!",
                 BxMsgs::getMsg(BxMsgs::PART_IN_PKGDIR, 1000, 2, "d", "p"));
    EXPECT_STREQ("Author Url:    u\n", BxMsgs::getMsg(BxMsgs::AUTHOR_URL, 1000, 1, "u"));
    EXPECT_STREQ("Database part #7 description missing typename!",
                 BxMsgs::getMsg(BxMsgs::DB_PART_MISSING_TYPE, 1000, 1, 7));
}

// "%hhhd" once reached printf, which read the string that follows as an int
// and the int as a string; "%1500000000s" made the shared buffer that large.
TEST(RewordedCatalog, LengthsAndWidthsTheBuiltInTextLacksGiveWayToIt)
{
    EXPECT_STREQ("Database has bad values for part #7 (type \"t\")",
                 BxMsgs::getMsg(BxMsgs::DB_BAD_PART_VALUES, 1000, 2, 7, "t"));
    EXPECT_STREQ("It's too late to set the package dir.  You're already \"x\".",
                 BxMsgs::getMsg(BxMsgs::TOO_LATE_TO_SET_PKG_DIR, 1000, 1, "x"));
    EXPECT_STREQ("Can't delete bad database file \"db\"",
                 BxMsgs::getMsg(BxMsgs::CANT_UNLINK_BAD_DB, 1000, 1, "db"));
    EXPECT_STREQ("Ith mapping (\"a\"-->\"b\") is broken.",
                 BxMsgs::getMsg(BxMsgs::DB_BROKEN_ITH_MAP, 1000, 2, "a", "b"));
}

TEST(RewordedCatalog, StandardShortLengthsAndFlagsAreKept)
{
    EXPECT_STREQ("Root #7 was not added", BxMsgs::getMsg(BxMsgs::DB_CANT_ADD_ROOT, 1000, 1, 7));
    EXPECT_STREQ("Part 9 is missing", BxMsgs::getMsg(BxMsgs::DB_CANT_FIND_PART, 1000, 1, 9));
    EXPECT_STREQ("Proposed: n\n", BxMsgs::getMsg(BxMsgs::PROPOSED_NAME, 1000, 1, "n"));
}

TEST(RewordedCatalog, ErrorLabelsComeFromTheCatalog)
{
    BxErrorList list;
    list.append(new BxError("m1", BxError::WARNING));
    list.append(new BxError("m2", BxError::FATAL));
    list.append(new BxError("m3", BxError::DOA));
    EXPECT_EQ(std::string("Caution -- m1\n\nFailure -- m2\n\nStopped -- m3\n"), list.toString().getString());
}

}  // namespace
