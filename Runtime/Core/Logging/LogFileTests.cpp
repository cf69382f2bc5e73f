/*
 * Checks the player log from outside: the tests start this same executable again as a child
 * process, which logs a fixed set of messages and exits, and the parent then reads the log, the
 * cleaned log and the captured standard output. A separate process is needed because opening the
 * log redirects descriptors 1 and 2 and changes state shared by the whole process. Options reach
 * the child on its command line, the switch and the data folder through its environment. The tests
 * at the end run in this process instead, and reset the global arguments, path and launcher they
 * set.
 */
#include "Runtime/Core/Logging/LogFile.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/PlayerLogSetup.h"
#include "Runtime/Core/Utilities/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Replaces the real stack walk so that the trace text is the same on every run and machine. Frames
// are reported innermost first.
void FixedWalk(int, NativeStackFrameReporter report, void* userData)
{
    // The first two frames carry names of the logging functions, and the expected text in kTrace
    // has neither: it starts at the frame 0x30. That frame's "src/Game.cpp" and 12 show up there
    // as "[Game.cpp:12]", without the folder.
    const NativeStackFrame frames[] = {
        {reinterpret_cast<const void*>(0x1), "quelt", nullptr, 0, "CaptureNativeStackTrace"},
        {reinterpret_cast<const void*>(0x2), "quelt", nullptr, 0, "DebugStringToFile"},
        {reinterpret_cast<const void*>(0x30), "quelt", "src/Game.cpp", 12, "Game::Update()"},
    };
    for (const NativeStackFrame& f : frames)
        report(f, userData);
}

// With this answer the first console output opens the log file; with no query installed,
// GetConsoleLogStream would keep returning stdout.
PlayerLogSetting PlayerLogEnabled()
{
    return kPlayerLogEnabled;
}

// Binary mode keeps a "\r" visible to the comparisons. A missing file reads as an empty string, so
// a check that some text is absent also passes when there is no file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Starts this test executable as a player process with the given options,
// running only the child test below; returns its exit status.
int RunPlayerProcess(const std::vector<std::string>& options, const std::string& dataFolder, const char* logFileEnv,
                     const std::string& stdoutPath)
{
    // The filter limits the child to its one test; without it the child would run the whole suite
    // and spawn children of its own.
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=LogFileChildProcess.Run"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers are taken only once args is complete: a later insertion could move the strings
    // and leave these dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    // A QUELT_LOG_FILE inherited from the developer's shell would override the path under test, so
    // it is dropped here. A null logFileEnv therefore means the child runs with the variable
    // unset.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QUELT_LOG_FILE=", 0) != 0)
            env.emplace_back(*e);
    env.push_back("QUELT_LOG_TEST_CHILD=1");
    env.push_back("QUELT_LOG_TEST_DATA=" + dataFolder);
    if (logFileEnv)
        env.push_back(std::string("QUELT_LOG_FILE=") + logFileEnv);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC lets several runs reuse one output path, each leaving just its own text. O_APPEND
    // matters when the log is "/dev/stdout": the child then opens this file a second time, and
    // without appending the two file offsets could overwrite each other's text.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Zero means the child's own expectations held as well, since gtest exits with a non-zero
    // status on a failure. A child that did not start or was ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LogFileProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, not a pointer to a literal: mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/quelt-logfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + m_Dir + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_Dir;
    }
    std::string Path(const char* name) const { return m_Dir + "/" + name; }
    std::string m_Dir;
};

const char kTrace[] = "0x0000000000000030 (quelt) [Game.cpp:12] Game::Update() \n";
} // namespace

// The player side: only runs when started by the tests below.
TEST(LogFileChildProcess, Run)
{
    // In an ordinary run of the suite this body must not execute, as it would redirect the test
    // runner's own output.
    if (!getenv("QUELT_LOG_TEST_CHILD"))
        GTEST_SKIP() << "started by LogFileProcessTest only";
    // Static, so the strings and the pointers handed to SetupArgv stay valid until the process
    // ends.
    static std::vector<std::string> args;
    static std::vector<const char*> argv;
    {
        // A test body is not given argv, so the options are read back from the kernel's copy,
        // where each argument ends in a zero byte.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string arg;
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
    }
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    SetupArgv(static_cast<int>(argv.size()), argv.data());
    SetNativeStackWalkFunction(&FixedWalk);
    // Installed before the first message; otherwise that message would go to stdout instead of the
    // log file.
    SetPlayerLogSettingQuery(&PlayerLogEnabled);
    SetupPlayerLogging(getenv("QUELT_LOG_TEST_DATA"));

    DebugStringToFile("Hello", 0, "Game.cpp", 10, kLogModeLog);
    DebugStringToFile("Disk full", 28, "Io.cpp", 11, kLogModeError);
    printf_console("plain %d\n", 3);
    DebugStringToFile("a\r\nb", 0, "W.cpp", 12, kLogModeWarning);
    // Bypasses the logging functions: it reaches the log only because descriptor 2 points at the
    // file, and lands in order because both streams are unbuffered by then.
    fprintf(stderr, "to stderr\n");

    // gtest prints its result to standard output after this body, so the parent's exact comparison
    // of the log holds only if the stream has left the file by now.
    ShutdownPlayerLogging();
    EXPECT_EQ(GetLogFilePath(), "");
    SetPlayerLogSettingQuery(nullptr);
}

