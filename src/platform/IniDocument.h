#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nembra {

// A human-readable INI file that keeps what it does not understand. Sections and keys match
// without regard to ASCII case. Values round-trip exactly: a value a plain line cannot hold is
// written in double quotes with backslash escapes. A document written back unchanged gives the
// same bytes it was read from (byte-order mark, any mix of CR LF, LF and CR line ends, comments and
// text after a section header included); an edit rewrites only the lines it touches. Lookups are
// indexed, so a file of many thousand keys loads and saves in linear time. Plain C++ so the
// keyboard-hook library can read the same file with the same rules.
class IniDocument {
public:
    IniDocument();

    static IniDocument parse(std::string_view text);
    std::string serialize() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // False when no such section exists.
    bool removeSection(std::string_view section);
    bool hasSection(std::string_view section) const;

    // A section or key name as lookups compare it (ASCII case folded).
    static std::string foldName(std::string_view name);

    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view raw);

private:
    struct Line {
        std::string text; // without its line end
        std::string eol;  // "\r\n", "\n", "\r", or "" for a last line without one
        bool isKey = false;
        std::size_t valueAt = 0; // for keys: where the value begins in `text`
        std::string key;         // for keys
        std::string value;       // for keys, decoded
    };
    struct Section {
        std::string name;
        bool hasHeader = false;
        Line header;
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> keys; // folded key -> first line holding it
    };

    Line* lastLine();
    void endLastLine();
    void indexSections();
    static Line keyLine(std::string_view key, std::string_view value, const std::string& eol);

    std::string bom_;
    std::string newline_ = "\n"; // the file's own, for lines this program adds
    std::vector<Section> sections_; // sections_[0] holds the lines before any header
    std::unordered_map<std::string, std::vector<std::size_t>> sectionIndex_; // folded name -> sections
};

} // namespace nembra
