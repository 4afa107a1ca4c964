// RunNote.cpp - the note as text: a header line, then each field in turn,
// a number as its decimal digits and a text as its length, ":" and its
// bytes, each followed by a newline; a list is its length, then its items.
#include "RunNote.h"

namespace {

// Opens every note that encode writes, and decode compares it before reading anything else. A
// change to the fields or their order needs a different header, or notes in the old layout would
// be read as the new one.
const char kHeader[] = "bxpack run note 1\n";

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    void number(size_t value) { out_ += std::to_string(value) + "\n"; }
    // The length written first lets the bytes go out unescaped, newlines and colons included:
    // "ab", a newline and "c" become "4:", those four bytes and a closing newline.
    void text(const std::string& value)
    {
        out_ += std::to_string(value.size()) + ":";
        out_ += value;
        out_ += "\n";
    }
    void texts(const std::vector<std::string>& values)
    {
        number(values.size());
        for (const std::string& value : values)
            text(value);
    }

private:
    std::string& out_;
};

// Every read fails once one has failed.
class Reader {
public:
    Reader(const std::string& in, size_t at) : in_(in), at_(at) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == in_.size(); }
    size_t number(char end = '\n')
    {
        const size_t stop = in_.find(end, at_);
        // At least one digit and at most 18: the value stays below 10^18, so neither the sum here
        // nor the size + 1 in text() can overflow a 64-bit size_t.
        if (!ok_ || stop == std::string::npos || stop == at_ || stop - at_ > 18) {
            ok_ = false;
            return 0;
        }
        size_t value = 0;
        for (size_t i = at_; i < stop; ++i) {
            if (in_[i] < '0' || in_[i] > '9') {
                ok_ = false;
                return 0;
            }
            value = value * 10 + static_cast<size_t>(in_[i] - '0');
        }
        at_ = stop + 1;
        return value;
    }
    std::string text()
    {
        const size_t size = number(':');
        // at_ never passes the end, so the subtraction cannot wrap; the extra byte is the closing
        // newline, and its presence is checked before it is read.
        if (!ok_ || in_.size() - at_ < size + 1 || in_[at_ + size] != '\n') {
            ok_ = false;
            return std::string();
        }
        std::string value = in_.substr(at_, size);
        at_ += size + 1;
        return value;
    }
    // A list's length, which cannot be more than the bytes left.
    size_t count()
    {
        const size_t value = number();
        // Even an empty text takes three bytes, so no valid list is refused, while a damaged
        // length cannot make a caller allocate more items than there are bytes left.
        ok_ = ok_ && value <= in_.size() - at_;
        return ok_ ? value : 0;
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> values(count());
        for (std::string& value : values)
            value = text();
        return values;
    }

private:
    const std::string& in_;
    size_t at_;
    bool ok_ = true;
};

}  // namespace

std::string RunNote::encode() const
{
    std::string out = kHeader;
    Writer write(out);
    // decode reads the fields back in exactly this order; nothing in the text names them.
    write.text(settings);
    write.number(roots.size());
    for (const Root& root : roots) {
        write.text(root.reached);
        write.text(root.real);
    }
    write.number(includes.size());
    for (const Include& include : includes) {
        write.text(include.pattern);
        write.texts(include.files);
    }
    write.text(printed);
    write.number(static_cast<size_t>(held));
    write.texts(rootPages);
    return out;
}

bool RunNote::decode(const std::string& text)
{
    // Less the terminating NUL, which sizeof counts.
    const size_t headerSize = sizeof kHeader - 1;
    if (text.compare(0, headerSize, kHeader) != 0)
        return false;
    Reader read(text, headerSize);
    // Filled apart from *this, which a failed decode thus leaves as it was.
    RunNote note;
    note.settings = read.text();
    note.roots.resize(read.count());
    for (Root& root : note.roots) {
        root.reached = read.text();
        root.real = read.text();
    }
    note.includes.resize(read.count());
    for (Include& include : note.includes) {
        include.pattern = read.text();
        include.files = read.texts();
    }
    note.printed = read.text();
    note.held = static_cast<int>(read.number());
    note.rootPages = read.texts();
    // One check covers all the reads above, since a failure sticks; bytes after the last field are
    // refused too.
    if (!read.ok() || !read.atEnd())
        return false;
    *this = std::move(note);
    return true;
}
