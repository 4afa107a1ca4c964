// JsonTest.cpp - bxpack's JSON strings are the JSON library's, whichever
// way they are made.
#include "Json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The library's text of a string, with DEL escaped as bxpack writes it.
std::string libraryText(const std::string& text)
{
    std::string out = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    for (size_t at = out.find('\x7f'); at != std::string::npos; at = out.find('\x7f', at))
        out.replace(at, 1, "\\u007f");
    return out;
}

// ASCII texts are escaped a byte at a time, the others by the library: both
// give the library's text, for every byte, alone and among others.
TEST(JsonTest, QuotedTextsAreTheLibrarysText)
{
    for (int c = 0; c < 256; ++c) {
        const std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
        EXPECT_EQ(jsonQuoted(text), libraryText(text)) << "byte " << c;
    }
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        const int top = round % 2 ? 256 : 128;  // ASCII only, then any byte
        for (char& c : text)
            c = static_cast<char>(random() % 4 ? 0x20 + random() % 0x5f : random() % top);
        EXPECT_EQ(jsonQuoted(text), libraryText(text)) << text;
    }
}

// Stretches of a text laid out apart, each continuing where the layout that
// writes them stands, join into the text laid out whole.
TEST(JsonTest, StretchesLaidOutApartJoinIntoTheWhole)
{
    const Json value = Json::parse(R"({"a": 1, "items": [{"x": [1, 2]}, "s", {"x": []}, null], "z": {"q": true}})");
    const std::vector<std::string> inlined = {"/items/*/x"};
    for (size_t split = 0; split <= value["items"].size(); ++split) {
        JsonLayout layout(inlined);
        layout.openObject();
        layout.add(value["a"], "a");
        layout.openArray("items");
        for (size_t i = 0; i < split; ++i)
            layout.add(value["items"][i]);
        std::string text = layout.pending();
        JsonLayout items, rest;
        items.continueAfter(layout, false);
        for (size_t i = split; i < value["items"].size(); ++i)
            items.add(value["items"][i]);
        text += items.pending();
        layout.continueAfter(items, false);
        layout.close();
        rest.continueAfter(layout);
        rest.add(value["z"], "z");
        text += layout.pending() + rest.pending();
        layout.continueAfter(rest, false);
        layout.close();
        EXPECT_EQ(text + layout.take(), jsonText(value, inlined)) << split;
    }
}

}  // namespace
