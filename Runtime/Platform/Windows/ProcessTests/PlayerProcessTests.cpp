// The player as a process: each test writes a data folder with the game
// builder, places the test player beside it and runs it, checking its exit
// code and what it wrote. Windows and mutexes of the players and of this
// process meet in a runtime folder of the test's own.

#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Platform/Windows/ProcessTests/TestGameClasses.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Tools/GameBuilder/ArchiveOutput.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/BundleBytesForTests.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/SceneBytesForTests.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"
#include "Tests/Support/TaskState.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

struct RunResult
{
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct RunOptions
{
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    double timeoutSeconds = 30.0;
    // Sent once after this many seconds (0: never).
    double signalAfterSeconds = 0.0;
    int signal = 0;
    // When set, the signal also waits until this answers true, so that a
    // slow start (a loaded machine, a sanitizer) still reaches its frames.
    std::function<bool()> readyForSignal;
    // The same, asked of what the player wrote to its standard output.
    std::function<bool(const std::string&)> outputReadyForSignal;
};

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/qpt-XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TempFolder() { nftw(m_Path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

RunResult RunProgram(const std::string& program, const RunOptions& options)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> args = {program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        bool replaced = entry.rfind("QUELT_LOG_FILE=", 0) == 0;
        for (auto& override : options.environment)
            replaced = replaced || entry.rfind(override.first + "=", 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    for (auto& override : options.environment)
        env.push_back(override.first + "=" + override.second);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0)
    {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    bool outOpen = true, errOpen = true;
    int status = 0;
    bool exited = false;
    while (!exited || outOpen || errOpen)
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!signalled && options.signalAfterSeconds > 0.0 && elapsed >= options.signalAfterSeconds &&
            (!options.readyForSignal || options.readyForSignal()) &&
            (!options.outputReadyForSignal || options.outputReadyForSignal(result.out)))
        {
            kill(pid, options.signal);
            signalled = true;
        }
        if (elapsed > options.timeoutSeconds && !result.timedOut)
        {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
        pollfd fds[2] = {{outPipe[0], short(outOpen ? POLLIN : 0), 0}, {errPipe[0], short(errOpen ? POLLIN : 0), 0}};
        poll(fds, 2, 10);
        char buffer[4096];
        for (int i = 0; i < 2; ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
            else if (n == 0)
                (i == 0 ? outOpen : errOpen) = false;
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
    }
    close(outPipe[0]);
    close(errPipe[0]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// How the game of a test is made.
struct GameOptions
{
    int closeAtUpdate = 0; // 0: the game never closes itself
    bool wrongSlot0 = false;
    bool packIntoArchive = false;
    bool withoutRuntime = false;
    bool forceSingleInstance = false;
    int crashAtUpdate = 0;             // 0: never
    std::vector<int32_t> graphicsAPIs; // empty: the builder's list
};

class PlayerProcessTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }

    void SetUp() override
    {
        m_Game = m_Folder.Path() + "/Game";
        m_Data = m_Game + "_Data";
        fs::copy_file(QUELT_TEST_PLAYER, m_Game);
        m_Runtime = m_Folder.Path() + "/rt";
        fs::create_directory(m_Runtime);
        // This process's own windows and mutexes meet the players' there.
        setenv("XDG_RUNTIME_DIR", m_Runtime.c_str(), 1);
    }

    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    void WriteGame(const GameOptions& options)
    {
        GameBuilder builder;
        // Slot 0 of the wrong class: a time manager where the player settings
        // belong, the other slots as a built game has them.
        if (options.wrongSlot0)
            builder.SetGlobalManager(0, builder.CreateObject<TimeManager>());
        std::vector<Object*> managers = builder.CreateGlobalManagers();
        if (Object* settings = managers[ManagerContext::kBuildSettings])
        {
            static_cast<BuildSettings*>(settings)->SetScenes({QueltStr("Assets/Counter.scene")});
            if (!options.graphicsAPIs.empty())
                static_cast<BuildSettings*>(settings)->SetGraphicsAPIs(options.graphicsAPIs);
        }
        if (Object* settings = managers[ManagerContext::kPlayerSettings])
        {
            static_cast<PlayerSettings*>(settings)->SetForceSingleInstance(options.forceSingleInstance);
            static_cast<PlayerSettings*>(settings)->SetProductName("Counter Game");
        }
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        builder.GetPreloadData("sharedassets0.assets");
        Quelt::GameObject& counter = builder.CreateGameObject("Counter");
        UpdateCountingBehaviour& behaviour = builder.CreateObject<UpdateCountingBehaviour>();
        behaviour.m_CloseAtUpdate = options.closeAtUpdate;
        behaviour.m_CrashAtUpdate = options.crashAtUpdate;
        counter.AddComponentInternal(&behaviour);
        builder.PlaceHierarchy("level0", counter);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Data.c_str(), &error)) << error.c_str();
        if (options.packIntoArchive)
        {
            ASSERT_TRUE(WriteDataArchive(builder, m_Data.c_str(), true, {}, &error)) << error.c_str();
        }
        if (!options.withoutRuntime)
        {
            ASSERT_TRUE(CopyScriptingRuntime(m_Data.c_str(), &error)) << error.c_str();
        }
    }

    RunResult RunGame(RunOptions options) { return RunProgram(m_Game, options); }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Ready once the log file holds at least `updates` update lines. A game
    // that never closes itself logs every unpaced frame: each call reads only
    // what was added since the last and no more than the file held when the
    // call began, so a log growing faster than it is read cannot hold it.
    std::function<bool()> AfterUpdates(int updates, const std::string& logPath = std::string()) const
    {
        struct Progress
        {
            uintmax_t read = 0;
            int found = 0;
            std::string carry; // the end of the last read: a line cut there
        };
        const std::string path = logPath.empty() ? m_Data + "/output_log.txt" : logPath;
        auto progress = std::make_shared<Progress>();
        return [path, updates, progress]
        {
            static const std::string kLine = "UpdateCountingBehaviour: update ";
            if (progress->found >= updates)
                return true;
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(path, error);
            if (error || size <= progress->read)
                return false;
            std::ifstream file(path, std::ios::binary);
            file.seekg(std::streamoff(progress->read));
            std::string text(size_t(size - progress->read), '\0');
            file.read(text.data(), std::streamsize(text.size()));
            text.resize(size_t(file.gcount()));
            progress->read += text.size();
            text.insert(0, progress->carry);
            progress->found += Count(text, kLine);
            progress->carry = text.substr(text.size() - std::min(text.size(), kLine.size() - 1));
            return progress->found >= updates;
        };
    }

    // What the player logged: the standard output until its settings were
    // loaded, then the log file in the data folder.
    std::string Log(const RunResult& run) const
    {
        std::ifstream file(m_Data + "/output_log.txt");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return run.out + text;
    }

    static RunOptions Batch(std::vector<std::string> more = {})
    {
        RunOptions options;
        options.arguments = {"-batchmode"};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        return options;
    }

    TempFolder m_Folder;
    std::string m_Game;
    std::string m_Data;
    std::string m_Runtime;
};

// What a failed start-up shows: the "Error" dialog's message and details.
void ExpectFatal(const RunResult& run, const char* message, const char* detail)
{
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The "Error" dialog when details were collected, else the message box.
    const bool shown =
        run.err.find(std::string("item 1011: ") + message + "\n") != std::string::npos ||
        run.err.find(std::string("[message box \"Fatal error\"] ") + message + "\n") != std::string::npos;
    EXPECT_TRUE(shown) << run.err;
    if (detail)
    {
        EXPECT_NE(run.out.find(detail) == std::string::npos && run.err.find(detail) == std::string::npos, true)
            << run.out << run.err;
    }
}

TEST_F(PlayerProcessTest, BatchRunClosedByTheGameShutsDownOnceAndEndsWithZero)
{
    GameOptions options;
    options.closeAtUpdate = 5;
    WriteGame(options);
    const RunResult run = RunGame(Batch());
    const std::string log = Log(run);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << log << run.err;
    EXPECT_EQ(Count(log, "UpdateCountingBehaviour: update "), 5) << log;
    EXPECT_NE(log.find("UpdateCountingBehaviour: update 5\n"), std::string::npos);
    EXPECT_EQ(Count(log, "UpdateCountingBehaviour: quit accepted"), 1) << log;
    EXPECT_EQ(Count(log, "UpdateCountingBehaviour: engine clean-up"), 1) << log;
    EXPECT_EQ(Count(log, "Initialize engine version: 5.3.1p2 (49544457ab1d)"), 1) << log;
    // The quit comes after the fifth update, the clean-up inside the quit.
    EXPECT_LT(log.find("update 5"), log.find("quit accepted"));
    EXPECT_LT(log.find("quit accepted"), log.find("engine clean-up"));
    // Nothing shown, no sanitizer report.
    EXPECT_EQ(run.err.find("[dialog"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("[message box"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

class PlayerSignalTest : public PlayerProcessTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PlayerSignalTest, RunsFramesUntilTheSignalThenEndsWithZero)
{
    WriteGame(GameOptions());
    RunOptions options = Batch();
    options.signalAfterSeconds = 3.0;
    options.signal = GetParam();
    options.readyForSignal = AfterUpdates(11);
    options.timeoutSeconds = 120.0;
    const RunResult run = RunGame(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = Log(run);
    EXPECT_GT(Count(log, "UpdateCountingBehaviour: update "), 10);
    EXPECT_EQ(Count(log, "UpdateCountingBehaviour: quit accepted"), 1);
    EXPECT_EQ(Count(log, "UpdateCountingBehaviour: engine clean-up"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerSignalTest, ::testing::Values(SIGINT, SIGTERM));

TEST_F(PlayerProcessTest, PackedDataAloneStarts)
{
    GameOptions options;
    options.closeAtUpdate = 2;
    options.packIntoArchive = true;
    WriteGame(options);
    ASSERT_FALSE(fs::exists(m_Data + "/globalgamemanagers"));
    const RunResult run = RunGame(Batch());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Count(Log(run), "UpdateCountingBehaviour: update "), 2) << Log(run);
}

TEST_F(PlayerProcessTest, StartUpFailuresShowTheirTextsAndEndWithOne)
{
    struct Case
    {
        const char* name;
        std::function<void(PlayerProcessTest&)> prepare;
        const char* message;
        const char* detail;
    };
    const Case cases[] = {
        {"slot 0 of the wrong class",
         [](PlayerProcessTest& t)
         {
             GameOptions o;
             o.wrongSlot0 = true;
             t.WriteGame(o);
         },
         "Failed to initialize player", "item 1014: Could..... not preload global game manager #0   i=0"},
        {"no globalgamemanagers in the packed data",
         [](PlayerProcessTest& t)
         {
             t.WriteGame(GameOptions());
             std::vector<ArchiveInputFile> files = {{"level0", t.m_Data + "/level0"}};
             ASSERT_TRUE(WriteArchiveFromFiles((t.m_Data + "/data.quelt3d").c_str(), files, {}));
             fs::remove(t.m_Data + "/globalgamemanagers");
         },
         "Failed to initialize player", "No GlobalGameManagers file was found, quitting player!"},
        {"truncated globalgamemanagers",
         [](PlayerProcessTest& t)
         {
             t.WriteGame(GameOptions());
             fs::resize_file(t.m_Data + "/globalgamemanagers", 40);
         },
         "Failed to initialize player", "Could..... not preload global game manager #0   i=0"},
        {"corrupt packed data",
         [](PlayerProcessTest& t)
         {
             t.WriteGame(GameOptions());
             fs::remove(t.m_Data + "/globalgamemanagers");
             std::ofstream(t.m_Data + "/data.quelt3d") << "QueltFS\0 this is not an archive";
         },
         "Failed to initialize player", "Failed to install Player data archive: "},
        {"no managed runtime",
         [](PlayerProcessTest& t)
         {
             GameOptions o;
             o.withoutRuntime = true;
             t.WriteGame(o);
         },
         "Failed to load mono", nullptr},
        // A first scene that does not read would leave a batch game without
        // a scene running until it is killed.
        {"a first scene whose type table holds class -7",
         [](PlayerProcessTest& t)
         {
             t.WriteGame(GameOptions());
             const std::string level = t.m_Data + "/level0";
             std::vector<uint8_t> bytes = ReadFileBytes(level);
             const size_t at = FindFirstTypeClassID(bytes);
             ASSERT_NE(at, std::string::npos);
             PutInt32At(bytes, at, -7);
             WriteFileBytes(level, bytes);
         },
         "Failed to load the first scene", "Unknown error occurred while loading 'level0'."},
        {"a truncated first scene",
         [](PlayerProcessTest& t)
         {
             t.WriteGame(GameOptions());
             fs::resize_file(t.m_Data + "/level0", 40);
         },
         "Failed to load the first scene", "Unknown error occurred while loading 'level0'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Data);
        c.prepare(*this);
        // A failure after the log opened shows its dialog there, and its
        // reason on the standard error as well.
        RunResult run = RunGame(Batch());
        EXPECT_NE(run.err.find(std::string(c.message) + "\n"), std::string::npos) << run.err;
        run.err += ReadFile(m_Data + "/output_log.txt");
        ExpectFatal(run, c.message, c.detail);
    }
}

// Without a display a windowed start fails after the log took the standard
// error: the terminal still reads why, and the log keeps it.
TEST_F(PlayerProcessTest, AWindowedStartWithoutADisplayTellsTheStandardErrorWhy)
{
    WriteGame(GameOptions());
    const char* kDetail = "No X display: DISPLAY is not set (start the player with -batchmode to run without one)";
    for (const bool dialogs : {true, false})
    {
        SCOPED_TRACE(dialogs ? "with dialogs" : "-no-dialogs");
        RunOptions options;
        if (!dialogs)
            options.arguments = {"-no-dialogs"};
        options.environment = {{"DISPLAY", ""}};
        const RunResult run = RunGame(options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("Failed to create window\n") + kDetail + "\n"), std::string::npos)
            << run.err;
        const std::string log = ReadFile(m_Data + "/output_log.txt");
        EXPECT_NE(log.find(kDetail), std::string::npos) << log;
        if (dialogs)
        {
            EXPECT_NE(log.find("item 1011: Failed to create window\n"), std::string::npos) << log;
        }
        EXPECT_EQ(run.err.find("[dialog"), std::string::npos) << run.err;
    }
}

TEST_F(PlayerProcessTest, WithoutDialogsAFailedStartShowsNothingAndEndsWithOne)
{
    GameOptions options;
    options.wrongSlot0 = true;
    WriteGame(options);
    const RunResult run = RunGame(Batch({"-no-dialogs"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.find("[dialog"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("[message box"), std::string::npos) << run.err;
    // The details still reach the log.
    EXPECT_NE(run.out.find("Could..... not preload global game manager #0   i=0"), std::string::npos);
}

// What the start-up chooses shows in the same run: the device in batch mode,
// the quality given on the command line of a windowed run, and a GPU that
// the capabilities refuse.
TEST_F(PlayerProcessTest, StartUpChoicesTakeEffectInTheRunThatMakesThem)
{
    XvfbDisplay display;
    const std::string home = m_Folder.Path() + "/home";
    fs::create_directory(home);
    // The registry and the caches of the windowed runs stay in the test's folder.
    const std::vector<std::pair<std::string, std::string>> privateFolders = {
        {"XDG_CONFIG_HOME", home}, {"XDG_CACHE_HOME", home}, {"XDG_DATA_HOME", home}, {"TMPDIR", home}};
    struct Case
    {
        const char* name;
        bool windowed;
        std::vector<int32_t> graphicsAPIs;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        int exitCode;
        std::vector<std::string> expectedLines;
    };
    const Case cases[] = {
        {"batch mode with OpenGL Core listed first",
         false,
         {17, 4},
         {"-batchmode"},
         {},
         0,
         {"Forcing GfxDevice: Null\n", "UpdateCountingBehaviour: renderer 4\n"}},
        {"batch mode with OpenGL Core forced",
         false,
         {17, 4},
         {"-batchmode", "-force-glcore"},
         {},
         0,
         {"Forcing GfxDevice: Null\n", "UpdateCountingBehaviour: renderer 4\n"}},
        {"a quality from the command line, windowed",
         true,
         {4},
         {"-screen-quality", "2"},
         {},
         0,
         {"UpdateCountingBehaviour: quality 2\n"}},
        {"a GPU the capabilities refuse",
         false,
         {},
         {"-batchmode"},
         {{"QUELT_TEST_PLAYER_REFUSED_GPU", "1"}},
         1,
         {"PlayerInitEngineGraphics: GPU not supported; OpenGL 3.2 is required. Your GPU (Refused Test GPU) or "
          "OpenGL drivers only supports OpenGL 3.0\n",
          "item 1011: Failed to initialize player\n",
          "item 1014: OpenGL 3.2 is required. Your GPU (Refused Test GPU) or OpenGL drivers only supports OpenGL "
          "3.0\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.windowed && !display.IsRunning())
        {
            std::cout << "skipped \"" << c.name << "\": no X server: " << display.GetError() << "\n";
            continue;
        }
        fs::remove_all(m_Data);
        GameOptions game;
        game.closeAtUpdate = 2;
        game.graphicsAPIs = c.graphicsAPIs;
        WriteGame(game);
        RunOptions options;
        options.arguments = c.arguments;
        options.environment = privateFolders;
        options.environment.insert(options.environment.end(), c.environment.begin(), c.environment.end());
        if (c.windowed)
            options.environment.push_back({"DISPLAY", display.GetName()});
        options.timeoutSeconds = 120.0;
        const RunResult run = RunGame(options);
        // Once the log file is open, the standard error (where the "Error"
        // dialog is written here) goes there too.
        const std::string log = Log(run) + run.err;
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << log << run.err;
        for (const std::string& line : c.expectedLines)
            EXPECT_NE(log.find(line), std::string::npos) << line << " not in:\n" << log;
    }
}

// A native fault in the game's code: the player's log gets the crash lines
// with the stack of the faulting code between them, then the crash
// reporter's line; the report folder is written and the process dies by the
// fault's signal.
TEST_F(PlayerProcessTest, ANativeFaultLeavesTheCrashLinesAndTheStackInThePlayerLog)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizer's own fault handler takes the signal";
#endif
    GameOptions game;
    game.crashAtUpdate = 3;
    // Ends the run should the fault not come.
    game.closeAtUpdate = 50;
    WriteGame(game);
    RunOptions options = Batch({"-silent-crashes"});
    options.timeoutSeconds = 120.0;
    const RunResult run = RunGame(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 128 + SIGSEGV) << run.err;
    const std::string log = ReadFile(m_Data + "/output_log.txt");
    const size_t update = log.find("UpdateCountingBehaviour: update 3\n");
    const size_t crash = log.find("Crash!!!\n");
    const size_t begin = log.find("\n========== OUTPUTING STACK TRACE ==================\n\n");
    const size_t end = log.find("\n========== END OF STACKTRACE ===========\n\n");
    const size_t reporter = log.find("**** Crash! ****\n");
    ASSERT_NE(update, std::string::npos) << log;
    ASSERT_NE(crash, std::string::npos) << log;
    ASSERT_NE(begin, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    ASSERT_NE(reporter, std::string::npos) << log;
    EXPECT_LT(update, crash);
    EXPECT_LT(crash, begin);
    EXPECT_LT(begin, end);
    EXPECT_LT(end, reporter);
    // The faulting function heads the stack, its callers follow.
    const std::string stack = log.substr(begin, end - begin);
    const size_t faulting = stack.find("UpdateCountingBehaviour::Update");
    EXPECT_NE(faulting, std::string::npos) << stack;
    EXPECT_NE(stack.find("PlayerLoop", faulting), std::string::npos) << stack;
    EXPECT_EQ(Count(log, "Crash!!!"), 1) << log;
    EXPECT_EQ(log.find("UpdateCountingBehaviour: update 4\n"), std::string::npos);
    std::vector<fs::path> folders;
    for (auto& entry : fs::directory_iterator(m_Folder.Path()))
        if (entry.path().filename().string().rfind("Crash_", 0) == 0)
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << run.err;
    EXPECT_NE(ReadFile((folders[0] / "error.log").string()).find("== [end of error.log] =="), std::string::npos);
    EXPECT_EQ(run.err.find("[message box"), std::string::npos) << run.err;
}

// What a player says once when it keeps its log on the standard output.
const char kLogFileNotUsed[] = "Not using the log file \"";

TEST_F(PlayerProcessTest, ALinkOrAFifoInTheLogPlaceIsLeftAloneAndTheLogStaysOnTheStandardOutput)
{
    GameOptions game;
    game.closeAtUpdate = 3;
    WriteGame(game);
    const std::string place = m_Data + "/output_log.txt";
    const std::string outside = m_Folder.Path() + "/outside.txt";
    int reader = -1;
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        bool link;
        const char* outsideAfter; // null: there is no such file
    };
    const Case cases[] = {
        {"a link to a file of the user",
         [&]
         {
             std::ofstream(outside) << "keep\n";
             fs::create_symlink(outside, place);
         },
         true, "keep\n"},
        {"a link to nothing", [&] { fs::create_symlink(outside, place); }, true, nullptr},
        {"a FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(place.c_str(), 0600), 0); }, false, nullptr},
        {"a FIFO with a reader",
         [&]
         {
             ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
             reader = open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_NE(reader, -1);
         },
         false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(place);
        fs::remove(outside);
        c.prepare();
        RunOptions options = Batch();
        options.timeoutSeconds = 60.0; // a player waiting on the FIFO is killed then
        const RunResult run = RunGame(options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Count(run.out, "UpdateCountingBehaviour: update "), 3) << run.out;
        EXPECT_EQ(Count(run.out + run.err, kLogFileNotUsed), 1) << run.out << run.err;
        struct stat st;
        ASSERT_EQ(lstat(place.c_str(), &st), 0);
        EXPECT_TRUE(c.link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
        if (c.outsideAfter)
        {
            EXPECT_EQ(ReadFile(outside), c.outsideAfter);
        }
        else
        {
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        }
        if (reader != -1)
        {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the log went into the FIFO";
            close(reader);
            reader = -1;
        }
    }
}

// A player started apart from RunGame, ended when the test ends.
class BackgroundPlayer
{
public:
    explicit BackgroundPlayer(std::string program)
    {
        std::vector<char*> argv = {program.data(), const_cast<char*>("-batchmode"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundPlayer()
    {
        if (m_Pid > 0)
            Stop(SIGKILL);
    }
    pid_t Pid() const { return m_Pid; }
    // The exit status after the signal.
    int Stop(int signal)
    {
        kill(m_Pid, signal);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = 0;
        return status;
    }

private:
    pid_t m_Pid = 0;
};

// Whether every thread of the process is stopped: kill() returns before a
// SIGSTOP has reached them, and a thread still running may write once more.
bool WaitUntilStopped(pid_t pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        std::error_code error;
        bool all = true;
        for (const fs::directory_entry& task : fs::directory_iterator(tasks, error))
        {
            const char state = TaskStateFromStat(task.path() / "stat");
            all = all && (state == 'T' || state == 't');
        }
        if (!error && all)
            return true;
        usleep(10000);
    }
    return false;
}

TEST_F(PlayerProcessTest, ASecondPlayerOfTheSameGameLeavesTheFirstOnesLogAlone)
{
    WriteGame(GameOptions());
    const std::string log = m_Data + "/output_log.txt";
    BackgroundPlayer first(m_Game);
    ASSERT_GT(first.Pid(), 0);
    const std::function<bool()> started = AfterUpdates(3);
    for (int i = 0; i < 3000 && !started(); ++i)
        usleep(20000);
    ASSERT_TRUE(started());
    // Held still, its log open, so that its frames do not fill the disk while
    // the second runs.
    ASSERT_EQ(kill(first.Pid(), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntilStopped(first.Pid()));
    const std::string before = ReadFile(log);

    // The second keeps its log on the standard output; its frames there let
    // the signal go.
    RunOptions options = Batch();
    options.signalAfterSeconds = 0.001;
    options.signal = SIGTERM;
    options.outputReadyForSignal = [](const std::string& out)
    { return Count(out, "UpdateCountingBehaviour: update ") >= 2; };
    options.timeoutSeconds = 60.0;
    const RunResult second = RunGame(options);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(Count(second.out + second.err, kLogFileNotUsed), 1) << second.err;
    EXPECT_NE(second.out.find("\": another player is writing it."), std::string::npos);
    EXPECT_GE(Count(second.out, "UpdateCountingBehaviour: update "), 2);

    // The first one's log is as it was.
    const std::string after = ReadFile(log);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    ASSERT_EQ(kill(first.Pid(), SIGCONT), 0);
    const int status = first.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string last = ReadFile(log);
    EXPECT_EQ(last.rfind(before, 0), 0u);
    EXPECT_EQ(Count(last, "UpdateCountingBehaviour: engine clean-up"), 1);
    EXPECT_EQ(Count(last, "Initialize engine version"), 1);
}
// A window of this process that answers the player's identity message, as a
// running windowed player does, with the player's mutex held. The window
// lives on a thread of its own that waits in GetMessageW, so it answers the
// player's queries (which wait 200 ms) at once however busy the test's own
// thread or the machine is.
class RunningInstance
{
public:
    explicit RunningInstance(const std::string& playerPath)
        : m_Checker(MakeSingleInstanceName(QueltStr(playerPath.c_str())))
    {
        s_Identity = m_Checker.GetIdentityMessage();
        s_Activated = 0;
        m_Checker.IsOtherInstanceRunning(); // takes the mutex
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        m_Thread = std::thread(
            [&made]
            {
                WNDCLASSW windowClass = {};
                windowClass.lpfnWndProc = &Procedure;
                windowClass.lpszClassName = u"RunningInstanceForTests";
                const ATOM atom = RegisterClassW(&windowClass);
                HWND own = CreateWindowExW(0, MAKEINTATOM(atom), u"Running", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                           nullptr);
                made.set_value(own);
                MSG message;
                while (own != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0)
                    DispatchMessageW(&message);
                DestroyWindow(own);
                UnregisterClassW(MAKEINTATOM(atom), nullptr);
            });
        m_Window = window.get();
    }
    ~RunningInstance()
    {
        PostMessageW(m_Window, kStop, 0, 0);
        m_Thread.join();
    }
    static int Activations() { return s_Activated.load(); }

private:
    static constexpr UINT kStop = 0x0400 + 17; // WM_USER + 17
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == s_Identity)
            return LRESULT(s_Identity);
        if (message == 0x0006) // WM_ACTIVATE
            ++s_Activated;
        if (message == kStop)
        {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    SingleInstanceChecker m_Checker;
    std::thread m_Thread;
    HWND m_Window = nullptr;
    static inline UINT s_Identity = 0;
    static inline std::atomic<int> s_Activated{0};
};

TEST_F(PlayerProcessTest, SingleInstanceOptionEndsQuietlyWithZeroWhenAnotherPlayerRuns)
{
    WriteGame(GameOptions());
    RunningInstance running(fs::canonical(m_Game).string());
    RunOptions options = Batch({"-single-instance"});
    options.timeoutSeconds = 30.0;
    const RunResult run = RunGame(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.find("[dialog"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("[message box"), std::string::npos) << run.err;
    EXPECT_EQ(Log(run).find("UpdateCountingBehaviour"), std::string::npos) << Log(run);
    EXPECT_EQ(RunningInstance::Activations(), 0);
}

TEST_F(PlayerProcessTest, ForcedSingleInstanceShowsItActivatesTheOtherAndEndsWithOne)
{
    GameOptions game;
    game.forceSingleInstance = true;
    WriteGame(game);
    RunningInstance running(fs::canonical(m_Game).string());
    RunOptions options = Batch();
    const RunResult run = RunGame(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("[message box \"Fatal error\"] Player is already running\n"), std::string::npos) << run.err;
    EXPECT_EQ(RunningInstance::Activations(), 1);
    EXPECT_EQ(Log(run).find("UpdateCountingBehaviour: update"), std::string::npos);
    // Shut down in order before the end: no sanitizer report, no crash.
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST_F(PlayerProcessTest, ABatchPlayerHoldingTheMutexCountsAsNoOtherInstance)
{
    WriteGame(GameOptions());
    // The first player runs until its signal; the second starts while it
    // does and must run too.
    pid_t first = 0;
    {
        std::string program = m_Game;
        std::vector<char*> argv = {program.data(), const_cast<char*>("-batchmode"),
                                   const_cast<char*>("-single-instance"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&first, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Its window is there once its socket is.
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i)
    {
        std::error_code error;
        for (auto& entry : fs::directory_iterator(m_Runtime + "/quelt", error))
            ready = ready || entry.path().filename().string().rfind("w" + std::to_string(first) + "-", 0) == 0;
        if (!ready)
            usleep(20000);
    }
    ASSERT_TRUE(ready);

    // The second logs to a file of its own, so that only its own frames let
    // the signal go.
    const std::string secondLog = m_Data + "/second_log.txt";
    RunOptions options = Batch({"-single-instance", "-logfile", secondLog});
    options.signalAfterSeconds = 2.0;
    options.signal = SIGTERM;
    options.readyForSignal = AfterUpdates(1, secondLog);
    options.timeoutSeconds = 120.0;
    const RunResult second = RunGame(options);
    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_GT(Count(ReadFile(secondLog), "UpdateCountingBehaviour: update "), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A crash while the frames run: the report folder next to the executable
// holds the error log and a copy of the data folder's log, nothing is shown
// with "silent-crashes", and the process still dies by its signal.
TEST_F(PlayerProcessTest, ACrashLeavesItsReportAndTheLogNextToTheExecutable)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizer's own fault handler takes the signal";
#endif
    WriteGame(GameOptions());
    RunOptions options = Batch({"-silent-crashes"});
    options.signalAfterSeconds = 1.0;
    options.signal = SIGSEGV;
    options.readyForSignal = AfterUpdates(3);
    options.timeoutSeconds = 120.0;
    const RunResult run = RunGame(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 128 + SIGSEGV) << run.err;
    std::vector<fs::path> folders;
    for (auto& entry : fs::directory_iterator(m_Folder.Path()))
        if (entry.path().filename().string().rfind("Crash_", 0) == 0)
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << run.err;
    const std::string report = ReadFile((folders[0] / "error.log").string());
    EXPECT_EQ(report.rfind("Quelt Player [version: Quelt 5.3.1p2_49544457ab1d]\r\n\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("== [end of error.log] =="), std::string::npos);
    const std::string copied = ReadFile((folders[0] / "output_log.txt").string());
    EXPECT_GE(Count(copied, "UpdateCountingBehaviour: update "), 3) << copied;
    EXPECT_NE(copied.find("**** Crash! ****"), std::string::npos) << copied;
    EXPECT_EQ(run.err.find("[message box"), std::string::npos) << run.err;
}
} // namespace
