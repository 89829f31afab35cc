/*
 * Holds the power readings in memory in time order, copies them to a file, and estimates from them
 * how long the battery lasts. offer() drives the storing: its first call loads the file, due()
 * decides whether the reading counts, and write() then appends one record or replaces the whole
 * file. Damage found by load(), trimming in offer() and a failed append all set rewrite_, which
 * keeps write() on the full path until one such write succeeds. The estimate touches no file and
 * works only on the samples handed to it.
 */
#include "core/History.h"

#include "platform/FileSystem.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace nembra {

namespace {

constexpr char kMagic[8] = {'N', 'M', 'B', 'H', 'I', 'S', 'T', '\0'};
constexpr quint16 kVersion = 1;
// Twice the records 48 hours hold: anything larger is not our file.
constexpr qint64 kMaxFileBytes = History::kHeaderSize + 2 * History::kRecordSize * (History::kKept + History::kSlack) / History::kInterval;

template <typename T> void Put(char* at, T value)
{
    qToLittleEndian(value, at);
}

template <typename T> T Get(const char* at)
{
    return qFromLittleEndian<T>(at);
}

// The checksum covers the first 22 bytes and is itself stored in the last two. Bytes 18 to 21 hold
// no value but are covered, so damage there also drops the record.
quint16 Check(const char* record)
{
    return qChecksum(QByteArrayView(record, History::kRecordSize - 2));
}

// 255 stands for unknown, so -1 is stored as 255 and load() turns it back into -1 for the percent.
uint8_t Byte(int value)
{
    return value < 0 || value > 254 ? 255 : uint8_t(value);
}

} // namespace

History::History(FileSystem& files, QString folder, std::function<void(const QString&)> note)
    : files_(files), folder_(std::move(folder)), path_(folder_ + QStringLiteral("/history.bin")), note_(std::move(note))
{
}

QByteArray History::header()
{
    QByteArray h(kHeaderSize, '\0');
    std::memcpy(h.data(), kMagic, sizeof kMagic);
    Put<quint16>(h.data() + 8, kVersion);
    Put<quint16>(h.data() + 10, quint16(kRecordSize));
    return h;
}

QByteArray History::encode(const HistorySample& s)
{
    QByteArray r(kRecordSize, '\0');
    char* p = r.data();
    Put<qint64>(p, s.time);
    Put<qint32>(p + 8, s.milliwatts);
    Put<qint32>(p + 12, s.mhz);
    p[16] = char(Byte(s.percent));
    p[17] = char(Byte(s.source));
    Put<quint16>(p + 22, Check(p));
    return r;
}

