/*
 * Derives a short platform tag from the system version and chooses the interface font from that
 * tag and the system language. GetPlatformName() stores the tag in the context, GetDefaultFont()
 * reads it there, so the tag has to be set first. The chosen font is kept in the context and
 * reused, and ApplyFormFont() carries it to a form and its controls. TargetSystemName() turns a
 * tag into a readable system name.
 */
#include "core/PlatformInfo.h"

#include "core/AppContext.h"
#include "error/ProgramError.h"
#include "platform/FontCatalog.h"
#include "platform/OsVersion.h"
#include "platform/SystemLocale.h"

#include <QFont>
#include <QWidget>

#include <limits>

namespace nembra {

namespace {
const QString kUiGothic = QStringLiteral("MS UI Gothic");
}

bool TagContains(const QString& tag, const QString& part)
{
    // Only the tag is lowered, so `part` must be given in lower case.
    return tag.toLower().contains(part);
}

// A failed version query returns an empty tag and leaves the stored one alone. An unknown platform
// id returns the stored one unchanged.
QString GetPlatformName(AppContext& ctx)
{
    OsVersionInfo info;
    if (!ctx.platform.os->getVersionEx(info))
        return {};

    QString tag;
    if (info.platformId == 1) {
        if (info.majorVersion != 4) {
            tag = QStringLiteral("Win32");
        } else if (info.minorVersion >= 90) {
            tag = QStringLiteral("WinMe");
        } else if (info.minorVersion >= 10) {
            tag = QStringLiteral("Win98");
        } else {
            // A copy, because IsFontInstalled() overwrites the name it is given.
            QString font = kUiGothic;
            tag = IsFontInstalled(ctx, font) ? QStringLiteral("Win95IE5") : QStringLiteral("Win95");
        }
    } else if (info.platformId == 2) {
        if (info.majorVersion == 4) {
            QString font = kUiGothic;
            tag = IsFontInstalled(ctx, font) ? QStringLiteral("WinNT4IE5") : QStringLiteral("WinNT4");
        } else if (info.majorVersion == 5) {
            tag = QStringLiteral("WinNT5");
            // 5.0 gives "WinNT50" and 5.1 "WinNT51"; another minor version keeps the bare
            // "WinNT5", for which TargetSystemName() returns an empty name.
            if (info.minorVersion == 0)
                tag += u'0';
            else if (info.minorVersion == 1)
                tag += u'1';
        } else {
            tag = QStringLiteral("Win32");
        }
    } else {
        return ctx.PlatformTag;
    }
    ctx.PlatformTag = tag;
    return tag;
}

bool IsFontInstalled(AppContext& ctx, QString& name)
{
    const QString used = ctx.platform.fonts->resolve(name);
    if (used.isEmpty())
        return false;
    // The resolver may answer with a substitute font, so only an answer equal to the request,
    // apart from case, counts as installed. The caller's name becomes the resolved one even when
    // the result is false.
    const bool installed = used.toUpper() == name.toUpper();
    name = used;
    return installed;
}

int GetPrimaryLanguage(uint32_t locale)
{
    // The low ten bits of a locale id are its primary language: 1041 & 1023 = 17, Japanese.
    return int(locale & 1023u);
}

void GetDefaultFont(AppContext& ctx, QString& name, int16_t& size, int16_t& charset)
{
    if (!ctx.font.name.isEmpty()) {
        name = ctx.font.name;
        size = ctx.font.size;
        charset = ctx.font.charset;
        return;
    }
    const uint32_t lcid = ctx.platform.locale->systemDefaultLcid();
    if (lcid > uint32_t(std::numeric_limits<int16_t>::max()))
        throw ProgramError(err::Overflow);

    switch (GetPrimaryLanguage(lcid)) {
    case 4:  // Chinese
    case 18: // Korean
        // The caller's name, size and charset stay as passed in and are stored below. With an
        // empty name the stored choice does not count, and the next call decides again.
        break;
    case 17: { // Japanese
        size = 9;
        charset = 128;
        const QString& tag = ctx.PlatformTag;
        if (tag == QLatin1String("Win95") || tag == QLatin1String("WinNT4"))
            name = QStringLiteral("ＭＳ Ｐゴシック");
        else if (tag == QLatin1String("Win95IE5") || tag == QLatin1String("Win98") || tag == QLatin1String("WinMe")
                 || tag == QLatin1String("WinNT4IE5") || tag == QLatin1String("WinNT50") || tag == QLatin1String("WinNT51"))
            name = kUiGothic;
        else
            name = QStringLiteral("ＭＳ ゴシック");
        break;
    }
    default: {
        size = 8;
        charset = 0;
        QString tahoma = QStringLiteral("Tahoma");
        QString arial = QStringLiteral("Arial");
        QString system = QStringLiteral("System");
        if (IsFontInstalled(ctx, tahoma))
            name = QStringLiteral("Tahoma");
        else if (IsFontInstalled(ctx, arial))
            name = QStringLiteral("Arial");
        else {
            // Called for its effect on `system`, which becomes the name of the font really used;
            // the result does not matter, as this is the last choice.
            IsFontInstalled(ctx, system);
            name = system;
        }
        break;
    }
    }
    ctx.font = FontChoice{name, size, charset};
}

void SetDesignedFont(QWidget* form)
{
    QFont designed(QStringLiteral("ＭＳ Ｐゴシック"));
    designed.setPointSizeF(9);
    form->setFont(designed);
}

void ApplyFormFont(AppContext& ctx, QWidget* form)
{
    if (!form)
        return;
    QString name;
    int16_t size = 0;
    int16_t charset = 0;
    try {
        GetDefaultFont(ctx, name, size, charset);
    } catch (const ProgramError&) {
        return; // no font chosen: the forms keep their designed fonts
    }
    // Chinese and Korean systems end here, since no name was chosen for them.
    if (name.isEmpty())
        return;

    const auto rename = [&](QWidget* w) {
        QFont f = w->font();
        f.setFamilies({name});
        w->setFont(f);
    };
    // The form comes first, as controls without a font of their own inherit from it. Only the
    // family changes, so sizes and styles stay as designed.
    rename(form);
    static const QStringList kReplaced = {kUiGothic, QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("ＭＳゴシック"),
                                          QStringLiteral("System")};
    for (QWidget* child : form->findChildren<QWidget*>()) {
        // Only fonts set on the control itself are "designed"; the rest follow the form.
        if (child->testAttribute(Qt::WA_SetFont) && kReplaced.contains(child->font().family()))
            rename(child);
    }
}

MemoryStatus GetMemoryStatus(AppContext& ctx)
{
    return ctx.platform.memory->globalMemoryStatus();
}

QString TargetSystemName(const QString& tag)
{
    // Matching by part lets "Win95IE5" and "Win95" share one name. Tags such as "Win32" match
    // nothing and give an empty string.
    if (TagContains(tag, QStringLiteral("win95")))
        return QStringLiteral("Windows 95");
    if (TagContains(tag, QStringLiteral("win98")))
        return QStringLiteral("Windows 98");
    if (TagContains(tag, QStringLiteral("winme")))
        return QStringLiteral("Windows Me");
    if (TagContains(tag, QStringLiteral("winnt4")))
        return QStringLiteral("Windows NT 4.0");
    if (TagContains(tag, QStringLiteral("winnt5"))) {
        if (TagContains(tag, QStringLiteral("50")))
            return QStringLiteral("Windows 2000 Family");
        if (TagContains(tag, QStringLiteral("51")))
            return QStringLiteral("Windows XP Family");
    }
    return {};
}

} // namespace nembra
