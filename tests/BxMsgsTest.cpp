// BxMsgsTest.cpp - message lookup and formatting with the built-in texts (no catalog on NLSPATH),
// and the checks that a catalog text must pass, tried through the private seam.
#include <BxMsgs.h>

#include "../src/BxMsgsP.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BxMsgs, FormatsTheArgumentIntoTheBuiltInText)
{
    EXPECT_STREQ("Can't make directory \"/tmp/out\"",
                 BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, "/tmp/out"));
}

TEST(BxMsgs, LabelsHaveTheirBuiltInTexts)
{
    struct Case {
        BxMsgs::msgKey key;
        const char* text;
    };
    const Case cases[] = {
        {BxMsgs::SEP, ": "},         {BxMsgs::AMPERSAND, "&"}, {BxMsgs::WARNING, "WARNING"},
        {BxMsgs::FATAL, "FATAL"},    {BxMsgs::DOA, "FATAL!"},  {BxMsgs::BX_TRUSTED_PART, "Trusted Reference"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, BxMsgs::getMsg(c.key, 1000, 0)) << "key " << c.key;
}

TEST(BxMsgs, KeysOutsideTheTableGiveTheBadIdText)
{
    for (int key : {0, 80, -1}) {
        std::string expected = "**Bad message id #" + std::to_string(key) + " for catalog BxMsgs.cat**";
        EXPECT_EQ(expected, BxMsgs::getMsg(static_cast<BxMsgs::msgKey>(key), 1000, 0));
        EXPECT_EQ(expected, BxMsgs::getMsg(static_cast<BxMsgs::msgKey>(key), 1000, 2, "a", "b"));
    }
}

TEST(BxMsgs, TooFewArgumentsGiveTheKeyName)
{
    EXPECT_STREQ("CANT_MAKE_DIR", BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 0));
    EXPECT_STREQ("TROUBLE_MOVING", BxMsgs::getMsg(BxMsgs::TROUBLE_MOVING, 5000, 1, "from"));
}

TEST(BxMsgs, ExtraArgumentsAreHarmless)
{
    EXPECT_STREQ("Not symlinking .scratch's stage to real stage.\n   Existing previews might be broken.",
                 BxMsgs::getMsg(BxMsgs::NOT_SYMLINKING_STAGES, 1000, 1, "unused"));
    EXPECT_STREQ("Can't unlink \"a\".", BxMsgs::getMsg(BxMsgs::CANT_UNLINK, 1000, 3, "a", "b", "c"));
}

TEST(BxMsgs, PositionalConversionsPutTheReferenceFirst)
{
    std::string text = BxMsgs::getMsg(BxMsgs::TROUBLE_PATCHING_REF, 10000, 2, "doc.html", "img.gif");
    EXPECT_EQ(0u, text.find("Can't patch reference \"img.gif\" in document \"doc.html\".\n"));
    EXPECT_NE(std::string::npos, text.find("\n        -- Thanks!"));
}

TEST(BxMsgs, EachCallOverwritesTheSharedBuffer)
{
    const char* first = BxMsgs::getMsg(BxMsgs::CANT_MAKE_DB, 1000, 1, "one");
    const char* second = BxMsgs::getMsg(BxMsgs::CANT_CLEANUP, 1000, 1, "two");
    EXPECT_EQ(first, second);
    EXPECT_STREQ("Can't cleanup \"two\"", first);
}

TEST(BxMsgs, TextsLongerThanMaxLengthComeOutWhole)
{
    const std::string longPath(20000, 'p');
    for (int maxLength : {0, 10, 1000}) {
        EXPECT_EQ("Can't make directory \"" + longPath + "\"",
                  BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, maxLength, 1, longPath.c_str()))
            << "maxLength " << maxLength;
    }
    EXPECT_STREQ("Unpatchable", BxMsgs::getMsg(BxMsgs::UNPATCHABLE, 0, 0));
}

