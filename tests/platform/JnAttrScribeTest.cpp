// JnAttrScribeTest.cpp - header-checked files, and attribute dictionaries
// written as text and read back, whole or refused.
#include "JnAttributeDict.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kHeader[] = "#BxEngine v1.0";

void replay(const JnAttributeDict& dict, JnAttrStream& stream);

class JnAttrScribeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scribe_test.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(name.data()));
        dir_ = name.data();
        path_ = dir_ + "/db";
    }

    void TearDown() override
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    void writeBytes(const std::string& bytes)
    {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    std::string readBytes()
    {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    bool write(const JnAttributeDict& dict)
    {
        std::unique_ptr<JnOutput> out(JnOutput::create(path_.c_str(), kHeader));
        if (!out)
            return false;
        bool written = JnAttrScribe::write(&dict, out.get()) != 0;
        return out->close() && written;
    }

    // dict given to a JnAttrStream the way replay walks it.
    bool writeByStream(const JnAttributeDict& dict)
    {
        std::unique_ptr<JnOutput> out(JnOutput::create(path_.c_str(), kHeader));
        if (!out)
            return false;
        JnAttrStream stream(out.get());
        stream.beginDict(dict.getCount());
        replay(dict, stream);
        stream.endDict();
        const bool written = stream.finish() != 0;
        return out->close() && written;
    }

    std::unique_ptr<JnAttributeDict> read()
    {
        std::unique_ptr<JnInput> in(JnInput::create(path_.c_str(), kHeader));
        if (!in)
            return nullptr;
        return std::unique_ptr<JnAttributeDict>(JnAttrScribe::read(in.get()));
    }

    // What the reader makes of body after a good header line.
    std::unique_ptr<JnAttributeDict> readBody(const std::string& body)
    {
        writeBytes(std::string(kHeader) + "\n" + body);
        return read();
    }

    std::string dir_;
    std::string path_;
};

// A file holding one attribute with one value line.
std::string oneValue(const std::string& valueLine)
{
    return "version 1\ndict 1\nattr 1 1\n" + valueLine + "\nend\n";
}

// A top-level dictionary with a chain of `levels` dictionaries below it.
std::string nestedBody(int levels)
{
    std::string body = "version 1\ndict 1\n";
    for (int i = 0; i < levels; ++i)
        body += "attr 0 1\nd " + std::string(i + 1 < levels ? "1" : "0") + "\n";
    for (int i = 0; i < levels; ++i)
        body += "end\n";
    return body + "end\n";
}

// A dictionary with a chain of `levels` dictionaries below it.
std::unique_ptr<JnAttributeDict> nestedDict(int levels)
{
    auto dict = std::make_unique<JnAttributeDict>();
    dict->setString(7, "bottom", 0);
    for (int i = 0; i < levels; ++i) {
        auto outer = std::make_unique<JnAttributeDict>();
        outer->setAttrDict(0, dict.get(), 0);
        dict = std::move(outer);
    }
    return dict;
}

float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// ---- files ---------------------------------------------------------------------

TEST_F(JnAttrScribeTest, OutputWritesTheHeaderLineAndClosesOnce)
{
    std::unique_ptr<JnOutput> out(JnOutput::create(path_.c_str(), kHeader));
    ASSERT_NE(nullptr, out);
    EXPECT_TRUE(out->close());
    EXPECT_FALSE(out->close());
    EXPECT_EQ(std::string(kHeader) + "\n", readBytes());
}

TEST_F(JnAttrScribeTest, FilesThatCannotBeOpenedGiveNull)
{
    std::string missing = dir_ + "/no/such/dir/db";
    EXPECT_EQ(nullptr, JnOutput::create(missing.c_str(), kHeader));
    EXPECT_EQ(nullptr, JnInput::create(missing.c_str(), kHeader));
    EXPECT_EQ(nullptr, JnOutput::create(dir_.c_str(), kHeader));
}

TEST_F(JnAttrScribeTest, InputNeedsTheExactHeaderLine)
{
    struct Case {
        const char* bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"#BxEngine v1.0\n", true},
        {"#BxEngine v1.0\nversion 1\n", true},
        {"", false},
        {"#BxEngine v1.0", false},
        {"#BxEngine v1.\n", false},
        {"#BxEngine v1.0 \n", false},
        {"#BxEngine v1.1\n", false},
        {" #BxEngine v1.0\n", false},
        {"#BxEngine v1.0\r\n", false},
    };
    for (const Case& c : cases) {
        writeBytes(c.bytes);
        std::unique_ptr<JnInput> in(JnInput::create(path_.c_str(), kHeader));
        EXPECT_EQ(c.accepted, in != nullptr) << '"' << c.bytes << '"';
    }
}

