#include "platform/IniDocument.h"

#include <algorithm>

namespace nembra {

namespace {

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

bool NeedsQuotes(std::string_view v)
{
    if (v.empty())
        return false;
    if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"')
        return true;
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
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace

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

IniDocument::IniDocument() : sections_(1) {}

IniDocument IniDocument::parse(std::string_view text)
{
    IniDocument doc;
    if (text.substr(0, kBom.size()) == kBom) {
        doc.bom_ = std::string(kBom);
        text.remove_prefix(kBom.size());
    }
    bool newlineSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR LF, LF and a lone CR each end a line, as editors on every system write them.
        const std::size_t end = text.find_first_of("\r\n", pos);
        Line line;
        if (end == std::string_view::npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            line.text = std::string(text.substr(pos, end - pos));
            const std::size_t eolSize = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
            line.eol = std::string(text.substr(end, eolSize));
            pos = end + eolSize;
            if (!newlineSeen) {
                doc.newline_ = line.eol;
                newlineSeen = true;
            }
        }

        const std::string_view body = Trim(line.text);
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.find(']');
            if (close != std::string_view::npos) {
                Section section;
                section.name = std::string(Trim(body.substr(1, close - 1)));
                section.hasHeader = true;
                section.header = std::move(line);
                doc.sections_.push_back(std::move(section));
                continue;
            }
        }
        const std::size_t eq = body.find('=');
        if (!body.empty() && body.front() != ';' && body.front() != '#' && eq != std::string_view::npos && eq > 0) {
            line.isKey = true;
            line.key = std::string(Trim(body.substr(0, eq)));
            std::size_t at = std::size_t(body.data() - line.text.data()) + eq + 1;
            while (at < line.text.size() && (line.text[at] == ' ' || line.text[at] == '\t'))
                ++at;
            line.valueAt = at;
            line.value = decodeValue(std::string_view(line.text).substr(at));
            Section& section = doc.sections_.back();
            section.keys.try_emplace(Fold(line.key), section.lines.size());
        }
        doc.sections_.back().lines.push_back(std::move(line));
    }
    doc.indexSections();
    return doc;
}

std::string IniDocument::serialize() const
{
    std::size_t size = bom_.size();
    for (const Section& section : sections_) {
        size += section.header.text.size() + section.header.eol.size();
        for (const Line& line : section.lines)
            size += line.text.size() + line.eol.size();
    }
    std::string out;
    out.reserve(size);
    out += bom_;
    for (const Section& section : sections_) {
        if (section.hasHeader)
            out.append(section.header.text).append(section.header.eol);
        for (const Line& line : section.lines)
            out.append(line.text).append(line.eol);
    }
    return out;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    const auto found = sectionIndex_.find(Fold(section));
    if (found == sectionIndex_.end())
        return std::nullopt;
    const std::string folded = Fold(key);
    for (const std::size_t index : found->second) {
        const Section& s = sections_[index];
        if (const auto k = s.keys.find(folded); k != s.keys.end())
            return s.lines[k->second].value;
    }
    return std::nullopt;
}

IniDocument::Line IniDocument::keyLine(std::string_view key, std::string_view value, const std::string& eol)
{
    Line line;
    line.isKey = true;
    line.key = std::string(key);
    line.value = std::string(value);
    line.text = line.key + '=';
    line.valueAt = line.text.size();
    line.text += encodeValue(value);
    line.eol = eol;
    return line;
}

IniDocument::Line* IniDocument::lastLine()
{
    for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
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
    if (Line* last = lastLine(); last && last->eol.empty())
        last->eol = newline_;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string foldedKey = Fold(key);
    const auto found = sectionIndex_.find(Fold(section));
    Section* first = nullptr;
    if (found != sectionIndex_.end()) {
        for (const std::size_t index : found->second) {
            Section& s = sections_[index];
            if (const auto k = s.keys.find(foldedKey); k != s.keys.end()) {
                Line& line = s.lines[k->second];
                if (line.value != value) {
                    // The key and the spacing the user chose stay; only the value is rewritten.
                    line.value = std::string(value);
                    line.text.resize(line.valueAt);
                    line.text += encodeValue(value);
                }
                return;
            }
        }
        first = &sections_[found->second.front()];
    }
    if (!first) {
        endLastLine();
        // A blank line before a new section, as a person would write it.
        Section& last = sections_.back();
        if (!last.lines.empty() && !IsBlank(last.lines.back().text)) {
            Line blank;
            blank.eol = newline_;
            last.lines.push_back(std::move(blank));
        }
        Section added;
        added.name = std::string(section);
        added.hasHeader = true;
        added.header.text = '[' + added.name + ']';
        added.header.eol = newline_;
        sections_.push_back(std::move(added));
        sectionIndex_[Fold(section)].push_back(sections_.size() - 1);
        first = &sections_.back();
    }
    // Keep the blank lines that separate sections at the end of the section.
    std::size_t at = first->lines.size();
    while (at > 0 && !first->lines[at - 1].isKey && IsBlank(first->lines[at - 1].text))
        --at;
    if (at == first->lines.size() && first == &sections_.back())
        endLastLine();
    first->lines.insert(first->lines.begin() + std::ptrdiff_t(at), keyLine(key, value, newline_));
    first->keys.emplace(foldedKey, at);
}

bool IniDocument::removeSection(std::string_view section)
{
    const std::string folded = Fold(section);
    const auto isIt = [&](const Section& s) { return s.hasHeader && Fold(s.name) == folded; };
    const auto before = sections_.size();
    sections_.erase(std::remove_if(sections_.begin() + 1, sections_.end(), isIt), sections_.end());
    if (sections_.size() == before)
        return false;
    indexSections();
    return true;
}

bool IniDocument::hasSection(std::string_view section) const
{
    return sectionIndex_.count(Fold(section)) != 0;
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
}

} // namespace nembra
