#pragma once

#include <QString>

namespace nembra {

class AppContext;

// Reports an error no procedure handled, saves a "CORE_" log and ends the process. Never returns.
[[noreturn]] void OnErrorProc(AppContext& ctx, int number, const QString& description, const QString& module,
                              const QString& procedure);

// A termination request while OnErrorProc is under way: record the error, save the log, end.
[[noreturn]] void EndDuringErrorHandler(AppContext& ctx);

// Half-width katakana (U+FF61..U+FF9F) to full width; a letter with a following voiced or
// semi-voiced mark becomes one composed letter. Everything else passes unchanged.
QString ConvertHalfWidthKana(const QString& text);

// The text OnErrorProc shows.
QString ErrorMessageText(int number, const QString& description, const QString& module, const QString& procedure);

} // namespace nembra