TEST_F(LogFileProcessTest, LogFileHoldsTheExactLinesForEachStackTraceType)
{
    struct Case
    {
        const char* type;
        std::string expected;
    };
    const std::string trace = kTrace;
    // "None" still gives the error and the warning their file line and drops it only for the plain
    // "Hello"; "ScriptOnly" adds it there too; "Full" puts the trace before it. The "\r\n" in the
    // warning becomes "\n" in the log, while the cleaned log keeps it.
    const Case cases[] = {
        {"None", "Hello\n"
                 "Disk full\n \n(Error: 28 Filename: Io.cpp Line: 11)\n\n"
                 "plain 3\n"
                 "a\nb\n \n(Filename: W.cpp Line: 12)\n\n"
                 "to stderr\n"},
        {"ScriptOnly", "Hello\n \n(Filename: Game.cpp Line: 10)\n\n"
                       "Disk full\n \n(Error: 28 Filename: Io.cpp Line: 11)\n\n"
                       "plain 3\n"
                       "a\nb\n \n(Filename: W.cpp Line: 12)\n\n"
                       "to stderr\n"},
        {"Full", "Hello\n" + trace + " \n(Filename: Game.cpp Line: 10)\n\n" + "Disk full\n" + trace +
                     " \n(Error: 28 Filename: Io.cpp Line: 11)\n\n" + "plain 3\n" + "a\nb\n" + trace +
                     " \n(Filename: W.cpp Line: 12)\n\n" + "to stderr\n"},
    };
    for (const Case& c : cases)
    {
        // One log per type, because a run appends to an existing file and the exact comparison
        // would then see the previous case's lines.
        const std::string log = Path((std::string(c.type) + ".log").c_str());
        const std::string cleaned = Path((std::string(c.type) + ".clean").c_str());
        ASSERT_EQ(RunPlayerProcess({"-logfile", log, "-stackTraceLogType", c.type, "-cleanedLogFile", cleaned}, m_Dir,
                                   nullptr, Path("stdout.txt")),
                  0)
            << c.type;
        EXPECT_EQ(ReadFile(log), c.expected) << c.type;
        // Messages only, as given, each followed by a blank line.
        EXPECT_EQ(ReadFile(cleaned), "Hello\n\nDisk full (Error: 28)\n\na\r\nb\n\n") << c.type;
        EXPECT_EQ(ReadFile(Path("stdout.txt")).find("Hello"), std::string::npos) << c.type;
    }
}

TEST_F(LogFileProcessTest, LogFileIsAppendedTo)
{
    const std::string log = Path("append.log");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // child starts.
    std::ofstream(log) << "previous run\n";
    ASSERT_EQ(RunPlayerProcess({"-logfile", log, "-stackTraceLogType", "None"}, m_Dir, nullptr, Path("out.txt")), 0);
    // Searching from position 0 only makes this a prefix test: the old line comes first and the
    // new log follows directly. Opening keeps earlier text; emptying is left to StartNewLogFile.
    EXPECT_EQ(ReadFile(log).rfind("previous run\nHello\n", 0), 0u);
}

