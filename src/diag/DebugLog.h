#pragma once

#include "core/LogLines.h"

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;

namespace logcat {
constexpr int16_t Custom = 0;
constexpr int16_t System = 1;
constexpr int16_t Application = 2;
constexpr int16_t User = 3;
} // namespace logcat

namespace logev {
constexpr int16_t Text = 0;
constexpr int16_t Started = 1;
constexpr int16_t Completed = 2;
constexpr int16_t Error = 3;
constexpr int16_t Critical = 4;
} // namespace logev

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

void WriteLog(AppContext& ctx, int16_t category, int16_t event, const QString& module, const QString& procedure,
              const QString& text = {}, int16_t save = kFalse);

// Writes the whole log to a file and returns the path actually written, empty when nothing could be.
QString SaveLog(AppContext& ctx, int16_t automatic, int16_t core);
// A copy that starts at every login would fill its folder with logs of its own: only the newest
// `keep` AutoSaved_ logs stay. Logs saved by hand (Debug_) and after an error (CORE_) are left.
constexpr int kKeptAutoSavedLogs = 100;
void PruneAutoSavedLogs(AppContext& ctx, const QString& folder, int keep = kKeptAutoSavedLogs);
// SaveLog's two halves: the file, then (for a save that is not automatic) the message box.
QString WriteLogFile(AppContext& ctx, int16_t automatic, int16_t core, QString* reason);
void ShowLogSaved(AppContext& ctx, const QString& written, const QString& reason);

// The pieces of a log line, for tests and for the debug window.
QString LogCategoryText(int16_t category);
QString LogMessagePart(int16_t event, const QString& text);

// Writes start and completion entries around a procedure.
class LogScope {
public:
    LogScope(AppContext& ctx, QString module, QString procedure, int16_t category = logcat::Application);
    // Call on the normal path; an error path leaves without the completion entry.
    void complete();

private:
    AppContext& ctx_;
    QString module_;
    QString procedure_;
    int16_t category_;
};

} // namespace nembra
