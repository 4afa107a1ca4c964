// catalog_fuzz.cpp - libFuzzer target for hostile message catalog texts.
//
// The input is a key number (first byte), a choice of argument values and
// lengths (second byte) and the catalog text for that key (the rest, up to a
// NUL). The text is formatted through the same path as getMsg, with the
// arguments the library passes for that key: one per conversion of the
// built-in text, of its kind. A formatter of its own decides whether the text
// is safe (every conversion a kind the built-in text reads at that position,
// with no width, precision or length beyond "h"/"hh" on integers, all
// positional or all sequential, no gap) and what it prints; getMsg's choice
// and result must match: the catalog text formatted, the built-in text
// formatted, the key's name, or the bad-key text. The target traps otherwise.
#include "../src/BxMsgsP.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

struct Value {
    char kind;  // 's' const char*, 'd' int, 'f' double
    std::string text;
    int integer;
    double floating;
};

// printf of one value; the trailing 0 keeps a format without conversions
// from being a format without arguments.
template <typename... Args>
std::string printed(const char* format, Args... args)
{
    int length = std::snprintf(nullptr, 0, format, args..., 0);
    require(length >= 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, args..., 0);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string printedValue(const std::string& spec, const Value& value)
{
    if (value.kind == 's')
        return printed(spec.c_str(), value.text.c_str());
    if (value.kind == 'd')
        return printed(spec.c_str(), value.integer);
    return printed(spec.c_str(), value.floating);
}

// The kind of each argument the built-in text reads ("%s", "%d", "%f", "%n$s").
std::vector<char> builtInKinds(const char* text)
{
    std::vector<char> kinds;
    size_t next = 0;
    for (const char* p = text; p && *p; ++p) {
        if (*p != '%')
            continue;
        if (*++p == '%')
            continue;
        size_t index = next++;
        if (std::isdigit(static_cast<unsigned char>(*p)) && p[1] == '$') {
            index = static_cast<size_t>(*p - '1');
            p += 2;
        }
        require(std::strchr("sdf", *p) != nullptr);  // a new kind in the table: teach it here
        if (index >= kinds.size())
            kinds.resize(index + 1, 0);
        kinds[index] = *p;
    }
    return kinds;
}

char kindOf(char conversion)
{
    if (conversion == 's')
        return 's';
    if (conversion && std::strchr("cdiouxX", conversion))
        return 'd';
    if (conversion && std::strchr("fFeEgGaA", conversion))
        return 'f';
    return 0;
}

// What text prints with values, one conversion at a time; false when the
// text reads something other than values allow.
bool formatSafely(const std::string& text, const std::vector<Value>& values, std::string& out)
{
    std::vector<bool> used(values.size(), false);
    bool positional = false;
    bool sequential = false;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (++i < text.size() && text[i] == '%') {
            out += '%';
            continue;
        }
        size_t digits = i;
        size_t position = 0;  // leading zeros allowed, as printf reads them
        for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits)
            position = std::min<size_t>(position * 10 + (text[digits] - '0'), 1000);
        size_t index = 0;
        if (digits > i && digits < text.size() && text[digits] == '$') {
            if (position < 1 || position > values.size())
                return false;
            index = position - 1;
            positional = true;
            i = digits + 1;
        } else {
            index = next++;
            sequential = true;
        }
        if ((positional && sequential) || index >= values.size())
            return false;

        std::string spec = "%";
        while (i < text.size() && std::strchr("-+ #0'I", text[i]))
            spec += text[i++];
        std::string length;
        while (i < text.size() && text[i] == 'h' && length.size() < 2)
            length += text[i++];
        const char conversion = i < text.size() ? text[i] : 0;
        const char kind = kindOf(conversion);
        if (!kind || kind != values[index].kind)
            return false;
        if (!length.empty() && !std::strchr("diouxX", conversion))
            return false;
        used[index] = true;
        out += printedValue(spec + length + conversion, values[index]);
    }
    // No gap: the arguments read are 1..k.
    for (size_t i = 1; i < used.size(); ++i) {
        if (used[i] && !used[i - 1])
            return false;
    }
    return true;
}

