#pragma once

#include "platform/SharedMemory.h"

#include <cstddef>
#include <string>

namespace nembra {

// POSIX shared memory: the object named N is "/N" (the prefix is for tests, which publish their
// own). Only a regular object of this user's, at most kMaxObjectBytes long, is read: another user's
// block names no window of ours, and no mascot publishes a larger one.
class PosixSharedMemory : public SharedMemory {
public:
    static constexpr std::size_t kMaxObjectBytes = 1024 * 1024;

    explicit PosixSharedMemory(std::string prefix = "/") : prefix_(std::move(prefix)) {}
    std::optional<QByteArray> readMapping(const QString& name, std::size_t maxBytes) override;

private:
    std::string prefix_;
};

} // namespace nembra
