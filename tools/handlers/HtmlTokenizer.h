// HtmlTokenizer.h - the tokenization stage of the HTML standard
// (https://html.spec.whatwg.org/multipage/parsing.html#tokenization), over a
// document's bytes as read, giving each token as byte offsets. Not
// installed; not API.
//
// Each state below is named as the standard names it and its code is
// headed by that name; its branches follow the characters the standard
// lists. Where a token's text is not needed (character tokens, comments,
// DOCTYPEs), the tokenizer gives only where it was written, and in the
// states that wait for a few characters (data, RCDATA, RAWTEXT, script
// data, comments) it skips every other byte at once. Nothing is allocated
// per token: the current tag and its attribute list are reused.
//
// Two simplifications keep it short without moving any token boundary:
// - The character reference states are not run: in attribute values they
//   never consume a quote, "&gt;" or white space, so the value ends where it
//   would; decodeHtml decodes the few values that are read.
// - Every DOCTYPE state ends its token at U+003E (>) or at the end of the
//   input, so the DOCTYPE state here stands for all of them.
// Input stream preprocessing turns CR into LF; CR is white space here.
#ifndef BX_HTML_TOKENIZER_H
#define BX_HTML_TOKENIZER_H

#include "HtmlRefRules.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace bxscan {

enum class HtmlState {
    Data,
    RCDATA,
    RAWTEXT,
    ScriptData,
    PLAINTEXT,
    TagOpen,
    EndTagOpen,
    TagName,
    RCDATALessThanSign,
    RCDATAEndTagOpen,
    RCDATAEndTagName,
    RAWTEXTLessThanSign,
    RAWTEXTEndTagOpen,
    RAWTEXTEndTagName,
    ScriptDataLessThanSign,
    ScriptDataEndTagOpen,
    ScriptDataEndTagName,
    ScriptDataEscapeStart,
    ScriptDataEscapeStartDash,
    ScriptDataEscaped,
    ScriptDataEscapedDash,
    ScriptDataEscapedDashDash,
    ScriptDataEscapedLessThanSign,
    ScriptDataEscapedEndTagOpen,
    ScriptDataEscapedEndTagName,
    ScriptDataDoubleEscapeStart,
    ScriptDataDoubleEscaped,
    ScriptDataDoubleEscapedDash,
    ScriptDataDoubleEscapedDashDash,
    ScriptDataDoubleEscapedLessThanSign,
    ScriptDataDoubleEscapeEnd,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentLessThanSign,
    CommentLessThanSignBang,
    CommentLessThanSignBangDash,
    CommentLessThanSignBangDashDash,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    DOCTYPE,
    CDATASection,
    CDATASectionBracket,
    CDATASectionEnd
};

// A start or end tag token.
struct HtmlTag {
    size_t begin = 0;  // its "<"
    size_t end = 0;    // after its ">"
    std::string_view name;  // as written, any case
    bool endTag = false;
    bool selfClosing = false;
    std::vector<HtmlAttribute> attributes;  // in the order written, repeats included
};

// Bytes a waiting state stops at, one table per state.
class ByteSet {
public:
    constexpr explicit ByteSet(const char* bytes) : bits_{}
    {
        for (; *bytes; ++bytes)
            bits_[static_cast<unsigned char>(*bytes) >> 6] |= 1ull << (static_cast<unsigned char>(*bytes) & 63);
    }
    constexpr bool has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

private:
    unsigned long long bits_[4];
};

// Sink receives the tokens:
//   HtmlState startTag(const HtmlTag&)   the state tree construction switches to
//                                         (Data, RCDATA, RAWTEXT, ScriptData, PLAINTEXT)
//   void endTag(const HtmlTag&)
//   void text(size_t begin, size_t end)  character tokens written at [begin, end)
//   void cdata(size_t begin, size_t end) a CDATA section, its markup included
//   void comment(size_t begin, size_t end)  a comment, bogus or not, or a DOCTYPE
//   void dropped(size_t begin, size_t end)  markup that gives no token: "</>"
//   bool cdataAllowed()                  whether the adjusted current node is not HTML
// A run of text may come in more than one piece around tokens.
template <class Sink>
class HtmlTokenizer {
public:
    HtmlTokenizer(std::string_view document, Sink& sink)
        : doc_(document.data()), n_(document.size()), sink_(sink)
    {
    }

    void run();

