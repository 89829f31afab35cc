#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nembra::longrun {

// One kernel attribute file, kept open and read with pread so a poll costs one system call. One
// that is not polled may be let go (keepOpen false): it is then opened for each read, so a machine
// with hundreds of policies stays far from the open-file limit.
class SysfsAttribute {
public:
    SysfsAttribute() = default;
    explicit SysfsAttribute(std::string path, bool keepOpen = true);
    ~SysfsAttribute();
    SysfsAttribute(SysfsAttribute&& other) noexcept;
    SysfsAttribute& operator=(SysfsAttribute&& other) noexcept;
    SysfsAttribute(const SysfsAttribute&) = delete;
    SysfsAttribute& operator=(const SysfsAttribute&) = delete;

    // Found and readable when it was opened (kept open or not).
    bool isOpen() const { return found_; }
    // Why the first open failed (ENOENT for a file the driver does not have), 0 when it did not.
    int openError() const { return openError_; }
    const std::string& path() const { return path_; }
    // Keeps the file open from now on, or lets it go.
    void keepOpen(bool keep);

    // The first word of the file (text up to the first blank or line break); empty when unreadable.
    std::string_view readWord(std::span<char> buffer) const;
    std::optional<int64_t> readNumber() const;
    // The whole content without the trailing line break, for saving and restoring a value.
    std::optional<std::string> readText() const;

private:
    int descriptor() const;
    void release(int fd) const;

    std::string path_;
    int fd_ = -1;
    bool found_ = false;
    int openError_ = 0;
};

} // namespace nembra::longrun
