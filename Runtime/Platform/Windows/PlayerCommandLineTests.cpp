/*
 * Checks the player's command-line options, the choice and emptying of the log file, and the name
 * made for the single-instance check. The fixture's Parse sets both the process's command line and
 * the argument list, since ParsePlayerCommandLine uses the two, and TearDown undoes every global
 * the tests touch. The log tests run SetupLogFile after Parse, because the path depends on the
 * options, and one of them uses real files, links and pipes in a temporary folder.
 */
#include "Runtime/Platform/Windows/PlayerCommandLine.h"

#include "Compat/Win32/Win32Text.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Parses the arguments as the player's command line; restores an empty one
// and the options' initial values afterwards.
class CommandLineTest : public ::testing::Test
{
protected:
    void Parse(std::vector<std::string> arguments)
    {
        m_Arguments = arguments;
        // The program's name takes the first place, as in a real argument list.
        m_Arguments.insert(m_Arguments.begin(), "Game");
        m_Pointers.clear();
        // Collected after the insertion, which moves the strings; the arguments are then kept in
        // the fixture because the parser's callee may read them after this call.
        for (const std::string& a : m_Arguments)
            m_Pointers.push_back(a.c_str());
        SetCommandLineFromArguments(int(m_Pointers.size()), m_Pointers.data());
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(ParsePlayerCommandLine(int(m_Pointers.size()), m_Pointers.data()));
    }
    void TearDown() override
    {
        // The arguments point into this fixture's members, so they are withdrawn before those are
        // destroyed.
        SetupArgv(0, nullptr);
        SetCommandLineFromArguments(0, nullptr);
        ResetPlayerCommandLineOptions();
        // ResetPlayerCommandLineOptions does not touch the dialog setting, so it is restored
        // separately.
        SetDialogsDisabled(false);
        // The environment belongs to the whole process, and a value left here would redirect the
        // log of later tests.
        unsetenv("QUELT_LOG_FILE");
        SetLogFilePath(QueltStr());
    }

    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

TEST_F(CommandLineTest, ScreenOptionsKeepOnlyValuesInRange)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int width, height, quality, fullscreen;
    };
    // The limits are tested from both sides: 299 and 300 for the width, 199 and 200 for the
    // height. The option in capitals must be found as well.
    const Case cases[] = {
        {{}, -1, -1, -1, -1},
        {{"-screen-width", "299"}, -1, -1, -1, -1},
        {{"-screen-width", "300"}, 300, -1, -1, -1},
        {{"-screen-height", "199", "-screen-quality", "0"}, -1, -1, -1, -1},
        {{"-SCREEN-HEIGHT", "200", "-screen-quality", "3"}, -1, 200, 3, -1},
        {{"-screen-fullscreen", "0"}, -1, -1, -1, 0},
        // A value that is no number reads as 0.
        {{"-screen-fullscreen", "yes", "-screen-width", "wide"}, -1, -1, -1, 0},
        // An option followed by another option has no value.
        {{"-screen-width", "-batchmode"}, -1, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        Parse(c.arguments);
        EXPECT_EQ(gScreenWidthOption, c.width);
        EXPECT_EQ(gScreenHeightOption, c.height);
        EXPECT_EQ(gScreenQualityOption, c.quality);
        EXPECT_EQ(gScreenFullscreenOption, c.fullscreen);
        // The parser leaves an option alone when its value is missing or out of range, so without
        // this the 300 of one case would still be there in the next.
        ResetPlayerCommandLineOptions();
    }
}

TEST_F(CommandLineTest, MonitorCountsFromOneAdapterAndGpuReachEveryBackEnd)
{
    Parse({"-monitor", "1", "-adapter", "2", "-gpu", "3", "-multidisplay", "-popupwindow", "-no-dialogs"});
    // Monitor 1 on the command line is index 0.
    EXPECT_EQ(gMonitorOption, 0);
    EXPECT_EQ(gD3D9AdapterIndex, 2);
    EXPECT_EQ(gD3D11AdapterIndex, 2);
    EXPECT_EQ(gD3D12AdapterIndex, 2);
    EXPECT_EQ(gD3D11GpuIndex, 3);
    EXPECT_EQ(gD3D12GpuIndex, 3);
    EXPECT_TRUE(gMultiDisplay);
    EXPECT_TRUE(gPopupWindow);
    EXPECT_TRUE(GetDialogsDisabled());
    ResetPlayerCommandLineOptions();
    Parse({"-monitor", "0"});
    // 0 minus 1 is -1, so monitor 0 means the same as no option.
    EXPECT_EQ(gMonitorOption, -1);
}

