/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor looks
 * for the program, forks, and gathers digits until a newline or the deadline; the name is set only
 * after that succeeds, and each earlier exit leaves an error text and no child to stop. The
 * destructor ends the server and reaps it.
 */
#include "Tests/Support/XvfbDisplay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int kStartTimeoutMs = 10000;

bool FindXvfb()
{
    const char* path = getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // An empty entry, as after a trailing colon, is passed over.
    while (start <= paths.size())
    {
        const size_t end = paths.find(':', start);
        const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}
} // namespace

XvfbDisplay::XvfbDisplay(int width, int height)
{
    if (!FindXvfb())
    {
        m_Error = "Xvfb is not installed";
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        m_Error = std::string("pipe: ") + strerror(errno);
        return;
    }
    // Built before the fork, since allocating in the child could hang on a lock another thread
    // held.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid < 0)
    {
        m_Error = std::string("fork: ") + strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (pid == 0)
    {
        // The server writes its display number to descriptor 3.
        dup2(pipeFds[1], 3);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0)
        {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    m_Pid = pid;
    // With this copy open, a server that dies early would never show as end of file.
    close(pipeFds[1]);
    std::string number;
    // One deadline covers all reads, so interrupted polls do not extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool done = false;
    while (!done)
    {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p = {pipeFds[0], POLLIN, 0};
        const int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[32];
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        // The number may come in pieces: "1" and then "2\n" give "12".
        for (ssize_t i = 0; i < n; ++i)
        {
            if (buffer[i] == '\n')
                done = true;
            else if (buffer[i] >= '0' && buffer[i] <= '9')
                number += buffer[i];
        }
    }
    close(pipeFds[0]);
    if (!done || number.empty())
    {
        m_Error = "Xvfb did not report a display within 10 s";
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
        // Already reaped, so the destructor must not signal this id again.
        m_Pid = -1;
        return;
    }
    m_Name = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_Pid <= 0)
        return;
    kill(m_Pid, SIGTERM);
    int status = 0;
    // A server that does not stop within 2 s is killed.
    for (int i = 0; i < 200; ++i)
    {
        // Once reaped, the id may be reused, so SIGKILL must not follow.
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            return;
        usleep(10000);
    }
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, &status, 0);
}
