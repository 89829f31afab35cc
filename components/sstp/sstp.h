#pragma once

/* C interface of libsstp.so: SEND SSTP/1.1 over TCP to a desktop mascot. The program loads the
   library with dlopen and looks the functions up by name; this header documents them and is used by
   the library's own tests.

   Strings are zero-terminated Shift-JIS bytes and go out as they are, declared "Charset: Shift_JIS".
   The host is tried on port 9801, then on 11000 (NEMBRA_SSTP_PORTS, a comma-separated list, replaces
   the two). Every call that talks to a server takes at most two seconds in all. */

#include <stdint.h>

#if defined(__GNUC__)
#define SSTP_API __attribute__((visibility("default")))
#else
#define SSTP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 1 = ready. Calls nest: each InitWinsock wants one CloseWinsock. */
SSTP_API int16_t InitWinsock(void);

/* 1 = an SSTP server on localhost answers a request with a status line. */
SSTP_API int16_t CheckSSTPServer(void);

/* Sends the script. 0 = the server accepted it (a 2xx status); otherwise the status code of the
   reply, or -1 when no server could be reached, -2 when none answered in time, -3 for a reply that
   is not SSTP, -4 when the library is not initialised. hwnd (may be null) names the sending window
   and is not sent: SEND/1.1 has no header for it. extra holds further header lines, may be null. */
SSTP_API int16_t SSTPSendMessage(int32_t* hwnd, const char* host, const char* sender, const char* script,
                                 const char* extra);

/* The last status line ("SSTP/1.1 200 OK") or what went wrong ("connect: refused", "timeout"),
   space-padded to exactly 255 bytes, without a terminating zero. */
SSTP_API void GetLastStatus(char status[255]);

SSTP_API void CloseWinsock(void);

#ifdef __cplusplus
}
#endif
