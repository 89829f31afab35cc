#pragma once

namespace nembra {

// What the process needs before QApplication exists.
//
// - A UTF-8 character type whatever locale it was started with (an empty environment, LANG=C):
//   Qt's X11 code writes WM_NAME in the locale's encoding, and the titles are Japanese. Only
//   LC_CTYPE changes (to C.UTF-8); a LC_ALL that forced another codeset is handed on to the other
//   categories, so messages, numbers and dates stay as the caller chose.
// - A write to a pipe whose reader has gone (a launcher's closed log) fails with EPIPE instead of
//   ending the program before its exit save. A handler that does nothing rather than SIG_IGN, so
//   programs started from here get the default back at exec.
void PrepareProcess();

} // namespace nembra