TEST_F(LogFileProcessTest, FileSelection)
{
    // No option: output_log.txt in the data folder.
    ASSERT_EQ(RunPlayerProcess({}, m_Dir, nullptr, Path("out1.txt")), 0);
    EXPECT_NE(ReadFile(Path("output_log.txt")).find("Disk full"), std::string::npos);

    // The environment variable replaces the chosen path.
    ASSERT_EQ(RunPlayerProcess({"-logfile", Path("chosen.log")}, m_Dir, Path("env.log").c_str(), Path("out2.txt")), 0);
    EXPECT_FALSE(FileExists(Path("chosen.log")));
    EXPECT_NE(ReadFile(Path("env.log")).find("Disk full"), std::string::npos);

    // "-nolog" wins over the environment: no file, output on stdout.
    ASSERT_EQ(RunPlayerProcess({"-nolog"}, m_Dir, Path("nolog-env.log").c_str(), Path("out3.txt")), 0);
    // "-nolog" yields an empty path, and SetLogFilePath lets the environment replace only a
    // non-empty one.
    EXPECT_FALSE(FileExists(Path("nolog-env.log")));
    EXPECT_NE(ReadFile(Path("out3.txt")).find("Disk full\n \n(Error: 28 Filename: Io.cpp Line: 11)\n\n"),
              std::string::npos);

    // "-logfile" without a value falls back to the data folder.
    std::remove(Path("output_log.txt").c_str());
    // "-batchmode" is taken as the next option, not as the file name. The default log was removed
    // first, since the first run had already created it.
    ASSERT_EQ(RunPlayerProcess({"-logfile", "-batchmode"}, m_Dir, nullptr, Path("out4.txt")), 0);
    EXPECT_TRUE(FileExists(Path("output_log.txt")));

    // A log file that cannot be opened leaves the output on stdout.
    ASSERT_EQ(RunPlayerProcess({"-logfile", Path("missing/dir/x.log")}, m_Dir, nullptr, Path("out5.txt")), 0);
    // O_CREAT makes a file but not its missing folders, so the open fails and the messages stay on
    // the captured output.
    EXPECT_NE(ReadFile(Path("out5.txt")).find("plain 3\n"), std::string::npos);
}

TEST_F(LogFileProcessTest, NamedLogFilesMayBeLinksOrDevices)
{
    // "-logfile" names the file itself: a link there is followed, and
    // "/dev/stdout" or "/dev/null" are taken as they are.
    const std::string target = Path("target.log");
    // The target does not exist yet. The first open refuses the link with ELOOP, the link check
    // passes because this user owns it, and the second open follows it and creates the target.
    ASSERT_EQ(symlink(target.c_str(), Path("named-link.log").c_str()), 0);
    struct Case
    {
        std::string path;
        std::string logFile; // where the log must be; empty: nowhere to read
        bool onStdout;
    };
    const Case cases[] = {
        {Path("named-link.log"), target, false},
        {"/dev/stdout", "", true},
        {"/dev/null", "", false},
    };
    for (const Case& c : cases)
    {
        const std::string out = Path("named-out.txt");
        ASSERT_EQ(RunPlayerProcess({"-logfile", c.path, "-stackTraceLogType", "None"}, m_Dir, nullptr, out), 0)
            << c.path;
        const std::string stdoutText = ReadFile(out);
        EXPECT_EQ(stdoutText.find("Not using the log file"), std::string::npos) << c.path << stdoutText;
        // Compares two truth values, so for the link and "/dev/null" the message must also be
        // absent from standard output.
        EXPECT_EQ(stdoutText.find("Disk full") != std::string::npos, c.onStdout) << c.path << stdoutText;
        if (!c.logFile.empty())
        {
            EXPECT_NE(ReadFile(c.logFile).find("Disk full"), std::string::npos) << c.path;
        }
    }
}

