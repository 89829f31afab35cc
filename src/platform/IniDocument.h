#pragma once

#include <cstddef>
#include <cstdint>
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
    // The keys of every section of that name, as written, in file order.
    std::vector<std::string> keys(std::string_view section) const;
    // The document as it was read, before this run's edits.
    IniDocument asRead() const;

    // A section or key name as lookups compare it (ASCII case folded).
    static std::string foldName(std::string_view name);

    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view raw);

private:
    // A line is a span of the text as read or, once edited, of `edits_`: a store of ten thousand
    // profiles stays a few hundred kilobytes of text and a small record per line.
    struct Line {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t keyAt = 0; // for keys, from the line's start
        std::uint32_t keySize = 0;
        std::uint32_t valueAt = 0;
        std::uint8_t eol = 0; // an index into the line ends: none, LF, CR LF, CR
        bool isKey = false;
        bool edited = false;
    };
    struct Section {
        std::string name;
        bool hasHeader = false;
        Line header;
        std::vector<Line> lines;
    };
    // One table for every key of the document: where the first line of a folded key in a section is.
    struct Slot {
        std::uint32_t section = kEmpty;
        std::uint32_t line = 0;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    std::string_view text(const Line& line) const;
    std::string_view key(const Line& line) const { return text(line).substr(line.keyAt, line.keySize); }
    std::string decoded(const Line& line) const;
    Line stored(std::string_view text, std::uint8_t eol, bool edited = true);
    Line* lastLine();
    void endLastLine();
    void indexSections();
    void indexKey(std::size_t section, std::size_t line);
    const Line* find(std::size_t section, std::string_view key) const;
    std::size_t slotOf(std::size_t section, std::string_view key) const;
    void growKeys();
    void compactEdits();

    std::string bom_;
    std::uint8_t newline_ = 1; // the file's own line end, for lines this program adds
    std::string text_;  // as read
    std::string edits_; // the text of lines written since, appended
    std::size_t editsDropped_ = 0; // bytes of `edits_` no line refers to any more
    std::vector<Section> sections_; // sections_[0] holds the lines before any header
    std::unordered_map<std::string, std::vector<std::size_t>> sectionIndex_; // folded name -> sections
    std::vector<Slot> keys_; // open addressing, a power of two in size
    std::size_t keyCount_ = 0;
};

} // namespace nembra
