/*
 * Gives the process a UTF-8 character type and a SIGPIPE handler that does nothing. It changes the
 * environment, which is not thread-safe, so PrepareProcess belongs before any other thread starts.
 */
#include "platform/linux/ProcessStart.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

namespace nembra {

namespace {

bool CodesetIsUtf8()
{
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void ChooseUtf8CharacterType()
{
    std::setlocale(LC_ALL, "");
    if (CodesetIsUtf8())
        return;
    // LC_ALL overrides LC_CTYPE, so it has to go before C.UTF-8 can take effect.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        // A copy, because the pointer from getenv may not outlive the changes to the environment
        // below.
        const std::string forced = all;
        for (const char* category : {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"})
            ::setenv(category, forced.c_str(), 1);
        ::unsetenv("LC_ALL");
    }
    // In the environment, not only setlocale(): QApplication reads the locale from it again.
    ::setenv("LC_CTYPE", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
}

void IgnoreSignal(int) {}

} // namespace

void PrepareProcess()
{
    ChooseUtf8CharacterType();
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace nembra
