// Json.h - bxpack's JSON: values of nlohmann's JSON library with their
// members in the order they were added, laid out as text for people to read
// and diff, and read back with a bound on nesting.
//
// Strings are the raw bytes of URLs and file names, which need not be valid
// UTF-8. Valid UTF-8 is written unchanged; a byte sequence that is not valid
// becomes U+FFFD, so the text is always valid JSON.
#ifndef BXPACK_JSON_H
#define BXPACK_JSON_H

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// value as text ending in a newline, indented two spaces a level, so that a
// report reads and diffs well. A container at one of the paths in inlined
// stays on one line, and so does everything inside it: a path names object
// members by "/" and their name, and "/*" stands for any item of an array
// ("/parts/*/mapping").
std::string jsonText(const Json& value, const std::vector<std::string>& inlined = {});

// jsonText a value at a time, for a text too large to hold as one value:
// open a container, add the values in it (each named when the container is
// an object), close it.
class JsonLayout {
public:
    explicit JsonLayout(std::vector<std::string> inlined = {}) : inlined_(std::move(inlined)) {}

    void add(const Json& value, std::string_view name = {});
    // A string value, without a value made of it first.
    void addText(std::string_view text, std::string_view name = {});
    // A value already laid out as jsonText does at this place (on one line).
    void addLaidOut(std::string_view json, std::string_view name = {});
    // The same, with the value appended by the caller to the text returned,
    // before anything else is added.
    std::string& beginLaidOut(std::string_view name = {});
    void openObject(std::string_view name = {}) { open(true, name); }
    void openArray(std::string_view name = {}) { open(false, name); }
    void close();

    // The text, ending in a newline; the layout is done.
    std::string take();
    // The text laid out since it was last emptied: a caller that streams the
    // text writes it out and empties it now and then.
    std::string& pending() { return out_; }
    // Goes on from where at is, with none of at's text, and as if at's
    // innermost container held one more value when afterValue: a stretch of
    // a long text is laid out on its own, to follow what at lays out next
    // (or, afterValue, what follows that).
    void continueAfter(const JsonLayout& at, bool afterValue = true);

private:
    struct Level {
        bool object;
        bool inlined;
        bool empty;
        size_t pathSize;  // of path_ outside the container
    };

    void beginValue(std::string_view name);
    void open(bool object, std::string_view name);
    void newline();

    std::vector<std::string> inlined_;
    std::vector<Level> levels_;
    std::string out_;
    std::string path_;  // of the innermost open container
};

// text as a JSON string literal, quotes included, as jsonText writes it.
std::string jsonQuoted(std::string_view text);
void appendJsonQuoted(std::string& out, std::string_view text);  // jsonQuoted(text) appended to out

// Reads text that holds one JSON value nested at most maxDepth deep; false
// with why filled (where and what) when it holds anything else.
bool parseJson(std::string_view text, Json& value, std::string& why, int maxDepth = 64);

// Whether value has the shape that schema gives, also a JSON value: a string
// names a type ("string", "integer" or "boolean"), an array of one item the
// type of every item, an object the members that must be there (others are
// let be), where a name ending in "?" may also be null. When not, why says
// which value is not what it should be.
bool matchesSchema(const Json& value, const Json& schema, std::string& why);

#endif
