#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

// A human-readable INI file that keeps what it does not understand. Sections and keys match
// without regard to ASCII case. Values round-trip exactly: a value a plain line cannot hold is
// written in double quotes with backslash escapes. Plain C++ so the keyboard-hook library can
// read the same file with the same rules.
class IniDocument {
public:
    static IniDocument parse(std::string_view text);
    std::string serialize() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // False when no such section exists.
    bool removeSection(std::string_view section);

    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view raw);

private:
    struct Entry {
        bool isKey = false;
        std::string key;   // for keys
        std::string value; // decoded, for keys
        std::string raw;   // the line as read, for everything else
    };
    struct Section {
        std::string name;
        bool hasHeader = false;
        std::vector<Entry> entries;
    };

    std::vector<Section> sections_{Section{}}; // sections_[0] holds the lines before any header
};

} // namespace nembra
