#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace nembra {

// One request to the running copy over its instance socket: a single line of at most
// kMaxRequestBytes with its LF, one command word and at most one argument.
//   raise | quit | standby | hibernate
//   mode high|economy|max|min
//   indicator show|hide|toggle
//   profile NAME          (NAME: UTF-8 without control characters, the rest of the line)
struct RemoteRequest {
    enum class Kind { Raise, Quit, Standby, Hibernate, Mode, Indicator, Profile };
    Kind kind = Kind::Raise;
    QString argument;

    friend bool operator==(const RemoteRequest&, const RemoteRequest&) = default;
};

constexpr qsizetype kMaxRequestBytes = 512;

// `line` without its LF. Anything outside the grammar gives nullopt and, in `error`, why.
std::optional<RemoteRequest> ParseRemoteRequest(QByteArrayView line, QString* error = nullptr);
// The line a request is sent as, LF included; empty when the request cannot be written in the
// grammar (a name too long or with control characters).
QByteArray RemoteRequestLine(const RemoteRequest& request);

// The answer: "ok TEXT" or "error TEXT", one line.
struct RemoteReply {
    bool ok = false;
    QString text;
};
QByteArray RemoteReplyLine(const RemoteReply& reply);
// `line` without its LF; nullopt when it is not an answer.
std::optional<RemoteReply> ParseRemoteReply(QByteArrayView line);

// The words of the two commands that take a fixed argument.
bool IsModeWord(QStringView word);
bool IsIndicatorWord(QStringView word);

} // namespace nembra
