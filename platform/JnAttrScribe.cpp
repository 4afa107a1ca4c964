// JnAttrScribe.cpp - writes attribute dictionaries to text files and reads
// them back, refusing anything damaged.
//
// File format
// -----------
// After the header line that JnOutput::create writes and JnInput::create
// checks, the file is plain ASCII, one item per line, every line ending in
// '\n'. A dictionary holding (1, [5, gap, "a b"]) and (7, [nested dictionary
// holding (0, [true])]) and (9, present with no values) reads:
//
//     version 1
//     dict 3
//       attr 1 3 # NAME_OF_1
//         i 5
//         -
//         s "a b"
//       attr 7 1
//         d 1
//           attr 0 1
//             b 1
//         end
//       attr 9 0
//     end
//
//   version 1            the format's version; the only one there is.
//   dict <count>         the top-level dictionary: <count> attributes, then
//   end                  its end line; nothing may follow.
//   attr <id> <count>    one attribute: its id (a signed 32-bit decimal) and
//                        the number of values that follow. Ids ascend
//                        strictly. " # <name>" may follow: the id's bound
//                        name (JnAttrRegistry) in the writer's process, for
//                        the reader of the file only; it is never read back.
//
// Values, one line each:
//   i <decimal>          Int32.
//   f <hex float>        Float, e.g. 0x1.19999ap+0, -0x1p-149, 0x0p+0,
//                        -0x0p+0, inf, -inf, or nan 0x7fc00000 (a NaN with its
//                        32 bits). Read back to the same bits, in any locale.
//   b 0 | b 1            Boolean.
//   s "<text>"           String. Bytes 0x20..0x7e stand for themselves except
//                        '\' and '"', written \\ and \"; every other byte is
//                        \xHH. NUL is refused on read: no caller could have
//                        stored it through a C string.
//   -                    a gap: absent value (never the last of a list).
//   d <count>            AttrDict: a nested dictionary of <count> attributes,
//                        then its own end line.
//
// Leading spaces are indentation (two per level) and are skipped on read;
// nothing else is optional. The reader refuses, and answers null for, any
// deviation: unknown or malformed lines, numbers out of range, ids out of
// order or repeated, more than kMaxCount attributes or values in one list,
// dictionaries nested more than kMaxDepth below the top, lines longer than
// kMaxLineLength, a missing line end, and anything after the last end. It
// reserves nothing ahead of the lines it has read, so a hostile file costs
// memory in proportion to its size. The writer refuses (answers 0) to write
// what the reader would refuse.
#include "JnAttributeDict.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

static const int kMaxDepth = 64;
static const long kMaxCount = 1L << 20;
static const size_t kMaxLineLength = 1u << 22;
static const size_t kMaxNameLength = 1024;  // longer names are left out of the comments
static const char kVersionLine[] = "version 1";

typedef JnAttributeDict::Value Value;

// ---- numbers -------------------------------------------------------------------

static uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

static float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

static const char kHexDigits[] = "0123456789abcdef";

static int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex float text for a float, built by hand so that no locale can change it.
static std::string formatFloat(float value)
{
    uint32_t bits = floatBits(value);
    std::string text = (bits & 0x80000000u) ? "-" : "";
    int biased = static_cast<int>((bits >> 23) & 0xff);
    uint32_t fraction = bits & 0x7fffff;
    if (biased == 0xff && fraction) {
        text = "nan 0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kHexDigits[(bits >> shift) & 0xf];
        return text;
    }
    if (biased == 0xff)
        return text + "inf";
    if (biased == 0 && fraction == 0)
        return text + "0x0p+0";
    int exponent = biased - 127;
    if (biased == 0) {  // subnormal: shift the leading one into the implicit bit
        exponent = -126;
        while (!(fraction & 0x800000)) {
            fraction <<= 1;
            --exponent;
        }
        fraction &= 0x7fffff;
    }
    std::string digits;
    for (int shift = 20; shift >= 0; shift -= 4)
        digits += kHexDigits[((fraction << 1) >> shift) & 0xf];
    digits.erase(digits.find_last_not_of('0') + 1);
    text += digits.empty() ? "0x1" : "0x1." + digits;
    text += exponent < 0 ? "p-" : "p+";
    return text + std::to_string(exponent < 0 ? -exponent : exponent);
}

// ---- the line at hand ------------------------------------------------------------

