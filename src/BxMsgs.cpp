// BxMsgs.cpp - looks message texts up in the catalog, falls back to the
// built-in defaults, and formats the caller's arguments into a shared buffer.
//
// A catalog is site-supplied data, yet its texts become printf formats. So a
// catalog text is used only when it reads no more arguments than were passed
// (else the key's name is shown) and reads each of them as the same kind, with
// the same field width and precision, as the built-in text does (else the
// built-in text is used): a wrong kind crashes printf, and a width makes the
// shared buffer as large as the width says.
#include "BxMsgsP.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct KeyEntry {
    const char* name;
    const char* text;
};

const KeyEntry kKeyTable[] = {
#define BX_MSG(number, name, text) {#name, text},
#include "BxMsgsTable.inc"
#undef BX_MSG
};
const int kKeyCount = sizeof(kKeyTable) / sizeof(kKeyTable[0]);

const char sCatalogName[] = "BxMsgs.cat";
const nl_catd kNoCatalog = reinterpret_cast<nl_catd>(-1);

nl_catd catalog = kNoCatalog;
bool tried = false;
std::vector<char> sMsgBuf;    // grows, never shrinks; its size is its capacity
std::vector<char> fallback;   // the bad-key text

enum class ArgKind { Unused, String, Integer, Floating };

// The C standard's length modifiers: hh, h, l, ll, j, z, t, L.
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

const int kAbsent = -1;  // a conversion's width or precision when it has none

struct Conversion {
    int position;   // n of "%n$", or 0 for a conversion that takes the next argument
    ArgKind kind;
    bool hasFlags;
    int width;      // kAbsent, or the digits' value (at most INT_MAX)
    int precision;  // kAbsent, or the digits' value ("." alone is 0)
};

// How a text reads one argument.
struct Argument {
    ArgKind kind = ArgKind::Unused;
    int width = kAbsent;
    int precision = kAbsent;

    bool operator==(const Argument& other) const
    {
        return kind == other.kind && width == other.width && precision == other.precision;
    }
    bool operator!=(const Argument& other) const { return !(*this == other); }
};

// Reads the digits at p; a value past INT_MAX reads as INT_MAX.
int readNumber(const char*& p)
{
    long long number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        number = std::min<long long>(number * 10 + (*p - '0'), INT_MAX);
    return static_cast<int>(number);
}

// Reads one length modifier at p, if there is one.
Length readLength(const char*& p)
{
    struct Modifier {
        const char* text;
        Length length;
    };
    // Longer before shorter: "hh" is one modifier, not two.
    const Modifier kModifiers[] = {
        {"hh", Length::Char}, {"h", Length::Short},  {"ll", Length::LongLong}, {"l", Length::Long},
        {"j", Length::IntMax}, {"z", Length::Size},  {"t", Length::PtrDiff},   {"L", Length::LongDouble},
    };
    for (const Modifier& modifier : kModifiers) {
        const size_t size = std::strlen(modifier.text);
        if (std::strncmp(p, modifier.text, size) == 0) {
            p += size;
            return modifier.length;
        }
    }
    return Length::None;
}

// Reads the conversion whose '%' (not "%%") is just before p, leaving p on
// its last character. False for anything the library never passes arguments
// for: '*' widths and precisions (they read an extra int), %n, %p, wide
// characters and strings, integers wider than int, long double, lengths
// outside the C standard's (a second length letter is no conversion), and
// malformed conversions.
bool readConversion(const char*& p, Conversion& conversion)
{
    const int kMaxPosition = 9999;
    conversion.position = 0;
    const char* start = p;
    int number = readNumber(p);
    if (*p == '$' && p != start) {
        if (number < 1 || number > kMaxPosition)
            return false;
        conversion.position = number;
        ++p;
    } else {
        p = start;
    }

    conversion.hasFlags = false;
    for (; *p && std::strchr("-+ #0'I", *p); ++p)
        conversion.hasFlags = true;
    if (*p == '*')
        return false;
    conversion.width = std::isdigit(static_cast<unsigned char>(*p)) ? readNumber(p) : kAbsent;
    conversion.precision = kAbsent;
    if (*p == '.') {
        ++p;
        if (*p == '*')
            return false;
        conversion.precision = readNumber(p);
    }
    const Length length = readLength(p);

    // The library passes int, which "hh" and "h" read (as promoted), but
    // nothing wider; and const char* and double, which no length fits.
    switch (*p) {
    case 's':
        conversion.kind = ArgKind::String;
        return length == Length::None;
    case 'c':
        conversion.kind = ArgKind::Integer;
        return length == Length::None;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        conversion.kind = ArgKind::Integer;
        return length == Length::None || length == Length::Char || length == Length::Short;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        conversion.kind = ArgKind::Floating;
        return length == Length::None;
    default:
        return false;
    }
}