TEST_F(JnAttrScribeTest, WriteErrorsAreReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    JnAttributeDict dict;
    dict.setString(1, std::string(1 << 16, 'x').c_str(), 0);
    std::unique_ptr<JnOutput> out(JnOutput::create("/dev/full", kHeader));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0, JnAttrScribe::write(&dict, out.get()));
    EXPECT_FALSE(out->close());
}

TEST_F(JnAttrScribeTest, ClosedOrMissingStreamsAreRefused)
{
    JnAttributeDict dict;
    std::unique_ptr<JnOutput> out(JnOutput::create(path_.c_str(), kHeader));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0, JnAttrScribe::write(nullptr, out.get()));
    EXPECT_EQ(0, JnAttrScribe::write(&dict, nullptr));
    ASSERT_TRUE(out->close());
    EXPECT_EQ(0, JnAttrScribe::write(&dict, out.get()));

    std::unique_ptr<JnInput> in(JnInput::create(path_.c_str(), kHeader));
    ASSERT_NE(nullptr, in);
    ASSERT_TRUE(in->close());
    EXPECT_EQ(nullptr, JnAttrScribe::read(in.get()));
    EXPECT_EQ(nullptr, JnAttrScribe::read(nullptr));
}

// ---- round trips -----------------------------------------------------------------

