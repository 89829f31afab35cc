#pragma once

#include <QStringView>

#include <array>
#include <cstdint>

class QWidget;

namespace nembra {

// A short text built on the stack, so a tick whose figures did not change allocates nothing:
// the label is compared with it and only a changed text becomes a QString.
class TickText {
public:
    static constexpr qsizetype kCapacity = 64;

    TickText() = default;
    explicit TickText(QStringView text) { append(text); }

    TickText& append(QStringView text);
    TickText& append(char16_t c);
    // "000": at least three digits, the sign kept in front (-1 is "-001").
    TickText& appendPadded3(int32_t value);
    // "###" / "####": rounded, halves up; zero is no text at all.
    TickText& appendWhole(double value);
    // "0.0" of a thousandth (millivolts as volts): one decimal, halves up.
    TickText& appendThousandthsOneDecimal(int32_t thousandths);
    TickText& appendDecimal(int64_t value);

    QStringView view() const { return QStringView(buffer_.data(), size_); }

private:
    std::array<char16_t, kCapacity> buffer_; // only the first size_ are ever read
    qsizetype size_ = 0;
};

// Sets the font's family only when it differs.
void SetFontName(QWidget* widget, QStringView family);
// The leading number of a text, as Val reads it ("600MHz" is 600, "不明" is 0); beyond 32 bits it
// is an overflow.
int32_t LeadingNumber(QStringView text);

} // namespace nembra