// Every conversion of text, in order. False when one fails readConversion.
bool readConversions(const char* text, std::vector<Conversion>& conversions)
{
    for (const char* p = text; p && *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        Conversion conversion;
        if (!readConversion(p, conversion))
            return false;
        conversions.push_back(conversion);
    }
    return true;
}

// arguments[i] becomes how conversions read argument i+1. False when
// positional and sequential conversions are mixed, when a position is read in
// two ways, or when the positions leave a gap (printf cannot know the type of
// an argument it skips).
bool collectArguments(const std::vector<Conversion>& conversions, std::vector<Argument>& arguments)
{
    bool positional = false;
    bool sequential = false;
    for (const Conversion& conversion : conversions) {
        if (conversion.position)
            positional = true;
        else
            sequential = true;
        if (positional && sequential)
            return false;

        Argument argument;
        argument.kind = conversion.kind;
        argument.width = conversion.width;
        argument.precision = conversion.precision;
        size_t index = conversion.position ? conversion.position - 1 : arguments.size();
        if (index >= arguments.size())
            arguments.resize(index + 1);
        if (arguments[index].kind != ArgKind::Unused && arguments[index] != argument)
            return false;
        arguments[index] = argument;
    }
    return std::none_of(arguments.begin(), arguments.end(),
                        [](const Argument& argument) { return argument.kind == ArgKind::Unused; });
}

bool readArguments(const char* text, std::vector<Argument>& arguments)
{
    std::vector<Conversion> conversions;
    return readConversions(text, conversions) && collectArguments(conversions, arguments);
}

const KeyEntry* findEntry(BxMsgs::msgKey key)
{
    if (key < 1 || key > kKeyCount)
        return nullptr;
    return &kKeyTable[key - 1];
}

bool fitsArgs(const char* format, int numArgs)
{
    return BxMsgsP::countArgs(format) <= numArgs;
}

const char* badKeyText(int key)
{
    const char* const kBadKeyFormat = "**Bad message id #%d for catalog %s**";
    int length = std::snprintf(nullptr, 0, kBadKeyFormat, key, sCatalogName);
    fallback.assign(length + 1, '\0');
    std::snprintf(fallback.data(), fallback.size(), kBadKeyFormat, key, sCatalogName);
    return fallback.data();
}

// Formats into sMsgBuf, which holds at least maxLength + 5 bytes and grows to
// whatever the finished text needs.
const char* formatIntoBuffer(const char* format, int maxLength, va_list args)
{
    // A text without conversions formats as itself; the inspection texts
    // are mostly such words, a few per reference.
    if (!strchr(format, '%')) {
        const size_t length = strlen(format);
        const size_t needed = std::max(static_cast<size_t>(std::max(maxLength, 0)) + 5, length + 1);
        if (sMsgBuf.size() < needed)
            sMsgBuf.assign(needed, '\0');
        memcpy(sMsgBuf.data(), format, length + 1);
        return sMsgBuf.data();
    }
    va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);

    size_t wanted = static_cast<size_t>(std::max(maxLength, 0)) + 5;
    size_t needed = std::max(wanted, static_cast<size_t>(std::max(length, 0)) + 1);
    if (sMsgBuf.size() < needed)
        sMsgBuf.assign(needed, '\0');
    if (std::vsnprintf(sMsgBuf.data(), sMsgBuf.size(), format, args) < 0)
        sMsgBuf[0] = '\0';
    return sMsgBuf.data();
}

