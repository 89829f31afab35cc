/*
 * Fills a start and an end colour for each battery band, and paints a vertical blend between two
 * such colours into an image, row by row. The window-level function paints into the indicator's
 * own background image and then asks for a repaint, so the blend stays until the next call paints
 * over it.
 */
#include "shell/Gradation.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "shell/FrmIndicator.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nembra {

namespace {
const QString kModule = QStringLiteral("mdlCommon");
}

void MakeGradColor(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("MakeGradColor"));
    // Start and end are paired by position: element i here blends into element i of the end table,
    // so both must keep the same order.
    ctx.GradStartColor = {GradColor{232, 232, 232}, GradColor{212, 216, 255}, GradColor{172, 255, 212},
                          GradColor{255, 255, 212}, GradColor{255, 212, 212}, GradColor{255, 240, 180}};
    ctx.GradEndColor = {GradColor{128, 128, 155}, GradColor{112, 148, 180}, GradColor{112, 180, 148},
                        GradColor{180, 180, 112}, GradColor{172, 112, 112}, GradColor{180, 160, 128}};
    scope.complete();
}

// Each channel moves by one whole-number step per row, so the end colour is approached, not hit
// exactly. Red from 232 to 128 over 40 rows gives 104 / 40 = 2.6, rounded to 3, and row 39 reaches
// 115. The height is the divisor and must be above zero.
void PaintGradationRows(QImage& surface, int width, int height, GradColor startColor, GradColor endColor)
{
    const double h = height;
    const int rows = int(RoundHalfEven(h));
    const auto step = [h](int16_t start, int16_t end) { return int(RoundHalfEven(std::abs(end - start) / h)); };
    const int stepR = step(startColor.Red, endColor.Red);
    const int stepG = step(startColor.Green, endColor.Green);
    const int stepB = step(startColor.Blue, endColor.Blue);
    const auto channel = [](int16_t start, int16_t end, int i, int s) { return start < end ? start + i * s : start - i * s; };

    QPainter p(&surface);
    for (int i = 0; i <= rows; ++i) {
        // The band table never leaves a byte within the window; other colours could.
        const QColor c(std::clamp(channel(startColor.Red, endColor.Red, i, stepR), 0, 255),
                       std::clamp(channel(startColor.Green, endColor.Green, i, stepG), 0, 255),
                       std::clamp(channel(startColor.Blue, endColor.Blue, i, stepB), 0, 255));
        // A filled row covers whole device rows at any pixel ratio; a line would straddle two.
        p.fillRect(QRect(0, i, width, 1), c);
    }
}

void DrawGradation(AppContext& ctx, FrmIndicator& indicator, GradColor startColor, GradColor endColor)
{
    // Logged before the visibility test, so a start without a completion in the log means the
    // indicator was hidden.
    WriteLog(ctx, logcat::Application, logev::Started, kModule, QStringLiteral("DrawGradation"));
    if (!indicator.isVisible())
        return;

    PaintGradationRows(indicator.background(), indicator.width(), indicator.height(), startColor, endColor);
    indicator.update();
    WriteLog(ctx, logcat::Application, logev::Completed, kModule, QStringLiteral("DrawGradation"));
}

} // namespace nembra
