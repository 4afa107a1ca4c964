// Files.cpp - reading, writing and copying whole files, and the diagnostics
// the handlers append.
#include "WebInternal.h"

#include <BxError.h>
#include <BxErrorList.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace bxweb {

namespace {

// Closes a descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, so that a failing close is seen.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A name in the folder of path that nothing holds yet, as far as this
// process knows: the final check is the exclusive creation.
std::string temporaryNameBeside(const char* path)
{
    static std::atomic<unsigned> counter{0};
    std::string name = path;
    const size_t slash = name.rfind('/');
    name.erase(slash == std::string::npos ? 0 : slash + 1);
    return name + ".bx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Whether a file made without a name can be linked into its folder here:
// false once a link failed where making the file by its name did not (no
// /proc and no right to link a descriptor, say).
std::atomic<bool> unnamedLinks{true};

// The folder of path, for the unnamed file made in it.
std::string folderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path)) : std::string(".");
}

// Links the unnamed file of fd in at path.
bool linkUnnamed(int fd, const char* path)
{
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    // Without the right to link a descriptor, through its name in /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

bool copyByReading(int in, int out);

// An output file, always a new one: a packaged file may share its inode with
// the saved package (a hard link taken over from there), so nothing is ever
// written into a file that exists. Where path is free the file is made
// there; where something is there already it is made under a temporary name
// beside it and renamed over it at commit. A file not committed goes.
// Made UNNAMED, it gets its name (or the temporary one) at commit; where it
// cannot be linked in, it is copied into a file made by name, which fails,
// if it does, as that file always did.
class NewFile {
public:
    NewFile(const char* path, Creation creation)
        : path_(path), unnamed_(creation == Creation::UNNAMED && unnamedLinks.load(std::memory_order_relaxed))
    {
    }
    ~NewFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            if (!unnamed_)
                ::unlink(made_.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool open()
    {
        if (unnamed_) {
            // Readable too, for the copy into a named file.
            fd_ = ::open(folderOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0)
                return true;
            unnamed_ = false;  // a file system without unnamed files
        }
        made_ = path_;
        fd_ = create(made_);
        for (int attempt = 0; fd_ < 0 && errno == EEXIST && attempt < 100; ++attempt) {
            made_ = temporaryNameBeside(path_);
            fd_ = create(made_);
        }
        return fd_ >= 0;
    }
    int get() const { return fd_; }
    // Closes the file and puts it in place.
    bool commit()
    {
        if (unnamed_)
            return commitUnnamed();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 || (made_ != path_ && ::rename(made_.c_str(), path_) != 0)) {
            const int error = errno;
            ::unlink(made_.c_str());
            errno = error;
            return false;
        }
        return true;
    }

private:
    static int create(const std::string& path)
    {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }

    bool commitUnnamed()
    {
        bool linked = linkUnnamed(fd_, path_);
        for (int attempt = 0; !linked && errno == EEXIST && attempt < 100; ++attempt) {
            made_ = temporaryNameBeside(path_);
            linked = linkUnnamed(fd_, made_.c_str());
            if (linked && ::rename(made_.c_str(), path_) != 0) {
                const int error = errno;
                ::unlink(made_.c_str());
                errno = error;
                return false;  // the file goes with its descriptor
            }
        }
        if (!linked && errno != EEXIST)
            return copyIntoNamed();
        const int error = errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && linked)
            return false;
        errno = error;
        return linked;
    }

    // The bytes of the unnamed file, in a file made by its name.
    bool copyIntoNamed()
    {
        Descriptor unnamed(fd_);
        fd_ = -1;
        unnamed_ = false;
        struct stat status;
        if (::fstat(unnamed.get(), &status) != 0 || ::lseek(unnamed.get(), 0, SEEK_SET) != 0)
            return false;
        if (!open())
            return false;
        unnamedLinks.store(false, std::memory_order_relaxed);
        if (!copyByReading(unnamed.get(), fd_) || ::fchmod(fd_, status.st_mode & 07777) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            ::unlink(made_.c_str());
            errno = error;
            return false;
        }
        return commit();
    }

    const char* path_;
    std::string made_;
    int fd_ = -1;
    bool unnamed_;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the pieces in order, as many at a time as writev takes.
bool writePieces(int fd, const std::vector<std::string_view>& pieces)
{
    std::vector<struct iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        if (!piece.empty())
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    size_t next = 0;
    while (next < vectors.size()) {
        const int count = static_cast<int>(std::min(vectors.size() - next, static_cast<size_t>(IOV_MAX)));
        const ssize_t written = ::writev(fd, &vectors[next], count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Past the pieces written whole; what is left of a piece cut short
        // stays first.
        size_t left = static_cast<size_t>(written);
        while (next < vectors.size() && left >= vectors[next].iov_len)
            left -= vectors[next++].iov_len;
        if (left > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return true;
}

// Copies what is left of in to out through a buffer.
bool copyByReading(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    while (true) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(got)))
            return false;
    }
}

// copy_file_range where the kernel and the file systems offer it; false with
// errno 0 asks for the fallback. Some file systems (and files whose size
// says nothing, as in /proc) answer "nothing more" before the end: the rest
// is then read the ordinary way. A file is copied as far as its size said
// when it was opened.
bool copyInKernel(int in, int out, off_t size)
{
    off_t total = 0;
    while (true) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0) {
            errno = 0;
            return total > 0 && total >= size;
        }
        if (copied > 0) {
            total += copied;
            if (size > 0 && total >= size)
                return true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM
            || errno == ETXTBSY)
            errno = 0;  // both offsets are where the kernel left them: reading goes on from there
        return false;
    }
}