TEST_F(JnAttrScribeTest, DictionariesReadBackEqual)
{
    typedef std::function<void(JnAttributeDict&)> Fill;
    struct Case {
        const char* name;
        Fill fill;
    };
    const Case cases[] = {
        {"empty", [](JnAttributeDict&) {}},
        {"ints",
         [](JnAttributeDict& d) {
             d.setInt32(1, 0, 0);
             d.setInt32(1, std::numeric_limits<int32_t>::min(), 1);
             d.setInt32(1, std::numeric_limits<int32_t>::max(), 2);
             d.setInt32(1, -1, 3);
         }},
        {"floats",
         [](JnAttributeDict& d) {
             const float values[] = {1.1f, -1.1f, 0.0f, -0.0f, 1.0f, 3.0f, FLT_MAX, -FLT_MAX,
                                     FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                                     floatFromBits(0x007fffff), floatFromBits(0x00400001),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     floatFromBits(0xffc00001), floatFromBits(0x7f800001),
                                     floatFromBits(0x7fffffff)};
             int index = 0;
             for (float f : values)
                 d.setFloat(2, f, index++);
         }},
        {"booleans", [](JnAttributeDict& d) { d.setBoolean(3, 0, 0); d.setBoolean(3, 1, 1); }},
        {"strings with every byte but NUL",
         [](JnAttributeDict& d) {
             std::string all;
             for (int c = 255; c >= 1; --c)
                 all += static_cast<char>(c);
             d.setString(4, all.c_str(), 0);
             d.setString(4, "", 1);
             d.setString(4, "\"quoted\" \\x41 \\", 2);
             d.setString(4, "end \"", 3);
         }},
        {"gaps and mixed types",
         [](JnAttributeDict& d) {
             d.setInt32(5, 1, 2);
             d.setString(5, "s", 4);
             d.setFloat(5, 2.5f, 5);
         }},
        {"attributes present with no values",
         [](JnAttributeDict& d) { d.bind(6); d.bind(61008); d.setInt32(7, 1, 0); }},
        {"ids across the whole range, bound or not",
         [](JnAttributeDict& d) {
             d.setInt32(std::numeric_limits<int>::min(), 1, 0);
             d.setInt32(std::numeric_limits<int>::max(), 2, 0);
             d.setInt32(-1, 3, 0);
             d.setInt32(61001, 4, 0);
         }},
        {"nested dictionaries several levels deep",
         [](JnAttributeDict& d) {
             JnAttributeDict leaf;
             leaf.setString(0, "leaf", 0);
             leaf.bind(1);
             JnAttributeDict middle;
             middle.setAttrDict(0, &leaf, 1);
             middle.setAttrDict(0, &leaf, 3);
             JnAttributeDict empty;
             middle.setAttrDict(2, &empty, 0);
             JnAttributeDict upper;
             upper.setAttrDict(9, &middle, 0);
             upper.setInt32(9, 5, 1);
             d.setAttrDict(61003, &upper, 0);
             d.setAttrDict(61004, &middle, 0);
         }},
        {"nested as deep as allowed",
         [](JnAttributeDict& d) { d.setAttrDict(0, nestedDict(63).get(), 0); }},
    };
    JnAttrRegistry::bind(61001, "DB_VERSION");
    JnAttrRegistry::bind(61008, "odd\nname \"\\\x01\xff");
    for (const Case& c : cases) {
        JnAttributeDict dict;
        c.fill(dict);
        ASSERT_TRUE(write(dict)) << c.name;
        std::unique_ptr<JnAttributeDict> back = read();
        ASSERT_NE(nullptr, back) << c.name << "\n" << readBytes();
        EXPECT_TRUE(*back == dict) << c.name << "\n" << readBytes();
    }
    JnAttrRegistry::bind(61001, nullptr);
    JnAttrRegistry::bind(61008, nullptr);
}

TEST_F(JnAttrScribeTest, LayoutIsOneIndentedValuePerLine)
{
    JnAttributeDict inner;
    inner.setBoolean(0, 1, 0);
    JnAttributeDict dict;
    dict.setInt32(1, 5, 0);
    dict.setString(1, "a b", 2);
    dict.setAttrDict(7, &inner, 0);
    dict.bind(9);
    dict.setFloat(10, 1.1f, 0);
    dict.setFloat(10, -FLT_TRUE_MIN, 1);
    dict.setFloat(10, std::numeric_limits<float>::quiet_NaN(), 2);
    dict.setString(11, "\"\\\n\x7f\xc3\xa9", 0);
    JnAttrRegistry::bind(1, "NAME_OF_1");
    ASSERT_TRUE(write(dict));
    JnAttrRegistry::bind(1, nullptr);
    EXPECT_EQ(std::string(kHeader) + "\n"
                  "version 1\n"
                  "dict 5\n"
                  "  attr 1 3 # NAME_OF_1\n"
                  "    i 5\n"
                  "    -\n"
                  "    s \"a b\"\n"
                  "  attr 7 1\n"
                  "    d 1\n"
                  "      attr 0 1\n"
                  "        b 1\n"
                  "    end\n"
                  "  attr 9 0\n"
                  "  attr 10 3\n"
                  "    f 0x1.19999ap+0\n"
                  "    f -0x1p-149\n"
                  "    f nan 0x7fc00000\n"
                  "  attr 11 1\n"
                  "    s \"\\\"\\\\\\x0a\\x7f\\xc3\\xa9\"\n"
                  "end\n",
              readBytes());
}

