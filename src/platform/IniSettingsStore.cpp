#include "platform/IniSettingsStore.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <functional>
#include <set>

namespace nembra {

namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t Utf8Sequence(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            low = 0xA0;
        if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

constexpr char16_t kEscapeBase = 0xDC00;

} // namespace

QString IniSettingsStore::DecodeText(std::string_view bytes)
{
    QString out;
    out.reserve(qsizetype(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        while (run < bytes.size()) {
            const std::size_t n = Utf8Sequence(bytes, run);
            if (n == 0)
                break;
            run += n;
        }
        if (run > i)
            out += QString::fromUtf8(bytes.data() + i, qsizetype(run - i));
        if (run < bytes.size())
            out += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[run++])));
        i = run;
    }
    return out;
}

std::string IniSettingsStore::EncodeText(const QString& text)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start) {
            const QByteArray utf8 = QStringView(text).mid(start, end - start).toUtf8();
            out.append(utf8.constData(), std::size_t(utf8.size()));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool escapedByte = c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF
            && !(i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode()));
        if (escapedByte) {
            flush(i);
            out += static_cast<char>(c - kEscapeBase);
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

IniSettingsStore::IniSettingsStore(FileSystem& files, QString folder) : files_(files), folder_(std::move(folder)) {}

QString IniSettingsStore::filePath(const QString& app) const
{
    return folder_ + u'/' + app + QStringLiteral(".ini");
}

QString IniSettingsStore::lockPath(const QString& app) const
{
    return folder_ + QStringLiteral("/.") + app + QStringLiteral(".ini.lock");
}

IniSettingsStore::File& IniSettingsStore::file(const QString& app)
{
    auto it = open_.find(app);
    if (it == open_.end()) {
        removeStaleTemporaries(app);
        File f;
        FileRead read = files_.readRegularFile(filePath(app), kMaxFileBytes);
        if (read.status == FileRead::Status::Ok)
            f.doc = IniDocument::parse(std::string_view(read.data.constData(), std::size_t(read.data.size())));
        else if (read.status == FileRead::Status::Failed)
            f.readError = read.error;
        it = open_.emplace(app, std::move(f)).first;
    }
    return it->second;
}

// What a save killed halfway left behind goes at the start too, not only at the next save. Under
// the lock, without waiting: a copy that holds it is saving, and its temporary is no leftover.
void IniSettingsStore::removeStaleTemporaries(const QString& app)
{
    const QString path = filePath(app);
    if (!files_.hasStaleTemporaries(path))
        return;
    if (const std::unique_ptr<FileLock> lock = files_.lockFile(lockPath(app), std::chrono::milliseconds(0), nullptr))
        files_.removeStaleTemporaries(path);
}

QString IniSettingsStore::readError(const QString& app)
{
    return file(app).readError;
}

std::optional<QString> IniSettingsStore::value(const QString& app, const QString& section, const QString& key)
{
    File& f = file(app);
    const std::string s = EncodeText(section), k = EncodeText(key);
    f.touch(s, k);
    const auto v = f.doc.value(s, k);
    if (!v)
        return std::nullopt;
    return DecodeText(*v);
}

void IniSettingsStore::setValue(const QString& app, const QString& section, const QString& key, const QString& value)
{
    File& f = file(app);
    Change change{false, EncodeText(section), EncodeText(key), EncodeText(value)};
    f.touch(change.section, change.key);
    f.doc.setValue(change.section, change.key, change.value);
    f.changes.push_back(std::move(change));
}

bool IniSettingsStore::deleteSection(const QString& app, const QString& section)
{
    File& f = file(app);
    Change change{true, EncodeText(section), {}, {}};
    const bool existed = f.doc.removeSection(change.section);
    // Recorded either way: another writer may have made the section since we read the file.
    f.changes.push_back(std::move(change));
    return existed;
}

bool IniSettingsStore::flush(QString* error)
{
    for (auto& [app, f] : open_)
        if (!f.changes.empty() && !flushFile(app, f, error))
            return false;
    return true;
}

bool IniSettingsStore::flushFile(const QString& app, File& f, QString* error)
{
    if (!f.readError.isEmpty()) {
        // What we could not read, we must not replace.
        SetError(error, f.readError);
        return false;
    }
    const std::vector<const Change*> real = RealChanges(f);
    if (real.empty()) {
        f.changes.clear();
        return true;
    }
    if (!files_.makePath(folder_)) {
        SetError(error, QStringLiteral("cannot create %1").arg(folder_));
        return false;
    }
    const std::unique_ptr<FileLock> lock = files_.lockFile(lockPath(app), lockWait, error);
    if (!lock)
        return false;

    const FileRead now = files_.readRegularFile(filePath(app), kMaxFileBytes);
    if (now.status == FileRead::Status::Failed) {
        SetError(error, now.error);
        return false;
    }
    IniDocument doc = IniDocument::parse(std::string_view(now.data.constData(), std::size_t(now.data.size())));
    for (const Change* c : real) {
        if (c->isDeletion)
            doc.removeSection(c->section);
        else
            doc.setValue(c->section, c->key, c->value);
    }
    const std::string text = doc.serialize();
    // The next start would refuse a larger file: keep the one there.
    if (qint64(text.size()) > kMaxFileBytes) {
        SetError(error, QStringLiteral("%1: would be larger than %2 bytes").arg(filePath(app)).arg(kMaxFileBytes));
        return false;
    }
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    if (now.status == FileRead::Status::Missing || bytes != now.data) {
        if (!files_.writeFileAtomic(filePath(app), bytes, error))
            return false;
    }
    // Read back from its own text: the edits' scattered pieces go, and this is the new base.
    f.doc = IniDocument::parse(text);
    f.changes.clear();
    return true;
}

// This run's changes less those that change nothing: a key whose value is the one it had when the
// file was read, and every change of a section deleted and written again that holds, in each key
// this run read or set, what it held then (its comments and others' keys stay). A section that
// did change is deleted and written again as this run has it.
std::vector<const IniSettingsStore::Change*> IniSettingsStore::RealChanges(File& f)
{
    const IniDocument base = f.doc.asRead();
    std::set<std::string> rebuilt;
    for (const Change& c : f.changes)
        if (c.isDeletion)
            rebuilt.insert(IniDocument::foldName(c.section));
    std::set<std::string> unchanged;
    for (const std::string& section : rebuilt) {
        bool same = base.hasSection(section) == f.doc.hasSection(section);
        // A touched key in neither document holds nothing on both sides.
        for (const IniDocument* doc : {&base, static_cast<const IniDocument*>(&f.doc)}) {
            for (const std::string& key : doc->keys(section)) {
                if (f.wasTouched(section, key) && base.value(section, key) != f.doc.value(section, key)) {
                    same = false;
                    break;
                }
            }
        }
        if (same)
            unchanged.insert(section);
    }
    std::vector<const Change*> real;
    for (const Change& c : f.changes) {
        const std::string section = IniDocument::foldName(c.section);
        if (unchanged.count(section))
            continue;
        if (!c.isDeletion && !rebuilt.count(section) && base.value(c.section, c.key) == f.doc.value(c.section, c.key))
            continue;
        real.push_back(&c);
    }
    return real;
}

namespace {

// Two different keys share a hash once in 2^64 pairs; such a key would only be compared too.
std::uint64_t TouchHash(std::string_view section, std::string_view key)
{
    std::string both = IniDocument::foldName(section);
    both += '\0';
    both += IniDocument::foldName(key);
    return std::uint64_t(std::hash<std::string_view>{}(both));
}

} // namespace

void IniSettingsStore::File::touch(std::string_view section, std::string_view key)
{
    touched.push_back(TouchHash(section, key));
    // The same keys are read again and again over a day: fold the repeats in now and then.
    if (touched.size() > 2 * touchedSorted + 1024) {
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        touchedSorted = touched.size();
    }
}

bool IniSettingsStore::File::wasTouched(std::string_view section, std::string_view key)
{
    if (touchedSorted != touched.size()) {
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        touchedSorted = touched.size();
    }
    return std::binary_search(touched.begin(), touched.end(), TouchHash(section, key));
}

} // namespace nembra
