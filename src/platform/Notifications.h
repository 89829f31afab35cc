#pragma once

#include <QString>

namespace nembra {

enum class NoticeUrgency { Low, Normal, Critical };

// One desktop notification. A notice replaces the one of the same `kind` still on screen.
struct DesktopNotice {
    QString kind;
    QString title;
    QString body;
    NoticeUrgency urgency = NoticeUrgency::Normal;
};

// The desktop's notification service.
class Notifications {
public:
    virtual ~Notifications() = default;
    // False when no service is there to show it (the caller falls back); bounded, never waits
    // for the service to show it.
    virtual bool notify(const DesktopNotice& notice) = 0;
};

} // namespace nembra