// What the writer makes is one spelling; the reader also takes a few others
// a person editing the file might use.
TEST_F(JnAttrScribeTest, HandEditedSpellingsAreRead)
{
    JnAttributeDict expected;
    expected.setFloat(1, 3.0f, 0);
    expected.setFloat(1, 3.0f, 1);
    expected.setFloat(1, 0.0f, 2);
    expected.setString(1, "\x7f\xab", 3);
    std::unique_ptr<JnAttributeDict> back = readBody(
        "version 1\ndict 1\nattr 1 4 # any \x01 text\n"
        "f 0x1.800000p1\nf 0x1.8p+1\nf 0x0.0p-0\ns \"\\x7F\\xAb\"\nend\n");
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(*back == expected);
}

// ---- damaged files -------------------------------------------------------------------

TEST_F(JnAttrScribeTest, EveryTruncationOfARealFileIsRefused)
{
    JnAttributeDict inner;
    inner.setString(0, "inner", 1);
    JnAttributeDict dict;
    dict.setFloat(61001, 1.1f, 0);
    dict.setAttrDict(61003, &inner, 0);
    dict.bind(61005);
    dict.setInt32(61007, 42, 0);
    dict.setBoolean(61010, 1, 0);
    ASSERT_TRUE(write(dict));
    const std::string whole = readBytes();
    for (size_t length = 0; length < whole.size(); ++length) {
        writeBytes(whole.substr(0, length));
        EXPECT_EQ(nullptr, read()) << "cut after " << length << " bytes";
    }
    writeBytes(whole);
    EXPECT_NE(nullptr, read());
}

TEST_F(JnAttrScribeTest, GoodValueLinesAreRead)
{
    const char* lines[] = {
        "i 2147483647", "i -2147483648", "i 0", "f 0x1p-149", "f -0x1.fffffep+127",
        "f 0x1.fffffcp-127", "f nan 0xffc00001", "f -inf", "b 0", "s \"\"",
        "s \"\\x01\\\\\\\"\"", "d 0\nend", "    i 1",
    };
    for (const char* line : lines)
        EXPECT_NE(nullptr, readBody(oneValue(line))) << line;
}

TEST_F(JnAttrScribeTest, DamagedValueLinesAreRefused)
{
    const char* lines[] = {
        // integers
        "i 2147483648", "i -2147483649", "i 99999999999999999999", "i +1", "i 1 ", "i",
        "i 0x10", "i --1", "i 1.0",
        // floats: out of range, inexact, malformed, NaN spellings
        "f 0x1p+128", "f 0x1p-150", "f 0x1.8p-149", "f 0x1.ffffffp+0", "f 0x1.0000000p+0",
        "f 0x1.p+0", "f 0x2p+0", "f 0x0.8p+0", "f 0x1p", "f 0x1p+99999", "f 1.5", "f nan",
        "f nan 0x7f800000", "f nan 0x7fc0000", "f -nan 0x7fc00000", "f infinity", "f 0X1p+0",
        // booleans
        "b 2", "b", "b 01", "b 1 ",
        // strings
        "s \"abc", "s \"a\"b\"", "s \"a\" ", "s \"\\q\"", "s \"\\x4\"", "s \"\\xg0\"",
        "s \"\\x00\"", "s abc", "s \"\t\"", "s \"\xc3\xa9\"", "s \"\\\"",
        // gaps, nested dictionaries, unknown lines
        "-", "- ", "d", "d 1\nend", "d 0", "x 1", "", "i\t1",
    };
    for (const char* line : lines)
        EXPECT_EQ(nullptr, readBody(oneValue(line))) << line;
}

