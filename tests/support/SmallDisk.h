#pragma once

#include <QString>
#include <QTemporaryDir>

namespace nembra::test {

// A tiny tmpfs of its own, filled to the last byte on request: the real "disk full". Needs the
// right to mount (root); without it `reason()` says why and tests skip.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return mounted_; }
    const QString& reason() const { return reason_; }
    QString path() const { return dir_.path(); }
    // Writes a filler file until the disk refuses another byte.
    void fill();
    // Mounts it again read-only: a folder even root cannot write to.
    bool makeReadOnly();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString reason_;
};

} // namespace nembra::test