namespace {

// The unread rest of one line.
struct Cursor {
    const char* p;
    const char* end;

    bool done() const { return p == end; }

    bool literal(const char* text)
    {
        size_t length = std::strlen(text);
        if (static_cast<size_t>(end - p) < length || std::memcmp(p, text, length) != 0)
            return false;
        p += length;
        return true;
    }

    // Decimal digits, at least one, no larger than limit.
    bool digits(int64_t limit, int64_t& out)
    {
        if (done() || *p < '0' || *p > '9')
            return false;
        int64_t value = 0;
        while (!done() && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > limit)
                return false;
        }
        out = value;
        return true;
    }

    bool int32(int32_t& out)
    {
        bool negative = literal("-");
        int64_t magnitude;
        if (!digits(negative ? INT64_C(2147483648) : INT32_MAX, magnitude))
            return false;
        out = static_cast<int32_t>(negative ? -magnitude : magnitude);
        return true;
    }

    bool count(long& out)
    {
        int64_t value;
        if (!digits(kMaxCount, value))
            return false;
        out = static_cast<long>(value);
        return true;
    }

    // The hex float forms that formatFloat writes, with or without trailing
    // zeros and an exponent sign; only exactly representable values.
    bool hexFloat(float& out)
    {
        uint32_t sign = literal("-") ? 0x80000000u : 0;
        if (!sign && literal("nan 0x"))
            return nanBits(out);
        if (literal("inf")) {
            out = floatFromBits(sign | 0x7f800000u);
            return true;
        }
        bool zero = literal("0x0");
        if (!zero && !literal("0x1"))
            return false;
        uint32_t fraction = 0;  // 24 bits: six hex digits
        if (literal(".")) {
            int shift = 20;
            for (; !done() && hexDigitValue(*p) >= 0; ++p, shift -= 4) {
                if (shift < 0)
                    return false;
                fraction |= static_cast<uint32_t>(hexDigitValue(*p)) << shift;
            }
            if (shift == 20)
                return false;
        }
        if (!literal("p"))
            return false;
        bool negativeExponent = literal("-");
        if (!negativeExponent)
            literal("+");
        int64_t magnitude;
        if (!digits(1000, magnitude))
            return false;
        if (zero) {
            if (fraction)
                return false;
            out = floatFromBits(sign);
            return true;
        }
        if (fraction & 1)
            return false;
        return finiteBits(sign, fraction >> 1, negativeExponent ? -magnitude : magnitude, out);
    }

private:
    bool nanBits(float& out)
    {
        uint32_t bits = 0;
        for (int i = 0; i < 8; ++i, ++p) {
            if (done() || hexDigitValue(*p) < 0)
                return false;
            bits = bits << 4 | static_cast<uint32_t>(hexDigitValue(*p));
        }
        if ((bits & 0x7f800000u) != 0x7f800000u || !(bits & 0x7fffff))
            return false;
        out = floatFromBits(bits);
        return true;
    }

    // 1.fraction * 2^exponent, normal or subnormal, refused unless exact.
    static bool finiteBits(uint32_t sign, uint32_t fraction, int64_t exponent, float& out)
    {
        if (exponent > 127 || exponent < -149)
            return false;
        if (exponent >= -126) {
            out = floatFromBits(sign | static_cast<uint32_t>(exponent + 127) << 23 | fraction);
            return true;
        }
        uint32_t significand = 0x800000u | fraction;
        int shift = static_cast<int>(-126 - exponent);
        if (significand & ((1u << shift) - 1))
            return false;
        out = floatFromBits(sign | significand >> shift);
        return true;
    }
};

}  // namespace

// ---- strings -----------------------------------------------------------------

namespace {

// Which bytes a string's text holds as they are.
struct PlainBytes {
    bool plain[256];

    constexpr PlainBytes() : plain()
    {
        for (int c = 0x20; c < 0x7f; ++c)
            plain[c] = c != '\\' && c != '"';
    }
};

constexpr PlainBytes kPlainBytes;

}  // namespace

static bool isPlain(unsigned char c)
{
    return kPlainBytes.plain[c];
}