struct Trial {
    BxMsgs::msgKey key;
    const char* catalogText;
    int maxLength;
    int numArgs;
    std::vector<Value> values;
};

// The format the rules pick, given what formatSafely makes of the text.
const char* expectedFormat(const Trial& trial, bool safe)
{
    const char* builtIn = BxMsgsP::getDefault(trial.key);
    if (BxMsgsP::countArgs(trial.catalogText) > trial.numArgs)
        return BxMsgsP::getKey(trial.key);
    if (safe)
        return trial.catalogText;
    if (builtIn && BxMsgsP::countArgs(builtIn) > trial.numArgs)
        return BxMsgsP::getKey(trial.key);
    return builtIn;
}

template <typename... Args>
void check(const Trial& trial, Args... args)
{
    std::string safeText;
    const bool safe = formatSafely(trial.catalogText, trial.values, safeText);
    const char* format = BxMsgsP::chooseFormat(trial.key, trial.catalogText, trial.numArgs);
    require(format == expectedFormat(trial, safe));

    const std::string result =
        BxMsgsP::getMsgFrom(trial.catalogText, trial.key, trial.maxLength, trial.numArgs, args...);
    if (!format)
        require(result == "**Bad message id #" + std::to_string(trial.key) + " for catalog BxMsgs.cat**");
    else if (format == trial.catalogText)
        require(result == safeText.c_str());  // a %c of 0 ends the text early
    else if (format == BxMsgsP::getDefault(trial.key))
        require(result == printed(format, args...));
    else
        require(result == format);
}

// Calls check with the trial's values as arguments of their own types.
template <typename... Args>
void withArguments(const Trial& trial, size_t i, Args... args)
{
    if (i == trial.values.size()) {
        check(trial, args...);
        return;
    }
    if constexpr (sizeof...(Args) < 3) {  // no built-in text reads more
        const Value& value = trial.values[i];
        if (value.kind == 's')
            withArguments(trial, i + 1, args..., value.text.c_str());
        else if (value.kind == 'd')
            withArguments(trial, i + 1, args..., value.integer);
        else
            withArguments(trial, i + 1, args..., value.floating);
    } else {
        require(false);
    }
}

// Strings of very different lengths, holding conversions and bytes that
// must come out as they are.
std::string stringValue(size_t argument, unsigned choice)
{
    const size_t kLengths[] = {0, 1, 37, 700, 9000};
    const size_t length = kLengths[choice % 5];
    const std::string piece = "<" + std::to_string(argument + 1) + ">%s%n%d\xc3\xa9\xff\t";
    std::string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int kInts[] = {7, 0, -1, 255, 300, INT_MAX, INT_MIN, 65537};
    const double kDoubles[] = {1.1, 0.0, -2.25, 1e300, -1e-300, NAN, INFINITY};
    const int kMaxLengths[] = {1000, 0, 10, 10000};

    Trial trial;
    trial.key = static_cast<BxMsgs::msgKey>(data[0] % 79);  // 0 and 78 are outside the table
    const unsigned choice = data[1];
    const std::string catalogText(reinterpret_cast<const char*>(data) + 2, size - 2);
    trial.catalogText = catalogText.c_str();  // up to the first NUL, as catgets would give it
    trial.maxLength = kMaxLengths[(choice >> 1) % 4];

    const std::vector<char> kinds = builtInKinds(BxMsgsP::getDefault(trial.key));
    for (size_t i = 0; i < kinds.size(); ++i) {
        const unsigned pick = (choice >> 3) + static_cast<unsigned>(i) * 3;
        Value value = {kinds[i], "", kInts[pick % 8], kDoubles[pick % 7]};
        if (value.kind == 's')
            value.text = stringValue(i, pick);
        trial.values.push_back(value);
    }
    // One argument fewer declared than passed: the count rule, not the kinds, decides.
    trial.numArgs = static_cast<int>(kinds.size()) - ((choice & 1) && !kinds.empty() ? 1 : 0);

    withArguments(trial, 0);
    return 0;
}
