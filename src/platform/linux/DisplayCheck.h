#pragma once

#include <QString>

namespace nembra {

// Why the display Qt is about to open cannot be opened, for the user; empty when it can, or when
// Qt will not use X (another platform chosen, a Wayland session), which then reports for itself.
// Without this Qt ends the process with an abort and a hint to reinstall.
QString DisplayProblem();
QString DisplayProblem(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay);

} // namespace nembra
