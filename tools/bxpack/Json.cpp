// Json.cpp - the JSON writer: layout and string escapes.
#include "Json.h"

#include <cstdio>
#include <utility>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t utf8Length(std::string_view text, size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return 1;
    // The sequence's length, its smallest value (shorter forms are overlong)
    // and the lead byte's share of the value.
    size_t length = 0;
    unsigned min = 0;
    unsigned value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string JsonWriter::quote(std::string_view text)
{
    std::string out;
    appendQuoted(out, text);
    return out;
}

// Runs of bytes that need no escape (printable ASCII but the quote and the
// backslash, and valid UTF-8 sequences) are copied whole.
void JsonWriter::appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    size_t run = 0;  // where the bytes not copied yet begin
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        size_t length = 0;
        if (c >= 0x80 && (length = utf8Length(text, i)) > 0) {
            i += length;
            continue;
        }
        out.append(text.data() + run, i - run);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
            }
            break;
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

std::string JsonWriter::take()
{
    out_ += '\n';
    return std::move(out_);
}

void JsonWriter::newline()
{
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    if (!level.empty)
        out_ += level.inlined ? ", " : ",";
    if (!level.inlined)
        newline();
    level.empty = false;
}

bool JsonWriter::inlined() const
{
    return !levels_.empty() && levels_.back().inlined;
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendQuoted(out_, name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::beginObject(bool inlined)
{
    beforeValue();
    out_ += '{';
    levels_.push_back(Level{inlined || this->inlined()});
}

void JsonWriter::beginArray(bool inlined)
{
    beforeValue();
    out_ += '[';
    levels_.push_back(Level{inlined || this->inlined()});
}

void JsonWriter::end(char bracket)
{
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.inlined)
        newline();
    out_ += bracket;
}

void JsonWriter::endObject()
{
    end('}');
}

void JsonWriter::endArray()
{
    end(']');
}

void JsonWriter::value(std::string_view text)
{
    beforeValue();
    appendQuoted(out_, text);
}

void JsonWriter::value(const char* text)
{
    if (!text) {
        null();
        return;
    }
    value(std::string_view(text));
}

void JsonWriter::value(long long number)
{
    beforeValue();
    out_ += std::to_string(number);
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    out_ += "null";
}
