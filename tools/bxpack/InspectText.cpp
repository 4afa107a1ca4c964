// InspectText.cpp - inspection texts laid out from templates of the
// catalog's texts.
#include "InspectText.h"

#include <BxMsgs.h>
#include <BxRef.h>
#include <JnString.h>

namespace {

// What stands for argument arg while a template is learned.
std::string marker(size_t arg)
{
    // Argument 1, for instance, becomes the three bytes \x01, B and \x02; the control bytes keep a
    // plain capital letter in the catalog's text from passing for a slot.
    return {'\x01', static_cast<char>('A' + arg), '\x02'};
}

// The catalog's text for key with args (one or two).
std::string message(BxMsgs::msgKey key, const std::vector<std::string>& args)
{
    if (args.size() == 1)
        return BxMsgs::getMsg(key, 1000, 1, args[0].c_str());
    // An args with no strings would also come here and index past its end, so the templates
    // learned through this function must have one or two arguments.
    return BxMsgs::getMsg(key, 1000, 2, args[0].c_str(), args[1].c_str());
}

}  // namespace

// Formats the markers once, cuts the result into pieces where they turn up, then checks the pieces
// against format itself with four sets of trial arguments. After a failure pieces_ is empty, so
// layOut would append nothing.
bool MessageTemplate::learn(size_t argCount, const Formatter& format)
{
    pieces_.clear();
    // Each argument has its own letter, counted up from 'A' in the markers and from 'a' in the
    // trials.
    if (argCount > 26)
        return false;
    std::vector<std::string> markers;
    for (size_t arg = 0; arg < argCount; ++arg)
        markers.push_back(marker(arg));
    const std::string text = format(markers);
    Piece piece{"", -1};
    for (size_t at = 0; at < text.size();) {
        size_t arg = 0;
        while (arg < argCount && text.compare(at, markers[arg].size(), markers[arg]) != 0)
            ++arg;
        // No marker starts at this byte, so it is fixed text. "By \x01A\x02!" becomes the pieces
        // {"By ", 0} and {"!", -1}.
        if (arg == argCount) {
            piece.literal += text[at++];
            continue;
        }
        piece.arg = static_cast<int>(arg);
        pieces_.push_back(std::move(piece));
        piece = {"", -1};
        at += markers[arg].size();
    }
    // The text after the last marker, which may be empty, so a learned template has at least one
    // piece.
    pieces_.push_back(std::move(piece));

    // A width shows with no bytes or one, a precision with the most; a
    // literal that looks like a marker, with other bytes.
    std::vector<std::vector<std::string>> trials(4);
    for (size_t arg = 0; arg < argCount; ++arg) {
        trials[0].emplace_back();
        // The lengths differ as well as the letters ("a", then "bb"), so swapped arguments would
        // show.
        trials[1].push_back(std::string(arg + 1, static_cast<char>('a' + arg)));
        trials[2].push_back(std::string(kLongest, static_cast<char>('a' + arg)));
        // The markers go in reverse order: of two arguments, the first holds the second's marker.
        // The percent signs show whether the formatter reads its arguments as formats.
        trials[3].push_back("%s%%\\" + marker(argCount - 1 - arg));
    }
    for (const std::vector<std::string>& args : trials) {
        const std::vector<std::string_view> views(args.begin(), args.end());
        std::string laidOut;
        layOut(laidOut, views.data());
        if (laidOut != format(args)) {
            pieces_.clear();
            return false;
        }
    }
    return true;
}

void MessageTemplate::layOut(std::string& text, const std::string_view* args) const
{
    for (const Piece& piece : pieces_) {
        text += piece.literal;
        if (piece.arg >= 0)
            text += args[piece.arg];
    }
}

InspectLayout::InspectLayout()
{
    const auto learn = [this](MessageTemplate& layout, BxMsgs::msgKey key, size_t argCount) {
        // learn stands before the && so that it runs for each template, even once usable_ is
        // false.
        usable_ = layout.learn(argCount, [key](const std::vector<std::string>& args) { return message(key, args); })
                  && usable_;
    };
    learn(authorUrl_, BxMsgs::AUTHOR_URL, 1);
    learn(pkgAs_, BxMsgs::PKG_AS, 1);
    learn(mappingUsed_, BxMsgs::MAPPING_USED, 2);
    learn(outputLoc_, BxMsgs::OUTPUT_LOC, 1);
}

// The line of a reference to no part is that of one without its target's
// URL.
const InspectLayout::ReferenceLine* InspectLayout::referenceLine(int flags, const char* generatedBy)
{
    const bool naming = generatedBy && *generatedBy;
    // Null until a first plain line is made, so the initial lastFlags_ of 0 is not taken for a
    // hit.
    if (!naming && lastLine_ && flags == lastFlags_)
        return lastLine_;
    auto plain = plainLines_.find(flags);
    if (plain == plainLines_.end()) {
        const BxRef ref(nullptr, nullptr, flags, nullptr);
        std::string start = ref.toInspectString().getString();
        // The target's URL has to fit between the start and the newline, so a text that does not
        // end in one cannot be split.
        if (start.empty() || start.back() != '\n')
            return nullptr;
        start.pop_back();
        // A map's elements stay where they are as others are added, which keeps the returned
        // pointers and lastLine_ valid.
        plain = plainLines_.emplace(flags, ReferenceLine{std::move(start), "\n"}).first;
    }
    const std::string& start = plain->second.start;
    if (!naming) {
        lastFlags_ = flags;
        return lastLine_ = &plain->second;
    }
    const BxRef ref(nullptr, nullptr, flags, generatedBy);
    const JnString line = ref.toInspectString();
    const std::string_view text(line.getString(), static_cast<size_t>(line.getLength()));
    // Naming a maker may only add text after the plain start. With a start of "S" and a line "S by
    // G\n", the end becomes " by G\n" and the URL goes between them.
    if (text.substr(0, start.size()) != start)
        return nullptr;
    // Adding at the end of a deque moves no element, so lines handed out earlier stay valid.
    return &namingLines_.emplace_back(ReferenceLine{start, std::string(text.substr(start.size()))});
}

void InspectLayout::layOutHeading(std::string& text, const Heading& heading) const
{
    text += heading.name;
    text += "\n\n";
    // Laid out even for an empty URL, unlike the optional lines below.
    authorUrl_.layOut(text, &heading.url);
    if (!heading.packagedAs.empty())
        pkgAs_.layOut(text, &heading.packagedAs);
    // One side is enough for the line; the other is then laid out as empty text.
    if (!heading.mappedFrom.empty() || !heading.mappedTo.empty()) {
        const std::string_view mapping[] = {heading.mappedFrom, heading.mappedTo};
        mappingUsed_.layOut(text, mapping);
    }
    if (!heading.outputPath.empty())
        outputLoc_.layOut(text, &heading.outputPath);
    text += "\n\n";
}