TEST_F(JnAttrScribeTest, DamagedStructureIsRefused)
{
    const std::string v = "version 1\n";
    const std::string cases[] = {
        "",
        "dict 0\nend\n",
        "version 2\ndict 0\nend\n",
        "version 1 \ndict 0\nend\n",
        v + "dict 0\nend\n\n",
        v + "dict 0\nend\nend\n",
        v + "dict 0\nend\ndict 0\nend\n",
        v + "dict 0\r\nend\r\n",
        v + "\tdict 0\nend\n",
        v + "dict 0\nend",
        v + std::string("dict 0\0\nend\n", 12),
        v + "dict 1\nend\n",
        v + "dict 0\nattr 1 0\nend\n",
        v + "dict -1\nend\n",
        v + "dict 1048577\nend\n",
        v + "dict 99999999999999999999\nend\n",
        v + "dict 2000000000\nattr 1 0\n",
        v + "dict 1\nattr 1 1048577\nend\n",
        v + "dict 1\nattr 1 2000000000\ni 1\nend\n",
        v + "dict 1\nattr 1 2\ni 1\nend\n",
        v + "dict 2\nattr 1 0\nattr 1 0\nend\n",
        v + "dict 2\nattr 2 0\nattr 1 0\nend\n",
        v + "dict 1\nattr 2147483648 0\nend\n",
        v + "dict 1\nattr 1 0 extra\nend\n",
        v + "dict 1\nattr 1\nend\n",
        v + "dict 1\nattr 1 2\ni 1\n-\nend\n",
        v + "dict 1\nattr 1 1\nd 1\nattr 0 0\nend\n",
        nestedBody(65),
    };
    for (const std::string& body : cases)
        EXPECT_EQ(nullptr, readBody(body)) << body;
    EXPECT_NE(nullptr, readBody(nestedBody(64)));
}

// A reader may leave a top-level attribute out: it is checked as closely as
// the others, and the rest reads as it would.
TEST_F(JnAttrScribeTest, LeftOutAttributeIsCheckedButNotKept)
{
    JnAttributeDict dict;
    dict.setInt32(1, 7, 0);
    dict.setString(5, "a \"b\"", 0);
    dict.setFloat(5, 1.5f, 2);
    dict.setAttrDict(6, nestedDict(3).get(), 0);
    dict.setBoolean(9, true, 0);
    ASSERT_TRUE(write(dict));
    const auto readLeavingOut = [this](int leftOut) {
        std::unique_ptr<JnInput> in(JnInput::create(path_.c_str(), kHeader));
        return std::unique_ptr<JnAttributeDict>(JnAttrScribe::read(in.get(), leftOut));
    };
    for (const int leftOut : {5, 6, 8}) {
        JnAttributeDict expected;
        for (int a = 0; a < dict.getCount(); ++a) {
            const int id = dict.getAttributeId(a);
            int32_t i;
            float f;
            JnBool b;
            const char* text;
            const JnAttributeDict* inner;
            if (id == leftOut)
                continue;
            expected.bind(id);
            for (int v = 0; v < 3; ++v) {
                if (dict.getInt32(id, i, v))
                    expected.setInt32(id, i, v);
                else if (dict.getFloat(id, f, v))
                    expected.setFloat(id, f, v);
                else if (dict.getBoolean(id, b, v))
                    expected.setBoolean(id, b, v);
                else if (dict.getString(id, text, v))
                    expected.setString(id, text, v);
                else if (dict.getAttrDict(id, inner, v))
                    expected.setAttrDict(id, inner, v);
            }
        }
        const std::unique_ptr<JnAttributeDict> back = readLeavingOut(leftOut);
        ASSERT_NE(nullptr, back) << leftOut;
        EXPECT_TRUE(*back == expected) << leftOut;
    }

    const std::string cases[] = {
        oneValue("i 2147483648"), oneValue("s \"abc"), oneValue("s \"\\x00\""), oneValue("f 1.5"),
        oneValue("-"), oneValue("d 1\nattr 2 0\nattr 1 0\nend"), oneValue("d 1\nend"),
        "version 1\ndict 1\nattr 1 2\ni 1\nend\n", nestedBody(65),
    };
    for (std::string body : cases) {
        if (body.find("attr 1 ") != std::string::npos)
            body.replace(body.find("attr 1 "), 7, "attr 0 ");  // the attribute left out
        writeBytes(std::string(kHeader) + "\n" + body);
        EXPECT_EQ(nullptr, readLeavingOut(0)) << body;
    }
    writeBytes(std::string(kHeader) + "\n" + nestedBody(64));
    EXPECT_NE(nullptr, readLeavingOut(0));
}

