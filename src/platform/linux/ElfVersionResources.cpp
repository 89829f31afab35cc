/*
 * Answers the Windows version calls from an ELF section. Both file queries read and check the
 * section afresh through one helper, so nothing is cached between asking the size and fetching the
 * data.
 */
#include "platform/linux/ElfVersionResources.h"

#include "platform/VersionBlock.h"
#include "platform/linux/ElfSection.h"
#include "platform/linux/LinuxSystemLocale.h"

#include <QLocale>

namespace nembra {

namespace {

std::optional<QByteArray> Block(const QString& path, uint32_t* length)
{
    std::optional<QByteArray> section = ReadElfSection(path, kVersionSectionName);
    if (!section || !IsVersionBlock(*section, length))
        return std::nullopt;
    return section;
}

} // namespace

uint32_t ElfVersionResources::GetFileVersionInfoSizeA(const QString& path) const
{
    uint32_t length = 0;
    // 0 stands for a file without a usable version block.
    return Block(path, &length) ? length : 0;
}

bool ElfVersionResources::GetFileVersionInfoA(const QString& path, uint32_t size, QByteArray& data) const
{
    uint32_t length = 0;
    const std::optional<QByteArray> block = Block(path, &length);
    if (!block)
        return false;
    // With a length of 300, a size of 100 gives 100 bytes and a size of 500 gives 300; bytes of
    // the section beyond the block are left out.
    data = block->left(qsizetype(std::min(size, length)));
    return true;
}

QString ElfVersionResources::VerLanguageNameA(uint32_t language) const
{
    // Only the low 16 bits hold the language, so 0x10411 is looked up as 0x0411.
    const std::string_view locale = LinuxSystemLocale::LocaleNameForLcid(language & 0xFFFF);
    const QString name = QString::fromLatin1(locale.data(), qsizetype(locale.size()));
    if (name.isEmpty())
        return {};
    // Named in the language itself, as the desktop names it.
    return QLocale(name).nativeLanguageName();
}

} // namespace nembra
