#pragma once
// A program a picture test starts (the player, a reference program) with
// the test's environment; killed when the object goes while it still runs.

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

class ChildProcess
{
public:
    using Clock = std::chrono::steady_clock;

    explicit ChildProcess(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (argv.size() < 2 || posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
    }
    ~ChildProcess()
    {
        if (m_Pid > 0 && !m_Exited)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_Pid > 0; }
    bool Running()
    {
        if (m_Exited || m_Pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            Finish(status);
        return !m_Exited;
    }
    void Signal(int signal)
    {
        if (m_Pid > 0 && !m_Exited)
            kill(m_Pid, signal);
    }
    // The exit code, or -1 for a signal or a process that did not end in time.
    int Wait(double seconds)
    {
        const Clock::time_point start = Clock::now();
        while (Running() && std::chrono::duration<double>(Clock::now() - start).count() < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_Exited ? m_ExitCode : -1;
    }

private:
    void Finish(int status)
    {
        m_Exited = true;
        m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t m_Pid = -1;
    bool m_Exited = false;
    int m_ExitCode = -1;
};
