#pragma once
// Runs of the builder's commands for tests: a command function given two
// memory streams in this process, or the builder program in its own process
// (the managed runtime it loads can not be loaded twice in one).
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct CommandRun
{
    int code = -1;
    std::string out;
    std::string err;
};

// `command(out, err)` returns the exit code.
template <typename Command> CommandRun CaptureCommandRun(Command command)
{
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    CommandRun run;
    run.code = command(out, err);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    // The streams' buffers come from the C library.
    std::free(outText);
    std::free(errText);
    return run;
}

// The builder program run on `arguments`, its output kept in the folder
// while it runs.
inline CommandRun RunBuilderProgram(const TestFolder& folder, std::vector<std::string> arguments)
{
    CommandRun run;
    const std::string out = folder / ".run.out";
    const std::string err = folder / ".run.err";
    arguments.insert(arguments.begin(), QUELT_GAMEBUILDER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = TestFolder::ReadText(out);
    run.err = TestFolder::ReadText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}