// Calls getMsg declaring numArgs arguments but always passing one made-up
// argument per letter of signature: 's' the string "<n>", 'd' the int n,
// 'f' the double n.5, n being the argument's 1-based position.
std::string formatWith(BxMsgs::msgKey key, const std::string& signature, int numArgs)
{
    if (signature.empty())
        return BxMsgs::getMsg(key, 1000, numArgs);
    if (signature == "s")
        return BxMsgs::getMsg(key, 1000, numArgs, "<1>");
    if (signature == "ss")
        return BxMsgs::getMsg(key, 10000, numArgs, "<1>", "<2>");
    if (signature == "sss")
        return BxMsgs::getMsg(key, 1000, numArgs, "<1>", "<2>", "<3>");
    if (signature == "d")
        return BxMsgs::getMsg(key, 1000, numArgs, 1);
    if (signature == "ds")
        return BxMsgs::getMsg(key, 1000, numArgs, 1, "<2>");
    if (signature == "dss")
        return BxMsgs::getMsg(key, 1000, numArgs, 1, "<2>", "<3>");
    if (signature == "ff")
        return BxMsgs::getMsg(key, 1000, numArgs, 1.5, 2.5);
    if (signature == "sds")
        return BxMsgs::getMsg(key, 1000, numArgs, "<1>", 2, "<3>");
    ADD_FAILURE() << "no call for signature " << signature;
    return "";
}

// Every key in number order, with the arguments its built-in text reads.
struct KeyCase {
    BxMsgs::msgKey key;
    const char* name;
    const char* signature;
};
#define KEY(name, signature) {BxMsgs::name, #name, signature}
const KeyCase kAllKeys[] = {
    KEY(CANT_READ_DB_FROM, "s"),        KEY(CANT_WRITE_DB_TO, "s"),
    KEY(CANT_UNLINK_BAD_DB, "s"),       KEY(DB_MISSING_VERSION, ""),
    KEY(DB_MISSING_NEXT_ID, ""),        KEY(DB_VERSION_MISMATCH, "ff"),
    KEY(DB_MISSING_PKG_DIR, ""),        KEY(TOO_LATE_TO_SET_PKG_DIR, "s"),
    KEY(DB_MISSING_MAPS, ""),           KEY(DB_BROKEN_ITH_MAP, "ss"),
    KEY(DB_MISSING_PARTS, ""),          KEY(DB_PART_MISSING_TYPE, "d"),
    KEY(DB_BAD_TYPE_FOR_PART, "s"),     KEY(DB_BAD_PART_VALUES, "ds"),
    KEY(DB_DUP_PART_ID, "dss"),         KEY(DB_MISSING_ROOTS, ""),
    KEY(DB_CANT_ADD_ROOT, "d"),         KEY(DB_CANT_FIND_PART, "d"),
    KEY(DB_BAD_TYPE_FOR_ID, ""),        KEY(DB_MISSING_REFS, ""),
    KEY(DB_PART_MISSING_FLAGS, "d"),    KEY(DB_PART_MISSING_GENBY, "d"),
    KEY(INTERNAL_ERROR, "sds"),         KEY(CANT_MAKE_DIR, "s"),
    KEY(CANT_MAKE_DB, "s"),             KEY(CANT_CLEANUP, "s"),
    KEY(CANT_TYPE_FILE, "s"),           KEY(CANT_FIND_DEFAULT_HANDLER, "s"),
    KEY(DOC_HAS_BAD_REF, "ss"),         KEY(TROUBLE_DESTROYING_OLD_SCRATCH, ""),
    KEY(TOO_LATE_TO_CLEAN_SCRATCH, "s"), KEY(TROUBLE_MOVING, "ss"),
    KEY(TROUBLE_PATCHING_REF, "ss"),    KEY(CANT_RESTORE_PREFS_FROM, "ss"),
    KEY(MK_BACKUP_DIR_FAILED, "s"),     KEY(RM_BACKUP_DIR_FAILED, "s"),
    KEY(TROUBLE_COPYING, "ss"),         KEY(CANT_OPEN_HAPPY, "s"),
    KEY(CANT_UNLINK_HAPPY, "s"),        KEY(CANT_CLOSE_HAPPY, "s"),
    KEY(CANT_CHECK_HAPPY, "s"),         KEY(DUP_OUTPUT_PATH, "sss"),
    KEY(PART_IN_PKGDIR, "ss"),          KEY(AUTHOR_URL, "s"),
    KEY(PROPOSED_NAME, "s"),            KEY(MAPPING_USED, "ss"),
    KEY(OUTPUT_LOC, "s"),               KEY(UNPATCHABLE, ""),
    KEY(INLINES, ""),                   KEY(DEPENDS_UPON, ""),
    KEY(REFERENCES, ""),                KEY(GEN_FROM, ""),
    KEY(SEP, ""),                       KEY(BY, "s"),
    KEY(AMPERSAND, ""),                 KEY(PKG_AS, "s"),
    KEY(WARNING, ""),                   KEY(FATAL, ""),
    KEY(DOA, ""),                       KEY(BX_PART, ""),
    KEY(BX_REMOTE_PART, ""),            KEY(BX_LOCAL_REAL_PART, ""),
    KEY(BX_LOCAL_GEN_PART, ""),         KEY(BX_TRUSTED_PART, ""),
    KEY(BAD_MAPPING, "ss"),             KEY(MAPTO_HAS_NONLEADING_DOT, "s"),
    KEY(MAPTO_HAS_DOTDOT, "s"),         KEY(LOCAL_MAPPED_UNLOCAL, "ss"),
    KEY(REMOTE_MAPPED_LOCAL, "ss"),     KEY(LOCAL_MAPPED_TO_EMPTY_PATH, "ss"),
    KEY(DYNAMIC, ""),                   KEY(DIR_CONTAINS, ""),
    KEY(IS_ALIAS_FOR, ""),              KEY(NOT_EMPTY, "s"),
    KEY(NOT_SYMLINKING_STAGES, ""),     KEY(CANT_UNLINK, "s"),
    KEY(CANT_UNLINK_STAGE, ""),         KEY(CANT_SAVE_PREFS, "s"),
    KEY(REACHED_FROM_TWO_FOLDERS, "ss"),
};
#undef KEY

