/*
 * Spawns a child from an argument list, then hands its process id to a detached thread that blocks
 * until the child exits, so no zombie is left behind.
 */
#include "Runtime/Core/Utilities/DetachedProgram.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

int StartDetachedProgram(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return EINVAL;
    std::vector<char*> argv;
    // argv borrows these string buffers, so the arguments must stay unchanged until posix_spawnp
    // returns.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return error;
    // The program may outlive its caller's frame; reap it when it ends.
    std::thread(
        [child]
        {
            int status = 0;
            // A signal can interrupt the wait before the child ends; only that error retries.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return 0;
}