TEST_F(JnAttrScribeTest, OverlongLinesAreRefused)
{
    EXPECT_EQ(nullptr, readBody(oneValue("s \"" + std::string(5 << 20, 'a') + "\"")));
    EXPECT_EQ(nullptr, readBody(std::string(5 << 20, ' ') + "version 1\ndict 0\nend\n"));
}

// The writer must not report success for a file its reader would refuse.
TEST_F(JnAttrScribeTest, WriterRefusesWhatTheReaderWouldRefuse)
{
    EXPECT_FALSE(write(*nestedDict(65)));

    JnAttributeDict longString;
    longString.setString(1, std::string(1 << 20, '\xff').c_str(), 0);
    EXPECT_FALSE(write(longString));

    // The reader takes lines shorter than 4 MiB: a top-level string's line
    // is its text and eight bytes ("    s \"" and "\"").
    const size_t longestText = (size_t(1) << 22) - 9;
    JnAttributeDict oneTooLong;
    oneTooLong.setString(1, std::string(longestText + 1, 'a').c_str(), 0);
    EXPECT_FALSE(write(oneTooLong));

    for (size_t length : {size_t(1) << 20, longestText}) {
        JnAttributeDict largeButReadable;
        largeButReadable.setString(1, std::string(length, 'a').c_str(), 0);
        ASSERT_TRUE(write(largeButReadable)) << length;
        std::unique_ptr<JnAttributeDict> back = read();
        ASSERT_NE(nullptr, back) << length;
        EXPECT_TRUE(*back == largeButReadable) << length;
    }
}

// ---- the stream -----------------------------------------------------------------

// Gives dict to stream as a caller walking it would, setting each list's
// values last index first, with a negative index and a null text between.
void replay(const JnAttributeDict& dict, JnAttrStream& stream)
{
    for (int a = 0; a < dict.getCount(); ++a) {
        const int id = dict.getAttributeId(a);
        const JnAttributeDict* inner = nullptr;
        int count = 0;
        dict.getNumValues(id, count);
        if (count == 1 && dict.getAttrDict(id, inner, 0)) {
            stream.beginDictAttribute(id, inner->getCount());
            replay(*inner, stream);
            stream.endDict();
            continue;
        }
        stream.beginAttribute(id);
        stream.setInt32(5, -1);
        stream.setString(nullptr, 0);
        for (int v = count - 1; v >= 0; --v) {
            int32_t i = 0;
            float f = 0;
            JnBool b = 0;
            const char* text = nullptr;
            if (dict.getInt32(id, i, v))
                stream.setInt32(i, v);
            else if (dict.getFloat(id, f, v))
                stream.setFloat(f, v);
            else if (dict.getBoolean(id, b, v))
                stream.setBoolean(b, v);
            else if (dict.getString(id, text, v))
                stream.setString(text, v);
        }
        stream.endAttribute();
    }
}

// Random dictionaries of every value kind, gaps, escaped texts and nesting
// (a nested dictionary as the one value of its attribute, as the stream takes it).
void fillRandom(JnAttributeDict& dict, std::mt19937& random, int depth)
{
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char* const texts[] = {"", "plain", "a\\b \"q\"", "\x01\x7f\xff\n"};
    static const float floats[] = {0.0f, -0.0f, 1.1f, -1e-45f, FLT_MAX, 1.0f / 0.0f};
    for (int a = pick(6); a > 0; --a) {
        if (depth < 3 && pick(4) == 0) {  // ids of their own: never a list's other values
            JnAttributeDict inner;
            fillRandom(inner, random, depth + 1);
            dict.setAttrDict(100 + pick(10), &inner, 0);
            continue;
        }
        const int id = pick(40) - 10;
        dict.bind(id);
        for (int v = pick(5); v > 0; --v) {
            const int index = pick(6);
            switch (pick(4)) {
            case 0:
                dict.setInt32(id, static_cast<int32_t>(random()), index);
                break;
            case 1:
                dict.setFloat(id, floats[pick(6)], index);
                break;
            case 2:
                dict.setBoolean(id, pick(2), index);
                break;
            default:
                dict.setString(id, texts[pick(4)], index);
            }
        }
    }
}

