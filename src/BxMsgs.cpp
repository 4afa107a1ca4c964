// BxMsgs.cpp - looks message texts up in the catalog, falls back to the
// built-in defaults, and formats the caller's arguments into a shared buffer.
//
// A catalog is site-supplied data, yet its texts become printf formats. So a
// catalog text is used only when it reads no more arguments than were passed
// (else the key's name is shown) and reads each of them as the same kind as
// the built-in text does (else the built-in text is used).
#include "BxMsgsP.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

struct Conversion {
    int position;  // n of "%n$", or 0 for a conversion that takes the next argument
    ArgKind kind;
};

// Reads the conversion whose '%' (not "%%") is just before p, leaving p on
// its last character. False for anything the library never passes arguments
// for: '*' widths and precisions (they read an extra int), %n, %p, wide
// strings, integers wider than int, long double, and malformed conversions.
bool readConversion(const char*& p, Conversion& conversion)
{
    const int kMaxPosition = 9999;
    conversion.position = 0;
    const char* start = p;
    int number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && number <= kMaxPosition)
        number = number * 10 + (*p++ - '0');
    if (*p == '$' && p != start) {
        if (number < 1 || number > kMaxPosition)
            return false;
        conversion.position = number;
        ++p;
    } else {
        p = start;
    }

    while (*p && std::strchr("-+ #0'I", *p))
        ++p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '*')
        return false;
    if (*p == '.') {
        ++p;
        if (*p == '*')
            return false;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    bool hasLength = false;
    bool widerThanInt = false;  // the library passes int, which "h" and "hh" read but longer ones do not
    while (*p && std::strchr("hlLqjzZt", *p)) {
        hasLength = true;
        widerThanInt = widerThanInt || *p != 'h';
        ++p;
    }

    switch (*p) {
    case 's':
        conversion.kind = ArgKind::String;
        return !hasLength;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        conversion.kind = ArgKind::Integer;
        return !widerThanInt;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        conversion.kind = ArgKind::Floating;
        return !hasLength;
    default:
        return false;
    }
}

// kinds[i] becomes the kind of argument i+1 that text reads. False when a
// conversion fails readConversion, when positional and sequential conversions
// are mixed, when a position is read as two kinds, or when the positions leave
// a gap (printf cannot know the type of an argument it skips).
bool readArgumentKinds(const char* text, std::vector<ArgKind>& kinds)
{
    bool positional = false;
    bool sequential = false;
    for (const char* p = text; p && *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        Conversion conversion;
        if (!readConversion(p, conversion))
            return false;
        if (conversion.position)
            positional = true;
        else
            sequential = true;
        if (positional && sequential)
            return false;

        size_t index = conversion.position ? conversion.position - 1 : kinds.size();
        if (index >= kinds.size())
            kinds.resize(index + 1, ArgKind::Unused);
        if (kinds[index] != ArgKind::Unused && kinds[index] != conversion.kind)
            return false;
        kinds[index] = conversion.kind;
    }
    return std::find(kinds.begin(), kinds.end(), ArgKind::Unused) == kinds.end();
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

// The format for key, or null when there is none (see badKeyText).
const char* chooseFormat(BxMsgs::msgKey key, int numArgs)
{
    const char* builtIn = BxMsgsP::getDefault(key);
    nl_catd handle = BxMsgsP::getCatalog();
    const char* format = handle == kNoCatalog ? builtIn : catgets(handle, 1, key, builtIn);
    if (!format)
        return nullptr;
    if (!fitsArgs(format, numArgs))
        return BxMsgsP::getKey(key);
    if (format != builtIn && !BxMsgsP::conversionsAgree(format, builtIn))
        format = builtIn;
    if (format && !fitsArgs(format, numArgs))
        return BxMsgsP::getKey(key);
    return format;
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
    std::vector<ArgKind> textKinds;
    std::vector<ArgKind> referenceKinds;
    if (!readArgumentKinds(text, textKinds) || !readArgumentKinds(reference, referenceKinds))
        return false;
    return textKinds.size() <= referenceKinds.size()
           && std::equal(textKinds.begin(), textKinds.end(), referenceKinds.begin());
}

const char* BxMsgs::getMsg(msgKey key, int maxLength, int numArgs, ...)
{
    const char* format = chooseFormat(key, numArgs);
    if (!format)
        return badKeyText(key);

    va_list args;
    va_start(args, numArgs);
    const char* text = formatIntoBuffer(format, maxLength, args);
    va_end(args);
    return text;
}
