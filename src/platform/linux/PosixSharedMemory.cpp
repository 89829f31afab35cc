#include "platform/linux/PosixSharedMemory.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nembra {

std::optional<QByteArray> PosixSharedMemory::readMapping(const QString& name, std::size_t maxBytes)
{
    const std::string object = prefix_ + name.toStdString();
    const int fd = ::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        return std::nullopt;
    }
    const std::size_t size = std::size_t(std::max<off_t>(info.st_size, 0));
    QByteArray copy;
    if (size > 0) {
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return std::nullopt;
        }
        copy = QByteArray(static_cast<const char*>(view), qsizetype(std::min(size, maxBytes)));
        ::munmap(view, size);
    }
    ::close(fd);
    return copy;
}

} // namespace nembra