TEST_F(JnAttrScribeTest, StreamWritesTheScribesBytesForRandomDictionaries)
{
    JnAttrRegistry::bind(3, "NAMED");
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        JnAttributeDict dict;
        fillRandom(dict, random, 0);
        ASSERT_TRUE(write(dict));
        const std::string whole = readBytes();

        ASSERT_TRUE(writeByStream(dict));
        ASSERT_EQ(whole, readBytes()) << "round " << round;
    }
    JnAttrRegistry::bind(3, nullptr);
}

// The format as its description gives it, written the plainest way, with
// printf's hex floats: what both writers must write, byte for byte.
std::string referenceEscaped(const std::string& text)
{
    std::string escaped;
    for (unsigned char c : text) {
        char hex[8];
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            escaped += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            escaped += hex;
        }
    }
    return escaped;
}

std::string referenceFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    char text[64];
    if (f != f)
        std::snprintf(text, sizeof text, "nan 0x%08x", static_cast<unsigned>(bits));
    else if (f == std::numeric_limits<float>::infinity() || f == -std::numeric_limits<float>::infinity())
        return f < 0 ? "-inf" : "inf";
    else
        std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
    return text;
}

std::string referenceDict(const JnAttributeDict& dict, const std::string& indent)
{
    std::string text = std::to_string(dict.getCount()) + "\n";
    for (int a = 0; a < dict.getCount(); ++a) {
        const int id = dict.getAttributeId(a);
        int count = 0;
        dict.getNumValues(id, count);
        text += indent + "  attr " + std::to_string(id) + " " + std::to_string(count);
        if (const char* name = JnAttrRegistry::getName(id))
            text += " # " + referenceEscaped(name);
        text += "\n";
        const std::string at = indent + "    ";
        for (int v = 0; v < count; ++v) {
            int32_t i = 0;
            float f = 0;
            JnBool b = 0;
            const char* s = nullptr;
            const JnAttributeDict* inner = nullptr;
            if (dict.getInt32(id, i, v))
                text += at + "i " + std::to_string(i) + "\n";
            else if (dict.getFloat(id, f, v))
                text += at + "f " + referenceFloat(f) + "\n";
            else if (dict.getBoolean(id, b, v))
                text += at + "b " + (b ? "1" : "0") + "\n";
            else if (dict.getString(id, s, v))
                text += at + "s \"" + referenceEscaped(s) + "\"\n";
            else if (dict.getAttrDict(id, inner, v))
                text += at + "d " + referenceDict(*inner, at) + at + "end\n";
            else
                text += at + "-\n";
        }
    }
    return text;
}

