#include "platform/IniSettingsStore.h"

#include "platform/FileSystem.h"

namespace nembra {

IniSettingsStore::IniSettingsStore(FileSystem& files, QString folder) : files_(files), folder_(std::move(folder)) {}

QString IniSettingsStore::filePath(const QString& app) const
{
    return folder_ + u'/' + app + QStringLiteral(".ini");
}

IniSettingsStore::File& IniSettingsStore::file(const QString& app)
{
    auto it = open_.find(app);
    if (it == open_.end()) {
        // A missing or unreadable file reads as empty.
        const std::optional<QByteArray> bytes = files_.readFile(filePath(app));
        File f;
        if (bytes)
            f.doc = IniDocument::parse(std::string_view(bytes->constData(), std::size_t(bytes->size())));
        it = open_.emplace(app, std::move(f)).first;
    }
    return it->second;
}

std::optional<QString> IniSettingsStore::value(const QString& app, const QString& section, const QString& key)
{
    const auto v = file(app).doc.value(section.toStdString(), key.toStdString());
    if (!v)
        return std::nullopt;
    return QString::fromStdString(*v);
}

void IniSettingsStore::setValue(const QString& app, const QString& section, const QString& key, const QString& value)
{
    File& f = file(app);
    f.doc.setValue(section.toStdString(), key.toStdString(), value.toStdString());
    f.dirty = true;
}

bool IniSettingsStore::deleteSection(const QString& app, const QString& section)
{
    File& f = file(app);
    if (!f.doc.removeSection(section.toStdString()))
        return false;
    f.dirty = true;
    return true;
}

bool IniSettingsStore::flush(QString* error)
{
    for (auto& [app, f] : open_) {
        if (!f.dirty)
            continue;
        const std::string text = f.doc.serialize();
        if (!files_.makePath(folder_)) {
            if (error)
                *error = QStringLiteral("cannot create %1").arg(folder_);
            return false;
        }
        if (!files_.writeFileAtomic(filePath(app), QByteArray(text.data(), qsizetype(text.size())), error))
            return false;
        f.dirty = false;
    }
    return true;
}

} // namespace nembra
