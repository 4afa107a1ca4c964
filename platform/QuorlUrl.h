// QuorlUrl.h - a parsed URL with RFC 1808 components and relative resolution.
//
// A URL is immutable once built. Its text is always the assembly of its
// components, and parsing that text again gives the same components, so two
// URLs are equal exactly when their texts are equal.
#ifndef QUORL_URL_H
#define QUORL_URL_H

#include <string>

class QuorlUrl {
public:
    explicit QuorlUrl(const char* text);                  // parse alone
    QuorlUrl(const char* text, const char* baseText);     // baseText is always null: parse alone
    QuorlUrl(const char* text, const QuorlUrl* base);     // RFC 1808 resolution; null base: parse alone
    QuorlUrl(const char* scheme, const char* netloc, const char* path,
             const char* params, const char* query, const char* fragment);
    QuorlUrl(const QuorlUrl&);
    ~QuorlUrl();
    bool operator==(const QuorlUrl&) const;
    bool operator!=(const QuorlUrl&) const;

    // Read-only components: null when absent, never empty for "absent".
    const char* scheme;    // without ':'
    const char* netloc;    // without '//'
    const char* path;      // keeps its leading '/'
    const char* params;    // without ';'
    const char* query;     // without '?'
    const char* fragment;  // without '#'
    const char* text;      // the whole URL; never null ("" for empty input)

private:
    QuorlUrl& operator=(const QuorlUrl&) = delete;

    enum { SCHEME, NETLOC, PATH, PARAMS, QUERY, FRAGMENT, COMPONENT_COUNT };
    struct Component {
        bool present = false;
        std::string value;
    };

    void parse(const char* text);
    void resolve(const char* text, const QuorlUrl& base);
    void finish();  // assembles text_ and points the public members at the storage

    Component parts_[COMPONENT_COUNT];
    std::string text_;
};

#endif