// What the catalog holds for key: its own text, else the built-in one.
const char* catalogAnswer(BxMsgs::msgKey key)
{
    const char* builtIn = BxMsgsP::getDefault(key);
    nl_catd handle = BxMsgsP::getCatalog();
    return handle == kNoCatalog ? builtIn : catgets(handle, 1, key, builtIn);
}

const char* formatMessage(const char* catalogText, BxMsgs::msgKey key, int maxLength, int numArgs,
                          va_list args)
{
    const char* format = BxMsgsP::chooseFormat(key, catalogText, numArgs);
    if (!format)
        return badKeyText(key);
    return formatIntoBuffer(format, maxLength, args);
}

}  // namespace

nl_catd BxMsgsP::getCatalog()
{
    if (!tried) {
        catalog = catopen(sCatalogName, NL_CAT_LOCALE);
        tried = true;
    }
    return catalog;
}

int BxMsgsP::countArgs(const char* text)
{
    if (!text)
        return 0;
    int count = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++count;
    }
    return count;
}

const char* BxMsgsP::getDefault(BxMsgs::msgKey key)
{
    const KeyEntry* entry = findEntry(key);
    return entry ? entry->text : nullptr;
}

const char* BxMsgsP::getKey(BxMsgs::msgKey key)
{
    const KeyEntry* entry = findEntry(key);
    return entry ? entry->name : nullptr;
}

bool BxMsgsP::conversionsAgree(const char* text, const char* reference)
{
    std::vector<Argument> textArguments;
    std::vector<Argument> referenceArguments;
    if (!readArguments(text, textArguments) || !readArguments(reference, referenceArguments))
        return false;
    return textArguments.size() <= referenceArguments.size()
           && std::equal(textArguments.begin(), textArguments.end(), referenceArguments.begin());
}

bool BxMsgsP::isPlainStringFormat(const char* format, int maxStrings)
{
    std::vector<Conversion> conversions;
    if (!format || !readConversions(format, conversions))
        return false;
    for (const Conversion& conversion : conversions) {
        if (conversion.kind != ArgKind::String || conversion.hasFlags || conversion.width != kAbsent
            || conversion.precision != kAbsent)
            return false;
    }
    std::vector<Argument> arguments;
    return collectArguments(conversions, arguments)
           && arguments.size() <= static_cast<size_t>(std::max(maxStrings, 0));
}

const char* BxMsgsP::chooseFormat(BxMsgs::msgKey key, const char* catalogText, int numArgs)
{
    const char* builtIn = getDefault(key);
    const char* format = catalogText;
    if (!format)
        return nullptr;
    if (!fitsArgs(format, numArgs))
        return getKey(key);
    if (format != builtIn && !conversionsAgree(format, builtIn))
        format = builtIn;
    if (format && !fitsArgs(format, numArgs))
        return getKey(key);
    return format;
}

const char* BxMsgsP::getMsgFrom(const char* catalogText, BxMsgs::msgKey key, int maxLength,
                                int numArgs, ...)
{
    va_list args;
    va_start(args, numArgs);
    const char* text = formatMessage(catalogText, key, maxLength, numArgs, args);
    va_end(args);
    return text;
}

const char* BxMsgs::getMsg(msgKey key, int maxLength, int numArgs, ...)
{
    // The catalog is opened once, so a text without arguments is the same
    // every time: inspection texts ask for a few per reference.
    if (numArgs == 0 && key >= 1 && key <= kKeyCount) {
        static std::vector<std::unique_ptr<std::string>> formatted(kKeyCount + 1);
        std::unique_ptr<std::string>& text = formatted[key];
        if (!text) {
            va_list none;
            va_start(none, numArgs);
            text.reset(new std::string(formatMessage(catalogAnswer(key), key, maxLength, 0, none)));
            va_end(none);
        }
        return text->c_str();
    }
    va_list args;
    va_start(args, numArgs);
    const char* text = formatMessage(catalogAnswer(key), key, maxLength, numArgs, args);
    va_end(args);
    return text;
}
