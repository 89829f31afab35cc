#pragma once

#include "platform/SharedMemory.h"

#include <string>

namespace nembra {

// POSIX shared memory: the object named N is "/N" (the prefix is for tests, which publish their
// own). Only an object of this user's is read: another user's block names no window of ours.
class PosixSharedMemory : public SharedMemory {
public:
    explicit PosixSharedMemory(std::string prefix = "/") : prefix_(std::move(prefix)) {}
    std::optional<QByteArray> readMapping(const QString& name, std::size_t maxBytes) override;

private:
    std::string prefix_;
};

} // namespace nembra
