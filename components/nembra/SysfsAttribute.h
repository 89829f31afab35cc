#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nembra::longrun {

// One kernel attribute file, kept open and read with pread so a poll costs one system call.
class SysfsAttribute {
public:
    SysfsAttribute() = default;
    explicit SysfsAttribute(std::string path);
    ~SysfsAttribute();
    SysfsAttribute(SysfsAttribute&& other) noexcept;
    SysfsAttribute& operator=(SysfsAttribute&& other) noexcept;
    SysfsAttribute(const SysfsAttribute&) = delete;
    SysfsAttribute& operator=(const SysfsAttribute&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // The first word of the file (text up to the first blank or line break); empty when unreadable.
    std::string_view readWord(std::span<char> buffer) const;
    std::optional<int64_t> readNumber() const;
    // The whole content without the trailing line break, for saving and restoring a value.
    std::optional<std::string> readText() const;

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace nembra::longrun