// Whether a file of status is one to read: a regular file.
bool isRegular(const struct stat& status, std::string& why)
{
    if (S_ISREG(status.st_mode))
        return true;
    why = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
    return false;
}

// Opens a regular file for reading, its status in status; -1 with why
// otherwise. A pipe is opened without waiting for a writer, and refused
// like a device or a socket: reading one may never end, or never begin.
int openRegular(const char* path, struct stat& status, std::string& why)
{
    Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (!isRegular(status, why))
        return -1;
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    return fd.release();
}


}  // namespace

FileStamp stampOf(const struct stat& status)
{
    FileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.mtimeSeconds = status.st_mtim.tv_sec;
    stamp.mtimeNanoseconds = status.st_mtim.tv_nsec;
    stamp.mode = status.st_mode;
    return stamp;
}

bool readFile(const char* path, std::string& bytes, FileStamp& stamp, std::string& why)
{
    struct stat status;
    Descriptor fd(openRegular(path, status, why));
    if (fd.get() < 0)
        return false;
    stamp = stampOf(status);

    // Straight into the string: as many bytes as the stamp says (the file is
    // taken as it was when stamped), or up to the end for files whose size
    // says nothing.
    const size_t expected = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
    bytes.resize(expected > 0 ? expected : size_t(1) << 16);
    size_t have = 0;
    while (true) {
        if (have == bytes.size()) {
            if (expected > 0)
                return true;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd.get(), &bytes[have], bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            bytes.clear();
            return false;
        }
        if (got == 0) {
            bytes.resize(have);
            return true;
        }
        have += static_cast<size_t>(got);
    }
}

bool FileBytes::read(const char* path, FileStamp& stamp, std::string& why)
{
    clear();
    struct stat status;
    Descriptor fd(openRegular(path, status, why));
    if (fd.get() < 0)
        return false;
    stamp = stampOf(status);
    if (status.st_size <= 0)
        return true;
    const size_t expected = static_cast<size_t>(status.st_size);
    void* memory = ::mmap(nullptr, expected, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        why = std::strerror(errno);
        return false;
    }
    data_ = static_cast<char*>(memory);
    mapped_ = expected;
    while (size_ < expected) {
        const ssize_t got = ::read(fd.get(), data_ + size_, expected - size_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::strerror(errno);
            clear();
            return false;
        }
        if (got == 0)
            break;  // shorter now than when opened
        size_ += static_cast<size_t>(got);
    }
    return true;
}

void FileBytes::clear()
{
    if (data_)
        ::munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

// What openRegular would answer, without opening: discovery asks it of every
// file that is only copied.
bool canRead(const char* path, std::string& why)
{
    struct stat status;
    if (::stat(path, &status) != 0 || ::access(path, R_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return isRegular(status, why);
}

bool statFile(const char* path, FileStamp& stamp)
{
    struct stat status;
    if (::stat(path, &status) != 0)
        return false;
    stamp = stampOf(status);
    return true;
}

bool statEntry(const char* path, FileStamp& stamp)
{
    struct stat status;
    if (::lstat(path, &status) != 0)
        return false;
    stamp = stampOf(status);
    return true;
}

bool writeFile(const char* path, std::string_view bytes, mode_t mode, std::string& why)
{
    return writeFile(path, std::vector<std::string_view>{bytes}, mode, why);
}

bool writeFile(const char* path, const std::vector<std::string_view>& pieces, mode_t mode, std::string& why,
               Creation creation)
{
    NewFile out(path, creation);
    if (!out.open() || !writePieces(out.get(), pieces) || ::fchmod(out.get(), mode & 07777) != 0 || !out.commit()) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool copyFile(const char* from, const char* to, std::string& why, Creation creation)
{
    struct stat status;
    Descriptor in(openRegular(from, status, why));
    if (in.get() < 0)
        return false;
    NewFile out(to, creation);
    // A clone shares the blocks where the file system can (it fails as a
    // whole otherwise, and the bytes are copied).
    const bool copied = out.open()
                        && (::ioctl(out.get(), FICLONE, in.get()) == 0
                            || copyInKernel(in.get(), out.get(), status.st_size)
                            || (errno == 0 && copyByReading(in.get(), out.get())));
    if (!copied || ::fchmod(out.get(), status.st_mode & 07777) != 0 || !out.commit()) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool linkFile(const char* from, const char* to, std::string& why)
{
    if (::link(from, to) == 0)
        return true;
    if (errno == EEXIST) {
        const std::string temporary = temporaryNameBeside(to);
        if (::link(from, temporary.c_str()) == 0) {
            if (::rename(temporary.c_str(), to) == 0)
                return true;
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
        }
    }
    why = std::strerror(errno);
    return false;
}

void fatal(BxErrorList& errors, const std::string& text)
{
    errors.append(new BxError(text.c_str(), BxError::FATAL));
}

void warning(BxErrorList& errors, const std::string& text)
{
    errors.append(new BxError(text.c_str(), BxError::WARNING));
}

std::string printable(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace bxweb
