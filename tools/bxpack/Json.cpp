// Json.cpp - the layout of bxpack's JSON text, and reading it safely.
#include "Json.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// value, a string, as the library writes it, with each byte sequence that
// is not UTF-8 as U+FFFD; and DEL escaped, a control character as the others.
void appendEscaped(std::string& out, const Json& value)
{
    const size_t start = out.size();
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (size_t at = out.find('\x7f', start); at != std::string::npos; at = out.find('\x7f', at))
        out.replace(at, 1, "\\u007f");
}

// What the library writes for each ASCII byte inside a string, without the
// quotes (DEL escaped as a control character), or "" for a byte that stands
// for itself: an ASCII text is escaped a byte at a time as the library would
// escape it whole, and only text with other bytes goes through the library.
const std::array<std::string, 128>& asciiEscapes()
{
    static const std::array<std::string, 128> escapes = [] {
        std::array<std::string, 128> table;
        for (int c = 0; c < 128; ++c) {
            if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\')
                continue;
            std::string quoted;
            appendEscaped(quoted, Json(std::string(1, static_cast<char>(c))));
            table[c] = quoted.substr(1, quoted.size() - 2);
        }
        return table;
    }();
    return escapes;
}

// One pass over text: a byte that is not ASCII sends the whole text through
// the library, from the quote on.
void appendString(std::string& out, std::string_view text)
{
    const std::array<std::string, 128>& table = asciiEscapes();
    const size_t start = out.size();
    out += '"';
    size_t run = 0;  // where the bytes not appended yet begin
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\')
            continue;  // most bytes (names, URLs, paths)
        if (u >= 0x80) {
            out.resize(start);
            appendEscaped(out, Json(text));
            return;
        }
        out.append(text.data() + run, i - run);
        out += table[u];
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

template <typename Number>
void appendNumber(std::string& out, Number number)
{
    char digits[24];  // any 64-bit integer fits
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// value, which holds no array or object, as JSON text: the library's text,
// made here for the common kinds without its serializer.
void appendScalar(std::string& out, const Json& value)
{
    if (value.is_string()) {
        appendString(out, value.get_ref<const std::string&>());
    } else if (value.is_null()) {
        out += "null";
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
    } else if (value.is_number_unsigned()) {
        appendNumber(out, value.get<Json::number_unsigned_t>());
    } else if (value.is_number_integer()) {
        appendNumber(out, value.get<Json::number_integer_t>());
    } else {
        out += value.dump();
    }
}

// A library message without the library's "[json.exception...] " prefix.
std::string plainMessage(const char* what)
{
    const std::string text = what;
    const size_t end = text.find("] ");
    return text.rfind("[json.exception.", 0) == 0 && end != std::string::npos ? text.substr(end + 2) : text;
}

bool fail(std::string& why, const std::string& where, const std::string& what)
{
    why = (where.empty() ? "the top-level value" : "\"" + where + "\"") + " " + what;
    return false;
}

bool matchesAt(const Json& value, const Json& schema, std::string& where, std::string& why)
{
    if (schema.is_string()) {
        const std::string& type = schema.get_ref<const std::string&>();
        if (type == "string" ? value.is_string() : type == "integer" ? value.is_number_integer() : value.is_boolean())
            return true;
        return fail(why, where, type == "integer" ? "is not an integer" : "is not a " + type);
    }
    const size_t whereSize = where.size();
    if (schema.is_array()) {
        if (!value.is_array())
            return fail(why, where, "is not an array");
        for (size_t i = 0; i < value.size(); ++i) {
            where += "[" + std::to_string(i) + "]";
            if (!matchesAt(value[i], schema[0], where, why))
                return false;
            where.resize(whereSize);
        }
        return true;
    }
    if (!value.is_object())
        return fail(why, where, "is not an object");
    for (const auto& member : schema.items()) {
        std::string name = member.key();
        const bool mayBeNull = !name.empty() && name.back() == '?';
        if (mayBeNull)
            name.pop_back();
        const auto found = value.find(name);
        if (found == value.end())
            return fail(why, where, "has no member \"" + name + "\"");
        if (mayBeNull && found->is_null())
            continue;
        where += (where.empty() ? "" : ".") + name;
        if (!matchesAt(*found, member.value(), where, why))
            return false;
        where.resize(whereSize);
    }
    return true;
}

}  // namespace

void JsonLayout::newline()
{
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
}

// The separator and the name that go before a value.
void JsonLayout::beginValue(std::string_view name)
{
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    if (!level.empty)
        out_ += level.inlined ? ", " : ",";
    level.empty = false;
    if (!level.inlined)
        newline();
    if (level.object) {
        appendString(out_, name);
        out_ += ": ";
    }
}

void JsonLayout::open(bool object, std::string_view name)
{
    beginValue(name);
    const size_t pathSize = path_.size();
    // What an inlined container holds is inlined whatever its path: the
    // path is left as it is.
    bool inlined = !levels_.empty() && levels_.back().inlined;
    if (!inlined && !levels_.empty()) {
        path_ += '/';
        path_ += levels_.back().object ? name : "*";
    }
    inlined = inlined || std::find(inlined_.begin(), inlined_.end(), path_) != inlined_.end();
    out_ += object ? '{' : '[';
    levels_.push_back({object, inlined, true, pathSize});
}

void JsonLayout::close()
{
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.inlined)
        newline();
    out_ += level.object ? '}' : ']';
    path_.resize(level.pathSize);
}