TEST(BxMsgs, EveryKeyHasItsNumberAndATextReadingItsArguments)
{
    ASSERT_EQ(79u, sizeof(kAllKeys) / sizeof(kAllKeys[0]));
    int number = 0;
    for (const KeyCase& c : kAllKeys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(++number, c.key);
        const int numArgs = static_cast<int>(std::string(c.signature).size());

        std::string text = formatWith(c.key, c.signature, numArgs);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::string::npos, text.find("**Bad message id"));
        for (int i = 0; i < numArgs; ++i) {
            if (c.signature[i] == 's') {
                EXPECT_NE(std::string::npos, text.find("<" + std::to_string(i + 1) + ">")) << text;
            }
        }
        // One argument short, the text is not formatted: the key's name shows.
        if (numArgs > 0) {
            EXPECT_NE(c.name, text);
            EXPECT_EQ(c.name, formatWith(c.key, c.signature, numArgs - 1));
        }
    }
}

// Which format getMsg takes for a catalog text.
enum class Chosen { CatalogText, BuiltInText, KeyName };

const char* chosenName(Chosen chosen)
{
    switch (chosen) {
    case Chosen::CatalogText: return "the catalog text";
    case Chosen::BuiltInText: return "the built-in text";
    default: return "the key name";
    }
}

Chosen chooseFor(BxMsgs::msgKey key, const char* catalogText, int numArgs)
{
    const char* format = BxMsgsP::chooseFormat(key, catalogText, numArgs);
    if (format == catalogText)
        return Chosen::CatalogText;
    if (format == BxMsgsP::getDefault(key))
        return Chosen::BuiltInText;
    EXPECT_EQ(BxMsgsP::getKey(key), format);
    return Chosen::KeyName;
}

TEST(BxMsgsCatalogText, IsUsedOnlyWhenItReadsTheArgumentsAsTheBuiltInTextDoes)
{
    struct Case {
        BxMsgs::msgKey key;  // its built-in text reads what follows
        int numArgs;
        const char* text;
        Chosen chosen;
    };
    const Case cases[] = {
        // "%d ... %s": lengths up to int only, each of the C standard's once.
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%s)", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hd (%s)", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hhx (%s)", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hhhd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hhhhd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hld (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%lhd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%ld (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%lld (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%jd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%zd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%td (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%qd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%Zd (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%hc (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%hs)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%ls)", Chosen::BuiltInText},
        {BxMsgs::DB_VERSION_MISMATCH, 2, "%e < %g", Chosen::CatalogText},
        {BxMsgs::DB_VERSION_MISMATCH, 2, "%Lf < %f", Chosen::BuiltInText},
        // Widths and precisions: the built-in texts have none.
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%-+ d (%-s)", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%5d (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%.9999d (%s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%1500000000s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%99999999999999999999s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%.s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%*s)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "%2$s #%1$d", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "%2$.3s #%1$d", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 3, "%1$d %2$s %1$d", Chosen::CatalogText},
        {BxMsgs::DB_BAD_PART_VALUES, 3, "%1$d %2$s %1$3d", Chosen::BuiltInText},
        // Kinds, positions, and more conversions than arguments passed.
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%s (%d)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 3, "#%d (%s)%n", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%p)", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "%2$s", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "%1$d %s", Chosen::BuiltInText},
        {BxMsgs::DB_BAD_PART_VALUES, 2, "#%d (%s) %s", Chosen::KeyName},
        {BxMsgs::CANT_MAKE_DIR, 1, "no arguments, 100%%", Chosen::CatalogText},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(chosenName(c.chosen), chosenName(chooseFor(c.key, c.text, c.numArgs)))
            << BxMsgsP::getKey(c.key) << " with \"" << c.text << "\"";
    }
}