    // Where the end-of-file token stands: the end of the input, or the start
    // of a tag the input ended in (which is dropped).
    size_t endOfFile() const { return endOfFile_; }

private:
    static bool isAsciiAlpha(unsigned char c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26u; }
    static bool isWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '\r'; }

    // The position of the first byte of stops at or after p_, or n_.
    size_t skipTo(const ByteSet& stops) const
    {
        size_t p = p_;
        while (p < n_ && !stops.has(static_cast<unsigned char>(doc_[p])))
            ++p;
        return p;
    }
    size_t skipTo(char stop) const
    {
        const void* found = std::memchr(doc_ + p_, stop, n_ - p_);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - doc_) : n_;
    }
    bool startsWith(const char* text, bool ignoreCase) const;

    void flushText(size_t upTo)
    {
        if (upTo > textStart_)
            sink_.text(textStart_, upTo);
    }
    void startTag(bool endTag, size_t nameBegin);
    void startAttribute()
    {
        HtmlAttribute attribute;
        attribute.name = std::string_view(doc_ + p_, 0);
        tag_.attributes.push_back(attribute);
    }
    void startValue(char quote)
    {
        HtmlAttribute& attribute = tag_.attributes.back();
        attribute.hasValue = true;
        attribute.quote = quote;
        attribute.valueBegin = attribute.valueEnd = p_;
    }
    void emitTag();
    void emitComment();
    // Whether the end tag whose name runs from nameBegin_ to p_ closes the
    // element whose content is being read.
    bool isAppropriateEndTag() const
    {
        const std::string_view name(doc_ + nameBegin_, p_ - nameBegin_);
        return equalsIgnoreCase(name, lastStartTag_);
    }
    bool temporaryBufferIsScript() const
    {
        return equalsIgnoreCase(std::string_view(doc_ + bufferBegin_, p_ - bufferBegin_), "script");
    }
    void finishAtEndOfInput();

    const char* doc_;
    size_t n_;
    Sink& sink_;
    size_t p_ = 0;
    size_t endOfFile_ = n_;
    HtmlState state_ = HtmlState::Data;
    HtmlState contentState_ = HtmlState::Data;  // the state that character tokens are read in
    size_t textStart_ = 0;   // where the text not yet given to the sink begins
    size_t tokenBegin_ = 0;  // the "<" of the token being read
    size_t nameBegin_ = 0;   // the name of an end tag being matched against lastStartTag_
    size_t bufferBegin_ = 0; // the temporary buffer of the script data double escape states
    std::string lastStartTagStorage_;
    std::string_view lastStartTag_;  // lowercase
    HtmlTag tag_;
};

template <class Sink>
bool HtmlTokenizer<Sink>::startsWith(const char* text, bool ignoreCase) const
{
    const size_t length = std::strlen(text);
    if (n_ - p_ < length)
        return false;
    const std::string_view here(doc_ + p_, length);
    return ignoreCase ? equalsIgnoreCase(here, text) : here == text;
}

template <class Sink>
void HtmlTokenizer<Sink>::startTag(bool endTag, size_t nameBegin)
{
    tag_.begin = tokenBegin_;
    tag_.name = std::string_view(doc_ + nameBegin, 0);
    tag_.endTag = endTag;
    tag_.selfClosing = false;
    tag_.attributes.clear();
}

template <class Sink>
void HtmlTokenizer<Sink>::emitTag()
{
    tag_.end = p_;
    flushText(tag_.begin);
    textStart_ = p_;
    if (tag_.endTag) {
        sink_.endTag(tag_);
        state_ = contentState_ = HtmlState::Data;
        return;
    }
    state_ = contentState_ = sink_.startTag(tag_);
    if (contentState_ != HtmlState::Data) {
        lastStartTagStorage_.assign(tag_.name.data(), tag_.name.size());
        for (char& c : lastStartTagStorage_) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        }
        lastStartTag_ = lastStartTagStorage_;
    }
}

template <class Sink>
void HtmlTokenizer<Sink>::emitComment()
{
    flushText(tokenBegin_);
    sink_.comment(tokenBegin_, p_);
    textStart_ = p_;
    state_ = HtmlState::Data;
}

template <class Sink>
void HtmlTokenizer<Sink>::finishAtEndOfInput()
{
    switch (state_) {
    case HtmlState::TagName:
    case HtmlState::BeforeAttributeName:
    case HtmlState::AttributeName:
    case HtmlState::AfterAttributeName:
    case HtmlState::BeforeAttributeValue:
    case HtmlState::AttributeValueDoubleQuoted:
    case HtmlState::AttributeValueSingleQuoted:
    case HtmlState::AttributeValueUnquoted:
    case HtmlState::AfterAttributeValueQuoted:
    case HtmlState::SelfClosingStartTag:
        // eof-in-tag: the tag is dropped.
        flushText(tokenBegin_);
        endOfFile_ = tokenBegin_;
        return;
    case HtmlState::BogusComment:
    case HtmlState::CommentStart:
    case HtmlState::CommentStartDash:
    case HtmlState::Comment:
    case HtmlState::CommentLessThanSign:
    case HtmlState::CommentLessThanSignBang:
    case HtmlState::CommentLessThanSignBangDash:
    case HtmlState::CommentLessThanSignBangDashDash:
    case HtmlState::CommentEndDash:
    case HtmlState::CommentEnd:
    case HtmlState::CommentEndBang:
    case HtmlState::DOCTYPE:
        emitComment();
        return;
    case HtmlState::CDATASection:
    case HtmlState::CDATASectionBracket:
    case HtmlState::CDATASectionEnd:
        flushText(tokenBegin_);
        sink_.cdata(tokenBegin_, n_);
        return;
    default:
        flushText(n_);
        return;
    }
}

