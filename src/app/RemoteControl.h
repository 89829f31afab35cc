#pragma once

#include "app/RemoteRequest.h"

#include <QByteArray>

namespace nembra {

class AppContext;

// Carries out a request from the command line through the same commands the popup menu runs, and
// says what happened. `endsProgram` is set for the orderly end, which follows once the answer is out.
RemoteReply RunRemoteRequest(AppContext& ctx, const RemoteRequest& request, bool* endsProgram = nullptr);

// One line from the instance socket (without its LF): parsed, carried out, answered.
QByteArray AnswerRemoteLine(AppContext& ctx, const QByteArray& line, bool* endsProgram = nullptr);

} // namespace nembra
