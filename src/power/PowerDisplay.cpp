/*
 * Turns one power reading into the texts, fonts and pictures of the indicator and the properties
 * window, and hands the figures back to the tick. The overload with a context takes a fresh
 * reading and passes it to the other, which does the work. That one settles the percentage first,
 * then the source with its time, then the charging state. Later checks may overrule the picture an
 * earlier step chose, so both pictures stay in locals until the last lines. Unknown figures arrive
 * as -1 and are shown as 不明.
 */
#include "power/PowerDisplay.h"

#include "core/AppContext.h"
#include "power/SystemPower.h"
#include "power/TickText.h"
#include "power/TickTrap.h"
#include "shell/FigureLabel.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/ImageControl.h"

#include <QLabel>

namespace nembra {

namespace {

namespace picture {
// Indexes into frmMain.imgIndicator. The values 1 to 5 come straight from BatteryBand.
constexpr int Mains = 0;
constexpr int EmptyBattery = 6;
constexpr int Clock = 7;
constexpr int Charging = 8;
constexpr int Unreadable = 20;
} // namespace picture

constexpr QStringView kUnknown = u"不明";
constexpr QStringView kMinutes = u"分";
constexpr QStringView kTahoma = u"Tahoma";
constexpr QStringView kUiGothic = u"MS UI Gothic";

void ShowPicture(FrmMain& frmMain, ImageControl* image, int index)
{
    image->setPicture(frmMain.imgIndicator[std::size_t(index)], QSize(16, 16), index);
}

// Compares with isHidden, the widget's own flag, because isVisible is also false while the parent
// window is not on screen. Nothing is called when the state already fits.
void SetShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

struct Band {
    int16_t gradLevel;
    int picture;
};

// The battery band by charge; the first match wins.
Band BatteryBand(int16_t percent)
{
    // The bounds are exclusive: 81 gives {1, 1}, 80 gives {2, 2}. Both 0 and the unknown -1 fall
    // through to the empty battery.
    if (percent > 80)
        return {1, 1};
    if (percent > 60)
        return {2, 2};
    if (percent > 40)
        return {3, 3};
    if (percent > 20)
        return {5, 4};
    if (percent > 0)
        return {4, 5};
    return {0, picture::EmptyBattery};
}

// The time labels: whole minutes on the indicator, the same with "分" in the properties window.
void ShowMinutes(FrmMain& frmMain, FrmIndicator& frmIndicator, int16_t seconds)
{
    // Division by 60.0 keeps the fraction for appendWhole to round: 90 seconds become 1.5 and show
    // as 2. Below 30 seconds the result is 0, which is no text, so only 分 remains in the
    // properties window.
    const auto minutes = [seconds] {
        TickText text;
        text.appendWhole(seconds / 60.0);
        return text;
    };
    frmIndicator.lblBatteryLife->setFigure(seconds, minutes);
    frmMain.lblBatteryRemainTime->setFigure(seconds, [&minutes] {
        TickText text = minutes();
        text.append(kMinutes);
        return text;
    });
}

// Mains outranks the flag. The flag is compared as a whole value and not bit by bit, so 0, -1 or a
// combination such as 3 ends in the default text.
QStringView ChargeText(int16_t flag, int16_t powerSource)
{
    if (powerSource == 1)
        return u"AC電源オンライン";
    switch (flag) {
    case 1: return u"高い";
    case 2: return u"低い";
    case 4: return u"クリティカル";
    default: return u"放電中";
    }
}

} // namespace

PowerFigures UpdatePowerDisplay(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator)
{
    return UpdatePowerDisplay(frmMain, frmIndicator, ReadPowerInputs(ctx));
}

PowerFigures UpdatePowerDisplay(FrmMain& frmMain, FrmIndicator& frmIndicator, const PowerInputs& in)
{
    PowerFigures figures;
    // The power-state and time pictures may be replaced further down; set each once at the end.
    int powerPicture = -1;
    // -1 is only a start value: each branch of the switch sets powerPicture and both arms of the
    // charging test set timePicture, so it never becomes an array index.
    int timePicture = -1;

    const int16_t flag = in.flag;
    int16_t remaining = 0;
    // A time above 32767 seconds makes Narrow16 throw an overflow that RunStatement absorbs. The
    // variable then keeps its 0 and the rest of the display is still updated.
    RunStatement([&] { remaining = Narrow16(in.lifeTime); });
    int16_t fullTime = 0;
    RunStatement([&] { fullTime = Narrow16(in.fullLifeTime); });
    figures.percent = in.percent;

    const int16_t percent = figures.percent;
    const bool percentKnown = percent >= 0 && percent <= 100;
    if (percentKnown) {
        const auto whole = [percent] {
            TickText text;
            text.appendWhole(percent);
            return text;
        };
        frmIndicator.lblBatteryPercentage->setFigure(percent, whole);
        frmMain.lblBatteryRemainPercentage->setFigure(percent, [&whole] {
            TickText text = whole();
            text.append(u'%');
            return text;
        });
    } else {
        frmMain.lblBatteryRemainPercentage->setText(kUnknown);
        frmIndicator.lblBatteryPercentage->setText(kUnknown);
    }

    figures.flag = flag;
    figures.remaining = remaining;
    figures.fullTime = fullTime;
    figures.acLine = in.acLine;
    // What the time label says besides a number; it decides its font and picture below.
    enum class Life { Minutes, Mains, Unknown } life = Life::Unknown;
    switch (figures.acLine) {
    case 1:
        figures.powerSource = 1;
        figures.gradLevel = 0;
        powerPicture = picture::Mains;
        frmMain.lblCurrentPowerSource->setText(u"AC電源");
        // On mains the full-charge time is shown, not the remaining one. Without it the labels say
        // AC and N/A, which counts as Life::Mains and not as unknown: the label keeps Tahoma and
        // the time picture is left alone.
        if (fullTime > -1) {
            ShowMinutes(frmMain, frmIndicator, fullTime);
            life = Life::Minutes;
        } else {
            life = Life::Mains;
            frmIndicator.lblBatteryLife->setText(u"AC");
            frmMain.lblBatteryRemainTime->setText(u"N/A");
        }
        break;
    case 0: {
        frmMain.lblCurrentPowerSource->setText(u"バッテリー");
        figures.powerSource = 0;
        const Band band = BatteryBand(figures.percent);
        figures.gradLevel = band.gradLevel;
        powerPicture = band.picture;
        if (remaining > -1) {
            ShowMinutes(frmMain, frmIndicator, remaining);
            life = Life::Minutes;
        } else {
            frmMain.lblBatteryRemainTime->setText(kUnknown);
            frmIndicator.lblBatteryLife->setText(kUnknown);
        }
        break;
    }
    default:
        // The source label keeps what it last said.
        powerPicture = picture::EmptyBattery;
        // powerSource and gradLevel keep their default 0 here, so ChargeText judges by the flag as
        // it does on battery.
        frmMain.lblBatteryRemainTime->setText(kUnknown);
        frmIndicator.lblBatteryLife->setText(kUnknown);
        break;
    }

    // Only the charging bit counts, and only with a battery there: 128 is a machine without one.
    const bool charging = flag >= 0 && (flag & 8) != 0 && (flag & 128) == 0;
    // Flag 9 holds the bits 1 and 8 and counts as charging; 136 holds 8 and 128 and does not.
    if (charging) {
        timePicture = picture::Charging;
        frmMain.lblCurrentPowerStatus->setText(u"充電中");
    } else {
        timePicture = picture::Clock;
        frmMain.lblCurrentPowerStatus->setText(ChargeText(flag, figures.powerSource));
    }

    // Has to follow the switch, because an unreadable percentage replaces the picture chosen
    // there, on mains as well.
    if (!percentKnown) {
        SetFontName(frmIndicator.lblBatteryPercentage, kUiGothic);
        powerPicture = picture::Unreadable;
        SetShown(frmIndicator.imgCommon[4], false);
    } else {
        // The font is set in both arms, since an earlier tick may have left the other family on
        // the label.
        SetFontName(frmIndicator.lblBatteryPercentage, kTahoma);
        SetShown(frmIndicator.imgCommon[4], true);
    }

    if (life != Life::Minutes) {
        SetShown(frmIndicator.imgCommon[6], false);
        // An unknown time replaces even the charging picture, so this has to come after the
        // charging test.
        if (life == Life::Unknown) {
            SetFontName(frmIndicator.lblBatteryLife, kUiGothic);
            timePicture = picture::Unreadable;
        } else {
            SetFontName(frmIndicator.lblBatteryLife, kTahoma);
        }
    } else {
        SetFontName(frmIndicator.lblBatteryLife, kTahoma);
        SetShown(frmIndicator.imgCommon[6], true);
    }

    ShowPicture(frmMain, frmIndicator.imgCommon[3], powerPicture);
    ShowPicture(frmMain, frmIndicator.imgCommon[5], timePicture);
    return figures;
}

} // namespace nembra
