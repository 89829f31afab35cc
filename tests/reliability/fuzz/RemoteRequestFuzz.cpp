// The instance socket's request grammar: any bytes either parse or are refused with a reason, and
// what parses is written back as the same line, within the bound and without a control character.
#include "FuzzCheck.h"
#include "app/RemoteRequest.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<nembra::RemoteRequest> request = nembra::ParseRemoteRequest(line, &why);
    if (!request) {
        FUZZ_CHECK(!why.isEmpty());
    } else {
        const QByteArray written = nembra::RemoteRequestLine(*request);
        FUZZ_CHECK(written == line + '\n');
        FUZZ_CHECK(written.size() <= nembra::kMaxRequestBytes);
        for (const char c : line)
            FUZZ_CHECK(uchar(c) >= 0x20 && uchar(c) != 0x7f);
    }
    const std::optional<nembra::RemoteReply> reply = nembra::ParseRemoteReply(line);
    if (reply) {
        const QByteArray back = nembra::RemoteReplyLine(*reply);
        FUZZ_CHECK(back.size() <= nembra::kMaxRequestBytes && back.endsWith('\n') && back.count('\n') == 1);
    }
    return 0;
}
