#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
bool Fail(QueltStr* error, const std::string& text)
{
    if (error)
        *error = text.c_str();
    return false;
}
} // namespace

bool CompileScriptAssembly(const std::vector<QueltStr>& sources, const char* managedFolder, const char* assemblyName,
                           QueltStr* error)
{
    namespace fs = std::filesystem;
    const std::string folder = managedFolder;
    const std::string engine = folder + "/QueltEngine.dll";
    if (!fs::is_regular_file(engine))
        return Fail(error, "The engine assembly is missing: " + engine);
    const std::string output = folder + "/" + assemblyName;
    // The compiler's messages go to a file beside the output, read back on
    // failure.
    const std::string messages = output + ".log";

    std::vector<std::string> arguments = {QUELT_MCS_PROGRAM, "-nologo", "-noconfig", "-target:library",
                                          "-warnaserror+", "-out:" + output, "-r:" + engine,
                                          "-r:" + folder + "/mscorlib.dll", "-nostdlib"};
    for (const QueltStr& source : sources)
        arguments.push_back(source.c_str());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return Fail(error, std::string("Could not run the C# compiler: ") + std::strerror(spawned));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::ifstream in(messages);
    std::stringstream text;
    text << in.rdbuf();
    std::error_code ignored;
    fs::remove(messages, ignored);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(error, "The C# compiler failed on " + std::string(assemblyName) + ":\n" + text.str());
    return true;
}
