#pragma once

#include "platform/IniDocument.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <map>

namespace nembra {

class FileSystem;

// One INI file per application in the configuration folder. A file is read at its first use and
// written back, whole and atomically, only by flush().
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore(FileSystem& files, QString folder);

    std::optional<QString> value(const QString& app, const QString& section, const QString& key) override;
    void setValue(const QString& app, const QString& section, const QString& key, const QString& value) override;
    bool deleteSection(const QString& app, const QString& section) override;
    bool flush(QString* error) override;

    QString filePath(const QString& app) const;

private:
    struct File {
        IniDocument doc;
        bool dirty = false;
    };
    File& file(const QString& app);

    FileSystem& files_;
    QString folder_;
    std::map<QString, File> open_;
};

} // namespace nembra
