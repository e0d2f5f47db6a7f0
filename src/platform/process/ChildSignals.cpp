/*
 * Resets signal actions, then empties the signal mask.
 */
#include "platform/process/ChildSignals.h"

#include <csignal>

namespace platform {

void resetSignalsForExec()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &action, nullptr);
        }
    }
    // Unblocking comes last, so a signal held back until now meets no inherited handler.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace platform
