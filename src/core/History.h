#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace nembra {

class FileSystem;

// One reading of the power history.
struct HistorySample {
    int64_t time = 0;        // seconds since the epoch
    int percent = -1;        // charge, -1 unknown
    int source = 255;        // 0 battery, 1 mains, 255 unknown
    int32_t milliwatts = -1; // drawn or taken, -1 unknown
    int32_t mhz = -1;        // the clock shown, -1 unknown
    bool operator==(const HistorySample&) const = default;
};

// The last 48 hours of readings, one every 30 seconds, kept in a file that outlives the program.
//
// The file is a 16-byte header (magic, version, record size) and fixed 24-byte records, each with its
// own CRC-16 and appended with one write. Reading it keeps every sound record: a torn last record, a
// damaged one or a file that is not a history at all loses only itself, is noted once, and the file is
// rewritten clean with the next record so later appends land on a record boundary. Past 49 hours the
// file is rewritten through a temporary with the last 48; the hour between keeps that to one rewrite
// an hour.
class History {
public:
    static constexpr int64_t kInterval = 30;
    static constexpr int64_t kKept = 48 * 3600;
    static constexpr int64_t kSlack = 3600;
    // Readings further apart than this have the program not running between them.
    static constexpr int64_t kGap = 90;
    static constexpr int kHeaderSize = 16;
    static constexpr int kRecordSize = 24;

    // `note` receives a line for the debug log whenever the file turns out damaged or cannot be written.
    History(FileSystem& files, QString folder, std::function<void(const QString&)> note);

    // Takes a reading when kInterval has passed since the last one (the file is read with the first).
    // True when one was taken.
    bool offer(const HistorySample& sample);
    // Whether a reading at this time would be taken; true before the file is read.
    bool due(int64_t time) const;

    // Loaded by the first offer; empty before it.
    const std::deque<HistorySample>& samples() const { return samples_; }
    QString path() const { return path_; }

    static QByteArray encode(const HistorySample& sample);
    static QByteArray header();

private:
    void load();
    bool write(const HistorySample& sample);

    FileSystem& files_;
    QString folder_;
    QString path_;
    std::function<void(const QString&)> note_;
    std::deque<HistorySample> samples_;
    std::optional<int64_t> lastTaken_;
    bool loaded_ = false;
    bool rewrite_ = false;     // the file is damaged, missing its header, or holds too much
    bool writeFailed_ = false; // told once until a write works again
};

// Seconds of battery left from the recent fall of the charge: a least-squares line through the
// readings on battery of the last `window` seconds, taken back no further than a reading on mains
// or a gap. Empty when they span less than five minutes or the charge does not fall.
std::optional<int64_t> EstimateRemainingSeconds(const std::deque<HistorySample>& samples, int64_t now,
                                                int64_t window = 15 * 60);

} // namespace nembra