// The escaped form of text at p, which has room for four bytes a byte; runs
// of plain bytes are copied whole. Past the end of what it wrote.
static char* putEscaped(char* p, const char* text, size_t length)
{
    const char* const end = text + length;
    while (text != end) {
        const char* const run = text;
        while (text != end && isPlain(static_cast<unsigned char>(*text)))
            ++text;
        std::memcpy(p, run, static_cast<size_t>(text - run));
        p += text - run;
        if (text == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*text++);
        *p++ = '\\';
        if (c == '\\' || c == '"') {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = 'x';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 0xf];
        }
    }
    return p;
}

// The quoted text that ends the line.
static bool readQuoted(Cursor& line, std::string& out)
{
    if (!line.literal("\""))
        return false;
    out.clear();
    while (!line.done()) {
        const char* run = line.p;
        while (!line.done() && isPlain(static_cast<unsigned char>(*line.p)))
            ++line.p;
        out.append(run, line.p);
        if (line.done())
            break;
        unsigned char c = static_cast<unsigned char>(*line.p++);
        if (c == '"')
            return line.done();
        if (c != '\\' || line.done())
            return false;
        char escaped = *line.p++;
        if (escaped == '\\' || escaped == '"') {
            out += escaped;
            continue;
        }
        if (escaped != 'x' || line.end - line.p < 2)
            return false;
        int high = hexDigitValue(line.p[0]);
        int low = hexDigitValue(line.p[1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out += static_cast<char>(high << 4 | low);
        line.p += 2;
    }
    return false;
}

// ---- writing -----------------------------------------------------------------
//
// Both writers make each line whole in a buffer, through a pointer, into room
// made for its longest form first; the buffer goes to the file in large
// writes. The stream writes a value's line as it is set, into the open
// attribute's own buffer, which follows the attribute's line (whose count it
// gives) when the attribute ends.

namespace {

// Room made for a line is this much larger: a piece may store more than it
// keeps, the indentation sixteen spaces at once.
const size_t kSlack = 16;
const size_t kNumberRoom = 20;  // any long long

// Text that grows at its end; only making room allocates.
class TextBuffer {
public:
    // Where n more bytes go: the end, with n + kSlack bytes free after it.
    char* room(size_t n)
    {
        if (capacity_ - size_ < n + kSlack)
            grow(n + kSlack);
        return data_.get() + size_;
    }

    // The text ends at end, which lies in the room made last.
    void setEnd(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

    // text may be null when length is 0 (an empty buffer's data).
    void append(const char* text, size_t length)
    {
        if (length == 0)
            return;
        std::memcpy(room(length), text, length);
        size_ += length;
    }

    void truncate(size_t size) { size_ = size; }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    void grow(size_t n)
    {
        const size_t capacity = std::max(size_ + n, std::max<size_t>(2 * capacity_, 4096));
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

char* putIndent(char* p, size_t indent)
{
    static const char spaces[kSlack] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (indent <= sizeof spaces)
        std::memcpy(p, spaces, sizeof spaces);
    else
        std::memset(p, ' ', indent);
    return p + indent;
}

template <size_t N>
char* putLiteral(char* p, const char (&text)[N])
{
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

char* putNumber(char* p, long long number)
{
    return std::to_chars(p, p + kNumberRoom, number).ptr;
}

// The lines of values that are no dictionaries, each ending in '\n'.

void int32Line(TextBuffer& text, size_t indent, int32_t value)
{
    char* p = putIndent(text.room(indent + 3 + kNumberRoom), indent);
    p = putLiteral(p, "i ");
    p = putNumber(p, value);
    *p++ = '\n';
    text.setEnd(p);
}

void floatLine(TextBuffer& text, size_t indent, float value)
{
    const std::string number = formatFloat(value);
    char* p = putIndent(text.room(indent + 3 + number.size()), indent);
    p = putLiteral(p, "f ");
    std::memcpy(p, number.data(), number.size());
    p += number.size();
    *p++ = '\n';
    text.setEnd(p);
}

void booleanLine(TextBuffer& text, size_t indent, JnBool value)
{
    char* p = putIndent(text.room(indent + 4), indent);
    p = value ? putLiteral(p, "b 1\n") : putLiteral(p, "b 0\n");
    text.setEnd(p);
}

void stringLine(TextBuffer& text, size_t indent, const char* value, size_t length)
{
    char* p = putIndent(text.room(indent + 5 + 4 * length), indent);
    p = putLiteral(p, "s \"");
    p = putEscaped(p, value, length);
    p = putLiteral(p, "\"\n");
    text.setEnd(p);
}

void gapLine(TextBuffer& text, size_t indent)
{
    char* p = putIndent(text.room(indent + 2), indent);
    *p++ = '-';
    *p++ = '\n';
    text.setEnd(p);
}

// Only a string's line can be longer than the reader takes.
bool readable(size_t lineStart, size_t lineEnd)
{
    return lineEnd - lineStart - 1 < kMaxLineLength;
}

// The lines of a file being written, made in a buffer that goes to the file
// in large writes. A line the reader would refuse is not written, and the
// call that would have written it answers false.
class LineOutput {
public:
    explicit LineOutput(FILE* fp) : fp_(fp) {}

    TextBuffer& text() { return text_; }

    bool versionLine()
    {
        text_.append(kVersionLine, sizeof kVersionLine - 1);
        text_.append("\n", 1);
        return flushWhenFull();
    }

    // A dictionary's opening line: opening ("dict " or "d ") and its count.
    template <size_t N>
    bool dictLine(const char (&opening)[N], size_t count, int depth, size_t indent)
    {
        if (depth > kMaxDepth || count > static_cast<size_t>(kMaxCount))
            return false;
        char* p = putIndent(text_.room(indent + N + kNumberRoom), indent);
        p = putLiteral(p, opening);
        p = putNumber(p, static_cast<long long>(count));
        *p++ = '\n';
        text_.setEnd(p);
        return flushWhenFull();
    }

    bool dictEnd(size_t indent)
    {
        char* p = putIndent(text_.room(indent + 4), indent);
        text_.setEnd(putLiteral(p, "end\n"));
        return flushWhenFull();
    }

    bool attributeLine(int id, size_t count, size_t indent)
    {
        if (count > static_cast<size_t>(kMaxCount))
            return false;
        char* p = putIndent(text_.room(indent + 7 + 2 * kNumberRoom), indent);
        p = putLiteral(p, "attr ");
        p = putNumber(p, id);
        *p++ = ' ';
        p = putNumber(p, static_cast<long long>(count));
        const char* name = JnAttrRegistry::getName(id);
        const size_t length = name ? std::strlen(name) : 0;
        if (name && length <= kMaxNameLength) {
            text_.setEnd(p);
            p = putLiteral(text_.room(3 + 4 * length + 1), " # ");
            p = putEscaped(p, name, length);
        }
        *p++ = '\n';
        text_.setEnd(p);
        return flushWhenFull();
    }

    // The line of a value that is no dictionary; null is a gap.
    bool valueLine(const Value* value, size_t indent)
    {
        const size_t start = text_.size();
        switch (value ? value->kind : Value::ABSENT) {
        case Value::ABSENT:
        case Value::DICT:
            gapLine(text_, indent);
            break;
        case Value::INT32:
            int32Line(text_, indent, value->i);
            break;
        case Value::FLOAT:
            floatLine(text_, indent, value->f);
            break;
        case Value::BOOLEAN:
            booleanLine(text_, indent, value->b);
            break;
        case Value::STRING:
            stringLine(text_, indent, value->s.data(), value->s.size());
            break;
        }
        if (!readable(start, text_.size())) {
            text_.truncate(start);
            return false;
        }
        return flushWhenFull();
    }

    bool flushWhenFull() { return text_.size() < kFlushSize || flush(); }

    // What was written before a refusal stays written.
    bool finish(bool written) { return flush() && written; }

private:
    bool flush()
    {
        const bool written = std::fwrite(text_.data(), 1, text_.size(), fp_) == text_.size();
        text_.truncate(0);
        return written;
    }

    static const size_t kFlushSize = size_t(1) << 16;
    FILE* fp_;
    TextBuffer text_;
};

}  // namespace

class JnAttrWriter {
public:
    explicit JnAttrWriter(FILE* fp) : out_(fp) {}

    bool writeFile(const JnAttributeDict& dict)
    {
        return out_.finish(out_.versionLine() && writeDict(dict, "dict ", 0, 0));
    }

private:
    template <size_t N>
    bool writeDict(const JnAttributeDict& dict, const char (&opening)[N], int depth, size_t indent)
    {
        if (!out_.dictLine(opening, dict.attrs_.size(), depth, indent))
            return false;
        for (const JnAttributeDict::Attribute& attr : dict.attrs_) {
            if (!out_.attributeLine(attr.id, attr.values.size(), indent + 2))
                return false;
            for (const std::unique_ptr<Value>& value : attr.values) {
                if (!writeValue(value.get(), depth, indent + 4))
                    return false;
            }
        }
        return out_.dictEnd(indent);
    }

    bool writeValue(const Value* value, int depth, size_t indent)
    {
        if (!value || value->kind != Value::DICT)
            return out_.valueLine(value, indent);
        return writeDict(*value->dict, "d ", depth + 1, indent);
    }

    LineOutput out_;
};

// The stream keeps one frame per dictionary begun and not yet ended, and the
// lines of the open attribute's values, one for each index up to the last
// set (a gap's line where none was), in a buffer of their own that keeps its
// room from attribute to attribute.
struct JnAttrStream::Rep {
    struct Frame {
        size_t count;    // attributes announced
        size_t seen;     // attributes begun so far
        long long last;  // the last id begun; below any int
        size_t indent;   // of the dictionary's opening line
        int depth;
    };

    explicit Rep(FILE* file) : fp(file), out(file) {}

    FILE* fp;
    LineOutput out;
    std::vector<Frame> frames;
    bool begun = false;  // the top-level dictionary
    bool failed = false;
    bool attrOpen = false;
    int attrId = 0;
    TextBuffer values;              // the open attribute's value lines
    std::vector<size_t> valueEnds;  // where each index's line ends in values

    // An attribute that may begin in the innermost dictionary: one more of
    // its count, above the id before it.
    bool nextAttribute(int id)
    {
        if (frames.empty() || attrOpen)
            return false;
        Frame& frame = frames.back();
        if (frame.seen == frame.count || id <= frame.last)
            return false;
        ++frame.seen;
        frame.last = id;
        return true;
    }

    bool beginDict(size_t count, size_t indent, int depth)
    {
        frames.push_back(Frame{count, 0, LLONG_MIN, indent, depth});
        return depth == 0 ? out.dictLine("dict ", count, depth, indent) : out.dictLine("d ", count, depth, indent);
    }

    // Writes value index of the open attribute with line(text, indent): at
    // the end of the lines, after gaps up to it, or in place of the line it
    // was set in before. False outside an attribute and for an index no
    // list can reach (its attribute's line would be refused).
    template <typename Line>
    bool setValue(int index, Line line)
    {
        if (!attrOpen || index >= kMaxCount)
            return false;
        if (index < 0)
            return true;
        const size_t position = static_cast<size_t>(index);
        const size_t indent = frames.back().indent + 4;
        while (valueEnds.size() < position) {
            gapLine(values, indent);
            valueEnds.push_back(values.size());
        }
        if (position == valueEnds.size()) {
            line(values, indent);
            valueEnds.push_back(values.size());
            return true;
        }
        const size_t start = position ? valueEnds[position - 1] : 0;
        const size_t end = valueEnds[position];
        const size_t tail = values.size();
        line(values, indent);
        const std::string replacement(values.data() + tail, values.size() - tail);
        const std::string after(values.data() + end, tail - end);
        values.truncate(start);
        values.append(replacement.data(), replacement.size());
        values.append(after.data(), after.size());
        for (size_t later = position; later < valueEnds.size(); ++later)
            valueEnds[later] = valueEnds[later] - end + start + replacement.size();
        return true;
    }

    // The attribute's line, then its values' lines up to the first that the
    // reader would refuse.
    bool endAttribute()
    {
        if (!attrOpen)
            return false;
        attrOpen = false;
        const size_t count = valueEnds.size();
        if (!out.attributeLine(attrId, count, frames.back().indent + 2))
            return false;
        size_t readableEnd = 0;
        size_t v = 0;
        for (; v < count && readable(readableEnd, valueEnds[v]); ++v)
            readableEnd = valueEnds[v];
        out.text().append(values.data(), readableEnd);
        values.truncate(0);
        valueEnds.clear();
        return v == count && out.flushWhenFull();
    }
};

JnAttrStream::JnAttrStream(JnOutput* out) : rep_(nullptr)
{
    if (!out || !out->fp_)
        return;
    try {
        rep_ = new Rep(out->fp_);
        rep_->failed = !rep_->out.versionLine();
    } catch (const std::bad_alloc&) {
        delete rep_;
        rep_ = nullptr;
    }
}

JnAttrStream::~JnAttrStream()
{
    delete rep_;
}

// Every entry point turns running out of memory into a failed stream.
template <typename Step>
static void guarded(JnAttrStream::Rep* rep, Step step)
{
    if (!rep || rep->failed)
        return;
    try {
        if (!step(*rep))
            rep->failed = true;
    } catch (const std::bad_alloc&) {
        rep->failed = true;
    }
}

void JnAttrStream::beginDict(int count)
{
    guarded(rep_, [count](Rep& rep) {
        if (rep.begun || count < 0)
            return false;
        rep.begun = true;
        return rep.beginDict(static_cast<size_t>(count), 0, 0);
    });
}

void JnAttrStream::beginDictAttribute(int id, int count)
{
    guarded(rep_, [id, count](Rep& rep) {
        if (count < 0 || !rep.nextAttribute(id))
            return false;
        const Rep::Frame& outer = rep.frames.back();
        const size_t indent = outer.indent + 4;
        const int depth = outer.depth + 1;
        return rep.out.attributeLine(id, 1, outer.indent + 2)
               && rep.beginDict(static_cast<size_t>(count), indent, depth);
    });
}

void JnAttrStream::endDict()
{
    guarded(rep_, [](Rep& rep) {
        if (rep.frames.empty() || rep.attrOpen || rep.frames.back().seen != rep.frames.back().count)
            return false;
        const size_t indent = rep.frames.back().indent;
        rep.frames.pop_back();
        return rep.out.dictEnd(indent);
    });
}

void JnAttrStream::beginAttribute(int id)
{
    guarded(rep_, [id](Rep& rep) {
        if (!rep.nextAttribute(id))
            return false;
        rep.attrOpen = true;
        rep.attrId = id;
        return true;
    });
}

void JnAttrStream::endAttribute()
{
    guarded(rep_, [](Rep& rep) { return rep.endAttribute(); });
}

void JnAttrStream::setInt32(int32_t v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        return rep.setValue(index, [v](TextBuffer& text, size_t indent) { int32Line(text, indent, v); });
    });
}

void JnAttrStream::setFloat(float v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        return rep.setValue(index, [v](TextBuffer& text, size_t indent) { floatLine(text, indent, v); });
    });
}

void JnAttrStream::setBoolean(JnBool v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        return rep.setValue(index, [v](TextBuffer& text, size_t indent) { booleanLine(text, indent, v); });
    });
}

