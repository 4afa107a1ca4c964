// Utf16.h - documents written in UTF-16 for tests, from UTF-8 literals.
#ifndef BX_TEST_UTF16_H
#define BX_TEST_UTF16_H

#include <string>
#include <string_view>

// text (ASCII and Latin-1 only, as UTF-8) in UTF-16, after a byte order mark.
inline std::string utf16(std::string_view text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0 && i + 1 < text.size())
            c = static_cast<unsigned char>(((c & 0x1F) << 6) | (text[++i] & 0x3F));
        out += bigEndian ? '\0' : static_cast<char>(c);
        out += bigEndian ? static_cast<char>(c) : '\0';
    }
    return out;
}

#endif
