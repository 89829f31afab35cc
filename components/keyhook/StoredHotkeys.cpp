/*
 * Finds the hotkey store in the user's configuration folder and turns its INI text into a table of
 * slots. ReadTable loads the text and ParseTable fills each slot, with defaults for missing
 * entries, so a missing file still gives a complete table.
 */
#include "StoredHotkeys.h"

#include "platform/IniDocument.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace keyhook {

namespace {

const char* const kSection = "Nembra_2\\Hotkeys";

// Accepts a whole decimal number in the signed 16-bit range, with blanks around it and a leading
// plus, which from_chars itself would refuse. " +5 " gives 5; "5x", "40000" and a blank text give
// nothing.
std::optional<int> Number(std::string text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < -32768 || value > 32767)
        return std::nullopt;
    return value;
}

} // namespace

std::string StoreFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative path is ignored and the folder under HOME is used.
    if (config && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

std::string StoreFileName()
{
    return "Sorvel Components.ini";
}

Table ParseTable(const std::string& storeText)
{
    const nembra::IniDocument doc = nembra::IniDocument::parse(storeText);
    Table table;
    for (int i = 0; i < int(table.size()); ++i) {
        Slot& slot = table[std::size_t(i)];
        const std::string n = std::to_string(i) + ")";
        const auto keyMode = Number(doc.value(kSection, "KeyMode(" + n).value_or("-1"));
        const auto appMode = Number(doc.value(kSection, "AppMode(" + n).value_or("5"));
        slot.appPath = doc.value(kSection, "AppPath(" + n).value_or("");
        slot.appOptions = doc.value(kSection, "AppOptions(" + n).value_or("");
        if (!keyMode || !appMode) {
            std::fprintf(stderr, "keyhook: slot %d of the hotkey table is not a number; the key does nothing\n", i);
            // No branch of the key handling matches -2. An unreadable AppMode disables the key
            // too, even if its KeyMode is good.
            slot.keyMode = -2;
            continue;
        }
        // -1, also used for a missing entry, stands for the slot's default: 2 (hibernation) for
        // slot 0 and 0 (start a program) for the others.
        slot.keyMode = *keyMode == -1 ? (i == 0 ? 2 : 0) : *keyMode;
        slot.appMode = *appMode;
    }
    return table;
}

Table ReadTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Empty text leaves slot 0 on hibernation and the others without a program path, so their keys
    // do nothing.
    if (!in)
        return ParseTable({});
    std::ostringstream text;
    text << in.rdbuf();
    return ParseTable(text.str());
}

} // namespace keyhook