// As on a dictionary, a null text sets nothing.
void JnAttrStream::setString(const char* v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        if (!v)
            return true;
        const size_t length = std::strlen(v);
        return rep.setValue(index,
                            [v, length](TextBuffer& text, size_t indent) { stringLine(text, indent, v, length); });
    });
}

int JnAttrStream::finish()
{
    if (!rep_)
        return 0;
    bool whole = false;
    guarded(rep_, [&whole](Rep& rep) {
        whole = rep.begun && rep.frames.empty();
        return whole;
    });
    const bool written = rep_->out.finish(whole && !rep_->failed);
    return written && std::fflush(rep_->fp) == 0 && !std::ferror(rep_->fp);
}

// ---- reading -----------------------------------------------------------------

class JnAttrReader {
public:
    // The rest of the file is read whole: its lines are found in memory.
    explicit JnAttrReader(FILE* fp)
    {
        char block[1 << 16];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, fp)) > 0)
            data_.append(block, got);
        readFailed_ = std::ferror(fp) != 0;
    }

    // The top-level attribute leftOut is checked as it is read, and not kept.
    std::unique_ptr<JnAttributeDict> readFile(long long leftOut)
    {
        Cursor line;
        long count;
        if (readFailed_ || !nextLine(line) || !line.literal(kVersionLine) || !line.done())
            return nullptr;
        if (!nextLine(line) || !line.literal("dict ") || !line.count(count) || !line.done())
            return nullptr;
        auto dict = std::make_unique<JnAttributeDict>();
        if (!readDict(dict.get(), count, 0, leftOut) || at_ != data_.size())
            return nullptr;
        return dict;
    }

