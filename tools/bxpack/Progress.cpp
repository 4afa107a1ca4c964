// Progress.cpp - drawing the progress bar: the pass, a bar of parts done out
// of parts known, the count and the current document's name, redrawn in place
// with "\r".
#include "Progress.h"

#include <BxLocalPart.h>
#include <BxPart.h>
#include <JnString.h>
#include <QuorlUrl.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

const int kBarWidth = 24;

int terminalWidth()
{
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The last component of the part's path, as the file system names it.
std::string partName(const BxPart* part)
{
    if (!part || !part->getUrl())
        return std::string();
    const QuorlUrl* url = part->getUrl();
    std::string path = BxLocalPart::isLocalUrl(url) ? BxLocalPart::getFilePath(url).getString()
                                                    : std::string(url->path ? url->path : url->text);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// At most columns characters of name, counting a UTF-8 sequence as one
// column and showing control characters as "?".
std::string fitted(const std::string& name, int columns)
{
    std::string out;
    int used = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (!continuation && used == columns)
            break;
        if (!continuation)
            ++used;
        out += c < 0x20 || c == 0x7F ? '?' : name[i];
    }
    return out;
}

// The columns text takes on the terminal: one per UTF-8 sequence.
size_t columns(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::begin(const char* pass)
{
    pass_ = pass;
}

std::string ProgressBar::format(const char* pass, int index, int count, const std::string& name, int width)
{
    if (count < 1)
        count = 1;
    if (index < 0)
        index = 0;
    if (index > count)
        index = count;
    const int filled = static_cast<int>(static_cast<long long>(kBarWidth) * index / count);
    std::string line = std::string(pass) + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.')
                       + "] " + std::to_string(index) + "/" + std::to_string(count);
    // One column stays free so that the terminal never wraps the line.
    const int room = width - 1 - static_cast<int>(line.size()) - 1;
    if (room <= 0)
        return line.substr(0, width > 1 ? width - 1 : 0);
    return line + " " + fitted(name, room);
}

void ProgressBar::draw(int index, int count, const std::string& name)
{
    const std::string line = format(pass_, index, count, name, terminalWidth());
    if (line == shown_)
        return;
    // Blanks cover what a longer line before left behind.
    const size_t pad = columns(shown_) > columns(line) ? columns(shown_) - columns(line) : 0;
    fprintf(stderr, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    if (pad)
        fprintf(stderr, "\r%s", line.c_str());
    fflush(stderr);
    shown_ = line;
}

void ProgressBar::clear()
{
    if (shown_.empty())
        return;
    fprintf(stderr, "\r%s\r", std::string(columns(shown_), ' ').c_str());
    fflush(stderr);
    shown_.clear();
}

JnBool ProgressBar::callback(const BxEngine* engine, BxErrorList&, void* data, int level, int index, int last)
{
    ProgressBar* bar = static_cast<ProgressBar*>(data);
    // Deeper levels are the handlers' own reports, with numbers of their own.
    if (!bar->enabled_ || level != 0)
        return true;
    bar->draw(index, last + 1, partName(engine->getCurrentPart()));
    return true;
}
