#include "platform/linux/PosixSharedMemory.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nembra {

std::optional<QByteArray> PosixSharedMemory::readMapping(const QString& name, std::size_t maxBytes)
{
    const std::string object = prefix_ + name.toStdString();
    // Anyone may create a name in /dev/shm: a FIFO there would hold a plain open until someone
    // writes, and a link would lead elsewhere. Only a regular file of ours within the bound counts.
    const int fd = ::shm_open(object.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || info.st_size < 0
        || std::size_t(info.st_size) > kMaxObjectBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Read, not mapped: a block cut short meanwhile by its owner ends the copy instead of the program.
    QByteArray copy(qsizetype(std::min(std::size_t(info.st_size), maxBytes)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < copy.size()) {
        const ssize_t n = ::pread(fd, copy.data() + done, std::size_t(copy.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    copy.truncate(done);
    return copy;
}

} // namespace nembra
