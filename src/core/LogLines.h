#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace nembra {

// The in-memory log: one complete line per element, element 0 empty until the first entry.
class DebugLog {
public:
    // Indices are 16-bit wherever the program handles them, so the log never holds more than this.
    static constexpr std::size_t kCapacity = 32768;

    DebugLog() { reset(); }
    void reset();
    // Appends a line; at capacity the oldest line goes, so the newest are always kept.
    void append(const QString& line);
    std::size_t size() const { return lines_.size(); }
    const QString& at(std::size_t index) const { return lines_.at(index); }
    // Lines dropped at capacity since the reset.
    std::size_t dropped() const { return dropped_; }
    // Counts resets, so a reader can tell a log begun again from one that kept its lines.
    uint64_t resets() const { return resets_; }

    // Set by the SSTP side: receives each entry's message while monitoring is on.
    std::function<void(const QString& message)> mirror;
    // True while an entry is being mirrored: entries written meanwhile are stored, not mirrored.
    bool mirroring = false;

private:
    std::deque<QString> lines_;
    std::size_t dropped_ = 0;
    uint64_t resets_ = 0;
};

} // namespace nembra