TEST_F(CommandLineTest, LogPathFromOptionsAndEnvironment)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* environment; // QUELT_LOG_FILE, null: unset
        const char* expected;    // "<data>" stands for the data folder
    };
    // The rows fix the order of precedence: "-nolog" beats everything, then a non-empty
    // environment value, then the option's value, then the default.
    const Case cases[] = {
        {"default", {}, nullptr, "<data>/output_log.txt"},
        {"option in capitals", {"-LOGFILE", "/tmp/x.log"}, nullptr, "/tmp/x.log"},
        {"option without a value", {"-logfile", "-batchmode"}, nullptr, "<data>/output_log.txt"},
        {"option without a value and nolog", {"-logfile", "-nolog"}, nullptr, ""},
        {"environment over the option", {"-logfile", "/tmp/x.log"}, "/tmp/env.log", "/tmp/env.log"},
        {"environment and nolog", {"-nolog"}, "/tmp/env.log", ""},
        {"empty environment", {}, "", "<data>/output_log.txt"},
    };
    TestFolder folder;
    const std::string data = folder / "Game_Data";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A null entry removes the variable, while an empty string sets it to nothing; both must
        // lead to the default path.
        if (c.environment)
            setenv("QUELT_LOG_FILE", c.environment, 1);
        else
            unsetenv("QUELT_LOG_FILE");
        Parse(c.arguments);
        std::string expected = c.expected;
        // True only when the text starts with the marker, whose six characters are then cut off
        // and replaced by the data folder's path.
        if (expected.rfind("<data>", 0) == 0)
            expected = data + expected.substr(6);
        // No file exists at these paths: nothing is made or removed.
        EXPECT_EQ(std::string(SetupLogFile(data.c_str()).c_str()), expected);
    }
}

TEST_F(CommandLineTest, AFreshLogEmptiesARegularFileAndTouchesNothingElse)
{
    TestFolder folder;
    const std::string data = folder / "Game_Data";
    mkdir(data.c_str(), 0755);
    const std::string log = data + "/output_log.txt";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the log is set up.
    std::ofstream(log) << "the last run's log";
    Parse({});
    EXPECT_EQ(std::string(SetupLogFile(data.c_str()).c_str()), log);
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    // The file still exists but is empty: the old text was removed, not the file.
    EXPECT_EQ(st.st_size, 0);

    // A link to somebody's file, a FIFO and a folder stay as they are.
    const std::string precious = folder / "precious.txt";
    std::ofstream(precious) << "keep";
    const std::string link = folder / "link.log";
    // Emptying the log through this link would empty the file it points to, which the final check
    // would notice.
    ASSERT_EQ(symlink(precious.c_str(), link.c_str()), 0);
    const std::string fifo = folder / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder / "dir.log";
    mkdir(dir.c_str(), 0755);
    // These paths are still returned as the log's place; only the emptying must not happen.
    for (const std::string& path : {link, fifo, dir, std::string("/dev/null")})
    {
        SCOPED_TRACE(path);
        Parse({"-logfile", path});
        EXPECT_EQ(std::string(SetupLogFile(data.c_str()).c_str()), path);
        // This follows the link, so for the first path it also shows that the target still exists.
        EXPECT_EQ(access(path.c_str(), F_OK), 0);
    }
    std::ifstream in(precious);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    struct stat fifoStat;
    // lstat looks at the path itself, so a regular file put in the pipe's place would be noticed.
    ASSERT_EQ(lstat(fifo.c_str(), &fifoStat), 0);
    EXPECT_TRUE(S_ISFIFO(fifoStat.st_mode));
}

TEST(SingleInstanceName, KeepsTheLast30CharactersAndOnlyLettersAndDigits)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The first path has 40 characters, so its first 10 are dropped and 30 remain; the second has
    // 25 and is kept whole. Replacement works byte by byte: in the last path each accented letter
    // takes two bytes and becomes two hyphens.
    const Case cases[] = {
        {"D:/Program Files/Example Studio/Game.exe", "-Files-Example-Studio-Game-exe"},
        {"D:\\Games\\My Game\\Game.exe", "D--Games-My-Game-Game-exe"},
        {"/opt/game/Game", "-opt-game-Game"},
        {"", ""},
        {"/home/user/\xc3\xa9t\xc3\xa9/Game", "-home-user---t---Game"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const QueltStr name = MakeSingleInstanceName(c.path);
        EXPECT_EQ(std::string(name.c_str()), c.name);
        EXPECT_LE(name.size(), 30u);
    }
}
} // namespace
