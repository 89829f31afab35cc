#pragma once

#include <QByteArray>
#include <QString>

namespace nembra {

// The system ANSI code page of the mascots' world: Shift-JIS as Windows has it (code page 932),
// through ICU. Characters it lacks become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

} // namespace nembra
