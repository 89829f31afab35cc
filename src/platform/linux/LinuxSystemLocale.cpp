/*
 * Maps POSIX locale names to Windows locale identifiers and back through one constant table,
 * searched from the top. systemDefaultLcid feeds the process's message locale into the name
 * lookup.
 */
#include "platform/linux/LinuxSystemLocale.h"

#include <clocale>
#include <string>

namespace nembra {

namespace {

struct LocaleId {
    std::string_view name; // language, or language_TERRITORY
    uint32_t lcid;
};

// Territory-specific names first so they win over the bare language.
constexpr LocaleId kLocales[] = {
    {"ja_JP", 1041}, {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"de_DE", 1031},
    {"de_AT", 3079}, {"de_CH", 2055}, {"fr_FR", 1036}, {"fr_CA", 3084}, {"es_ES", 3082}, {"es_MX", 2058},
    {"it_IT", 1040}, {"nl_NL", 1043}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"ru_RU", 1049}, {"pl_PL", 1045},
    {"cs_CZ", 1029}, {"sv_SE", 1053}, {"fi_FI", 1035}, {"da_DK", 1030}, {"nb_NO", 1044}, {"tr_TR", 1055},
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"ko_KR", 1042}, {"el_GR", 1032}, {"hu_HU", 1038},
    {"ja", 1041}, {"en", 1033}, {"de", 1031}, {"fr", 1036}, {"es", 3082}, {"it", 1040}, {"nl", 1043},
    {"pt", 2070}, {"ru", 1049}, {"pl", 1045}, {"zh", 2052}, {"ko", 1042},
};

} // namespace

uint32_t LinuxSystemLocale::LcidForLocaleName(std::string_view name)
{
    // Drop ".codeset" and "@modifier".
    name = name.substr(0, name.find_first_of(".@"));
    for (const LocaleId& l : kLocales)
        if (name == l.name)
            return l.lcid;
    // A territory without a row falls back to its language: de_LU becomes de, 1031. "C", an empty
    // name or an unlisted language ends at 1033.
    const std::string_view language = name.substr(0, name.find('_'));
    for (const LocaleId& l : kLocales)
        if (language == l.name)
            return l.lcid;
    return 1033;
}

std::string_view LinuxSystemLocale::LocaleNameForLcid(uint32_t lcid)
{
    // Identifiers can occur twice, so row order decides: 1031 gives de_DE, not de. The view points
    // into a string literal and stays valid.
    for (const LocaleId& l : kLocales)
        if (l.lcid == lcid)
            return l.name;
    return {};
}

uint32_t LinuxSystemLocale::systemDefaultLcid() const
{
    // A null locale only queries. Until the program has called setlocale, the answer is "C", hence
    // 1033.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    return LcidForLocaleName(current ? std::string_view(current) : std::string_view());
}

} // namespace nembra
