// InspectText.h - a part's inspection text (BxPart::toInspectString) laid
// out on any thread from plain data read on the host's.
//
// A report holds the inspection text of every part; made by the parts, they
// would cost the host's thread a catalog lookup and two printf calls for
// each line. The catalog texts are read once instead, and kept as templates
// that are laid out by substitution where that gives the same bytes.
#ifndef BXPACK_INSPECT_TEXT_H
#define BXPACK_INSPECT_TEXT_H

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A message text with slots for its arguments, which are strings.
class MessageTemplate {
public:
    // Arguments up to this long are laid out as the formatter lays them out.
    static const size_t kLongest = 4096;

    typedef std::function<std::string(const std::vector<std::string>& args)> Formatter;

    // Learns what format makes of argCount arguments; false when it is not
    // their substitution into fixed text, for all of up to kLongest bytes
    // (a width or a precision, say).
    bool learn(size_t argCount, const Formatter& format);
    // Appends the text with args in its slots (as many as learn was given).
    void layOut(std::string& text, const std::string_view* args) const;

private:
    struct Piece {
        std::string literal;  // first,
        int arg;              // then this argument; -1 for none
    };
    std::vector<Piece> pieces_;
};

// The inspection texts of parts as BxPart::toInspectString makes them, from
// a Heading and reference lines. Made on the host's thread; the layouts may
// run on any.
class InspectLayout {
public:
    // What the part's text says, as it says it (each at most
    // MessageTemplate::kLongest bytes long). Not for a local part with a
    // suggested base name, whose text may propose a name: it must be the
    // part's own.
    struct Heading {
        std::string_view name;  // getInspectName
        std::string_view url;
        std::string_view packagedAs;
        std::string_view mappedFrom, mappedTo;
        std::string_view outputPath;
    };

    // Reads the catalog texts that inspection texts are made of.
    InspectLayout();
    InspectLayout(const InspectLayout&) = delete;
    InspectLayout& operator=(const InspectLayout&) = delete;

    // False when the catalog's texts are not laid out by substitution: then
    // every text must be the part's own.
    bool usable() const { return usable_; }

    // A reference's line: its start (labels and separator), its target's
    // URL when it has one, and its end.
    struct ReferenceLine {
        std::string start, end;
    };
    // Host's thread only: the line of a reference with flags that names
    // generatedBy as what made it ("" for nothing), kept for as long as this
    // lives; null when the reference's own line is not laid out so.
    const ReferenceLine* referenceLine(int flags, const char* generatedBy);

    // The text up to the reference lines.
    void layOutHeading(std::string& text, const Heading& heading) const;

private:
    bool usable_ = true;
    MessageTemplate authorUrl_, pkgAs_, mappingUsed_, outputLoc_;  // by their catalog keys
    std::map<int, ReferenceLine> plainLines_;  // by flags, naming nothing
    std::deque<ReferenceLine> namingLines_;
    int lastFlags_ = 0;
    const ReferenceLine* lastLine_ = nullptr;  // plainLines_'s for lastFlags_
};

#endif
