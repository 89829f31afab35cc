#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QDateTime;

namespace nembra {

// Where the pieces of a line lie in it: module, procedure, category, value, content, date and time.
struct LogSpan {
    int32_t at = 0;
    int32_t size = 0;
};
using LogSpans = std::array<LogSpan, 6>;

// The in-memory log: element 0 empty until the first entry. A full log is held for a whole day, so
// an entry is a small record: its category, event, module and procedure are indices (the names are
// kept once), its time is packed, and only its free text is stored, as Latin-1 or UTF-8 bytes in one
// buffer shared by all entries. The line is put together when it is read.
class DebugLog {
public:
    // Indices are 16-bit wherever the program handles them, so the log never holds more than this.
    static constexpr std::size_t kCapacity = 32768;

    DebugLog() { reset(); }
    void reset();
    // Appends a complete line; at capacity the oldest line goes, so the newest are always kept.
    void append(const QString& line);
    // Appends an entry from its pieces, trimmed of spaces, read back as WriteLog's line; false, and
    // nothing appended, for what the record cannot hold (a year past 9999, names past 65536): such
    // an entry is appended as its line.
    bool append(int16_t category, const QDateTime& when, const QString& module, const QString& procedure, int16_t event,
                const QString& text);
    std::size_t size() const { return entries_.size(); }
    QString at(std::size_t index) const;
    // The same line, and where its pieces lie when the log knows that without splitting the line
    // (true); false leaves the splitting to SplitLogLine.
    bool lineAt(std::size_t index, QString& line, LogSpans& spans) const;
    // Lines dropped at capacity since the reset.
    std::size_t dropped() const { return dropped_; }
    // Counts resets, so a reader can tell a log begun again from one that kept its lines.
    uint64_t resets() const { return resets_; }

    // Set by the SSTP side: receives each entry's message while monitoring is on.
    std::function<void(const QString& message)> mirror;
    // True while an entry is being mirrored: entries written meanwhile are stored, not mirrored.
    bool mirroring = false;

private:
    struct Entry {
        uint64_t textAt = 0; // position in the run of all texts written since the reset
        uint32_t textSize = 0;
        uint32_t stamp = 0; // month, day, hour, minute, second
        uint16_t module = 0;
        uint16_t procedure = 0;
        uint8_t category = 0;
        uint8_t event = 0;
        uint8_t year = 0; // of the century, as the line shows it
        uint8_t flags = 0;
    };
    static_assert(sizeof(Entry) == 24);

    // Makes room for one more entry: fills the blank last one, or drops the oldest at capacity.
    Entry& nextEntry();
    void storeText(Entry& entry, QStringView text);
    // A name's index, the name added where it is new; -1 when the table is full.
    QString textOf(const Entry& entry) const;
    static QString timeText(const Entry& entry);
    int nameIndex(const QString& name);

    std::deque<Entry> entries_;
    std::string text_;      // the texts of the entries held, oldest first
    uint64_t textBase_ = 0; // the position of text_[0]
    std::vector<QString> names_;
    QHash<QString, uint16_t> nameIndex_;
    std::size_t dropped_ = 0;
    uint64_t resets_ = 0;
};

} // namespace nembra
