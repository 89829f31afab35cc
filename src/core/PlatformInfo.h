#pragma once

#include "platform/MemoryInfo.h"

#include <QString>

#include <cstdint>

class QWidget;

namespace nembra {

class AppContext;

QString GetPlatformName(AppContext& ctx);
bool IsFontInstalled(AppContext& ctx, QString& name);
int GetPrimaryLanguage(uint32_t locale);
// Throws ProgramError 6 when the system locale does not fit in 16 bits.
void GetDefaultFont(AppContext& ctx, QString& name, int16_t& size, int16_t& charset);
// Puts the font the program's forms were designed in (9 pt ＭＳ Ｐゴシック) on a form;
// ApplyFormFont later swaps in the interface font the system has.
void SetDesignedFont(QWidget* form);
void ApplyFormFont(AppContext& ctx, QWidget* form);
MemoryStatus GetMemoryStatus(AppContext& ctx);

// The family tests every Part makes on the tag.
bool TagContains(const QString& tag, const QString& part); // lower-cased containment
inline bool HasLayeredWindows(const QString& tag) { return TagContains(tag, QStringLiteral("winnt5")); }
inline bool OsControlsLongRun(const QString& tag) { return TagContains(tag, QStringLiteral("winnt51")); }

// The name the startup log gives the system for a tag; empty when the tag names none.
QString TargetSystemName(const QString& tag);

} // namespace nembra
