#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;

// The settings application every section lives under.
inline const QString kStoreApp = QStringLiteral("Sorvel Components");

// Text-to-value rules of the store. Both throw ProgramError: 13 for text that is no value of the
// type, 6 for a number outside the 16-bit range.
bool ToBoolean(const QString& text);
int16_t ToInteger16(const QString& text);
// Rounds halves to the even neighbour, as every whole-number conversion of the program does.
double RoundHalfEven(double value);

QString BooleanText(bool value);
// A key of an indexed family: IndexedKey("Name(", 12) is "Name(12)".
QString IndexedKey(const char* prefix, int index);

// Throws ProgramError 75 when the store exists but cannot be read.
QString GetSetting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue);
// GetSetting converted by ToBoolean or ToInteger16; their errors name the store, the section, the
// key and the text after the error's own description.
bool GetBooleanSetting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue);
int16_t GetInteger16Setting(AppContext& ctx, const QString& section, const QString& key, const QString& defaultValue);
void SaveSetting(AppContext& ctx, const QString& section, const QString& key, const QString& value);
// Throws ProgramError 5 when the section does not exist.
void DeleteSetting(AppContext& ctx, const QString& section);
// Throws ProgramError 70 when the store cannot be written.
void FlushSettings(AppContext& ctx);
// For error paths: keep what was written so far, whatever happens.
void FlushSettingsQuietly(AppContext& ctx);

} // namespace nembra
