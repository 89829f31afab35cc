/*
 * Pins down the number formats the tick writes into its fixed-size text buffer, and the parser
 * that reads a number back from the start of a label. Each format case runs one small build
 * function on an empty TickText and compares the whole result. Separate tests cover a full buffer,
 * labels without a number and values too large for 32 bits.
 */
#include "power/TickText.h"

#include "TestPlatform.h"
#include "error/ProgramError.h"

#include <gtest/gtest.h>

#include <functional>

namespace nembra {
namespace {

struct FormatCase {
    const char* name;
    std::function<void(TickText&)> build;
    const char16_t* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// The sign does not count towards the padded width, so -1 gives -001. Whole numbers round halves
// up, and a result of 0 writes nothing: 29/60 is about 0.48 and stays empty. Thousandths round
// halves away from zero: 1250 gives 1.3 and -1250 gives -1.3, while 950 carries to 1.0.
const FormatCase kFormatCases[] = {
    {"Padded3", [](TickText& t) { t.appendPadded3(5); }, u"005"},
    {"Padded3ThreeDigits", [](TickText& t) { t.appendPadded3(533); }, u"533"},
    {"Padded3FourDigits", [](TickText& t) { t.appendPadded3(1000); }, u"1000"},
    {"Padded3Zero", [](TickText& t) { t.appendPadded3(0); }, u"000"},
    {"Padded3KeepsTheSign", [](TickText& t) { t.appendPadded3(-1); }, u"-001"},
    {"Padded3NegativeWide", [](TickText& t) { t.appendPadded3(-1234); }, u"-1234"},
    {"WholeZeroIsEmpty", [](TickText& t) { t.appendWhole(0); }, u""},
    {"WholeBelowHalfIsEmpty", [](TickText& t) { t.appendWhole(29 / 60.0); }, u""},
    {"WholeHalfRoundsUp", [](TickText& t) { t.appendWhole(0.5); }, u"1"},
    {"WholeTwoAndAHalfRoundsUp", [](TickText& t) { t.appendWhole(2.5); }, u"3"},
    {"WholeHundred", [](TickText& t) { t.appendWhole(100); }, u"100"},
    {"OneDecimalDown", [](TickText& t) { t.appendThousandthsOneDecimal(1225); }, u"1.2"},
    {"OneDecimalHalfUp", [](TickText& t) { t.appendThousandthsOneDecimal(1250); }, u"1.3"},
    {"OneDecimalDecimalHalfUp", [](TickText& t) { t.appendThousandthsOneDecimal(1150); }, u"1.2"},
    {"OneDecimalCarries", [](TickText& t) { t.appendThousandthsOneDecimal(950); }, u"1.0"},
    {"OneDecimalZero", [](TickText& t) { t.appendThousandthsOneDecimal(0); }, u"0.0"},
    {"OneDecimalNegative", [](TickText& t) { t.appendThousandthsOneDecimal(-1250); }, u"-1.3"},
    {"Decimal", [](TickText& t) { t.appendDecimal(-66); }, u"-66"},
    {"Concatenated", [](TickText& t) { t.appendPadded3(300).append(u"MHz - ").appendPadded3(0).append(u"MHz"); },
     u"300MHz - 000MHz"},
};

class TickTextFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TickTextFormats, WriteTheNumberFormatsOfTheTick)
{
    TickText text;
    GetParam().build(text);
    EXPECT_EQ(text.view().toString(), QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Formats, TickTextFormats, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TickText, ATextLongerThanTheBufferIsCutNotOverrun)
{
    TickText text;
    for (int i = 0; i < 100; ++i)
        text.append(u'x');
    // Text past the capacity is dropped without an error, so the size stops exactly at kCapacity.
    EXPECT_EQ(text.view().size(), TickText::kCapacity);
}

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfALabel)
{
    // Leading blanks and a sign are accepted, reading stops at the first other character, and a
    // label without a leading number gives 0.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"600MHz", 600}, {u"-001MHz", -1}, {u"  42", 42}, {u"不明", 0}, {u"", 0}, {u"+7x", 7}, {u"1000MHz", 1000}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(LeadingNumber(QStringView(text)), value) << QString::fromUtf16(text).toStdString();
}

TEST(LeadingNumber, BeyondThirtyTwoBitsIsAnOverflow)
{
    try {
        LeadingNumber(u"99999999999MHz");
        // Reached only if nothing was thrown; without it a silent wrong value would pass.
        FAIL() << "no overflow";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
}

} // namespace
} // namespace nembra
