/// @file
/// QuorlUrl.h - a parsed URL with RFC 1808 components and relative resolution.
#ifndef QUORL_URL_H
#define QUORL_URL_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// A parsed URL with RFC 1808 components and relative resolution.
///
/// A URL is immutable once built. Its text is always the assembly of its
/// components, escaping a separator that a component could not hold otherwise,
/// so components that differ never share a text and two URLs are equal exactly
/// when their texts are equal. Parsing the text of a parsed or resolved URL
/// gives the same components again. A literal NULL second argument is
/// ambiguous: use the one-argument constructor, or a typed null.
class QuorlUrl {
public:
    explicit QuorlUrl(const char* text);                  ///< Parses text alone.
    QuorlUrl(const char* text, const char* baseText);     ///< baseText is always null: parses text alone.
    QuorlUrl(const char* text, const QuorlUrl* base);     ///< text resolved against base (RFC 1808); a null base parses text alone.
    /// The URL of these components (null for absent); a component that its
    /// place cannot hold as written is escaped so that it reads back there.
    QuorlUrl(const char* scheme, const char* netloc, const char* path,
             const char* params, const char* query, const char* fragment);
    QuorlUrl(const QuorlUrl&);  ///< A copy.
    ~QuorlUrl();
    bool operator==(const QuorlUrl&) const;  ///< The same text.
    bool operator!=(const QuorlUrl&) const;  ///< Not the same text.

    // Read-only components: null when absent, never empty for "absent".
    const char* scheme;    ///< Without ":"; null when absent.
    const char* netloc;    ///< Without "//"; null when absent.
    const char* path;      ///< Keeps its leading "/"; null when absent.
    const char* params;    ///< Without ";"; null when absent.
    const char* query;     ///< Without "?"; null when absent.
    const char* fragment;  ///< Without "#"; null when absent.
    const char* text;      ///< The whole URL; never null ("" for empty input).

private:
    QuorlUrl& operator=(const QuorlUrl&) = delete;

    // How the text is assembled from the components, in this order:
    //     [scheme ":"] ["//" netloc] [path] [";" params] ["?" query] ["#" fragment]
    // Parsing (RFC 1808 section 2.4) never yields components that need more
    // than this, so a parsed text is kept exactly and reparses to the same
    // components. The component constructor takes any texts; the ones no
    // parse can produce are written so that each still lands in its own
    // place, and reparsing such a text gives the adjusted components:
    //   - a character that would end its component early is written as a
    //     percent escape: "/" and "#" in the netloc, ";" "?" "#" in the path,
    //     "?" "#" in the params, "#" in the query ("%2F", "%23", "%3B", "%3F");
    //   - after a netloc, a path not starting with "/" is written after a "/",
    //     and an empty path followed by params or a query is written as "/";
    //   - a path starting with "//" and no netloc is written after "/.", so
    //     that it does not read as a netloc;
    //   - a path whose start would read as a scheme ("a:b", with no scheme
    //     and no netloc) is written after "./";
    //   - an empty path writes nothing and reads back absent;
    //   - an empty scheme, or one with characters other than letters, digits,
    //     "+", "-" and ".", is written as given and reads back into the path.
    // Because of the escapes, components that differ only by a separator never
    // share a text; a literal "%23" and an escaped "#" do. A resolved URL is
    // the parse of its assembled text, so it always round-trips.
    enum { SCHEME, NETLOC, PATH, PARAMS, QUERY, FRAGMENT, COMPONENT_COUNT };
    typedef std::optional<std::string_view> Piece;  // nullopt when absent
    typedef std::array<Piece, COMPONENT_COUNT> Pieces;

    // The components of text (RFC 1808 section 2.4), as views into it.
    static Pieces parse(std::string_view text);
    // Steps 1 to 6 of the resolution of the reference in parts against this
    // base; a merged path is kept in merged, which parts may then view.
    void resolve(Pieces& parts, std::string& merged) const;
    Pieces pieces() const;
    // Assembles the text of parts into data_, with the components after it,
    // and points the public members at them; false when the text had to
    // adjust a component, so that it parses back to other components. parts
    // may view anything but data_.
    bool finish(const Pieces& parts);

    // The text, a NUL, then each component present followed by a NUL: one
    // allocation for the whole URL.
    std::string data_;
    size_t textLength_ = 0;
};

#endif
