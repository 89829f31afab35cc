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

SysfsAttribute::SysfsAttribute(std::string path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}

SysfsAttribute::~SysfsAttribute()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SysfsAttribute::SysfsAttribute(SysfsAttribute&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

SysfsAttribute& SysfsAttribute::operator=(SysfsAttribute&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::string_view SysfsAttribute::readWord(std::span<char> buffer) const
{
    if (fd_ < 0 || buffer.empty())
        return {};
    ssize_t n;
    do
        n = ::pread(fd_, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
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
    if (word.empty() || ec != std::errc{} || ptr != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> SysfsAttribute::readText() const
{
    if (fd_ < 0)
        return std::nullopt;
    std::string text;
    std::array<char, 512> chunk;
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    while (!text.empty() && isBlank(text.back()))
        text.pop_back();
    return text;
}

} // namespace nembra::longrun