private:
    static constexpr long long kKeepAll = LLONG_MIN;

    // The attributes of a dictionary whose opening line gave count, and its
    // end line, into dict; a null dict checks them only.
    bool readDict(JnAttributeDict* dict, long count, int depth, long long leftOut = kKeepAll)
    {
        if (depth > kMaxDepth)
            return false;
        long long last = LLONG_MIN;  // the id before, below any id
        for (long a = 0; a < count; ++a) {
            if (!readAttribute(dict, depth, last, leftOut))
                return false;
        }
        Cursor line;
        return nextLine(line) && line.literal("end") && line.done();
    }

    bool readAttribute(JnAttributeDict* dict, int depth, long long& last, long long leftOut)
    {
        Cursor line;
        int32_t id;
        long count;
        if (!nextLine(line) || !line.literal("attr ") || !line.int32(id) || !line.literal(" ")
            || !line.count(count))
            return false;
        if (!line.done() && !line.literal(" #"))
            return false;
        if (last >= id)
            return false;
        last = id;
        JnAttributeDict::ValueList* values = nullptr;
        if (dict && id != leftOut) {
            dict->attrs_.push_back(JnAttributeDict::Attribute{id, {}});
            values = &dict->attrs_.back().values;
            // Each value takes a line of two bytes at least.
            values->reserve(std::min<size_t>(static_cast<size_t>(count), (data_.size() - at_) / 2));
        }
        bool lastPresent = true;
        for (long v = 0; v < count; ++v) {
            std::unique_ptr<Value> value;
            if (!readValue(values ? &value : nullptr, depth, lastPresent))
                return false;
            if (values)
                values->push_back(std::move(value));
        }
        return lastPresent;
    }

    // One value line (and, for a dictionary, the lines it holds) into value,
    // or checked only when value is null; present says whether it was no gap.
    bool readValue(std::unique_ptr<Value>* value, int depth, bool& present)
    {
        Cursor line;
        if (!nextLine(line))
            return false;
        present = !line.literal("-");
        if (!present)
            return line.done();
        Value* into = &scratch_;
        if (value) {
            *value = std::make_unique<Value>();
            into = value->get();
        }
        if (line.literal("i ")) {
            into->kind = Value::INT32;
            return line.int32(into->i) && line.done();
        }
        if (line.literal("f ")) {
            into->kind = Value::FLOAT;
            return line.hexFloat(into->f) && line.done();
        }
        if (line.literal("b ")) {
            into->kind = Value::BOOLEAN;
            if (line.literal("1"))
                into->b = 1;
            else if (!line.literal("0"))
                return false;
            return line.done();
        }
        if (line.literal("s ")) {
            into->kind = Value::STRING;
            return readQuoted(line, into->s);
        }
        long count;
        if (!line.literal("d ") || !line.count(count) || !line.done())
            return false;
        into->kind = Value::DICT;
        if (!value)
            return readDict(nullptr, count, depth + 1);
        into->dict = std::make_unique<JnAttributeDict>();
        return readDict(into->dict.get(), count, depth + 1);
    }

    // The next whole line, indentation skipped. False at the end of the file,
    // on a NUL byte, on a line too long or one cut short.
    bool nextLine(Cursor& line)
    {
        const char* start = data_.data() + at_;
        const size_t rest = data_.size() - at_;
        const void* end = std::memchr(start, '\n', std::min(rest, kMaxLineLength + 1));
        if (!end)
            return false;
        const size_t length = static_cast<const char*>(end) - start;
        if (length >= kMaxLineLength || std::memchr(start, '\0', length))
            return false;
        at_ += length + 1;
        line.p = start;
        line.end = start + length;
        while (line.literal(" ")) {
        }
        return true;
    }

    std::string data_;
    size_t at_ = 0;  // where the next line begins
    bool readFailed_ = false;
    Value scratch_;  // what a value that is not kept is read into
};

// ---- entry points --------------------------------------------------------------

int JnAttrScribe::write(const JnAttributeDict* dict, JnOutput* out)
{
    if (!dict || !out || !out->fp_)
        return 0;
    try {
        JnAttrWriter writer(out->fp_);
        if (!writer.writeFile(*dict))
            return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return std::fflush(out->fp_) == 0 && !std::ferror(out->fp_);
}

// Ids are ints: no attribute is left out of the first.
JnAttributeDict* JnAttrScribe::read(JnInput* in)
{
    return readLeavingOut(in, LLONG_MIN);
}

JnAttributeDict* JnAttrScribe::read(JnInput* in, int leftOut)
{
    return readLeavingOut(in, leftOut);
}

JnAttributeDict* JnAttrScribe::readLeavingOut(JnInput* in, long long leftOut)
{
    if (!in || !in->fp_)
        return nullptr;
    try {
        return JnAttrReader(in->fp_).readFile(leftOut).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
