#include "platform/IniDocument.h"

#include <algorithm>

namespace nembra {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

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

IniDocument IniDocument::parse(std::string_view text)
{
    IniDocument doc;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string_view body = Trim(line);
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.rfind(']');
            if (close != std::string_view::npos && close > 0) {
                doc.sections_.push_back(Section{std::string(Trim(body.substr(1, close - 1))), true, {}});
                continue;
            }
        }
        Entry entry;
        const std::size_t eq = body.find('=');
        if (!body.empty() && body.front() != ';' && body.front() != '#' && eq != std::string_view::npos && eq > 0) {
            entry.isKey = true;
            entry.key = std::string(Trim(body.substr(0, eq)));
            entry.value = decodeValue(body.substr(eq + 1));
        } else {
            entry.raw = std::string(line);
        }
        doc.sections_.back().entries.push_back(std::move(entry));
    }
    return doc;
}

std::string IniDocument::serialize() const
{
    std::string out;
    for (const Section& section : sections_) {
        if (section.hasHeader)
            out += '[' + section.name + "]\n";
        for (const Entry& e : section.entries)
            out += e.isKey ? e.key + '=' + encodeValue(e.value) + '\n' : e.raw + '\n';
    }
    return out;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    for (const Section& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (const Entry& e : s.entries)
            if (e.isKey && SameName(e.key, key))
                return e.value;
    }
    return std::nullopt;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    Section* first = nullptr;
    for (Section& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        if (!first)
            first = &s;
        for (Entry& e : s.entries) {
            if (e.isKey && SameName(e.key, key)) {
                e.value = std::string(value);
                return;
            }
        }
    }
    if (!first) {
        // A blank line before a new section, as a person would write it.
        Section& last = sections_.back();
        if (!last.entries.empty() && (last.entries.back().isKey || !Trim(last.entries.back().raw).empty()))
            last.entries.push_back(Entry{});
        sections_.push_back(Section{std::string(section), true, {}});
        first = &sections_.back();
    }
    // Keep the blank lines that separate sections at the end of the section.
    auto at = first->entries.end();
    while (at != first->entries.begin() && !(at - 1)->isKey && Trim((at - 1)->raw).empty())
        --at;
    first->entries.insert(at, Entry{true, std::string(key), std::string(value), {}});
}

bool IniDocument::removeSection(std::string_view section)
{
    const auto isIt = [&](const Section& s) { return s.hasHeader && SameName(s.name, section); };
    const auto before = sections_.size();
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(), isIt), sections_.end());
    return sections_.size() != before;
}

} // namespace nembra
