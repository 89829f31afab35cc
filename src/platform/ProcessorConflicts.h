#pragma once

#include <QStringList>

namespace nembra {

// Other programs that manage the processor's clock; their changes and this program's would undo
// each other.
class ProcessorConflicts {
public:
    virtual ~ProcessorConflicts() = default;
    // The names of those found running, for the user ("power-profiles-daemon", "TLP", ...).
    virtual QStringList running() = 0;
};

} // namespace nembra
