/*
 * Reads small kernel attribute files, from offset 0 each time, so one descriptor can serve
 * repeated polls. The constructor opens the file once to learn whether it is there, then keeps or
 * closes it. Each read borrows a descriptor from descriptor() and hands it back to release(),
 * which closes it only if it was opened for that read. found_ keeps the first result, so an object
 * without a descriptor can still be readable.
 */
#include "SysfsAttribute.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

namespace nembra::longrun {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

} // namespace

namespace {

// A path whose last part is a symbolic link fails to open. Close-on-exec keeps the descriptor out
// of programs started later.
int OpenAttribute(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

} // namespace

SysfsAttribute::SysfsAttribute(std::string path, bool keepOpen)
    : path_(std::move(path)), fd_(OpenAttribute(path_))
{
    found_ = fd_ >= 0;
    // Taken before any other system call can overwrite errno.
    openError_ = found_ ? 0 : errno;
    // The member is set to -1 as it is closed, so the destructor does not close the same number
    // again.
    if (!keepOpen && fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

void SysfsAttribute::keepOpen(bool keep)
{
    // If this open fails, fd_ stays -1 and later reads go on opening the file for themselves.
    if (keep && fd_ < 0 && found_)
        fd_ = OpenAttribute(path_);
    else if (!keep && fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

// The kept descriptor, or one opened for this read only (-1 for a file not found).
int SysfsAttribute::descriptor() const
{
    if (fd_ >= 0 || !found_)
        return fd_;
    return OpenAttribute(path_);
}

void SysfsAttribute::release(int fd) const
{
    if (fd >= 0 && fd != fd_)
        ::close(fd);
}

SysfsAttribute::~SysfsAttribute()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left without a descriptor and as not found, so only one object closes the file and
// reads on the old one come back empty.
SysfsAttribute::SysfsAttribute(SysfsAttribute&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), found_(std::exchange(other.found_, false)),
      openError_(other.openError_) {}

SysfsAttribute& SysfsAttribute::operator=(SysfsAttribute&& other) noexcept
{
    if (this != &other) {
        // The file held so far is closed first, or its descriptor would leak when overwritten.
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        found_ = std::exchange(other.found_, false);
        openError_ = other.openError_;
    }
    return *this;
}

// The result points into the caller's buffer and is good only as long as that is. A word longer
// than the buffer is cut.
std::string_view SysfsAttribute::readWord(std::span<char> buffer) const
{
    if (buffer.empty())
        return {};
    const int fd = descriptor();
    if (fd < 0)
        return {};
    ssize_t n;
    do
        n = ::pread(fd, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    release(fd);
    if (n <= 0)
        return {};
    std::size_t begin = 0;
    const auto end = static_cast<std::size_t>(n);
    while (begin < end && isBlank(buffer[begin]))
        ++begin;
    std::size_t stop = begin;
    while (stop < end && !isBlank(buffer[stop]))
        ++stop;
    return {buffer.data() + begin, stop - begin};
}

std::optional<int64_t> SysfsAttribute::readNumber() const
{
    std::array<char, 32> buffer;
    const std::string_view word = readWord(buffer);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be a number: "1400000" is taken, "12abc" and an empty file are not.
    if (word.empty() || ec != std::errc{} || ptr != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> SysfsAttribute::readText() const
{
    const int fd = descriptor();
    if (fd < 0)
        return std::nullopt;
    std::string text;
    std::array<char, 512> chunk;
    // Reads on in pieces until the end of the file; an error on the way drops what was gathered,
    // so no partial text is returned.
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            release(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    release(fd);
    // Takes off blanks at the end only; those between words stay.
    while (!text.empty() && isBlank(text.back()))
        text.pop_back();
    return text;
}

} // namespace nembra::longrun
