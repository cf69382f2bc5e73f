/*
 * Turns a list of script sources into one assembly in the managed folder, either from the compile
 * cache or by running the compiler as a child process. The cache comes first: a hit writes the
 * stored assembly and returns without touching the sources. Otherwise the sources are copied to a
 * temporary folder, the compiler runs there with its messages going to a file, and that text
 * becomes the error or the warnings. A successful compile is then offered to the cache under the
 * same key.
 */
#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"

#include "Tools/GameBuilder/ScriptCompileCache.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

#include <cerrno>
#include <cstdlib>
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
// Gives the failing paths one form, `return Fail(...)`: the text is set when the caller asked for
// one, and the result is false either way.
bool Fail(QueltStr* error, const std::string& text)
{
    if (error)
        *error = text.c_str();
    return false;
}

// The compiler's command line; the cache's key takes it without the folder.
std::vector<std::string> CompilerCommandLine(const std::vector<ScriptSource>& sources, const std::string& folder,
                                             const char* assemblyName)
{
    // The folder is joined as it stands, so it must be empty or end in a slash: "/b/Managed/"
    // gives "-out:/b/Managed/Game.dll", and "" gives "-out:Game.dll".
    std::vector<std::string> arguments = {QUELT_MCS_PROGRAM,
                                          "-nologo",
                                          "-noconfig",
                                          "-target:library",
                                          "-out:" + folder + assemblyName,
                                          "-r:" + folder + "QueltEngine.dll",
                                          "-r:" + folder + "mscorlib.dll",
                                          "-nostdlib"};
    for (const char* assembly : kFrameworkAssemblies)
        arguments.push_back("-r:" + folder + assembly);
    // A path that starts like an option is given from the current folder.
    for (const ScriptSource& source : sources)
        arguments.push_back(source.path[0] == '-' ? "./" + source.path : source.path);
    return arguments;
}

// Collects what the result of a compile depends on. An empty key is a valid answer, which the
// caller takes as no caching for this compile.
std::string ScriptCompileKeyFor(const std::vector<ScriptSource>& sources, const std::string& folder,
                                const char* assemblyName)
{
    ScriptCompileInputs inputs;
    inputs.assemblyName = assemblyName;
    inputs.sources = &sources;
    inputs.referencePaths = {folder + "/QueltEngine.dll", folder + "/mscorlib.dll"};
    for (const char* assembly : kFrameworkAssemblies)
        inputs.referencePaths.push_back(folder + "/" + assembly);
    inputs.compilerPath = QUELT_MCS_PROGRAM;
    // With the empty folder these arguments come out the same wherever the build is written.
    inputs.arguments = CompilerCommandLine(sources, "", assemblyName);
    return ScriptCompileKey(inputs);
}

bool WriteCompiledAssembly(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the test, so that a failure to flush the last bytes counts as a failed write.
    out.close();
    return bool(out);
}
} // namespace

bool CompileScriptAssembly(const std::vector<ScriptSource>& sources, const char* managedFolder,
                           const char* assemblyName, QueltStr* error, std::string* warnings)
{
    namespace fs = std::filesystem;
    // Absolute: the compiler runs in the folder of the copies.
    const std::string folder = fs::absolute(managedFolder).lexically_normal().string();
    const std::string engine = folder + "/QueltEngine.dll";
    if (!fs::is_regular_file(engine))
        return Fail(error, "The engine assembly is missing: " + engine);
    const std::string output = folder + "/" + assemblyName;
    // The compiler's messages go to a file beside the output, read back on
    // failure.
    const std::string messages = output + ".log";

    // The test scripts set it: many tests build the same game's scripts.
    const char* cacheSetting = std::getenv("QUELT_SCRIPT_COMPILE_CACHE");
    const std::string cacheFolder = cacheSetting ? cacheSetting : "";
    const std::string key = cacheFolder.empty() ? std::string() : ScriptCompileKeyFor(sources, folder, assemblyName);
    if (!cacheFolder.empty() && !key.empty())
    {
        CachedScriptCompile entry;
        // An entry that can not be loaded or written out is no error: control falls through to a
        // real compile.
        if (LoadCachedScriptCompile(cacheFolder, key, &entry) && WriteCompiledAssembly(output, entry.assembly))
        {
            if (warnings)
                *warnings = std::move(entry.warnings);
            return true;
        }
    }

    // The sources' copies, in a new folder that the compiler runs in.
    std::string copies = folder + "/.sources-XXXXXX";
    // mkdtemp replaces the six X in place, so from here on `copies` holds the real folder name.
    if (mkdtemp(copies.data()) == nullptr)
        return Fail(error, "Could not make a folder for the scripts: " + std::string(std::strerror(errno)));
    // Removes the copies on each return below, failures included; an error while removing is
    // ignored, since the result is already decided.
    struct RemoveCopies
    {
        std::string path;
        ~RemoveCopies()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeCopies{copies};
    for (const ScriptSource& source : sources)
    {
        const fs::path copy = fs::path(copies) / source.path;
        std::error_code failure;
        // A source such as "Scripts/AI/Foe.cs" needs its parent folders before the file can be
        // opened.
        fs::create_directories(copy.parent_path(), failure);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(source.text.data(), std::streamsize(source.text.size()));
        if (failure || !out)
            return Fail(error, "Could not copy the script " + source.path + " to compile it");
    }

    std::vector<std::string> arguments = CompilerCommandLine(sources, folder + "/", assemblyName);
    // The pointers lead into the strings of `arguments`, which must stay alive and unchanged until
    // the spawn; the array ends with a null, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: standard output is opened on the file first,
    // then standard error is made a duplicate of it, so both streams land in one file in the order
    // written.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, copies.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the text comes from `spawned` and not from
    // errno.
    if (spawned != 0)
        return Fail(error, std::string("Could not run the C# compiler: ") + std::strerror(spawned));
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated; leaving early would read the
    // messages of a compiler still running.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::ifstream in(messages);
    std::stringstream text;
    text << in.rdbuf();
    std::error_code ignored;
    fs::remove(messages, ignored);
    // The assemblies it names lie in the folder the build is written in,
    // gone when the message is read: they go by their file names.
    std::string shown = text.str();
    const std::string prefix = folder + "/";
    // Each pass shortens the text, so the loop ends: "/b/Managed/mscorlib.dll" becomes
    // "mscorlib.dll".
    for (size_t at; (at = shown.find(prefix)) != std::string::npos;)
        shown.erase(at, prefix.size());
    // A compiler killed by a signal has no exit code to read, so that case is tested first and
    // also counts as a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(error, "The C# compiler failed on " + std::string(assemblyName) + ":\n" + shown);
    // Reached after a successful compile only. The messages are stored with the folder already
    // removed, so a later hit returns the same warnings from any folder.
    if (!cacheFolder.empty() && !key.empty())
    {
        std::ifstream built(output, std::ios::binary);
        std::stringstream bytes;
        bytes << built.rdbuf();
        if (built)
            StoreCachedScriptCompile(cacheFolder, key, bytes.str(), shown);
    }
    if (warnings)
        *warnings = shown;
    return true;
}