void History::load()
{
    loaded_ = true;
    const FileRead read = files_.readRegularFile(path_, kMaxFileBytes);
    if (read.status == FileRead::Status::Missing)
        return;
    rewrite_ = true; // cleared below when the file is whole
    if (read.status == FileRead::Status::Failed) {
        note_(QStringLiteral("History: ") + read.error + QStringLiteral("; starting afresh"));
        return;
    }
    const QByteArray& data = read.data;
    if (data.size() < kHeaderSize || data.left(kHeaderSize) != header()) {
        note_(QStringLiteral("History: %1 is not a history file (%2 bytes); starting afresh").arg(path_).arg(data.size()));
        return;
    }
    int damaged = 0;
    qsizetype at = kHeaderSize;
    for (; at + kRecordSize <= data.size(); at += kRecordSize) {
        const char* p = data.constData() + at;
        if (Get<quint16>(p + 22) != Check(p)) {
            ++damaged;
            continue;
        }
        HistorySample s;
        s.time = Get<qint64>(p);
        s.milliwatts = Get<qint32>(p + 8);
        s.mhz = Get<qint32>(p + 12);
        s.percent = uint8_t(p[16]) == 255 ? -1 : uint8_t(p[16]);
        s.source = uint8_t(p[17]);
        samples_.push_back(s);
    }
    // `at` stops where no whole record fits any more: a file of 74 bytes holds the header, two
    // records up to 64, and 10 torn bytes.
    const qsizetype torn = data.size() - at;
    if (damaged > 0)
        note_(QStringLiteral("History: %1 damaged records dropped from %2").arg(damaged).arg(path_));
    if (torn > 0)
        note_(QStringLiteral("History: a torn last record (%1 bytes) dropped from %2").arg(torn).arg(path_));
    // A clock set back leaves readings out of order; the graph wants them by time.
    std::stable_sort(samples_.begin(), samples_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    rewrite_ = damaged > 0 || torn > 0;
}

bool History::due(int64_t time) const
{
    if (!loaded_)
        return true;
    // Counted from the last reading taken, not the newest held: after the clock is set back the
    // interval runs from the new time, not from one still ahead of it.
    if (lastTaken_)
        return time < *lastTaken_ || time - *lastTaken_ >= kInterval;
    // Nothing taken in this run yet, so the newest loaded reading sets the pace: after one at
    // 1000, a reading at 1029 is refused and one at 1030 taken. One at 900 is taken at once, as
    // the clock has gone back.
    return samples_.empty() || time < samples_.back().time || time - samples_.back().time >= kInterval;
}

bool History::offer(const HistorySample& sample)
{
    if (!loaded_)
        load();
    if (!due(sample.time))
        return false;
    lastTaken_ = sample.time;
    const auto later = [](const HistorySample& a, const HistorySample& b) { return a.time < b.time; };
    // Inserted by time rather than pushed at the end, because the trimming below and the estimate
    // both rely on the order. Equal times keep their order of arrival.
    samples_.insert(std::upper_bound(samples_.begin(), samples_.end(), sample, later), sample);
    const int64_t newest = samples_.back().time;
    if (newest - samples_.front().time > kKept + kSlack) {
        while (newest - samples_.front().time > kKept)
            samples_.pop_front();
        rewrite_ = true;
    }
    const bool written = write(sample);
    if (!written && !writeFailed_)
        note_(QStringLiteral("History: %1 cannot be written; readings are kept until it can").arg(path_));
    writeFailed_ = !written;
    return true;
}

bool History::write(const HistorySample& sample)
{
    QString error;
    // A missing file leaves rewrite_ clear, but the first reading is then the only sample and goes
    // through the full write, which puts the header in place before later appends.
    if (!rewrite_ && samples_.size() > 1) {
        if (files_.appendFile(path_, encode(sample), &error))
            return true;
        // The failed append can leave part of a record behind, so the next write replaces the
        // file. This reading is not lost, as it is already in samples_.
        rewrite_ = true;
        return false;
    }
    files_.makePath(folder_);
    QByteArray all = header();
    all.reserve(kHeaderSize + qsizetype(samples_.size()) * kRecordSize);
    for (const HistorySample& s : samples_)
        all += encode(s);
    if (!files_.writeFileAtomic(path_, all, &error))
        return false;
    rewrite_ = false;
    return true;
}

std::optional<int64_t> EstimateRemainingSeconds(const std::deque<HistorySample>& samples, int64_t now, int64_t window)
{
    // Back from the newest reading while it is on battery, recent and without a gap.
    double n = 0, st = 0, sp = 0, stt = 0, stp = 0;
    int64_t first = 0;
    int64_t last = 0;
    int lastPercent = -1;
    int64_t after = 0;
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        const HistorySample& s = *it;
        if (s.source != 0 || s.percent < 0 || now - s.time > window || s.time > now)
            break;
        if (n > 0 && after - s.time > History::kGap)
            break;
        if (n == 0) {
            last = s.time;
            lastPercent = s.percent;
        }
        after = s.time;
        first = s.time;
        const double t = double(s.time - now);
        n += 1;
        st += t;
        sp += s.percent;
        stt += t * t;
        stp += t * s.percent;
    }
    // Five minutes between first and last also means the times differ, so the divisor below is not
    // zero.
    if (n < 2 || last - first < 5 * 60)
        return std::nullopt;
    // Times are taken relative to now to keep the squares small. A slope of -1/300 with the newest
    // charge at 78 gives 78 * 300 = 23400 seconds.
    const double slope = (n * stp - st * sp) / (n * stt - st * st); // percent a second
    if (!(slope < 0))
        return std::nullopt;
    return int64_t(double(lastPercent) / -slope + 0.5);
}

} // namespace nembra
