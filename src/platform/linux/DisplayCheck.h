#pragma once

#include <QString>

namespace nembra {

// Whether the display Qt is about to open can be opened; problem() says why not, for the user, and
// is empty when it can or when Qt will not use X (another platform chosen, a Wayland session),
// which then reports for itself. Without this Qt ends the process with an abort and a hint to
// reinstall. The environment decides, a platform or display given on the command line first.
// The check keeps its connection until it is destroyed: an X server whose last client leaves
// resets, and would refuse Qt's connection made just after. Destroy it once Qt has connected.
class DisplayCheck {
public:
    DisplayCheck(const QString& platformArgument, const QString& displayArgument);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    const QString& problem() const { return problem_; }

private:
    QString problem_;
    void* connection_ = nullptr;
};

} // namespace nembra
