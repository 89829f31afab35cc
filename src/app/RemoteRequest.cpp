/*
 * Defines the text form of requests and replies, and converts both ways between lines and structs.
 * Each direction keeps to kMaxRequestBytes, LF included, and each parser takes its line without
 * the LF and insists on valid UTF-8. ParseRemoteRequest is the single judge of the grammar:
 * RemoteRequestLine runs its own output through it before returning a line. Failures come back as
 * nullopt or an empty array, not as exceptions.
 */
#include "app/RemoteRequest.h"

#include <QStringDecoder>

namespace nembra {

namespace {

// Compares exactly, case included: "High" is not "high".
bool OneOf(QStringView word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == QLatin1String(w))
            return true;
    return false;
}

// Controls (LF, NUL, ESC, DEL, ...) would break the line or a terminal that prints the name.
bool HasControl(QStringView text)
{
    // The category test adds the range 0x80 to 0x9f, such as U+0085, which the two numeric tests
    // let through.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    return false;
}

std::optional<QString> StrictUtf8(QByteArrayView bytes)
{
    // A byte-order mark is a character like any other here, not something to drop quietly.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder converts only when its result becomes a QString, so hasError means something
    // only after this line; with auto it would be asked too early. Stateless makes a sequence cut
    // off at the end an error instead of input to be continued.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Lets each failing branch of the parser set the reason and return in one statement; a caller that
// does not want the reason passes null.
std::optional<RemoteRequest> Refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

bool IsModeWord(QStringView word)
{
    return OneOf(word, {"high", "economy", "max", "min"});
}

bool IsIndicatorWord(QStringView word)
{
    return OneOf(word, {"show", "hide", "toggle"});
}

std::optional<RemoteRequest> ParseRemoteRequest(QByteArrayView line, QString* error)
{
    // The missing LF counts towards the limit: 511 bytes pass, 512 are refused.
    if (line.size() >= kMaxRequestBytes)
        return Refuse(error, QStringLiteral("request too long"));
    const std::optional<QString> decoded = StrictUtf8(line);
    if (!decoded)
        return Refuse(error, QStringLiteral("request is not UTF-8"));
    const QString& text = *decoded;
    if (text.isEmpty())
        return Refuse(error, QStringLiteral("empty request"));
    // Only the first space separates, so "profile My Quiet One" gives the name "My Quiet One", and
    // a second space in a row would belong to the name.
    const qsizetype space = text.indexOf(u' ');
    const QString word = space < 0 ? text : text.left(space);
    const bool hasArgument = space >= 0;
    const QString argument = hasArgument ? text.mid(space + 1) : QString();

    struct Plain {
        const char* word;
        RemoteRequest::Kind kind;
    };
    static const Plain plain[] = {{"raise", RemoteRequest::Kind::Raise},
                                  {"quit", RemoteRequest::Kind::Quit},
                                  {"standby", RemoteRequest::Kind::Standby},
                                  {"hibernate", RemoteRequest::Kind::Hibernate}};
    for (const Plain& p : plain) {
        if (word != QLatin1String(p.word))
            continue;
        // Tests for the space, not for text after it, so "quit " with a trailing space is refused
        // too.
        if (hasArgument)
            return Refuse(error, word + QStringLiteral(" takes no argument"));
        return RemoteRequest{p.kind, {}};
    }
    // Without an argument the string is empty, which is no mode word, so a bare "mode" is refused
    // here as well.
    if (word == QLatin1String("mode")) {
        if (!IsModeWord(argument))
            return Refuse(error, QStringLiteral("mode must be high, economy, max or min"));
        return RemoteRequest{RemoteRequest::Kind::Mode, argument};
    }
    if (word == QLatin1String("indicator")) {
        if (!IsIndicatorWord(argument))
            return Refuse(error, QStringLiteral("indicator must be show, hide or toggle"));
        return RemoteRequest{RemoteRequest::Kind::Indicator, argument};
    }
    if (word == QLatin1String("profile")) {
        if (argument.isEmpty())
            return Refuse(error, QStringLiteral("profile needs a name"));
        if (HasControl(argument))
            return Refuse(error, QStringLiteral("profile name has control characters"));
        return RemoteRequest{RemoteRequest::Kind::Profile, argument};
    }
    return Refuse(error, QStringLiteral("unknown command"));
}

QByteArray RemoteRequestLine(const RemoteRequest& request)
{
    // The line is built without checks. The parse below must give back an equal request, which
    // also turns away an argument set on a plain command, since that would be lost on the way.
    QByteArray line;
    switch (request.kind) {
    case RemoteRequest::Kind::Raise: line = "raise"; break;
    case RemoteRequest::Kind::Quit: line = "quit"; break;
    case RemoteRequest::Kind::Standby: line = "standby"; break;
    case RemoteRequest::Kind::Hibernate: line = "hibernate"; break;
    case RemoteRequest::Kind::Mode: line = "mode " + request.argument.toUtf8(); break;
    case RemoteRequest::Kind::Indicator: line = "indicator " + request.argument.toUtf8(); break;
    case RemoteRequest::Kind::Profile: line = "profile " + request.argument.toUtf8(); break;
    }
    // Only what the other side will take is sent.
    if (ParseRemoteRequest(line) != std::optional<RemoteRequest>(request))
        return {};
    return line + '\n';
}

QByteArray RemoteReplyLine(const RemoteReply& reply)
{
    QString text = reply.text;
    // An LF inside the text would end the reply early, so controls become spaces.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    QByteArray line = (reply.ok ? QByteArrayLiteral("ok ") : QByteArrayLiteral("error ")) + text.toUtf8();
    // The bound holds both ways; a long answer loses its end, never its line.
    if (line.size() > kMaxRequestBytes - 1) {
        // Cutting at 511 bytes can split a character. If a three-byte one starts at byte 510, its
        // first two bytes remain: the loop drops the continuation byte, the next test the lead
        // byte, and 509 bytes are left. Otherwise the receiver's strict UTF-8 check would reject
        // the whole answer.
        line.truncate(kMaxRequestBytes - 1);
        while (!line.isEmpty() && (uchar(line.back()) & 0xc0) == 0x80)
            line.chop(1);
        if (!line.isEmpty() && uchar(line.back()) >= 0xc0)
            line.chop(1);
    }
    return line + '\n';
}

std::optional<RemoteReply> ParseRemoteReply(QByteArrayView line)
{
    if (line.size() >= kMaxRequestBytes)
        return std::nullopt;
    const std::optional<QString> text = StrictUtf8(line);
    if (!text)
        return std::nullopt;
    // The space is part of the prefix, hence 3 and 6 characters. An empty text still travels as
    // "ok " and is read back as empty; "ok" alone is no answer.
    if (text->startsWith(QLatin1String("ok ")))
        return RemoteReply{true, text->mid(3)};
    if (text->startsWith(QLatin1String("error ")))
        return RemoteReply{false, text->mid(6)};
    return std::nullopt;
}

} // namespace nembra
