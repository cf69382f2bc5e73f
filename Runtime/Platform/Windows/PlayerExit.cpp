/*
 * Keeps the player's exit request and puts a time limit on a quit started by SIGINT or SIGTERM.
 * RequestPlayerExit stores the first code for a loop that polls IsPlayerExitRequested. Separately,
 * InstallSignalQuitDeadline wraps the existing signal handlers: the first signal starts an alarm,
 * the earlier handler then runs, and OnDeadline ends the process if it is still there when the
 * alarm fires.
 */
#include "Runtime/Platform/Windows/PlayerExit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
// Claimed and requested are separate, so that the winning thread can store its code before the
// request becomes visible.
std::atomic<bool> gExitClaimed{false};
std::atomic<bool> gExitRequested{false};
std::atomic<int> gExitCode{0};

// Set in the handler of the first signal and read in the deadline's, which
// may run on another thread: a lock-free atomic, safe in both.
std::atomic<int> gFirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need a lock-free atomic");
struct sigaction gPreviousInterrupt;
struct sigaction gPreviousTerminate;

void WriteText(const char* text)
{
    ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

// Signal handlers: only async-signal-safe calls.
void OnDeadline(int)
{
    WriteText("The player did not end in time after a termination signal: ending it now\n");
    // Skips exit handlers and destructors, which are not async-signal-safe. After SIGTERM, signal
    // 15, the status is 143.
    _exit(128 + gFirstSignal.load());
}

// Repeats what the earlier handler would have done. The default action cannot be called as a
// function, so it is imitated by ending the process.
void ChainTo(const struct sigaction& previous, int signal, siginfo_t* info, void* context)
{
    if (previous.sa_flags & SA_SIGINFO)
    {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
    }
    else if (previous.sa_handler == SIG_DFL)
        _exit(128 + signal);
    else if (previous.sa_handler != SIG_IGN && previous.sa_handler)
        previous.sa_handler(signal);
}

void OnTerminationSignal(int signal, siginfo_t* info, void* context)
{
    // The signal may interrupt code that is about to read errno, and the calls below can change
    // it.
    const int saved = errno;
    int none = 0;
    // Only the first signal succeeds here, so a repeated one cannot push the deadline back.
    if (gFirstSignal.compare_exchange_strong(none, signal))
        alarm(kBuildSignalQuitDeadlineSeconds);
    ChainTo(signal == SIGINT ? gPreviousInterrupt : gPreviousTerminate, signal, info, context);
    errno = saved;
}
} // namespace

void RequestPlayerExit(int exitCode)
{
    // The code first, so that a loop that sees the request reads it.
    bool expected = false;
    if (!gExitClaimed.compare_exchange_strong(expected, true))
        return;
    gExitCode = exitCode;
    gExitRequested = true;
}

bool IsPlayerExitRequested()
{
    return gExitRequested.load();
}

int GetRequestedExitCode()
{
    return gExitRequested.load() ? gExitCode.load() : 0;
}

void InstallSignalQuitDeadline()
{
    static bool installed = false;
    // A second installation would save OnTerminationSignal as its own predecessor, and ChainTo
    // would then call it without end.
    if (installed)
        return;
    installed = true;
    struct sigaction deadline;
    std::memset(&deadline, 0, sizeof(deadline));
    deadline.sa_handler = &OnDeadline;
    sigemptyset(&deadline.sa_mask);
    // In place before the termination handlers, since an alarm without a handler would kill the
    // process with SIGALRM.
    sigaction(SIGALRM, &deadline, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGINT, &action, &gPreviousInterrupt);
    sigaction(SIGTERM, &action, &gPreviousTerminate);
}

void ResetPlayerExitForTests()
{
    gExitRequested = false;
    gExitCode = 0;
    gExitClaimed = false;
}
