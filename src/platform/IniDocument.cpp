/*
 * Holds an INI text as a list of lines, so values can be changed while comments, spacing and order
 * stay as they were. parse() copies the input to `text_` and describes each line by offsets into
 * it; new and rewritten lines put their text into `edits_`, and text() picks the buffer by
 * `edited`. A lookup goes from the folded section name through `sectionIndex_` to section numbers,
 * then through the hash table `keys_` to a line. setValue() keeps both indexes up to date,
 * removeSection() rebuilds them, and serialize() joins the lines with their own line ends.
 */
#include "platform/IniDocument.h"

#include <algorithm>

namespace nembra {

namespace {

// Folds ASCII letters only, whatever the locale; bytes of UTF-8 characters pass unchanged, so "Ä"
// and "ä" remain different names.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool IsBlank(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// True for values that would not survive being written bare: decodeValue trims outer blanks and
// reads a leading quote as its own, and a raw line end would split the line. An empty value needs
// no quotes, and neither does a backslash, since escapes count only inside quotes.
bool NeedsQuotes(std::string_view v)
{
    if (v.empty())
        return false;
    if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"')
        return true;
    // Without the cast, bytes above 0x7F would be negative where char is signed and count as
    // control characters.
    return std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The quoted form, or nothing when `raw` is not a complete quoted value.
std::optional<std::string> Unquote(std::string_view raw)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"')
            return std::nullopt; // an unescaped quote inside: not our form
        if (c != '\\') {
            out += c;
            continue;
        }
        // The last character is the closing quote, so the escaped one must come before it. In
        // `"\"` the backslash would use up the closing quote, and the value is refused.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const char e = raw[++i];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both digits must also lie before the closing quote. In `"\x1F"` the size is 6 and
            // `i` is 2, so 5 < 6 passes and the digits give 1 * 16 + 15 = 31.
            if (i + 3 >= raw.size())
                return std::nullopt;
            const int hi = HexDigit(raw[i + 1]);
            const int lo = HexDigit(raw[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        // One unknown escape refuses the whole value, so a hand-written `"C:\data"` is read as it
        // stands, quotes included.
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace

// The counterpart of decodeValue: what it returns decodes to the same bytes. ` a` becomes `" a"`,
// while `a b` stays bare.
std::string IniDocument::encodeValue(std::string_view value)
{
    if (!NeedsQuotes(value))
        return std::string(value);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string IniDocument::decodeValue(std::string_view raw)
{
    const std::string_view trimmed = Trim(raw);
    if (auto unquoted = Unquote(trimmed))
        return *unquoted;
    return std::string(trimmed);
}

// Section 0 has no header and takes the lines before the first one. It always exists, so
// sections_.back() is valid, and it is never entered in `sectionIndex_`, which is why loops over
// named sections start at 1.
IniDocument::IniDocument() : sections_(1) {}

namespace {

// Indexed by a line's `eol`: 0 for no line end, 1 for LF, 2 for CR LF, 3 for a lone CR.
constexpr std::string_view kLineEnds[] = {"", "\n", "\r\n", "\r"};

char FoldChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Must fold as KeyHash does: names that are equal here have to get the same hash, or a probe could
// miss them.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

// FNV-1a over the folded name, then the section mixed in, so equal keys of two sections part.
std::size_t KeyHash(std::size_t section, std::string_view key)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : key)
        h = (h ^ static_cast<unsigned char>(FoldChar(c))) * 1099511628211ull;
    h ^= std::uint64_t(section) * 0x9E3779B97F4A7C15ull;
    // The table masks off all but the low bits, so the high ones are mixed down into them.
    return std::size_t(h ^ (h >> 29));
}

} // namespace

// The view points into one of the two buffers, so one taken from `edits_` must not be used after
// more text has been appended there.
std::string_view IniDocument::text(const Line& line) const
{
    return std::string_view(line.edited ? edits_ : text_).substr(line.at, line.size);
}

std::string IniDocument::decoded(const Line& line) const
{
    return decodeValue(text(line).substr(line.valueAt));
}

IniDocument::Line IniDocument::stored(std::string_view text, std::uint8_t eol, bool edited)
{
    Line line;
    line.edited = edited;
    line.eol = eol;
    line.size = std::uint32_t(text.size());
    if (edited) {
        line.at = std::uint32_t(edits_.size());
        edits_.append(text);
    } else {
        // An unedited line's text must be a view into `text_` itself, because its offset is the
        // distance between the two pointers.
        line.at = std::uint32_t(text.data() - text_.data());
    }
    return line;
}

IniDocument IniDocument::parse(std::string_view input)
{
    IniDocument doc;
    if (input.substr(0, kBom.size()) == kBom) {
        doc.bom_ = std::string(kBom);
        input.remove_prefix(kBom.size());
    }
    doc.text_ = std::string(input);
    // Views into this buffer are used only while parsing. The lines keep offsets, so they stay
    // right when the document is moved or copied.
    const std::string_view text = doc.text_;
    bool newlineSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR LF, LF and a lone CR each end a line, as editors on every system write them.
        const std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view lineText;
        std::uint8_t eol = 0;
        // The last line without a line end keeps `eol` 0. A text that does end with one adds no
        // empty line after it, as the loop stops there.
        if (end == std::string_view::npos) {
            lineText = text.substr(pos);
            pos = text.size();
        } else {
            lineText = text.substr(pos, end - pos);
            // In "a=1\r\nb=2" the CR is at 3 and the LF at 4, so `eol` is 2 and the next line
            // starts at 5.
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            eol = crlf ? 2 : text[end] == '\n' ? 1 : 3;
            pos = end + (crlf ? 2 : 1);
            // The first line end found becomes the one used for lines added later.
            if (!newlineSeen) {
                doc.newline_ = eol;
                newlineSeen = true;
            }
        }
        Line line = doc.stored(lineText, eol, false);

        const std::string_view body = Trim(lineText);
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.find(']');
            // Without a closing bracket the line is no header and goes on to the key test, so
            // `[a=1` becomes the key `[a`.
            if (close != std::string_view::npos) {
                if (doc.sections_.size() > 1)
                    doc.sections_.back().lines.shrink_to_fit();
                Section section;
                // Anything after the bracket stays in the header's text but not in the name: `[ A
                // ] ; x` is section "A".
                section.name = std::string(Trim(body.substr(1, close - 1)));
                section.hasHeader = true;
                section.header = line;
                doc.sections_.push_back(std::move(section));
                continue;
            }
        }
        const std::size_t eq = body.find('=');
        if (!body.empty() && body.front() != ';' && body.front() != '#' && eq != std::string_view::npos && eq > 0) {
            line.isKey = true;
            const std::string_view key = Trim(body.substr(0, eq));
            line.keyAt = std::uint32_t(key.data() - lineText.data());
            line.keySize = std::uint32_t(key.size());
            // Offsets count from the start of the whole line, not of the trimmed body. For `  Key
            // = 5` the body starts at 2 and its "=" is at 4, so `at` begins at 7, skips one blank,
            // and `valueAt` is 8.
            std::size_t at = std::size_t(body.data() - lineText.data()) + eq + 1;
            while (at < lineText.size() && (lineText[at] == ' ' || lineText[at] == '\t'))
                ++at;
            line.valueAt = std::uint32_t(at);
        }
        // Comments, blank lines and lines without a key name are kept too, with `isKey` unset, so
        // that serialize() can write them back.
        doc.sections_.back().lines.push_back(line);
    }
    doc.sections_.back().lines.shrink_to_fit();
    doc.indexSections();
    return doc;
}

std::string IniDocument::serialize() const
{
    std::size_t size = bom_.size();
    for (const Section& section : sections_) {
        size += section.header.size + kLineEnds[section.header.eol].size();
        for (const Line& line : section.lines)
            size += line.size + kLineEnds[line.eol].size();
    }
    std::string out;
    out.reserve(size);
    out += bom_;
    for (const Section& section : sections_) {
        if (section.hasHeader)
            out.append(text(section.header)).append(kLineEnds[section.header.eol]);
        for (const Line& line : section.lines)
            out.append(text(line)).append(kLineEnds[line.eol]);
    }
    return out;
}

std::size_t IniDocument::slotOf(std::size_t section, std::string_view key) const
{
    // The mask works because the table size is a power of two: it starts at 16 or more and only
    // doubles. The table must not be empty here.
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = KeyHash(section, key) & mask;
    // Probes one slot after another and stops at the key or at the free slot where it belongs. At
    // least a quarter of the slots stay free, so the search comes to an end.
    while (keys_[i].section != kEmpty
           && !(keys_[i].section == section && SameName(this->key(sections_[section].lines[keys_[i].line]), key)))
        i = (i + 1) & mask;
    return i;
}

const IniDocument::Line* IniDocument::find(std::size_t section, std::string_view key) const
{
    // A document that was never parsed has no table until its first key is added.
    if (keys_.empty())
        return nullptr;
    const Slot& slot = keys_[slotOf(section, key)];
    return slot.section == kEmpty ? nullptr : &sections_[section].lines[slot.line];
}

void IniDocument::growKeys()
{
    // The slots being moved hold distinct keys, so each lands in a free slot and `keyCount_` does
    // not change.
    std::vector<Slot> old = std::move(keys_);
    keys_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    for (const Slot& slot : old)
        if (slot.section != kEmpty)
            keys_[slotOf(slot.section, key(sections_[slot.section].lines[slot.line]))] = slot;
}

// The first line holding a key is the one that counts.
void IniDocument::indexKey(std::size_t section, std::size_t line)
{
    // Keeps the table at most three quarters full: 16 slots take 12 keys, and the 13th doubles
    // them to 32.
    if ((keyCount_ + 1) * 4 > keys_.size() * 3)
        growKeys();
    Slot& slot = keys_[slotOf(section, key(sections_[section].lines[line]))];
    if (slot.section != kEmpty)
        return;
    slot = Slot{std::uint32_t(section), std::uint32_t(line)};
    ++keyCount_;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    const auto found = sectionIndex_.find(Fold(section));
    if (found == sectionIndex_.end())
        return std::nullopt;
    // Sections of the same name act as one, searched in file order, and the first that holds the
    // key wins.
    for (const std::size_t index : found->second)
        if (const Line* line = find(index, key))
            return decoded(*line);
    return std::nullopt;
}

IniDocument::Line* IniDocument::lastLine()
{
    for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
        // A section without lines ends with its header; null comes back only when the document has
        // neither.
        if (!s->lines.empty())
            return &s->lines.back();
        if (s->hasHeader)
            return &s->header;
    }
    return nullptr;
}

// A file may end without a line end; anything added after its last line needs one.
void IniDocument::endLastLine()
{
    if (Line* last = lastLine(); last && last->eol == 0)
        last->eol = newline_;
}

// Rewritten values leave their old text behind in `edits_`; once that is most of it, the live
// lines move to a fresh copy.
void IniDocument::compactEdits()
{
    if (editsDropped_ < 64 * 1024 || editsDropped_ * 2 < edits_.size())
        return;
    std::string fresh;
    fresh.reserve(edits_.size() - editsDropped_);
    const auto move = [&](Line& line) {
        if (!line.edited)
            return;
        // Read from the old buffer, so `edits_` may be replaced only after every line has moved.
        const std::string_view t = text(line);
        line.at = std::uint32_t(fresh.size());
        fresh.append(t);
    };
    for (Section& section : sections_) {
        move(section.header);
        for (Line& line : section.lines)
            move(line);
    }
    edits_ = std::move(fresh);
    editsDropped_ = 0;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const auto found = sectionIndex_.find(Fold(section));
    std::size_t first = 0;
    if (found != sectionIndex_.end()) {
        for (const std::size_t index : found->second) {
            if (const Line* hit = find(index, key)) {
                // find() returns a const pointer, but the line belongs to this non-const document.
                Line& line = const_cast<Line&>(*hit);
                // An equal value leaves the line untouched, including quotes the user chose to
                // write.
                if (decoded(line) != value) {
                    // The key and the spacing the user chose stay; only the value is rewritten.
                    std::string rewritten(text(line).substr(0, line.valueAt));
                    // Setting `Key = 5` to 7 gives `Key = 7`. The part before the value is copied
                    // unchanged, so the old key and value offsets still fit the new line.
                    rewritten += encodeValue(value);
                    if (line.edited)
                        editsDropped_ += line.size;
                    Line replaced = stored(rewritten, line.eol);
                    replaced.isKey = true;
                    replaced.keyAt = line.keyAt;
                    replaced.keySize = line.keySize;
                    replaced.valueAt = line.valueAt;
                    line = replaced;
                    compactEdits();
                }
                return;
            }
        }
        // When the section occurs several times and none holds the key, it is added to the first.
        first = found->second.front();
    }
    // Zero means the section was not found, since section 0 is never indexed.
    if (first == 0) {
        endLastLine();
        // A blank line before a new section, as a person would write it.
        Section& last = sections_.back();
        if (!last.lines.empty() && !IsBlank(text(last.lines.back())))
            last.lines.push_back(stored({}, newline_));
        Section added;
        added.name = std::string(section);
        added.hasHeader = true;
        added.header = stored('[' + added.name + ']', newline_);
        sections_.push_back(std::move(added));
        first = sections_.size() - 1;
        sectionIndex_[Fold(section)].push_back(first);
    }
    // Keep the blank lines that separate sections at the end of the section.
    std::vector<Line>& lines = sections_[first].lines;
    // Steps back over trailing blank lines: with two keys and one blank line, `at` goes from 3 to
    // 2 and the new key lands before the blank.
    std::size_t at = lines.size();
    while (at > 0 && !lines[at - 1].isKey && IsBlank(text(lines[at - 1])))
        --at;
    // Only a line added at the very end of the document can follow one without a line end.
    if (at == lines.size() && first == sections_.size() - 1)
        endLastLine();
    std::string added(key);
    added += '=';
    Line line = stored(added + encodeValue(value), newline_);
    line.isKey = true;
    line.keySize = std::uint32_t(key.size());
    line.valueAt = std::uint32_t(added.size());
    // Only blank lines follow `at`, so no indexed key moves.
    lines.insert(lines.begin() + std::ptrdiff_t(at), line);
    indexKey(first, at);
}

bool IniDocument::removeSection(std::string_view section)
{
    const std::string folded = Fold(section);
    const auto isIt = [&](const Section& s) { return s.hasHeader && Fold(s.name) == folded; };
    const auto before = sections_.size();
    // Counts the edited text of the doomed sections first, as their sizes are gone once they are
    // erased. Starting at 1 keeps the lines before the first header out of it.
    for (std::size_t i = 1; i < sections_.size(); ++i) {
        if (!isIt(sections_[i]))
            continue;
        editsDropped_ += sections_[i].header.edited ? sections_[i].header.size : 0;
        for (const Line& line : sections_[i].lines)
            editsDropped_ += line.edited ? line.size : 0;
    }
    // Removes each section of that name, with its comments and blank lines.
    sections_.erase(std::remove_if(sections_.begin() + 1, sections_.end(), isIt), sections_.end());
    if (sections_.size() == before)
        return false;
    // Erasing shifts the numbers of later sections, which both indexes hold, so they are rebuilt
    // before anything is looked up.
    indexSections();
    compactEdits();
    return true;
}

bool IniDocument::hasSection(std::string_view section) const
{
    return sectionIndex_.count(Fold(section)) != 0;
}

// Names come back as spelled in the file and in its order. A key that occurs twice is listed
// twice, though value() returns only one of them.
std::vector<std::string> IniDocument::keys(std::string_view section) const
{
    std::vector<std::string> out;
    if (const auto found = sectionIndex_.find(Fold(section)); found != sectionIndex_.end())
        for (const std::size_t index : found->second)
            for (const Line& line : sections_[index].lines)
                if (line.isKey)
                    out.emplace_back(key(line));
    return out;
}

IniDocument IniDocument::asRead() const
{
    // Edits go to `edits_` and never alter `text_`, so parsing it again gives the document as it
    // was before any change.
    return parse(bom_ + text_);
}

std::string IniDocument::foldName(std::string_view name)
{
    return Fold(name);
}

void IniDocument::indexSections()
{
    sectionIndex_.clear();
    for (std::size_t i = 1; i < sections_.size(); ++i)
        sectionIndex_[Fold(sections_[i].name)].push_back(i);
    std::size_t count = 0;
    for (std::size_t i = 1; i < sections_.size(); ++i)
        for (const Line& line : sections_[i].lines)
            count += line.isKey;
    std::size_t size = 16;
    // Leaves room for one key more than counted, so filling the table never makes it grow: 11 keys
    // fit 16 slots, 12 take 32.
    while (size * 3 < count * 4 + 4)
        size *= 2;
    keys_.assign(size, Slot{});
    keyCount_ = 0;
    // File order matters here, because indexKey keeps the first of several equal keys.
    for (std::size_t i = 1; i < sections_.size(); ++i)
        for (std::size_t k = 0; k < sections_[i].lines.size(); ++k)
            if (sections_[i].lines[k].isKey)
                indexKey(i, k);
}

} // namespace nembra
