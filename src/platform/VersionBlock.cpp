/*
 * Builds and reads binary version blocks: trees of nodes that each hold their length, a UTF-16
 * key, a value and child nodes. Writing assembles a Node tree in memory, which Serialize flattens
 * depth first. Reading builds no tree: ReadNode decodes one node into a Span of offsets into the
 * caller's bytes, and VerQueryValueA moves from Span to Span along a path of keys.
 * ProgramVersionFromBlock checks the block first, then looks up its parts by such paths. No state
 * is kept between calls.
 */
#include "platform/VersionBlock.h"

#include <QStringList>

#include <optional>

namespace nembra {

namespace {

// Low byte first: B0 04 gives 0x04B0. The uint8_t casts keep a signed char from smearing its sign
// over the high byte. There is no bounds check here; callers make sure that at + 1 is inside the
// array.
uint16_t Word(const QByteArray& b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

uint32_t Dword(const QByteArray& b, qsizetype at)
{
    return uint32_t(Word(b, at)) | (uint32_t(Word(b, at + 2)) << 16);
}

void PutWord(QByteArray& b, uint16_t w)
{
    b.append(char(w & 0xFF));
    b.append(char(w >> 8));
}

void PutDword(QByteArray& b, uint32_t d)
{
    PutWord(b, uint16_t(d & 0xFFFF));
    PutWord(b, uint16_t(d >> 16));
}

void PutText(QByteArray& b, const QString& text)
{
    for (QChar c : text)
        PutWord(b, c.unicode());
    PutWord(b, 0);
}

void Align(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}

constexpr qsizetype Aligned(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

struct Node {
    QString key;
    QByteArray value;
    // Set by whoever builds the node, not derived from value: characters including the NUL for
    // text, bytes for binary.
    uint16_t valueLength = 0;
    uint16_t type = 1; // 1 text, 0 binary
    std::vector<Node> children;
};

// Padding is measured from this node's own start. That matches the final block only because the
// parent aligns before it appends each child, so every node begins at a multiple of four.
QByteArray Serialize(const Node& node)
{
    QByteArray out;
    PutWord(out, 0); // length, filled in below
    PutWord(out, node.valueLength);
    PutWord(out, node.type);
    PutText(out, node.key);
    Align(out);
    out += node.value;
    for (const Node& child : node.children) {
        Align(out);
        out += Serialize(child);
    }
    // The length is known only now that the children are in. It leaves out the padding before the
    // next sibling, which the parent adds. "Translation" takes 6 + 24 = 30 bytes, padded to 32,
    // plus a 4-byte value: 36.
    out[0] = char(out.size() & 0xFF);
    out[1] = char((out.size() >> 8) & 0xFF);
    return out;
}

// One node as read from the block, every offset checked against its parent's end.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0; // start + wLength
    uint16_t valueLength = 0;
    uint16_t type = 0;
    QString key;
    qsizetype valueStart = 0;
    qsizetype childrenStart = 0;
};

// Decodes the node at start, which must end by limit, the end of its parent. Offsets count from
// the start of the whole block, so Aligned fits as long as nodes start on multiples of four.
std::optional<Span> ReadNode(const QByteArray& b, qsizetype start, qsizetype limit)
{
    if (start < 0 || limit > b.size() || start + 6 > limit)
        return std::nullopt;
    Span s;
    s.start = start;
    const uint16_t length = Word(b, start);
    s.valueLength = Word(b, start + 2);
    s.type = Word(b, start + 4);
    // A length below the six header bytes is refused, so an accepted node always ends past its
    // start and a walk over siblings cannot stand still.
    if (length < 6 || start + length > limit)
        return std::nullopt;
    s.end = start + length;
    qsizetype at = start + 6;
    bool terminated = false;
    while (at + 2 <= s.end) {
        const uint16_t c = Word(b, at);
        at += 2;
        if (c == 0) {
            terminated = true;
            break;
        }
        s.key.append(QChar(c));
    }
    if (!terminated)
        return std::nullopt;
    // A node may end right after its key without padding; the clamp keeps the offset from landing
    // beyond the node, as when the key ends at 30 and Aligned gives 32.
    s.valueStart = std::min(Aligned(at), s.end);
    // Writers disagree on whether a text length counts characters or bytes: take characters and
    // stop at the node's end.
    const qsizetype valueBytes = s.type == 1 ? qsizetype(s.valueLength) * 2 : qsizetype(s.valueLength);
    // A binary length has one meaning, so an overrun is an error; an overlong text length is cut
    // to the node's end below.
    if (s.type != 1 && s.valueStart + valueBytes > s.end)
        return std::nullopt;
    s.childrenStart = std::min(Aligned(std::min(s.valueStart + valueBytes, s.end)), s.end);
    return s;
}

QByteArray ValueOf(const QByteArray& b, const Span& s)
{
    if (s.type != 1)
        return b.mid(s.valueStart, s.valueLength);
    // With a length given in bytes this end lies too far along, and the NUL in the text is what
    // stops the loop.
    const qsizetype end = std::min(s.valueStart + qsizetype(s.valueLength) * 2, s.end);
    QString text;
    for (qsizetype at = s.valueStart; at + 2 <= end; at += 2) {
        const uint16_t c = Word(b, at);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text.toUtf8();
}

std::optional<Span> Root(const QByteArray& b)
{
    if (b.size() < 6)
        return std::nullopt;
    const std::optional<Span> root = ReadNode(b, 0, b.size());
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    return root;
}

} // namespace

FixedFileInfo FixedFileInfo::fromBytes(const QByteArray& bytes)
{
    // Words the input does not fill stay zero rather than taking the struct's defaults, so empty
    // input yields signature 0 and not a valid one.
    uint32_t words[13] = {};
    for (int i = 0; i < 13 && (i + 1) * 4 <= bytes.size(); ++i)
        words[i] = Dword(bytes, i * 4);
    return FixedFileInfo{words[0], words[1], words[2], words[3], words[4], words[5], words[6],
                         words[7], words[8], words[9], words[10], words[11], words[12]};
}

QByteArray WriteVersionBlock(const VersionBlockContent& content)
{
    Node root;
    root.key = QStringLiteral("VS_VERSION_INFO");
    root.type = 0;
    root.valueLength = kFixedFileInfoSize;
    const FixedFileInfo& f = content.fixed;
    for (uint32_t word : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
                          f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,
                          f.dwFileOS, f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
        PutDword(root.value, word);

    Node table;
    // Four hex digits each, zero-padded: 0x0411 and 0x04B0 give "041104B0".
    // ProgramVersionFromBlock rebuilds the same key from the Translation value.
    table.key = QStringLiteral("%1%2").arg(content.language, 4, 16, QChar(u'0')).arg(content.codePage, 4, 16, QChar(u'0')).toUpper();
    for (const auto& [name, text] : content.strings) {
        Node s;
        s.key = name;
        PutText(s.value, text);
        // Counted in characters with the NUL: a text of 6 gives 7 here, while its value holds 14
        // bytes.
        s.valueLength = uint16_t(text.size() + 1);
        table.children.push_back(std::move(s));
    }
    Node strings;
    strings.key = QStringLiteral("StringFileInfo");
    strings.children.push_back(std::move(table));

    Node translation;
    translation.key = QStringLiteral("Translation");
    translation.type = 0;
    translation.valueLength = 4;
    // Language first, then code page; readers take them back from offsets 0 and 2.
    PutWord(translation.value, content.language);
    PutWord(translation.value, content.codePage);
    Node vars;
    vars.key = QStringLiteral("VarFileInfo");
    vars.children.push_back(std::move(translation));

    root.children.push_back(std::move(strings));
    root.children.push_back(std::move(vars));
    return Serialize(root);
}

// Descends one level per key, taking the first child that matches. A path of only "\" has no keys
// and yields the root's own value. A broken sibling ahead of the match fails the lookup, and value
// is left untouched on every failure.
bool VerQueryValueA(const QByteArray& block, const QString& subBlock, QByteArray& value)
{
    std::optional<Span> node = Root(block);
    if (!node)
        return false;
    const QStringList keys = subBlock.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& key : keys) {
        std::optional<Span> found;
        for (qsizetype at = node->childrenStart; at < node->end;) {
            const std::optional<Span> child = ReadNode(block, at, node->end);
            if (!child)
                return false;
            if (child->key.compare(key, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
            at = Aligned(child->end);
        }
        if (!found)
            return false;
        node = found;
    }
    value = ValueOf(block, *node);
    return true;
}

bool IsVersionBlock(const QByteArray& bytes, uint32_t* length)
{
    const std::optional<Span> root = Root(bytes);
    if (!root || root->type != 0 || root->valueLength != kFixedFileInfoSize)
        return false;
    // The type and length checks above, with ReadNode's refusal of binary overruns, guarantee that
    // all 52 bytes are present here.
    if (FixedFileInfo::fromBytes(bytes.mid(root->valueStart, kFixedFileInfoSize)).dwSignature != kFixedFileInfoSignature)
        return false;
    // The root starts at 0, so its end is also its length. Nothing is written when the check
    // fails.
    if (length)
        *length = uint32_t(root->end);
    return true;
}

std::optional<ProgramVersion> ProgramVersionFromBlock(const QByteArray& block)
{
    QByteArray fixedBytes, translation;
    if (!IsVersionBlock(block) || !VerQueryValueA(block, QStringLiteral("\\"), fixedBytes))
        return std::nullopt;
    const FixedFileInfo fixed = FixedFileInfo::fromBytes(fixedBytes);
    ProgramVersion v;
    // 0x00020005 gives major 2 and minor 5.
    v.major = int(fixed.dwFileVersionMS >> 16);
    v.minor = int(fixed.dwFileVersionMS & 0xFFFF);
    v.revision = int(fixed.dwFileVersionLS & 0xFFFF);
    // Without a usable translation the numbers are still returned and the texts stay empty. The
    // size check covers the two Word reads below.
    if (VerQueryValueA(block, QStringLiteral("\\VarFileInfo\\Translation"), translation) && translation.size() >= 4) {
        // toUpper also changes "StringFileInfo", which does no harm because VerQueryValueA ignores
        // case.
        const QString key = QStringLiteral("\\StringFileInfo\\%1%2\\")
                                .arg(Word(translation, 0), 4, 16, QChar(u'0'))
                                .arg(Word(translation, 2), 4, 16, QChar(u'0'))
                                .toUpper();
        const auto text = [&](const char* name) {
            QByteArray value;
            return VerQueryValueA(block, key + QLatin1String(name), value) ? QString::fromUtf8(value) : QString();
        };
        v.productName = text("ProductName");
        v.legalCopyright = text("LegalCopyright");
        v.companyName = text("CompanyName");
    }
    return v;
}

} // namespace nembra