TEST(BxMsgsCatalogText, WidthsArePairedWithTheReferencesByPosition)
{
    struct Case {
        const char* text;
        const char* reference;
        bool agree;
    };
    const Case cases[] = {
        {"%5s %.2d", "%5s %.2d", true},
        {"%2$.2d %1$5s", "%5s %.2d", true},
        {"%-5s", "%5s", true},
        {"%5s", "%5s %.2d", true},
        {"%s %.2d", "%5s %.2d", false},
        {"%6s %.2d", "%5s %.2d", false},
        {"%5s %.3d", "%5s %.2d", false},
        {"%5s %2d", "%5s %.2d", false},
        {"%2$5s %1$.2d", "%5s %.2d", false},
        {"%1$5s %1$s", "%5s", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.agree, BxMsgsP::conversionsAgree(c.text, c.reference))
            << "\"" << c.text << "\" against \"" << c.reference << "\"";
    }
}

TEST(BxMsgsCatalogText, FormatsLikeGetMsgThroughTheSeam)
{
    const std::string longName(20000, 'n');
    EXPECT_EQ("Folder " + longName + " failed",
              BxMsgsP::getMsgFrom("Folder %s failed", BxMsgs::CANT_MAKE_DIR, 10, 1, longName.c_str()));
    EXPECT_STREQ("Can't make directory \"d\"",
                 BxMsgsP::getMsgFrom("%1500000000s", BxMsgs::CANT_MAKE_DIR, 1000, 1, "d"));
    EXPECT_STREQ("Database has bad values for part #7 (type \"t\")",
                 BxMsgsP::getMsgFrom("#%hhhd (%s)", BxMsgs::DB_BAD_PART_VALUES, 1000, 2, 7, "t"));
    EXPECT_STREQ("CANT_MAKE_DIR", BxMsgsP::getMsgFrom("%s %s", BxMsgs::CANT_MAKE_DIR, 1000, 1, "d"));
    // No text from the catalog nor built in: the bad-key text.
    EXPECT_STREQ("**Bad message id #80 for catalog BxMsgs.cat**",
                 BxMsgsP::getMsgFrom(nullptr, static_cast<BxMsgs::msgKey>(80), 1000, 0));
    EXPECT_STREQ("**Bad message id #80 for catalog BxMsgs.cat**",
                 BxMsgsP::getMsgFrom("%s", static_cast<BxMsgs::msgKey>(80), 1000, 1, "x"));
}

TEST(BxMsgsPlainStringFormat, AcceptsOnlyPlainStringConversionsWithinTheCount)
{
    struct Case {
        const char* format;
        int maxStrings;
        bool plain;
    };
    const Case cases[] = {
        {"", 6, true},
        {"no conversions, 100%%", 0, true},
        {"%s and %s", 6, true},
        {"%s%s%s%s%s%s", 6, true},
        {"%2$s before %1$s", 2, true},
        {"%6$s%5$s%4$s%3$s%2$s%1$s", 6, true},
        {"%1$s twice %1$s", 1, true},
        {nullptr, 6, false},
        {"%s", 0, false},
        {"%s", -1, false},
        {"%s%s%s%s%s%s%s", 6, false},
        {"%7$s%6$s%5$s%4$s%3$s%2$s%1$s", 6, false},
        {"%2$s", 6, false},  // skips the first: printf cannot know its type
        {"%0$s", 6, false},
        {"%1$s %s", 6, false},
        {"%d", 6, false},
        {"%c", 6, false},
        {"%n", 6, false},
        {"%p", 6, false},
        {"%m", 6, false},
        {"%ls", 6, false},
        {"%hhs", 6, false},
        {"%5s", 6, false},
        {"%1500000000s", 6, false},
        {"%.3s", 6, false},
        {"%*s", 6, false},
        {"%-s", 6, false},
        {"%1$-s", 6, false},
        {"50%", 6, false},
        {"%%%", 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, BxMsgsP::isPlainStringFormat(c.format, c.maxStrings))
            << "\"" << (c.format ? c.format : "(null)") << "\" for " << c.maxStrings;
    }
}

}  // namespace
