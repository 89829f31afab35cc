// The store's INI reading: whatever a file holds, writing back what was read gives the same bytes, a
// value set reads back unchanged (also after a rewrite), and a second parse is a fixed point.
#include "FuzzCheck.h"
#include "platform/IniDocument.h"

#include <cstdint>
#include <string>
#include <string_view>

using nembra::IniDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const IniDocument doc = IniDocument::parse(text);
    const std::string written = doc.serialize();
    FUZZ_CHECK(written == text);
    FUZZ_CHECK(IniDocument::parse(written).serialize() == written);

    // The input's own bytes as a value, under a section and key the program uses.
    IniDocument edited = doc;
    const std::string section = "Nembra_2\\Hotkeys";
    const std::string key = "AppOptions(1)";
    edited.setValue(section, key, text);
    FUZZ_CHECK(edited.value(section, key) == std::optional<std::string>(std::string(text)));
    const std::string rewritten = edited.serialize();
    const IniDocument reread = IniDocument::parse(rewritten);
    FUZZ_CHECK(reread.value(section, key) == std::optional<std::string>(std::string(text)));
    FUZZ_CHECK(reread.serialize() == rewritten);

    FUZZ_CHECK(IniDocument::decodeValue(IniDocument::encodeValue(text)) == text);
    return 0;
}