template <class Sink>
void HtmlTokenizer<Sink>::run()
{
    static constexpr ByteSet kComment("<-");
    static constexpr ByteSet kScriptDataEscaped("-<");
    static constexpr ByteSet kAttributeValueUnquoted("\t\n\f\r >");
    static constexpr ByteSet kTagName("\t\n\f\r />");
    static constexpr ByteSet kAttributeName("\t\n\f\r />=");

    while (true) {
        if (p_ >= n_) {
            finishAtEndOfInput();
            return;
        }
        const char c = doc_[p_];
        switch (state_) {
        // ---- Data state ----
        case HtmlState::Data: {
            // U+003C LESS-THAN SIGN (<): switch to the tag open state. U+0026
            // AMPERSAND (&), U+0000 NULL and anything else: character tokens.
            p_ = skipTo('<');
            if (p_ >= n_)
                continue;
            tokenBegin_ = p_++;
            state_ = HtmlState::TagOpen;
            break;
        }
        // ---- RCDATA state ----
        case HtmlState::RCDATA:
            // U+003C LESS-THAN SIGN (<): switch to the RCDATA less-than sign state.
            p_ = skipTo('<');
            if (p_ >= n_)
                continue;
            tokenBegin_ = p_++;
            state_ = HtmlState::RCDATALessThanSign;
            break;
        // ---- RAWTEXT state ----
        case HtmlState::RAWTEXT:
            // U+003C LESS-THAN SIGN (<): switch to the RAWTEXT less-than sign state.
            p_ = skipTo('<');
            if (p_ >= n_)
                continue;
            tokenBegin_ = p_++;
            state_ = HtmlState::RAWTEXTLessThanSign;
            break;
        // ---- Script data state ----
        case HtmlState::ScriptData:
            // U+003C LESS-THAN SIGN (<): switch to the script data less-than sign state.
            p_ = skipTo('<');
            if (p_ >= n_)
                continue;
            tokenBegin_ = p_++;
            state_ = HtmlState::ScriptDataLessThanSign;
            break;
        // ---- PLAINTEXT state ----
        case HtmlState::PLAINTEXT:
            // Everything to the end of the input is character tokens.
            p_ = n_;
            break;
        // ---- Tag open state ----
        case HtmlState::TagOpen:
            if (c == '!') {
                // U+0021 EXCLAMATION MARK (!)
                ++p_;
                state_ = HtmlState::MarkupDeclarationOpen;
            } else if (c == '/') {
                // U+002F SOLIDUS (/)
                ++p_;
                state_ = HtmlState::EndTagOpen;
            } else if (isAsciiAlpha(c)) {
                // ASCII alpha: create a new start tag token, reconsume in the tag name state.
                startTag(false, p_);
                state_ = HtmlState::TagName;
            } else if (c == '?') {
                // U+003F QUESTION MARK (?): a comment token, reconsumed in the bogus comment state.
                state_ = HtmlState::BogusComment;
            } else {
                // Anything else: "<" is a character token; reconsume in the data state.
                state_ = HtmlState::Data;
            }
            break;
        // ---- End tag open state ----
        case HtmlState::EndTagOpen:
            if (isAsciiAlpha(c)) {
                // ASCII alpha: create a new end tag token, reconsume in the tag name state.
                startTag(true, p_);
                state_ = HtmlState::TagName;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): missing-end-tag-name; nothing is emitted.
                ++p_;
                flushText(tokenBegin_);
                sink_.dropped(tokenBegin_, p_);
                textStart_ = p_;
                state_ = HtmlState::Data;
            } else {
                // Anything else: a comment token, reconsumed in the bogus comment state.
                state_ = HtmlState::BogusComment;
            }
            break;
        // ---- Tag name state ----
        case HtmlState::TagName: {
            // Anything else (ASCII upper alpha, U+0000 NULL included): part of the name.
            const size_t nameBegin = static_cast<size_t>(tag_.name.data() - doc_);
            p_ = skipTo(kTagName);
            tag_.name = std::string_view(doc_ + nameBegin, p_ - nameBegin);
            if (p_ >= n_)
                continue;
            if (isWhitespace(doc_[p_])) {
                // U+0009 CHARACTER TABULATION, U+000A LINE FEED, U+000C FORM FEED, U+0020 SPACE
                state_ = HtmlState::BeforeAttributeName;
            } else if (doc_[p_] == '/') {
                // U+002F SOLIDUS (/)
                state_ = HtmlState::SelfClosingStartTag;
            } else {
                // U+003E GREATER-THAN SIGN (>): emit the current tag token.
                ++p_;
                emitTag();
                continue;
            }
            ++p_;
            break;
        }
        // ---- RCDATA less-than sign state ----
        case HtmlState::RCDATALessThanSign:
            // U+002F SOLIDUS (/): set the temporary buffer to "", switch to the RCDATA end tag open state.
            if (c == '/') {
                ++p_;
                state_ = HtmlState::RCDATAEndTagOpen;
            } else {
                state_ = HtmlState::RCDATA;
            }
            break;
        // ---- RCDATA end tag open state ----
        case HtmlState::RCDATAEndTagOpen:
            // ASCII alpha: create a new end tag token, reconsume in the RCDATA end tag name state.
            if (isAsciiAlpha(c)) {
                nameBegin_ = p_;
                state_ = HtmlState::RCDATAEndTagName;
            } else {
                state_ = HtmlState::RCDATA;
            }
            break;
        // ---- RAWTEXT less-than sign state ----
        case HtmlState::RAWTEXTLessThanSign:
            // U+002F SOLIDUS (/): set the temporary buffer to "", switch to the RAWTEXT end tag open state.
            if (c == '/') {
                ++p_;
                state_ = HtmlState::RAWTEXTEndTagOpen;
            } else {
                state_ = HtmlState::RAWTEXT;
            }
            break;
        // ---- RAWTEXT end tag open state ----
        case HtmlState::RAWTEXTEndTagOpen:
            // ASCII alpha: create a new end tag token, reconsume in the RAWTEXT end tag name state.
            if (isAsciiAlpha(c)) {
                nameBegin_ = p_;
                state_ = HtmlState::RAWTEXTEndTagName;
            } else {
                state_ = HtmlState::RAWTEXT;
            }
            break;
        // ---- Script data less-than sign state ----
        case HtmlState::ScriptDataLessThanSign:
            if (c == '/') {
                // U+002F SOLIDUS (/): set the temporary buffer to "", switch to the script data end tag open state.
                ++p_;
                state_ = HtmlState::ScriptDataEndTagOpen;
            } else if (c == '!') {
                // U+0021 EXCLAMATION MARK (!): switch to the script data escape start state.
                ++p_;
                state_ = HtmlState::ScriptDataEscapeStart;
            } else {
                state_ = HtmlState::ScriptData;
            }
            break;
        // ---- Script data end tag open state ----
        case HtmlState::ScriptDataEndTagOpen:
            // ASCII alpha: create a new end tag token, reconsume in the script data end tag name state.
            if (isAsciiAlpha(c)) {
                nameBegin_ = p_;
                state_ = HtmlState::ScriptDataEndTagName;
            } else {
                state_ = HtmlState::ScriptData;
            }
            break;
        // ---- RCDATA end tag name state, RAWTEXT end tag name state, Script
        // data end tag name state, Script data escaped end tag name state ----
        case HtmlState::RCDATAEndTagName:
        case HtmlState::RAWTEXTEndTagName:
        case HtmlState::ScriptDataEndTagName:
        case HtmlState::ScriptDataEscapedEndTagName: {
            // ASCII alpha: append to the tag name and the temporary buffer.
            if (isAsciiAlpha(c)) {
                ++p_;
                break;
            }
            // White space, U+002F SOLIDUS (/) and U+003E GREATER-THAN SIGN (>)
            // act on an appropriate end tag token only; anything else
            // reconsumes in the state the characters belong to.
            const bool appropriate = (isWhitespace(c) || c == '/' || c == '>') && isAppropriateEndTag();
            if (!appropriate) {
                state_ = state_ == HtmlState::RCDATAEndTagName    ? HtmlState::RCDATA
                         : state_ == HtmlState::RAWTEXTEndTagName ? HtmlState::RAWTEXT
                         : state_ == HtmlState::ScriptDataEndTagName ? HtmlState::ScriptData
                                                                     : HtmlState::ScriptDataEscaped;
                break;
            }
            startTag(true, nameBegin_);
            tag_.name = std::string_view(doc_ + nameBegin_, p_ - nameBegin_);
            ++p_;
            if (c == '>') {
                emitTag();
                continue;
            }
            state_ = c == '/' ? HtmlState::SelfClosingStartTag : HtmlState::BeforeAttributeName;
            break;
        }
        // ---- Script data escape start state ----
        case HtmlState::ScriptDataEscapeStart:
            // U+002D HYPHEN-MINUS (-): switch to the script data escape start dash state.
            if (c == '-') {
                ++p_;
                state_ = HtmlState::ScriptDataEscapeStartDash;
            } else {
                state_ = HtmlState::ScriptData;
            }
            break;
        // ---- Script data escape start dash state ----
        case HtmlState::ScriptDataEscapeStartDash:
            // U+002D HYPHEN-MINUS (-): switch to the script data escaped dash dash state.
            if (c == '-') {
                ++p_;
                state_ = HtmlState::ScriptDataEscapedDashDash;
            } else {
                state_ = HtmlState::ScriptData;
            }
            break;
        // ---- Script data escaped state ----
        case HtmlState::ScriptDataEscaped:
            p_ = skipTo(kScriptDataEscaped);
            if (p_ >= n_)
                continue;
            if (doc_[p_] == '-') {
                // U+002D HYPHEN-MINUS (-): switch to the script data escaped dash state.
                state_ = HtmlState::ScriptDataEscapedDash;
            } else {
                // U+003C LESS-THAN SIGN (<): switch to the script data escaped less-than sign state.
                tokenBegin_ = p_;
                state_ = HtmlState::ScriptDataEscapedLessThanSign;
            }
            ++p_;
            break;
        // ---- Script data escaped dash state ----
        case HtmlState::ScriptDataEscapedDash:
            if (c == '-') {
                // U+002D HYPHEN-MINUS (-): switch to the script data escaped dash dash state.
                ++p_;
                state_ = HtmlState::ScriptDataEscapedDashDash;
            } else if (c == '<') {
                // U+003C LESS-THAN SIGN (<): switch to the script data escaped less-than sign state.
                tokenBegin_ = p_++;
                state_ = HtmlState::ScriptDataEscapedLessThanSign;
            } else {
                ++p_;
                state_ = HtmlState::ScriptDataEscaped;
            }
            break;
        // ---- Script data escaped dash dash state ----
        case HtmlState::ScriptDataEscapedDashDash:
            if (c == '-') {
                // U+002D HYPHEN-MINUS (-): stay.
                ++p_;
            } else if (c == '<') {
                // U+003C LESS-THAN SIGN (<): switch to the script data escaped less-than sign state.
                tokenBegin_ = p_++;
                state_ = HtmlState::ScriptDataEscapedLessThanSign;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): switch to the script data state.
                ++p_;
                state_ = HtmlState::ScriptData;
            } else {
                ++p_;
                state_ = HtmlState::ScriptDataEscaped;
            }
            break;
        // ---- Script data escaped less-than sign state ----
        case HtmlState::ScriptDataEscapedLessThanSign:
            if (c == '/') {
                // U+002F SOLIDUS (/): set the temporary buffer to "", switch to the script data escaped end tag open state.
                ++p_;
                state_ = HtmlState::ScriptDataEscapedEndTagOpen;
            } else if (isAsciiAlpha(c)) {
                // ASCII alpha: set the temporary buffer to "", reconsume in the script data double escape start state.
                bufferBegin_ = p_;
                state_ = HtmlState::ScriptDataDoubleEscapeStart;
            } else {
                state_ = HtmlState::ScriptDataEscaped;
            }
            break;
        // ---- Script data escaped end tag open state ----
        case HtmlState::ScriptDataEscapedEndTagOpen:
            // ASCII alpha: create a new end tag token, reconsume in the script data escaped end tag name state.
            if (isAsciiAlpha(c)) {
                nameBegin_ = p_;
                state_ = HtmlState::ScriptDataEscapedEndTagName;
            } else {
                state_ = HtmlState::ScriptDataEscaped;
            }
            break;
        // ---- Script data double escape start state ----
        case HtmlState::ScriptDataDoubleEscapeStart:
            if (isWhitespace(c) || c == '/' || c == '>') {
                // White space, U+002F SOLIDUS (/), U+003E GREATER-THAN SIGN (>):
                // double escaped when the temporary buffer is "script".
                state_ = temporaryBufferIsScript() ? HtmlState::ScriptDataDoubleEscaped : HtmlState::ScriptDataEscaped;
                ++p_;
            } else if (isAsciiAlpha(c)) {
                // ASCII alpha: append to the temporary buffer.
                ++p_;
            } else {
                state_ = HtmlState::ScriptDataEscaped;
            }
            break;
        // ---- Script data double escaped state ----
        case HtmlState::ScriptDataDoubleEscaped:
            p_ = skipTo(kScriptDataEscaped);
            if (p_ >= n_)
                continue;
            // U+002D HYPHEN-MINUS (-): switch to the script data double escaped dash state.
            // U+003C LESS-THAN SIGN (<): switch to the script data double escaped less-than sign state.
            state_ = doc_[p_] == '-' ? HtmlState::ScriptDataDoubleEscapedDash
                                     : HtmlState::ScriptDataDoubleEscapedLessThanSign;
            ++p_;
            break;
        // ---- Script data double escaped dash state ----
        case HtmlState::ScriptDataDoubleEscapedDash:
            // U+002D HYPHEN-MINUS (-), U+003C LESS-THAN SIGN (<), anything else.
            state_ = c == '-'   ? HtmlState::ScriptDataDoubleEscapedDashDash
                     : c == '<' ? HtmlState::ScriptDataDoubleEscapedLessThanSign
                                : HtmlState::ScriptDataDoubleEscaped;
            ++p_;
            break;
        // ---- Script data double escaped dash dash state ----
        case HtmlState::ScriptDataDoubleEscapedDashDash:
            // U+002D HYPHEN-MINUS (-): stay. U+003C LESS-THAN SIGN (<), U+003E
            // GREATER-THAN SIGN (>): to the script data state. Anything else.
            if (c == '<')
                state_ = HtmlState::ScriptDataDoubleEscapedLessThanSign;
            else if (c == '>')
                state_ = HtmlState::ScriptData;
            else if (c != '-')
                state_ = HtmlState::ScriptDataDoubleEscaped;
            ++p_;
            break;
        // ---- Script data double escaped less-than sign state ----
        case HtmlState::ScriptDataDoubleEscapedLessThanSign:
            // U+002F SOLIDUS (/): set the temporary buffer to "", switch to the script data double escape end state.
            if (c == '/') {
                ++p_;
                bufferBegin_ = p_;
                state_ = HtmlState::ScriptDataDoubleEscapeEnd;
            } else {
                state_ = HtmlState::ScriptDataDoubleEscaped;
            }
            break;
        // ---- Script data double escape end state ----
        case HtmlState::ScriptDataDoubleEscapeEnd:
            if (isWhitespace(c) || c == '/' || c == '>') {
                // White space, U+002F SOLIDUS (/), U+003E GREATER-THAN SIGN (>):
                // escaped again when the temporary buffer is "script".
                state_ = temporaryBufferIsScript() ? HtmlState::ScriptDataEscaped : HtmlState::ScriptDataDoubleEscaped;
                ++p_;
            } else if (isAsciiAlpha(c)) {
                ++p_;
            } else {
                state_ = HtmlState::ScriptDataDoubleEscaped;
            }
            break;
        // ---- Before attribute name state ----
        case HtmlState::BeforeAttributeName:
            if (isWhitespace(c)) {
                ++p_;  // white space: ignore
            } else if (c == '/' || c == '>') {
                // U+002F SOLIDUS (/), U+003E GREATER-THAN SIGN (>): reconsume in the after attribute name state.
                state_ = HtmlState::AfterAttributeName;
            } else {
                // U+003D EQUALS SIGN (=) starts a name "="; anything else starts a
                // name and is reconsumed in the attribute name state.
                startAttribute();
                if (c == '=')
                    ++p_;
                state_ = HtmlState::AttributeName;
            }
            break;
        // ---- Attribute name state ----
        case HtmlState::AttributeName: {
            // Anything else (ASCII upper alpha, U+0000 NULL, U+0022 ("), U+0027
            // ('), U+003C (<) included): part of the name.
            p_ = skipTo(kAttributeName);
            HtmlAttribute& attribute = tag_.attributes.back();
            attribute.name = std::string_view(attribute.name.data(),
                                              doc_ + p_ - attribute.name.data());
            if (p_ >= n_)
                continue;
            if (doc_[p_] == '=') {
                // U+003D EQUALS SIGN (=): switch to the before attribute value state.
                ++p_;
                state_ = HtmlState::BeforeAttributeValue;
            } else {
                // White space, U+002F SOLIDUS (/), U+003E GREATER-THAN SIGN (>):
                // reconsume in the after attribute name state.
                state_ = HtmlState::AfterAttributeName;
            }
            break;
        }
        // ---- After attribute name state ----
        case HtmlState::AfterAttributeName:
            if (isWhitespace(c)) {
                ++p_;  // white space: ignore
            } else if (c == '/') {
                // U+002F SOLIDUS (/): switch to the self-closing start tag state.
                ++p_;
                state_ = HtmlState::SelfClosingStartTag;
            } else if (c == '=') {
                // U+003D EQUALS SIGN (=): switch to the before attribute value state.
                ++p_;
                state_ = HtmlState::BeforeAttributeValue;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): emit the current tag token.
                ++p_;
                emitTag();
            } else {
                // Anything else: start a new attribute, reconsume in the attribute name state.
                startAttribute();
                state_ = HtmlState::AttributeName;
            }
            break;
        // ---- Before attribute value state ----
        case HtmlState::BeforeAttributeValue:
            if (isWhitespace(c)) {
                ++p_;  // white space: ignore
            } else if (c == '"') {
                // U+0022 QUOTATION MARK ("): switch to the attribute value (double-quoted) state.
                ++p_;
                startValue('"');
                state_ = HtmlState::AttributeValueDoubleQuoted;
            } else if (c == '\'') {
                // U+0027 APOSTROPHE ('): switch to the attribute value (single-quoted) state.
                ++p_;
                startValue('\'');
                state_ = HtmlState::AttributeValueSingleQuoted;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): missing-attribute-value; emit the current tag token.
                ++p_;
                emitTag();
            } else {
                // Anything else: reconsume in the attribute value (unquoted) state.
                startValue(0);
                state_ = HtmlState::AttributeValueUnquoted;
            }
            break;
        // ---- Attribute value (double-quoted) state ----
        // ---- Attribute value (single-quoted) state ----
        case HtmlState::AttributeValueDoubleQuoted:
        case HtmlState::AttributeValueSingleQuoted: {
            // The quote: switch to the after attribute value (quoted) state.
            // U+0026 AMPERSAND (&), U+0000 NULL, anything else: part of the value.
            const char quote = state_ == HtmlState::AttributeValueDoubleQuoted ? '"' : '\'';
            p_ = skipTo(quote);
            tag_.attributes.back().valueEnd = p_;
            if (p_ >= n_)
                continue;
            ++p_;
            state_ = HtmlState::AfterAttributeValueQuoted;
            break;
        }
        // ---- Attribute value (unquoted) state ----
        case HtmlState::AttributeValueUnquoted:
            // U+0026 AMPERSAND (&), U+0000 NULL, U+0022 ("), U+0027 ('), U+003C
            // (<), U+003D (=), U+0060 (`), anything else: part of the value.
            p_ = skipTo(kAttributeValueUnquoted);
            tag_.attributes.back().valueEnd = p_;
            if (p_ >= n_)
                continue;
            if (doc_[p_] == '>') {
                // U+003E GREATER-THAN SIGN (>): emit the current tag token.
                ++p_;
                emitTag();
            } else {
                // White space: switch to the before attribute name state.
                ++p_;
                state_ = HtmlState::BeforeAttributeName;
            }
            break;
        // ---- After attribute value (quoted) state ----
        case HtmlState::AfterAttributeValueQuoted:
            if (isWhitespace(c)) {
                // White space: switch to the before attribute name state.
                ++p_;
                state_ = HtmlState::BeforeAttributeName;
            } else if (c == '/') {
                // U+002F SOLIDUS (/): switch to the self-closing start tag state.
                ++p_;
                state_ = HtmlState::SelfClosingStartTag;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): emit the current tag token.
                ++p_;
                emitTag();
            } else {
                // Anything else: missing-whitespace-between-attributes; reconsume in the before attribute name state.
                state_ = HtmlState::BeforeAttributeName;
            }
            break;
        // ---- Self-closing start tag state ----
        case HtmlState::SelfClosingStartTag:
            if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): set the self-closing flag, emit the current tag token.
                ++p_;
                tag_.selfClosing = true;
                emitTag();
            } else {
                // Anything else: unexpected-solidus-in-tag; reconsume in the before attribute name state.
                state_ = HtmlState::BeforeAttributeName;
            }
            break;
        // ---- Bogus comment state ----
        case HtmlState::BogusComment:
            // U+003E GREATER-THAN SIGN (>): emit the comment token.
            p_ = skipTo('>');
            if (p_ >= n_)
                continue;
            ++p_;
            emitComment();
            break;
        // ---- Markup declaration open state ----
        case HtmlState::MarkupDeclarationOpen:
            if (startsWith("--", false)) {
                // Two U+002D HYPHEN-MINUS characters (-): switch to the comment start state.
                p_ += 2;
                state_ = HtmlState::CommentStart;
            } else if (startsWith("doctype", true)) {
                // ASCII case-insensitive match for "DOCTYPE": switch to the DOCTYPE state.
                p_ += 7;
                state_ = HtmlState::DOCTYPE;
            } else if (startsWith("[CDATA[", false) && sink_.cdataAllowed()) {
                // "[CDATA[" with an adjusted current node not in the HTML namespace:
                // switch to the CDATA section state (otherwise a bogus comment).
                p_ += 7;
                state_ = HtmlState::CDATASection;
            } else {
                // Anything else: incorrectly-opened-comment; switch to the bogus comment state.
                state_ = HtmlState::BogusComment;
            }
            break;
        // ---- Comment start state ----
        case HtmlState::CommentStart:
            if (c == '-') {
                // U+002D HYPHEN-MINUS (-): switch to the comment start dash state.
                ++p_;
                state_ = HtmlState::CommentStartDash;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): abrupt-closing-of-empty-comment; emit the comment.
                ++p_;
                emitComment();
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment start dash state ----
        case HtmlState::CommentStartDash:
            if (c == '-') {
                // U+002D HYPHEN-MINUS (-): switch to the comment end state.
                ++p_;
                state_ = HtmlState::CommentEnd;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): abrupt-closing-of-empty-comment; emit the comment.
                ++p_;
                emitComment();
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment state ----
        case HtmlState::Comment:
            p_ = skipTo(kComment);
            if (p_ >= n_)
                continue;
            // U+003C LESS-THAN SIGN (<): switch to the comment less-than sign state.
            // U+002D HYPHEN-MINUS (-): switch to the comment end dash state.
            state_ = doc_[p_] == '<' ? HtmlState::CommentLessThanSign : HtmlState::CommentEndDash;
            ++p_;
            break;
        // ---- Comment less-than sign state ----
        case HtmlState::CommentLessThanSign:
            if (c == '!') {
                // U+0021 EXCLAMATION MARK (!): switch to the comment less-than sign bang state.
                ++p_;
                state_ = HtmlState::CommentLessThanSignBang;
            } else if (c == '<') {
                ++p_;  // U+003C LESS-THAN SIGN (<): stay.
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment less-than sign bang state ----
        case HtmlState::CommentLessThanSignBang:
            // U+002D HYPHEN-MINUS (-): switch to the comment less-than sign bang dash state.
            if (c == '-') {
                ++p_;
                state_ = HtmlState::CommentLessThanSignBangDash;
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment less-than sign bang dash state ----
        case HtmlState::CommentLessThanSignBangDash:
            // U+002D HYPHEN-MINUS (-): switch to the comment less-than sign bang dash dash state.
            if (c == '-') {
                ++p_;
                state_ = HtmlState::CommentLessThanSignBangDashDash;
            } else {
                state_ = HtmlState::CommentEndDash;
            }
            break;
        // ---- Comment less-than sign bang dash dash state ----
        case HtmlState::CommentLessThanSignBangDashDash:
            // U+003E GREATER-THAN SIGN (>), EOF, anything else (nested-comment):
            // reconsume in the comment end state.
            state_ = HtmlState::CommentEnd;
            break;
        // ---- Comment end dash state ----
        case HtmlState::CommentEndDash:
            // U+002D HYPHEN-MINUS (-): switch to the comment end state.
            if (c == '-') {
                ++p_;
                state_ = HtmlState::CommentEnd;
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment end state ----
        case HtmlState::CommentEnd:
            if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): emit the comment token.
                ++p_;
                emitComment();
            } else if (c == '!') {
                // U+0021 EXCLAMATION MARK (!): switch to the comment end bang state.
                ++p_;
                state_ = HtmlState::CommentEndBang;
            } else if (c == '-') {
                ++p_;  // U+002D HYPHEN-MINUS (-): stay.
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- Comment end bang state ----
        case HtmlState::CommentEndBang:
            if (c == '-') {
                // U+002D HYPHEN-MINUS (-): switch to the comment end dash state.
                ++p_;
                state_ = HtmlState::CommentEndDash;
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): incorrectly-closed-comment; emit the comment token.
                ++p_;
                emitComment();
            } else {
                state_ = HtmlState::Comment;
            }
            break;
        // ---- DOCTYPE state (and every DOCTYPE state after it) ----
        case HtmlState::DOCTYPE:
            // U+003E GREATER-THAN SIGN (>) emits the DOCTYPE token in every DOCTYPE state.
            p_ = skipTo('>');
            if (p_ >= n_)
                continue;
            ++p_;
            emitComment();
            break;
        // ---- CDATA section state ----
        case HtmlState::CDATASection:
            // U+005D RIGHT SQUARE BRACKET (]): switch to the CDATA section bracket state.
            p_ = skipTo(']');
            if (p_ >= n_)
                continue;
            ++p_;
            state_ = HtmlState::CDATASectionBracket;
            break;
        // ---- CDATA section bracket state ----
        case HtmlState::CDATASectionBracket:
            // U+005D RIGHT SQUARE BRACKET (]): switch to the CDATA section end state.
            if (c == ']') {
                ++p_;
                state_ = HtmlState::CDATASectionEnd;
            } else {
                state_ = HtmlState::CDATASection;
            }
            break;
        // ---- CDATA section end state ----
        case HtmlState::CDATASectionEnd:
            if (c == ']') {
                ++p_;  // U+005D RIGHT SQUARE BRACKET (]): stay.
            } else if (c == '>') {
                // U+003E GREATER-THAN SIGN (>): switch to the data state.
                ++p_;
                flushText(tokenBegin_);
                sink_.cdata(tokenBegin_, p_);
                textStart_ = p_;
                state_ = HtmlState::Data;
            } else {
                state_ = HtmlState::CDATASection;
            }
            break;
        }
    }
}

}  // namespace bxscan

#endif
