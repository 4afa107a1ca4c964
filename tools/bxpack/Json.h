// Json.h - a small JSON writer for bxpack's reports: objects, arrays,
// strings, integers, booleans and null, indented two spaces a level so that
// a report reads and diffs well.
//
// Strings are the raw bytes of URLs and file names, which need not be valid
// UTF-8. Valid UTF-8 passes through unchanged; each byte that is not part of
// a valid sequence becomes U+FFFD, so the output is always valid JSON.
#ifndef BXPACK_JSON_H
#define BXPACK_JSON_H

#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    // An inlined object or array stays on one line, and so does everything
    // inside it.
    void beginObject(bool inlined = false);
    void endObject();
    void beginArray(bool inlined = false);
    void endArray();
    // The name of the next member of the enclosing object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text);  // null writes null
    void value(long long number);
    void value(int number) { value(static_cast<long long>(number)); }
    void value(bool flag);
    void null();

    // The finished text, ending in a newline.
    std::string str() const { return out_ + "\n"; }
    // The same, for a writer that is done: its text is moved out.
    std::string take();

    // text as a JSON string literal, quotes included.
    static std::string quote(std::string_view text);
    // The same, appended to out.
    static void appendQuoted(std::string& out, std::string_view text);

private:
    void beforeValue();
    void newline();
    void end(char bracket);
    bool inlined() const;

    struct Level {
        bool inlined;
        bool empty = true;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

#endif
