/*
 * Builds short texts in a fixed buffer, and also changes a widget's font family and reads the
 * number at the start of a text. The number formatters all end in the single-character append,
 * which holds the one capacity check.
 */
#include "power/TickText.h"

#include "error/ProgramError.h"

#include <QFont>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace nembra {

TickText& TickText::append(QStringView text)
{
    for (const QChar c : text)
        append(char16_t(c.unicode()));
    return *this;
}

TickText& TickText::append(char16_t c)
{
    // Every text of the tick is far shorter; a longer one is cut rather than overrun.
    if (size_ < kCapacity)
        buffer_[std::size_t(size_++)] = c;
    return *this;
}

TickText& TickText::appendDecimal(int64_t value)
{
    if (value < 0)
        append(u'-');
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
    // signed form. Twenty digits hold the largest uint64_t.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    std::array<char16_t, 20> digits{};
    int n = 0;
    // Digits come out lowest first and are appended in reverse below. The body runs at least once,
    // so 0 gives "0".
    do {
        digits[std::size_t(n++)] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0)
        append(digits[std::size_t(--n)]);
    return *this;
}

TickText& TickText::appendPadded3(int32_t value)
{
    if (value < 0)
        append(u'-');
    const int64_t magnitude = std::llabs(int64_t(value));
    // One zero for each missing place: 7 is below 100 and below 10, so it becomes "007".
    for (int64_t limit = 100; limit > 1 && magnitude < limit; limit /= 10)
        append(u'0');
    return appendDecimal(magnitude);
}

TickText& TickText::appendWhole(double value)
{
    // The magnitude is rounded before the sign is added, so -2.5 gives "-3" and -0.4 gives no text
    // instead of a lone minus.
    const double rounded = std::floor(std::fabs(value) + 0.5);
    if (rounded == 0)
        return *this;
    if (value < 0)
        append(u'-');
    return appendDecimal(int64_t(rounded));
}

TickText& TickText::appendThousandthsOneDecimal(int32_t thousandths)
{
    // In whole numbers, so 1.25 V rounds up like the text it is and not like its binary neighbour.
    const int64_t magnitude = std::llabs(int64_t(thousandths));
    // 1250 becomes 1300 / 100 = 13 and shows as "1.3". With -40 no tenths are left, so it is "0.0"
    // without a sign.
    const int64_t tenths = (magnitude + 50) / 100;
    if (thousandths < 0 && tenths != 0)
        append(u'-');
    appendDecimal(tenths / 10);
    append(u'.');
    return append(char16_t(u'0' + tenths % 10));
}

void SetFontName(QWidget* widget, QStringView family)
{
    if (QStringView(widget->font().family()) == family)
        return;
    QFont font = widget->font();
    font.setFamily(family.toString());
    widget->setFont(font);
}

int32_t LeadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked after each digit, so even a very long row of digits cannot overflow the 64-bit
        // value.
        if (value > std::numeric_limits<int32_t>::max())
            throw ProgramError(err::Overflow);
    }
    return int32_t(negative ? -value : value);
}

} // namespace nembra
