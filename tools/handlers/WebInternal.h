// WebInternal.h - file access and diagnostics that the handlers share. Not
// installed; not API.
#ifndef BX_WEB_INTERNAL_H
#define BX_WEB_INTERNAL_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

class BxErrorList;

namespace bxweb {

// What identifies one version of a file.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    mode_t mode = 0;

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && mtimeSeconds == other.mtimeSeconds && mtimeNanoseconds == other.mtimeNanoseconds;
    }
};

// The stamp of the file that status describes.
FileStamp stampOf(const struct stat& status);

// Each answers false with the reason (the system's error text) in why. Only
// regular files are read: a directory, device, pipe or socket is refused.
bool readFile(const char* path, std::string& bytes, FileStamp& stamp, std::string& why);
// The bytes of a regular file as far as its size said when it was opened,
// in memory of their own that the kernel hands over ready, without the
// zeroing and the page faults of memory touched page by page: for large
// files read whole once.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes() { clear(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool read(const char* path, FileStamp& stamp, std::string& why);
    void clear();
    std::string_view view() const { return std::string_view(data_, size_); }
    size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};
// Whether readFile and copyFile could open path now.
bool canRead(const char* path, std::string& why);
// The stamp of the file at path as it is now; false when it cannot be had.
bool statFile(const char* path, FileStamp& stamp);
// The same of the entry at path itself: a symbolic link is not followed.
bool statEntry(const char* path, FileStamp& stamp);
// How an output file comes into its folder. The kernel makes one file at a
// time in a folder, holding it locked meanwhile. NAMED makes the file under
// its name at once: the fewest system calls, the best where one thread makes
// files. UNNAMED makes it without a name and links it in once it is
// written, so that the folder is held for the link alone: the faster where
// several threads make files in one folder. Either way the file ends up
// alike, and a failure reads alike.
enum class Creation { NAMED, UNNAMED };

// Outputs are always new files (an existing one at the path is replaced by
// a rename, never written into), so that a file sharing its inode with
// another name is never changed through this one.
bool writeFile(const char* path, std::string_view bytes, mode_t mode, std::string& why);
// The same with the bytes given as the pieces they are made of, in order.
bool writeFile(const char* path, const std::vector<std::string_view>& pieces, mode_t mode, std::string& why,
               Creation creation = Creation::NAMED);
// Bytes and permission bits: a clone where the file system makes one, else the
// kernel copies when it can.
bool copyFile(const char* from, const char* to, std::string& why, Creation creation = Creation::NAMED);
// A hard link to from at to, replacing what is there by a rename.
bool linkFile(const char* from, const char* to, std::string& why);

void fatal(BxErrorList& errors, const std::string& text);
void warning(BxErrorList& errors, const std::string& text);

// text with control bytes shown as \xNN, for diagnostics.
std::string printable(std::string_view text);

// Whether discovery remembers its judgements of references (on unless a
// test, comparing with the uncached path, turns it off).
void rememberJudgements(bool on);
// Whether the workers judge the references of every document they scan,
// not only while they keep ahead of discovery (for a test comparing with
// discovery's own judgements); and how many documents discovery took so
// judged since the process started.
void judgeAheadAlways(bool on);
long documentsJudgedAhead();

}  // namespace bxweb

#endif
