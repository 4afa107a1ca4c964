// BxErrorTest.cpp - error records and lists: summaries, printing and ownership (built-in labels).
#include <BxError.h>
#include <BxErrorList.h>
#include <BxMsgs.h>
#include <JnDebug.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string str(const JnString& text)
{
    return text.getString();
}

TEST(BxError, PrintsLabelSeparatorAndMessage)
{
    EXPECT_EQ("WARNING: m", str(BxError("m", BxError::WARNING).toString()));
    EXPECT_EQ("FATAL: m", str(BxError("m", BxError::FATAL).toString()));
    EXPECT_EQ("FATAL!: m", str(BxError("m", BxError::DOA).toString()));
    EXPECT_EQ(": m", str(BxError("m", static_cast<BxError::Severity>(3)).toString()));
    EXPECT_EQ("FATAL: No Explanation!", str(BxError(nullptr, BxError::FATAL).toString()));
}

TEST(BxError, KeepsItsOwnCopyOfTheSharedMessageBuffer)
{
    BxError error(BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, "first"), BxError::FATAL);
    BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, "second");
    EXPECT_EQ("FATAL: Can't make directory \"first\"", str(error.toString()));
    EXPECT_EQ(BxError::FATAL, error.getSeverity());
}

TEST(BxError, LooksItsLabelsUpOnlyOnce)
{
    BxError error("m", BxError::DOA);
    error.toString();  // the labels are in place from here on
    const char* shared = BxMsgs::getMsg(BxMsgs::CANT_MAKE_DIR, 1000, 1, "kept");
    EXPECT_EQ("FATAL!: m", str(error.toString()));
    EXPECT_EQ("WARNING: w", str(BxError("w", BxError::WARNING).toString()));
    EXPECT_STREQ("Can't make directory \"kept\"", shared);
}

TEST(BxErrorList, NewListIsEmpty)
{
    BxErrorList* list = BxErrorList::create();
    EXPECT_EQ(0, list->getLength());
    EXPECT_FALSE(list->anyFatal());
    EXPECT_FALSE(list->anyDOA());
    EXPECT_EQ("", str(list->toString()));
    delete list;
}

TEST(BxErrorList, SummariesFollowTheGravestSeverityAppended)
{
    using S = BxError::Severity;
    struct Case {
        std::vector<S> appended;
        bool fatal;
        bool doa;
    };
    const Case cases[] = {
        {{BxError::WARNING}, false, false},
        {{BxError::FATAL}, true, false},
        {{BxError::DOA}, true, true},
        {{BxError::FATAL, BxError::WARNING, BxError::WARNING, BxError::WARNING}, true, false},
        {{BxError::WARNING, BxError::DOA, BxError::WARNING}, true, true},
    };
    for (const Case& c : cases) {
        BxErrorList list;
        for (S severity : c.appended)
            list.append(new BxError("x", severity));
        EXPECT_EQ(c.fatal, static_cast<bool>(list.anyFatal())) << c.appended.size() << " appended";
        EXPECT_EQ(c.doa, static_cast<bool>(list.anyDOA())) << c.appended.size() << " appended";
        EXPECT_EQ(static_cast<int>(c.appended.size()), list.getLength());
    }
}

TEST(BxErrorList, PrintsErrorsSeparatedByABlankLineAndEndingInANewline)
{
    BxErrorList list;
    list.append(new BxError("m1", BxError::WARNING));
    EXPECT_EQ("WARNING: m1\n", str(list.toString()));
    list.append(new BxError("m2", BxError::FATAL));
    EXPECT_EQ("WARNING: m1\n\nFATAL: m2\n", str(list.toString()));
}

// Counts how often a list asks for its severity.
class CountedError : public BxError {
public:
    CountedError(Severity severity, int& asked) : BxError("x", severity), asked(asked) {}
    Severity getSeverity() const override
    {
        ++asked;
        return BxError::getSeverity();
    }

private:
    int& asked;
};

TEST(BxErrorList, AsksForASeverityOnlyWhileASummaryIsStillFalse)
{
    BxErrorList list;
    int asked = 0;
    list.append(new CountedError(BxError::FATAL, asked));
    EXPECT_GT(asked, 0);  // both summaries were false

    asked = 0;
    list.append(new CountedError(BxError::DOA, asked));
    EXPECT_GT(asked, 0);  // anyDOA was still false
    EXPECT_TRUE(list.anyDOA());

    asked = 0;
    list.append(new CountedError(BxError::WARNING, asked));
    list.append(new CountedError(BxError::DOA, asked));
    EXPECT_EQ(0, asked);  // both summaries are settled
    EXPECT_EQ(4, list.getLength());
}

// Records its destruction, to show which errors a list deletes and in what order.
class TracedError : public BxError {
public:
    TracedError(const char* name, std::vector<std::string>& deleted)
        : BxError(name, WARNING), name(name), deleted(deleted)
    {
    }
    ~TracedError() override { deleted.push_back(name); }

private:
    std::string name;
    std::vector<std::string>& deleted;
};

TEST(BxErrorList, KeepsAppendingOrderAndDeletesTheLastAppendedFirst)
{
    std::vector<std::string> deleted;
    BxErrorList* list = new BxErrorList;
    BxError* first = new TracedError("a", deleted);
    BxError* second = new TracedError("b", deleted);
    list->append(first);
    list->append(second);
    EXPECT_EQ(first, list->getIth(0));
    EXPECT_EQ(second, list->getIth(1));
    delete list;
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), deleted);
}

TEST(BxErrorList, IgnoresANullErrorWithAnInternalWarning)
{
    static int warnings;
    warnings = 0;
    JnDebug::WarnHandler previous =
        JnDebug::setWarnHandler([](const char*, int, const char*) { ++warnings; });
    BxErrorList list;
    list.append(nullptr);
    JnDebug::setWarnHandler(previous);
    EXPECT_EQ(1, warnings);
    EXPECT_EQ(0, list.getLength());
    EXPECT_EQ("", str(list.toString()));
}

TEST(BxErrorListDeathTest, PositionOutsideTheListAborts)
{
    BxErrorList list;
    list.append(new BxError("only", BxError::WARNING));
    EXPECT_DEATH(list.getIth(1), "");
    EXPECT_DEATH(list.getIth(-1), "");
}

}  // namespace