// In a shared sticky folder another user may plant a link where "-logfile"
// points: a link of another user, or a chain through one, is not followed
// (its target is left as it was, the log stays on the standard output); the
// player's own links are. Another user is another uid given with lchown,
// which needs root; elsewhere the test skips.
TEST_F(LogFileProcessTest, NamedLinksOfAnotherUserAreNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const uid_t other = 54321;
    const std::string shared = Path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, so the full mode with the sticky bit is set separately.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // Where Linux protects links in sticky folders, it still follows one whose owner also owns the
    // folder. Giving the folder to the same user as the planted links leaves the refusal to the
    // log code itself.
    ASSERT_EQ(chown(shared.c_str(), other, other), 0);
    const std::string victim = Path("victim.txt");
    std::ofstream(victim) << "kept\n";
    const auto plant = [&](const std::string& to, const std::string& name, bool another)
    {
        const std::string link = shared + "/" + name;
        EXPECT_EQ(symlink(to.c_str(), link.c_str()), 0) << link;
        if (another)
        {
            // lchown changes the link itself; chown would change the file behind it.
            EXPECT_EQ(lchown(link.c_str(), other, other), 0) << link;
        }
        return link;
    };
    const std::string planted = plant(victim, "planted.log", true);
    const std::string relative = plant("../victim.txt", "relative.log", true);
    // This link belongs to the running user, so the first hop passes; the second hop reaches
    // planted.log and is refused there.
    const std::string chain = plant(planted, "chain.log", false);
    const std::string own = plant(Path("own-target.log"), "own.log", false);
    const struct
    {
        std::string path;
        bool followed;
    } cases[] = {{planted, false}, {relative, false}, {chain, false}, {own, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string out = Path("sticky-out.txt");
        ASSERT_EQ(RunPlayerProcess({"-logfile", c.path, "-stackTraceLogType", "None"}, m_Dir, nullptr, out), 0);
        const std::string printed = ReadFile(out);
        // Checked for the followed link too: no case may touch this file.
        EXPECT_EQ(ReadFile(victim), "kept\n");
        if (c.followed)
        {
            EXPECT_EQ(printed.find("Not using the log file"), std::string::npos) << printed;
            EXPECT_NE(ReadFile(Path("own-target.log")).find("Disk full"), std::string::npos);
            continue;
        }
        EXPECT_NE(printed.find("it is a link that belongs to another user"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Disk full"), std::string::npos) << "the log goes to the standard output";
    }
}

TEST(PlayerLogSetup, ChoosesThePathFromTheCommandLine)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {{"p"}, "Data/output_log.txt"},
        {{"p", "-nolog", "-logfile", "x.log"}, ""},
        {{"p", "-logfile", "x.log"}, "x.log"},
        {{"p", "-LOGFILE", "x.log", "y.log"}, "x.log"},
        {{"p", "-logfile"}, "Data/output_log.txt"},
    };
    for (const Case& c : cases)
    {
        SetupArgv(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(ChoosePlayerLogFilePath("Data"), c.expected);
    }
    // Drops the last case's arguments, so that later tests do not see them.
    SetupArgv(0, nullptr);
}

TEST(LogFilePath, EnvironmentReplacesOnlyANonEmptyPath)
{
    const char* previous = getenv("QUELT_LOG_FILE");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    setenv("QUELT_LOG_FILE", "/tmp/from-env.log", 1);
    EXPECT_EQ(SetLogFilePath(""), "");
    EXPECT_EQ(SetLogFilePath("a.log"), "/tmp/from-env.log");
    // Set but empty counts as not set, so "a.log" is kept.
    setenv("QUELT_LOG_FILE", "", 1);
    EXPECT_EQ(SetLogFilePath("a.log"), "a.log");
    // The null test tells a variable that was unset from one that was empty, and restores each as
    // it was.
    if (previous)
        setenv("QUELT_LOG_FILE", saved.c_str(), 1);
    else
        unsetenv("QUELT_LOG_FILE");
    ForgetLogFilePath();
    EXPECT_EQ(GetLogFilePath(), "");
}

namespace
{
// The programs asked for, each refused with the result its name maps to.
std::vector<std::vector<std::string>> gStarted;
int gRefusedResult = 0;
const char* gRefusedProgram = nullptr;
// Records the request and starts nothing. Zero reports a started program; the refused one gets
// gRefusedResult, and a null gRefusedProgram refuses none.
int RecordingLauncher(const std::vector<std::string>& arguments)
{
    gStarted.push_back(arguments);
    return gRefusedProgram && arguments[0] == gRefusedProgram ? gRefusedResult : 0;
}
} // namespace

TEST(OpenConsoleFile, OpensTheLogFileWithTheOpenerThenTheEditorAsTheirOneArgument)
{
    SetConsoleFileLauncher(&RecordingLauncher);
    // An empty path starts nothing. A path with spaces and ";" stays one argument, with no shell
    // to split it. "edit" is asked only after "xdg-open" is refused, so refusing "edit" alone
    // changes nothing. A leading "-" gets "./" in front, so it cannot be read as an option.
    const struct
    {
        const char* path;
        const char* refused; // the program that cannot start
        std::vector<std::vector<std::string>> expected;
    } cases[] = {
        {"", nullptr, {}},
        {"/tmp/a b; rm -rf x.log", nullptr, {{"xdg-open", "/tmp/a b; rm -rf x.log"}}},
        {"/tmp/p.log", "xdg-open", {{"xdg-open", "/tmp/p.log"}, {"edit", "/tmp/p.log"}}},
        {"/tmp/p.log", "edit", {{"xdg-open", "/tmp/p.log"}}},
        {"-logfile.txt", nullptr, {{"xdg-open", "./-logfile.txt"}}},
    };
    for (const auto& c : cases)
    {
        SetLogFilePath(c.path);
        // The environment variable would replace the path. The empty first case is unaffected, so
        // the skip comes with the second; GTEST_SKIP returns at once, hence the clean-up before
        // it.
        if (GetLogFilePath() != c.path)
        {
            SetConsoleFileLauncher(nullptr);
            ForgetLogFilePath();
            GTEST_SKIP() << "QUELT_LOG_FILE names the log file";
        }
        gStarted.clear();
        gRefusedProgram = c.refused;
        gRefusedResult = ENOENT;
        OpenConsoleFile();
        EXPECT_EQ(gStarted, c.expected) << c.path;
    }
    SetConsoleFileLauncher(nullptr);
    ForgetLogFilePath();
}
