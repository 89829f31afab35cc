#pragma once

#include "platform/IniDocument.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nembra {

class FileSystem;

// One INI file per application in the configuration folder. A file is read at its first use;
// flush() applies this run's own writes and section deletions, in order, to the file as it is at
// that moment (others write it too: the user, a second copy, the keyboard-hook library's tools),
// under an advisory lock on a sidecar file, and replaces it atomically. Only real changes go: a key
// set to the value it held when the file was read, and a section deleted and written again with
// what it held, leave the file's own text (and whatever others wrote there meanwhile) alone.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore(FileSystem& files, QString folder);

    std::optional<QString> value(const QString& app, const QString& section, const QString& key) override;
    void setValue(const QString& app, const QString& section, const QString& key, const QString& value) override;
    bool deleteSection(const QString& app, const QString& section) override;
    bool flush(QString* error) override;
    QString readError(const QString& app) override;
    QString location(const QString& app) override { return filePath(app); }

    QString filePath(const QString& app) const;
    QString lockPath(const QString& app) const;

    // Far beyond any store the program writes; a link to an endless device stops here.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    std::chrono::milliseconds lockWait{3000};

    // Store text is UTF-8; a byte that is not part of valid UTF-8 travels as U+DC80 + byte, so
    // every value comes back byte for byte.
    static QString DecodeText(std::string_view bytes);
    static std::string EncodeText(const QString& text);

private:
    struct Change {
        bool isDeletion = false;
        std::string section;
        std::string key;
        std::string value;
    };
    struct File {
        IniDocument doc; // its text as read (or last written) is what a change is measured against
        QString readError;
        std::vector<Change> changes; // this run's, in order, not yet on disk
        // The keys this run read or set, as hashes of their folded section and name: ten thousand
        // profiles read at start cost 80 kB here. Sorted up to `touchedSorted`.
        std::vector<std::uint64_t> touched;
        std::size_t touchedSorted = 0;
        void touch(std::string_view section, std::string_view key);
        bool wasTouched(std::string_view section, std::string_view key);
    };
    File& file(const QString& app);
    void removeStaleTemporaries(const QString& app);
    bool flushFile(const QString& app, File& f, QString* error);
    static std::vector<const Change*> RealChanges(File& f);

    FileSystem& files_;
    QString folder_;
    std::map<QString, File> open_;
};

} // namespace nembra
