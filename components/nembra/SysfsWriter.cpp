#include "SysfsWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace nembra::longrun {

int WriteSysfsValue(const std::string& path, std::string_view value)
{
    // O_TRUNC is a no-op on sysfs, but keeps the plain files of a test tree exact. A kernel
    // attribute is never a link: one planted in the tree is refused, since the helper runs as root.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    std::string line(value);
    line += '\n';
    ssize_t n;
    do
        n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    int error = 0;
    if (n < 0)
        error = errno;
    else if (static_cast<std::size_t>(n) != line.size())
        error = EIO;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace nembra::longrun
