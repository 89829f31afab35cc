#pragma once

#include <cstdint>
#include <utility>

namespace nembra {

// For a label whose text stands for a number: while the number is the one last shown, the text is
// not made again. Label provides putText(QStringView) and calls forgetFigure() when its text is set
// any other way.
template <typename Label>
class FigureText {
public:
    // `format` returns the text, anything with a view().
    template <typename Format>
    void setFigure(int64_t number, Format&& format)
    {
        if (known_ && number_ == number)
            return;
        static_cast<Label*>(this)->putText(std::forward<Format>(format)().view());
        number_ = number;
        known_ = true;
    }

protected:
    ~FigureText() = default;
    void forgetFigure() { known_ = false; }

private:
    int64_t number_ = 0;
    bool known_ = false;
};

} // namespace nembra
