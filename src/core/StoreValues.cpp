#include "core/StoreValues.h"

#include "core/AppContext.h"
#include "error/ProgramError.h"
#include "platform/SettingsStore.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace nembra {

namespace {

// The number grammar: spaces, an optional sign, digits with an optional point (or a point and
// digits), an optional exponent, spaces. Scanned by hand: a regular expression here would load and
// JIT-compile the whole regex engine for one pattern.
bool IsNumberText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // ASCII spaces only, as before: a full-width space is not a separator here.
    const auto space = [&] { return i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')); };
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    while (space())
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (digits() > 0) {
        if (i < n && text[i] == u'.') {
            ++i;
            digits();
        }
    } else if (i < n && text[i] == u'.') {
        ++i;
        if (digits() == 0)
            return false;
    } else {
        return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    while (space())
        ++i;
    return i == n;
}

std::optional<double> ParseNumber(const QString& text)
{
    if (!IsNumberText(text))
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

double RoundHalfEven(double value)
{
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    return rounded;
}

bool ToBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto number = ParseNumber(t))
        return *number != 0.0;
    throw ProgramError(err::TypeMismatch);
}

int16_t ToInteger16(const QString& text)
{
    const auto number = ParseNumber(text);
    if (!number)
        throw ProgramError(err::TypeMismatch);
    const double rounded = RoundHalfEven(*number);
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
        throw ProgramError(err::Overflow);
    return static_cast<int16_t>(rounded);
}

QString BooleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString IndexedKey(const char* prefix, int index)
{
    return QLatin1String(prefix) + QString::number(index) + u')';
}

QString GetSetting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue)
{
    SettingsStore& store = *ctx.platform.store;
    std::optional<QString> value = store.value(kStoreApp, section, key);
    // A store that exists but cannot be read is no empty store: defaults would be written over it.
    if (const QString problem = store.readError(kStoreApp); !problem.isEmpty())
        throw ProgramError(err::PathFileAccess, ErrorDescription(err::PathFileAccess) + u' ' + problem);
    return value.value_or(defaultValue);
}

namespace {

template <typename Convert>
auto ConvertedSetting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue,
                      Convert convert)
{
    const QString text = GetSetting(ctx, section, key, defaultValue);
    try {
        return convert(text);
    } catch (const ProgramError& e) {
        // "エラー13" alone leaves the user to search the whole file for the culprit. A long value
        // is cut: the box must still fit on the screen.
        constexpr qsizetype kShown = 80;
        const QString shown = text.size() > kShown ? text.left(kShown) + u'…' : text;
        throw ProgramError(e.number(), e.description() + QStringLiteral(" %1: [%2] %3=%4")
                                                             .arg(ctx.platform.store->location(kStoreApp), section, key, shown));
    }
}

} // namespace

bool GetBooleanSetting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue)
{
    return ConvertedSetting(ctx, section, key, defaultValue, ToBoolean);
}

int16_t GetInteger16Setting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue)
{
    return ConvertedSetting(ctx, section, key, defaultValue, ToInteger16);
}

void SaveSetting(AppContext& ctx, const QString& section, const QString& key, const QString& value)
{
    ctx.platform.store->setValue(kStoreApp, section, key, value);
}

void DeleteSetting(AppContext& ctx, const QString& section)
{
    if (!ctx.platform.store->deleteSection(kStoreApp, section))
        throw ProgramError(err::InvalidCall);
}

void FlushSettings(AppContext& ctx)
{
    QString reason;
    if (!ctx.platform.store->flush(&reason))
        throw ProgramError(err::PermissionDenied, ErrorDescription(err::PermissionDenied) + u' ' + reason);
}

void FlushSettingsQuietly(AppContext& ctx)
{
    ctx.platform.store->flush(nullptr);
}

} // namespace nembra
