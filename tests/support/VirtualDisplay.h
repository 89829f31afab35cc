#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace nembra::test {

// An Xvfb of its own on a display it picks itself, optionally with openbox managing it.
class VirtualDisplay {
public:
    explicit VirtualDisplay(bool windowManager = false);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", empty when the server did not start.
    QString name() const { return name_; }
    // Runs an X client (xdotool, ...) on this display; true when it exits with 0.
    bool run(const QString& program, const QStringList& arguments) const;
    // The same, giving what it printed; empty when it failed.
    QString output(const QString& program, const QStringList& arguments) const;

private:
    QProcess server_;
    QProcess manager_;
    QString name_;
};

} // namespace nembra::test
