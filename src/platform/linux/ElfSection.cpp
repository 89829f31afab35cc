/*
 * Reads one named section out of an ELF file, checking every offset and size against the file
 * before use. The identification bytes select the 32-bit or 64-bit layout; the shared search then
 * loads the section name table and walks the headers until a name matches. A failed check ends in
 * nullopt, as does a name that is not found.
 */
#include "platform/linux/ElfSection.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace nembra {

namespace {

bool ReadAt(QFile& file, qint64 offset, void* into, qint64 size)
{
    // Subtracting from the file size avoids the overflow that offset + size could have.
    if (offset < 0 || size < 0 || offset > file.size() || size > file.size() - offset)
        return false;
    return file.seek(offset) && file.read(static_cast<char*>(into), size) == size;
}

template <typename Ehdr, typename Shdr>
std::optional<QByteArray> FindSection(QFile& file, const char* name, qint64 limit)
{
    Ehdr eh;
    // A zero e_shoff means there is no section table. Entries may be larger than Shdr, so the
    // file's own e_shentsize is the stride.
    if (!ReadAt(file, 0, &eh, sizeof eh) || eh.e_shoff == 0 || eh.e_shentsize < sizeof(Shdr))
        return std::nullopt;
    const auto header = [&](uint64_t index, Shdr& sh) {
        return ReadAt(file, qint64(eh.e_shoff + index * eh.e_shentsize), &sh, sizeof sh);
    };
    // Files with very many sections keep the real counts in section 0.
    uint64_t count = eh.e_shnum;
    uint64_t names = eh.e_shstrndx;
    if (count == 0 || names == SHN_XINDEX) {
        Shdr first;
        if (!header(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.sh_size;
        if (names == SHN_XINDEX)
            names = first.sh_link;
    }
    // Dividing keeps a huge count from overflowing a product: with 1000 bytes after e_shoff and
    // entries of 64, at most 15 fit.
    if (names >= count || eh.e_shoff > uint64_t(file.size())
        || count > (uint64_t(file.size()) - eh.e_shoff) / eh.e_shentsize)
        return std::nullopt;
    Shdr table;
    if (!header(names, table) || table.sh_type == SHT_NOBITS || table.sh_size > uint64_t(limit))
        return std::nullopt;
    QByteArray strings(qsizetype(table.sh_size), '\0');
    if (!ReadAt(file, qint64(table.sh_offset), strings.data(), strings.size()))
        return std::nullopt;
    const size_t wanted = std::strlen(name);
    // Section 0 is reserved by the format and has no name to match.
    for (uint64_t i = 1; i < count; ++i) {
        Shdr sh;
        if (!header(i, sh))
            return std::nullopt;
        if (sh.sh_name >= uint64_t(strings.size()))
            continue;
        const char* at = strings.constData() + sh.sh_name;
        // The name may run to the end of the table without a terminator, so its length is measured
        // within this room. Equal lengths are required, so ".text" does not match ".text.hot".
        const size_t room = size_t(strings.size()) - sh.sh_name;
        if (strnlen(at, room) != wanted || std::memcmp(at, name, wanted) != 0)
            continue;
        // A NOBITS section takes no space in the file, so there are no bytes to return.
        if (sh.sh_type == SHT_NOBITS || sh.sh_size > uint64_t(limit))
            return std::nullopt;
        QByteArray bytes(qsizetype(sh.sh_size), '\0');
        if (!ReadAt(file, qint64(sh.sh_offset), bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ReadElfSection(const QString& path, const char* name, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    unsigned char ident[EI_NIDENT];
    if (!ReadAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // Only files of this machine's byte order: the fields are read as they lie.
    const unsigned char native = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != native)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return FindSection<Elf64_Ehdr, Elf64_Shdr>(file, name, limit);
    if (ident[EI_CLASS] == ELFCLASS32)
        return FindSection<Elf32_Ehdr, Elf32_Shdr>(file, name, limit);
    return std::nullopt;
}

} // namespace nembra