void JsonLayout::add(const Json& value, std::string_view name)
{
    if (!value.is_structured()) {
        beginValue(name);
        appendScalar(out_, value);
        return;
    }
    const bool object = value.is_object();
    open(object, name);
    for (auto item = value.begin(); item != value.end(); ++item)
        add(*item, object ? std::string_view(item.key()) : std::string_view());
    close();
}

void JsonLayout::addText(std::string_view text, std::string_view name)
{
    beginValue(name);
    appendString(out_, text);
}

void JsonLayout::addLaidOut(std::string_view json, std::string_view name)
{
    beginValue(name);
    out_ += json;
}

std::string& JsonLayout::beginLaidOut(std::string_view name)
{
    beginValue(name);
    return out_;
}

void JsonLayout::continueAfter(const JsonLayout& at, bool afterValue)
{
    inlined_ = at.inlined_;
    levels_ = at.levels_;
    path_ = at.path_;
    out_.clear();
    if (afterValue && !levels_.empty())
        levels_.back().empty = false;
}

std::string JsonLayout::take()
{
    out_ += '\n';
    return std::move(out_);
}

std::string jsonText(const Json& value, const std::vector<std::string>& inlined)
{
    JsonLayout layout(inlined);
    layout.add(value);
    return layout.take();
}

std::string jsonQuoted(std::string_view text)
{
    std::string out;
    appendString(out, text);
    return out;
}

void appendJsonQuoted(std::string& out, std::string_view text)
{
    appendString(out, text);
}

// What goes deeper than maxDepth is dropped as it is read, then refused: the
// library's parser does not recurse, but copying, comparing or laying out a
// value does.
bool parseJson(std::string_view text, Json& value, std::string& why, int maxDepth)
{
    bool tooDeep = false;
    const Json::parser_callback_t bound = [&tooDeep, maxDepth](int depth, Json::parse_event_t, Json&) {
        if (depth > maxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    try {
        value = Json::parse(text.begin(), text.end(), bound);
    } catch (const Json::exception& e) {
        why = plainMessage(e.what());
        return false;
    }
    if (tooDeep) {
        why = "values are nested more than " + std::to_string(maxDepth) + " deep";
        return false;
    }
    return true;
}

bool matchesSchema(const Json& value, const Json& schema, std::string& why)
{
    std::string where;
    return matchesAt(value, schema, where, why);
}
