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

static bool isPlain(unsigned char c)
{
    return c >= 0x20 && c < 0x7f && c != '\\' && c != '"';
}

// Runs of plain bytes are copied whole.
static void appendEscaped(std::string& line, const std::string& text)
{
    size_t run = 0;  // where the bytes not copied yet begin
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isPlain(c))
            continue;
        line.append(text, run, i - run);
        if (c == '\\' || c == '"') {
            line += '\\';
            line += static_cast<char>(c);
        } else {
            line += "\\x";
            line += kHexDigits[c >> 4];
            line += kHexDigits[c & 0xf];
        }
        run = i + 1;
    }
    line.append(text, run, std::string::npos);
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

namespace {

// The lines of a file being written, made in a buffer that goes to the file
// in large writes, and the line forms that both writers share.
class LineOutput {
public:
    explicit LineOutput(FILE* fp) : fp_(fp) {}

    std::string& text() { return out_; }

    void beginLine(size_t indent)
    {
        lineOpen_ = true;
        lineStart_ = out_.size();
        out_.append(indent, ' ');
    }

    // A line too long for the reader is dropped, and the writing stops.
    bool endLine()
    {
        lineOpen_ = false;
        if (out_.size() - lineStart_ > kMaxLineLength) {
            out_.resize(lineStart_);
            return false;
        }
        out_ += '\n';
        return out_.size() < kFlushSize || flush();
    }

    void appendNumber(long long number)
    {
        char digits[24];  // any long long fits
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
        out_.append(digits, end.ptr);
    }

    // The count that ends a dictionary's opening line ("dict " or "d ").
    bool dictCount(size_t count, int depth)
    {
        if (depth > kMaxDepth || count > static_cast<size_t>(kMaxCount))
            return false;
        appendNumber(static_cast<long long>(count));
        return endLine();
    }

    bool dictEnd(size_t indent)
    {
        beginLine(indent);
        out_ += "end";
        return endLine();
    }

    bool attributeLine(int id, size_t count, size_t indent)
    {
        if (count > static_cast<size_t>(kMaxCount))
            return false;
        beginLine(indent);
        out_ += "attr ";
        appendNumber(id);
        out_ += ' ';
        appendNumber(static_cast<long long>(count));
        const char* name = JnAttrRegistry::getName(id);
        if (name && std::strlen(name) <= kMaxNameLength) {
            out_ += " # ";
            appendEscaped(out_, name);
        }
        return endLine();
    }

    // The line of a value that is no dictionary; null is a gap.
    bool scalarLine(const Value* value, size_t indent)
    {
        beginLine(indent);
        switch (value ? value->kind : Value::ABSENT) {
        case Value::ABSENT:
        case Value::DICT:
            out_ += '-';
            break;
        case Value::INT32:
            out_ += "i ";
            appendNumber(value->i);
            break;
        case Value::FLOAT:
            out_ += "f ";
            out_ += formatFloat(value->f);
            break;
        case Value::BOOLEAN:
            out_ += value->b ? "b 1" : "b 0";
            break;
        case Value::STRING:
            out_ += "s \"";
            appendEscaped(out_, value->s);
            out_ += '"';
            break;
        }
        return endLine();
    }

    // What was written before a refusal stays written; the line begun does not.
    bool finish(bool written)
    {
        if (lineOpen_)
            out_.resize(lineStart_);
        return flush() && written;
    }

private:
    bool flush()
    {
        const bool written = std::fwrite(out_.data(), 1, out_.size(), fp_) == out_.size();
        out_.clear();
        return written;
    }

    static const size_t kFlushSize = size_t(1) << 16;
    FILE* fp_;
    std::string out_;
    size_t lineStart_ = 0;
    bool lineOpen_ = false;
};

}  // namespace

class JnAttrWriter {
public:
    explicit JnAttrWriter(FILE* fp) : out_(fp) {}

    bool writeFile(const JnAttributeDict& dict)
    {
        out_.beginLine(0);
        out_.text() += kVersionLine;
        if (!out_.endLine())
            return false;
        out_.beginLine(0);
        out_.text() += "dict ";
        return out_.finish(writeDict(dict, 0, 0));
    }

private:
    // The dictionary's opening text ("dict " or "d ") is on the line begun,
    // which gets its count.
    bool writeDict(const JnAttributeDict& dict, int depth, size_t indent)
    {
        if (!out_.dictCount(dict.attrs_.size(), depth))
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
            return out_.scalarLine(value, indent);
        out_.beginLine(indent);
        out_.text() += "d ";
        return writeDict(*value->dict, depth + 1, indent);
    }

    LineOutput out_;
};

// The stream keeps one frame per dictionary begun and not yet ended, and the
// values of the attribute begun in a list of its own, reused from attribute
// to attribute so that its texts keep their room.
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
    std::vector<Value> values;
    size_t length = 0;  // of the open attribute's list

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
        return out.dictCount(count, depth);
    }

    // A fresh value at index of the open attribute; null for a negative index.
    Value* slot(int index)
    {
        if (failed || !attrOpen || index < 0) {
            failed = failed || !attrOpen;
            return nullptr;
        }
        const size_t position = static_cast<size_t>(index);
        if (position >= values.size())
            values.resize(position + 1);
        for (size_t gap = length; gap < position; ++gap)
            values[gap].kind = Value::ABSENT;
        length = std::max(length, position + 1);
        return &values[position];
    }
};

JnAttrStream::JnAttrStream(JnOutput* out) : rep_(nullptr)
{
    if (!out || !out->fp_)
        return;
    try {
        rep_ = new Rep(out->fp_);
        rep_->out.beginLine(0);
        rep_->out.text() += kVersionLine;
        rep_->failed = !rep_->out.endLine();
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
        rep.out.beginLine(0);
        rep.out.text() += "dict ";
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
        if (!rep.out.attributeLine(id, 1, outer.indent + 2))
            return false;
        rep.out.beginLine(indent);
        rep.out.text() += "d ";
        return rep.beginDict(static_cast<size_t>(count), indent, depth);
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
        rep.length = 0;
        return true;
    });
}

void JnAttrStream::endAttribute()
{
    guarded(rep_, [](Rep& rep) {
        if (!rep.attrOpen)
            return false;
        rep.attrOpen = false;
        const size_t indent = rep.frames.back().indent + 2;
        if (!rep.out.attributeLine(rep.attrId, rep.length, indent))
            return false;
        for (size_t v = 0; v < rep.length; ++v) {
            if (!rep.out.scalarLine(&rep.values[v], indent + 2))
                return false;
        }
        return true;
    });
}

void JnAttrStream::setInt32(int32_t v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        if (Value* value = rep.slot(index)) {
            value->kind = Value::INT32;
            value->i = v;
        }
        return true;
    });
}

void JnAttrStream::setFloat(float v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        if (Value* value = rep.slot(index)) {
            value->kind = Value::FLOAT;
            value->f = v;
        }
        return true;
    });
}

void JnAttrStream::setBoolean(JnBool v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        if (Value* value = rep.slot(index)) {
            value->kind = Value::BOOLEAN;
            value->b = v ? 1 : 0;
        }
        return true;
    });
}

// As on a dictionary, a null text sets nothing.
void JnAttrStream::setString(const char* v, int index)
{
    guarded(rep_, [v, index](Rep& rep) {
        if (!v)
            return true;
        if (Value* value = rep.slot(index)) {
            value->kind = Value::STRING;
            value->s.assign(v);
        }
        return true;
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
