// The version-block walk: any bytes (a damaged or foreign section) are queried without a crash; and
// a block written from any content reads back that content.
#include "FuzzCheck.h"
#include "platform/VersionBlock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>

using namespace nembra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    uint32_t length = 0;
    if (IsVersionBlock(bytes, &length))
        FUZZ_CHECK(length <= uint32_t(bytes.size()));
    QByteArray value;
    for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\041104B0\\ProductName",
                             "\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo", "\\\\\\", ""})
        (void)VerQueryValueA(bytes, QString::fromLatin1(path), value);
    (void)ProgramVersionFromBlock(bytes);

    // Content from the input: the fixed words, then name/value strings split at NULs.
    VersionBlockContent content;
    uint32_t words[13] = {};
    std::memcpy(words, data, std::min<size_t>(size, sizeof words));
    content.fixed = FixedFileInfo::fromBytes(QByteArray(reinterpret_cast<const char*>(words), sizeof words));
    content.fixed.dwSignature = kFixedFileInfoSignature;
    const QList<QByteArray> parts = bytes.mid(sizeof words).split('\0');
    for (qsizetype i = 0; i + 1 < parts.size() && i < 24; i += 2) {
        const QString key = QString::fromUtf8(parts[i]).remove(u'\\');
        if (!key.isEmpty() && key.size() < 64)
            content.strings.emplace_back(key, QString::fromUtf8(parts[i + 1]));
    }
    const QByteArray block = WriteVersionBlock(content);
    FUZZ_CHECK(IsVersionBlock(block));
    FUZZ_CHECK(VerQueryValueA(block, QStringLiteral("\\"), value));
    FUZZ_CHECK(value.size() == kFixedFileInfoSize);
    FUZZ_CHECK(std::memcmp(value.constData() + 8, &content.fixed.dwFileVersionMS, 8) == 0);
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(content.language, 4, 16, QLatin1Char('0'))
                              .arg(content.codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();
    for (const auto& [key, text] : content.strings) {
        // The first of equal names (without regard to case) is the one a query finds.
        bool first = true;
        for (const auto& [other, unused] : content.strings) {
            if (&other == &key)
                break;
            if (other.compare(key, Qt::CaseInsensitive) == 0)
                first = false;
        }
        if (!first)
            continue;
        FUZZ_CHECK(VerQueryValueA(block, table + key, value));
        FUZZ_CHECK(value == text.toUtf8());
    }
    return 0;
}
