/*
 * Stores log entries as small records and builds each line only when it is read. Both forms of
 * append() go through nextEntry(), which reuses a blank last entry or drops the oldest one at
 * capacity, and storeText() then adds the free text to the shared buffer. Entries refer to that
 * buffer by positions counted since the reset, so textBase_ has to be subtracted at every read,
 * and the front of the buffer can be cut off without touching the entries. lineAt() does the
 * reverse, turning indices, packed time and bytes back into a line, with the positions of its
 * pieces where they are certain.
 */
#include "core/LogLines.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <limits>

namespace nembra {

namespace {

namespace entryflag {
constexpr uint8_t Raw = 1;    // a complete line as given, no pieces
constexpr uint8_t Utf8 = 2;   // the text's bytes are UTF-8, else Latin-1
constexpr uint8_t NoTime = 4; // the clock gave no time
constexpr uint8_t Blank = 8;  // a line of spaces or nothing: the next entry takes its place
constexpr uint8_t Plain = 16; // no tab, and no colon in the module or bracket in the procedure, to mislead a split
} // namespace entryflag

// Texts dropped from the front are given back in steps of this, so the buffer is moved seldom.
constexpr std::size_t kTextSlack = 64 * 1024;
// The index of the empty string in lineAt's kCategories, so the two must change together.
constexpr uint16_t kCategoryNone = 4;
// Longer than the lines the program writes.
constexpr std::size_t kLineBuffer = 256;

// Keeps only the last two digits and pads with a zero: 7 gives "07".
void AppendTwoDigits(QString& out, int value)
{
    out.append(QChar(u'0' + value / 10 % 10));
    out.append(QChar(u'0' + value % 10));
}

// The events and categories the log's writer uses (diag's logev and logcat).
constexpr int16_t kText = 0;
constexpr int16_t kStarted = 1;
constexpr int16_t kCompleted = 2;
constexpr int16_t kError = 3;
constexpr int16_t kCritical = 4;

// A line of nothing but spaces counts as empty: the next entry takes its place.
bool OnlySpaces(QStringView line)
{
    // True for an empty line as well, since all_of holds for an empty range.
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

// The splitting of the list's content and value, as the debug window's SplitLogLine does it.
QStringView Trimmed(QStringView text)
{
    // Strips spaces only, not tabs. The result is a view into the given text, which lineAt needs
    // to work out positions; text made of spaces alone gives an empty view.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QStringView BeforeComma(QStringView text)
{
    if (text.isEmpty())
        return {};
    // Without a comma the whole text is the content, while AfterLastComma then gives nothing. For
    // "a, b, c" the two return "a" and " c".
    const qsizetype at = text.indexOf(u',');
    return at < 0 ? text : text.left(at);
}

QStringView AfterLastComma(QStringView text)
{
    if (text.isEmpty())
        return {};
    const qsizetype at = text.lastIndexOf(u',');
    return at < 0 ? QStringView() : text.mid(at + 1);
}

} // namespace

// Leaves one blank entry rather than none, because nextEntry() looks at the last entry without
// checking that there is one. Names go too, which is possible only here, as entries hold indices
// into them. The mirror callback is kept.
void DebugLog::reset()
{
    entries_.clear();
    text_.clear();
    textBase_ = 0;
    names_.clear();
    nameIndex_.clear();
    Entry blank;
    blank.flags = entryflag::Raw | entryflag::Blank;
    entries_.push_back(blank);
    dropped_ = 0;
    ++resets_;
}

DebugLog::Entry& DebugLog::nextEntry()
{
    // Filling the blank entry leaves the count unchanged, so this comes before the capacity test
    // and drops nothing. Its position is set even if no text follows, because the trimming below
    // reads it once the entry is the oldest.
    if (entries_.back().flags & entryflag::Blank) {
        entries_.back() = {};
        entries_.back().textAt = textBase_ + text_.size();
        return entries_.back();
    }
    if (entries_.size() >= kCapacity) {
        entries_.pop_front();
        ++dropped_;
        // The oldest text held now starts further on; give back what lies before it in big steps.
        const uint64_t used = entries_.front().textAt - textBase_;
        // Cutting only when at least half of the buffer is dead means no more bytes are moved than
        // are freed. With 70000 dead of 130000, the remaining 60000 move to the front and
        // textBase_ grows by 70000.
        if (used >= kTextSlack && used * 2 >= text_.size()) {
            text_.erase(0, std::size_t(used));
            textBase_ += used;
        }
    }
    entries_.emplace_back();
    entries_.back().textAt = textBase_ + text_.size();
    return entries_.back();
}

// Texts are added in the order of their entries, which lets nextEntry() treat everything before
// the oldest entry's text as dead. Call it only for the entry just returned by nextEntry().
void DebugLog::storeText(Entry& entry, QStringView text)
{
    entry.textAt = textBase_ + text_.size();
    bool latin1 = true;
    for (const QChar c : text) {
        if (c.unicode() > 0xff) {
            latin1 = false;
            break;
        }
    }
    // Latin-1 takes one byte for each character up to 0xff, where UTF-8 takes two from 0x80 on.
    // One character beyond that switches the whole text to UTF-8, and the flag tells textOf()
    // which to decode.
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    if (!latin1)
        entry.flags |= entryflag::Utf8;
    text_.append(bytes.constData(), std::size_t(bytes.size()));
    entry.textSize = uint32_t(bytes.size());
}

QString DebugLog::textOf(const Entry& entry) const
{
    const char* bytes = text_.data() + (entry.textAt - textBase_);
    const auto size = qsizetype(entry.textSize);
    return entry.flags & entryflag::Utf8 ? QString::fromUtf8(bytes, size) : QString::fromLatin1(bytes, size);
}

int DebugLog::nameIndex(const QString& name)
{
    const auto found = nameIndex_.constFind(name);
    if (found != nameIndex_.constEnd())
        return found.value();
    // Indices run from 0 to 65535, so a name is still added while the table holds 65535 and
    // refused once it holds 65536. Names already known are found either way.
    if (names_.size() > std::numeric_limits<uint16_t>::max())
        return -1;
    const auto index = uint16_t(names_.size());
    names_.push_back(name);
    nameIndex_.insert(name, index);
    return index;
}

void DebugLog::append(const QString& line)
{
    Entry& entry = nextEntry();
    entry.flags = entryflag::Raw;
    if (OnlySpaces(line))
        entry.flags |= entryflag::Blank;
    storeText(entry, line);
}

// Everything that can refuse the entry is tested before nextEntry(), since that call already
// overwrites the blank entry or drops the oldest line. A refused entry may still have added its
// names to the table.
bool DebugLog::append(int16_t category, const QDateTime& when, const QString& module, const QString& procedure,
                      int16_t event, const QString& text)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const bool timed = when.isValid();
    if (timed && (date.year() < 0 || date.year() > 9999))
        return false;
    const int moduleIndex = nameIndex(module);
    const int procedureIndex = nameIndex(procedure);
    if (moduleIndex < 0 || procedureIndex < 0)
        return false;

    Entry& entry = nextEntry();
    // Values outside the known ranges are not refused: such a category reads back as an empty
    // first column, and such an event becomes plain text without lead words.
    entry.category = category >= 0 && category < kCategoryNone ? uint8_t(category) : uint8_t(kCategoryNone);
    entry.event = event >= kText && event <= kCritical ? uint8_t(event) : uint8_t(kText);
    entry.module = uint16_t(moduleIndex);
    entry.procedure = uint16_t(procedureIndex);
    if (timed) {
        entry.year = uint8_t(date.year() % 100);
        // Six bits each for second and minute, five each for hour and day, the month above them.
        // March 5, 14:07:09 packs to 13296073, and shifting that right by 6 and masking with 0x3f
        // gives back minute 7. The readers in lineAt() and timeText() depend on these same shifts.
        entry.stamp = uint32_t(date.month()) << 22 | uint32_t(date.day()) << 17 | uint32_t(time.hour()) << 12
            | uint32_t(time.minute()) << 6 | uint32_t(time.second());
    } else {
        entry.flags |= entryflag::NoTime;
    }
    if (!text.isEmpty())
        storeText(entry, text);
    if (!module.contains(u':') && !module.contains(u'\t') && !procedure.contains(u')') && !procedure.contains(u'\t')
        && !text.contains(u'\t'))
        entry.flags |= entryflag::Plain;
    return true;
}

QString DebugLog::at(std::size_t index) const
{
    QString line;
    LogSpans spans;
    lineAt(index, line, spans);
    return line;
}

// Sets `line` in both cases but `spans` only when the result is true, so spans must not be used
// after false. An index past the last entry makes entries_.at() throw std::out_of_range.
bool DebugLog::lineAt(std::size_t index, QString& line, LogSpans& spans) const
{
    const Entry& entry = entries_.at(index);
    if (entry.flags & entryflag::Raw) {
        line = textOf(entry);
        return false;
    }

    // WriteLog's line, made in one piece: the stored names and text are trimmed already, so no
    // piece starts or ends the line with a space.
    static constexpr QLatin1StringView kCategories[] = {QLatin1StringView("Custom"), QLatin1StringView("System"),
                                                       QLatin1StringView("Application"), QLatin1StringView("User"),
                                                       QLatin1StringView()};
    QLatin1StringView lead;
    switch (entry.event) {
    case kStarted: lead = QLatin1StringView("Operation started."); break;
    case kCompleted: lead = QLatin1StringView("Operation completed."); break;
    case kError: lead = QLatin1StringView("Detected Error;"); break;
    case kCritical: lead = QLatin1StringView("Detected Critical error;"); break;
    default: break;
    }
    const QLatin1StringView category = kCategories[entry.category];
    const QString& module = names_[entry.module];
    const QString& procedure = names_[entry.procedure];
    const char* bytes = text_.data() + (entry.textAt - textBase_);
    const auto size = qsizetype(entry.textSize);

    if (entry.flags & entryflag::Utf8 || category.size() + 19 + module.size() + procedure.size() + 5 + lead.size() + size
            > qsizetype(kLineBuffer)) {
        line = category + u'\t' + timeText(entry) + u'\t' + module + QLatin1StringView(": (") + procedure + u')';
        if (!lead.isEmpty())
            line += u' ' + lead;
        if (size > 0)
            line += u' ' + textOf(entry);
        return false;
    }
    // The common line, Latin-1 and short, is put together on the stack and copied once.
    std::array<char16_t, kLineBuffer> buffer;
    char16_t* out = buffer.data();
    const auto putLatin1 = [&out](const char* p, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i)
            *out++ = char16_t(uchar(p[i]));
    };
    const auto putText = [&out](const QString& text) {
        out = std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(), out);
    };
    const auto here = [&out, &buffer] { return int32_t(out - buffer.data()); };
    putLatin1(category.data(), category.size());
    *out++ = u'\t';
    // An entry without a time leaves this column empty but keeps both tabs, so the columns after
    // it stay in place.
    const int32_t timeAt = here();
    if (!(entry.flags & entryflag::NoTime)) {
        const int parts[] = {entry.year,
                             int(entry.stamp >> 22 & 0xf),
                             int(entry.stamp >> 17 & 0x1f),
                             int(entry.stamp >> 12 & 0x1f),
                             int(entry.stamp >> 6 & 0x3f),
                             int(entry.stamp & 0x3f)};
        // The separator after each number; the 0 behind the seconds adds none. The layout has to
        // match timeText(), which serves the other path.
        const char16_t after[] = {u'.', u'.', u' ', u':', u':', 0};
        for (int i = 0; i < 6; ++i) {
            *out++ = char16_t(u'0' + parts[i] / 10 % 10);
            *out++ = char16_t(u'0' + parts[i] % 10);
            if (after[i])
                *out++ = after[i];
        }
    }
    const int32_t timeSize = here() - timeAt;
    *out++ = u'\t';
    const int32_t moduleAt = here();
    putText(module);
    putLatin1(": (", 3);
    const int32_t procedureAt = here();
    putText(procedure);
    *out++ = u')';
    const int32_t tailAt = here();
    if (!lead.isEmpty()) {
        *out++ = u' ';
        putLatin1(lead.data(), lead.size());
    }
    if (size > 0) {
        *out++ = u' ';
        putLatin1(bytes, size);
    }
    line = QString(reinterpret_cast<const QChar*>(buffer.data()), qsizetype(out - buffer.data()));
    if (!(entry.flags & entryflag::Plain))
        return false;
    // As SplitLogLine would find them; an empty piece has no position.
    const auto span = [&line](QStringView piece) {
        // Pointer subtraction works only because each piece is a view into `line` itself, not a
        // copy.
        return piece.isEmpty() ? LogSpan{} : LogSpan{int32_t(piece.data() - line.constData()), int32_t(piece.size())};
    };
    // The tail starts after the closing bracket. For the text "clock, 800" without lead words it
    // is " clock, 800", giving the value "800" and the content "clock"; without a comma the value
    // gets no position.
    const QStringView tail = QStringView(line).mid(tailAt);
    spans[0] = module.isEmpty() ? LogSpan{} : LogSpan{moduleAt, int32_t(module.size())};
    spans[1] = procedure.isEmpty() ? LogSpan{} : LogSpan{procedureAt, int32_t(procedure.size())};
    spans[2] = category.isEmpty() ? LogSpan{} : LogSpan{0, int32_t(category.size())};
    spans[3] = span(Trimmed(AfterLastComma(tail)));
    spans[4] = span(Trimmed(BeforeComma(tail)));
    spans[5] = timeSize == 0 ? LogSpan{} : LogSpan{timeAt, timeSize};
    return true;
}

QString DebugLog::timeText(const Entry& entry)
{
    if (entry.flags & entryflag::NoTime)
        return {};
    QString text;
    // Always 17 characters, as in "31.03.05 14:07:09", so one allocation is enough.
    text.reserve(17);
    AppendTwoDigits(text, entry.year);
    text.append(u'.');
    AppendTwoDigits(text, int(entry.stamp >> 22 & 0xf));
    text.append(u'.');
    AppendTwoDigits(text, int(entry.stamp >> 17 & 0x1f));
    text.append(u' ');
    AppendTwoDigits(text, int(entry.stamp >> 12 & 0x1f));
    text.append(u':');
    AppendTwoDigits(text, int(entry.stamp >> 6 & 0x3f));
    text.append(u':');
    AppendTwoDigits(text, int(entry.stamp & 0x3f));
    return text;
}

} // namespace nembra
