/*
 * Checks how stored text is turned into booleans and 16-bit integers. Good texts are compared by
 * value; for bad ones ErrorOf catches the ProgramError and hands back its number, 13 for text of
 * the wrong form and 6 for a number out of range.
 */
#include "core/StoreValues.h"

#include "error/ProgramError.h"

#include <gtest/gtest.h>

#include <optional>

namespace nembra {
namespace {

// An empty result means nothing was thrown, which fails a comparison with a number. Other
// exception types pass through to the test.
std::optional<int> ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ProgramError& e) {
        return e.number();
    }
    return std::nullopt;
}

TEST(StoreValues, Booleans)
{
    const std::pair<const char*, bool> good[] = {
        {"True", true}, {"False", false}, {"TRUE", true}, {"false", false}, {"tRuE", true}, {" True ", true},
        {"0", false},   {"1", true},      {"-1", true},   {"0.0", false},   {"2.5", true}, {"1e3", true},
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(ToBoolean(QString::fromUtf8(text)), value) << text;

    for (const char* bad : {"yes", "", "  ", "Truee", "1,0", "0x1", "nan"})
        EXPECT_EQ(ErrorOf([&] { ToBoolean(QString::fromUtf8(bad)); }), 13) << bad;
}

TEST(StoreValues, IntegersRoundHalvesToEven)
{
    // The range is checked after rounding: -32768.5 rounds to the even -32768 and fits, while
    // 32767.5 in the next table becomes 32768 and overflows.
    const std::pair<const char*, int> good[] = {
        {"75", 75},      {"-1", -1},     {"75.5", 76},     {"74.5", 74},    {"0.5", 0},     {"1.5", 2},
        {"-2.5", -2},    {"-3.5", -4},   {" 12 ", 12},     {"+7", 7},       {"32767", 32767}, {"-32768", -32768},
        {"32767.4", 32767}, {"-32768.5", -32768}, {"1e2", 100}, {".5", 0},
        {"7.", 7},       {"1.e1", 10},   {"25E-1", 2},     {"+.5e+1", 5},   {"\t3\n", 3},
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(ToInteger16(QString::fromUtf8(text)), value) << text;

    const std::pair<const char*, int> bad[] = {
        {"32768", 6}, {"-32769", 6}, {"32767.5", 6}, {"1e10", 6}, {"abc", 13}, {"", 13}, {"True", 13}, {"12abc", 13},
        {".", 13},    {"+", 13},     {"-.", 13},      {"1e", 13},   {"1e+", 13}, {"e5", 13}, {"1 2", 13}, {"--1", 13},
        {"1.2.3", 13}, {"\u0661", 13}, {"0x10", 13}, {"inf", 13}, {"1,5", 13}, {"\u30004", 13},
    };
    for (const auto& [text, number] : bad)
        EXPECT_EQ(ErrorOf([&] { ToInteger16(QString::fromUtf8(text)); }), number) << text;
}

} // namespace
} // namespace nembra