// Random dictionaries of every value kind with any bytes, any float bits,
// gaps, nesting (as fillRandom) and named ids.
void fillAnyValues(JnAttributeDict& dict, std::mt19937& random, int depth)
{
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int a = pick(8); a > 0; --a) {
        if (depth < 3 && pick(5) == 0) {  // ids of their own: never a list's other values
            JnAttributeDict inner;
            fillAnyValues(inner, random, depth + 1);
            dict.setAttrDict(1000 + pick(100), &inner, 0);
            continue;
        }
        int id = pick(4) == 0 ? static_cast<int>(random()) : pick(30) - 5;
        if (id >= 1000 && id < 1100)
            id = -id;
        dict.bind(id);
        for (int v = pick(6); v > 0; --v) {
            const int index = pick(8);
            switch (pick(4)) {
            case 0:
                dict.setInt32(id, static_cast<int32_t>(random()), index);
                break;
            case 1: {
                const uint32_t bits = static_cast<uint32_t>(random());
                float f;
                std::memcpy(&f, &bits, sizeof f);
                dict.setFloat(id, f, index);
                break;
            }
            case 2:
                dict.setBoolean(id, pick(2), index);
                break;
            default: {
                std::string text(pick(40), ' ');
                for (char& c : text)
                    c = static_cast<char>(1 + pick(255));
                dict.setString(id, text.c_str(), index);
            }
            }
        }
    }
}

TEST_F(JnAttrScribeTest, BothWritersWriteTheFormatAsDescribed)
{
    JnAttrRegistry::bind(3, "NAMED \"3\"\x01");
    JnAttrRegistry::bind(-2, "MINUS_TWO");
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        JnAttributeDict dict;
        fillAnyValues(dict, random, 0);
        const std::string expected = std::string(kHeader) + "\nversion 1\ndict " + referenceDict(dict, "") + "end\n";
        ASSERT_TRUE(write(dict));
        ASSERT_EQ(expected, readBytes()) << "round " << round;

        ASSERT_TRUE(writeByStream(dict));
        ASSERT_EQ(expected, readBytes()) << "round " << round;
    }
    JnAttrRegistry::bind(3, nullptr);
    JnAttrRegistry::bind(-2, nullptr);
}

// Each misuse, or what the scribe would refuse, fails the stream.
TEST_F(JnAttrScribeTest, StreamRefusesCallsOutOfOrder)
{
    const std::string longText(1 << 21, '\xff');
    const std::vector<std::function<void(JnAttrStream&)>> misuses = {
        [](JnAttrStream&) {},                                  // no dictionary
        [](JnAttrStream& s) { s.beginDict(1); s.endDict(); },  // fewer attributes than said
        [](JnAttrStream& s) { s.beginDict(0); s.beginAttribute(1); s.endAttribute(); s.endDict(); },
        [](JnAttrStream& s) {  // ids not ascending
            s.beginDict(2);
            for (int id : {4, 4}) {
                s.beginAttribute(id);
                s.endAttribute();
            }
            s.endDict();
        },
        [](JnAttrStream& s) { s.beginDict(1); s.setInt32(1, 0); s.endDict(); },  // value outside an attribute
        [](JnAttrStream& s) { s.beginDict(1); s.beginAttribute(1); s.endDict(); },  // attribute left open
        [](JnAttrStream& s) { s.beginDict(1); s.beginDictAttribute(1, 0); s.endDict(); },  // inner left open
        [&longText](JnAttrStream& s) {  // a line too long
            s.beginDict(1);
            s.beginAttribute(1);
            s.setString(longText.c_str(), 0);
            s.endAttribute();
            s.endDict();
        },
        [](JnAttrStream& s) {  // an index past any list the reader takes
            s.beginDict(1);
            s.beginAttribute(1);
            s.setInt32(1, 1 << 20);
            s.endAttribute();
            s.endDict();
        },
        [](JnAttrStream& s) {  // nested too deep
            s.beginDict(1);
            for (int depth = 0; depth < 65; ++depth)
                s.beginDictAttribute(0, 1);
        },
    };
    for (size_t i = 0; i < misuses.size(); ++i) {
        std::unique_ptr<JnOutput> out(JnOutput::create(path_.c_str(), kHeader));
        ASSERT_NE(nullptr, out);
        JnAttrStream stream(out.get());
        misuses[i](stream);
        EXPECT_EQ(0, stream.finish()) << i;
    }
    JnAttrStream none(nullptr);
    none.beginDict(0);
    none.endDict();
    EXPECT_EQ(0, none.finish());
}

}  // namespace
