#pragma once

#include <QString>

#include <optional>

namespace nembra {

// Per-user store of text values addressed by application, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<QString> value(const QString& app, const QString& section, const QString& key) = 0;
    virtual void setValue(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
    // False when the section does not exist.
    virtual bool deleteSection(const QString& app, const QString& section) = 0;
    // Makes every change so far durable; false (with a reason) when the store cannot be written.
    virtual bool flush(QString* error) = 0;
    // Why the application's store cannot be read, empty when it can. A store that does not exist
    // yet reads as empty; one that exists and cannot be read is never written either.
    virtual QString readError(const QString& app)
    {
        Q_UNUSED(app);
        return {};
    }
    // Where the application's store is, for messages: its file, say.
    virtual QString location(const QString& app) { return app; }
};

} // namespace nembra
