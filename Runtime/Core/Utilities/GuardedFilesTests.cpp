/*
 * Runs PutFileInPlace and OpenPrivateFolder against real files, links and modes in a temporary
 * folder. The tests look at the returned result and message and also at what is left on disk:
 * contents, entry names, modes and link targets. Some depend on process-wide state, namely the
 * file-size limit, a signal handler and the effective user.
 */
#include "Runtime/Core/Utilities/GuardedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Gives each test a fresh folder of its own and removes it with all its contents afterwards, so
// names such as "out" never clash between tests.
class GuardedFilesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quelt-guarded-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    static void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the folder, sorted: what a write leaves behind.
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_Dir;
};

// Leaves keptOpen at its default, so the file is already closed when a test reads it back.
bool Put(const std::string& path, const std::string& text, std::string& error)
{
    return PutFileInPlace(path, text.data(), text.size(), error);
}

TEST_F(GuardedFilesFolder, AFileIsMadeOrReplacedWholeAndNothingElseIsLeft)
{
    std::string error;
    ASSERT_TRUE(Put(Path("shot.png"), "first", error)) << error;
    EXPECT_EQ(ReadFile(Path("shot.png")), "first");
    // The second text is shorter on purpose: writing over the old bytes without truncation would
    // leave "2irst".
    ASSERT_TRUE(Put(Path("shot.png"), "2", error)) << error;
    EXPECT_EQ(ReadFile(Path("shot.png")), "2");
    ASSERT_TRUE(Put(Path("empty"), "", error)) << error;
    EXPECT_EQ(fs::file_size(Path("empty")), 0u);
    // The listing includes names that begin with a dot, so a leftover temporary file would show up
    // here.
    EXPECT_EQ(Names(m_Dir), (std::vector<std::string>{"empty", "shot.png"}));
}

TEST_F(GuardedFilesFolder, ALinkOrAFolderAtTheNameIsRefusedAndWhatItLeadsToStaysAsItWas)
{
    WriteFile(Path("theirs"), "precious");
    fs::create_symlink(Path("theirs"), Path("planted"));
    // Its target does not exist. A write that followed this link would create "nowhere", which is
    // checked for below.
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    fs::create_directory(Path("folder"));
    const struct
    {
        const char* name;
        const char* says;
    } cases[] = {
        {"planted", "link"},
        {"dangling", "link"},
        {"folder", "folder"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(Put(Path(c.name), "attack", error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(ReadFile(Path("theirs")), "precious");
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_TRUE(fs::is_symlink(Path("planted")));
    EXPECT_EQ(Names(m_Dir), (std::vector<std::string>{"dangling", "folder", "planted", "theirs"}));
}

TEST_F(GuardedFilesFolder, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    WriteFile(Path("out"), "old");
    std::string error;
    // Here the folder itself does not open; the call with the trailing slash fails earlier, on an
    // empty file name.
    EXPECT_FALSE(Put(Path("missing/out"), "x", error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(Put(m_Dir + "/", "x", error));

    // A file-size limit makes the write itself fail, after the fresh file
    // was made.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write returns an error instead.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, the old value can be set
    // again without privileges.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = Put(Path("out"), "far more than four bytes", error);
    // Limit and handler are put back before any check, so a failed expectation cannot leave later
    // tests running under the 4-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(Path("out")), "old");
    EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"out"});
}

TEST_F(GuardedFilesFolder, AFileKeptOpenIsInPlaceAtOnceAndTakesLaterWrites)
{
    // Longer than "head", so a file merely written over would still show the old tail.
    WriteFile(Path("capture.wav"), "an older capture, longer");
    std::string error;
    int fd = -1;
    ASSERT_TRUE(PutFileInPlace(Path("capture.wav"), "head", 4, error, &fd)) << error;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadFile(Path("capture.wav")), "head");
    // The offset stands at 4 after "head", so these bytes follow it. Reading them back through the
    // path shows that the descriptor and the final name lead to the same file.
    ASSERT_EQ(write(fd, "+more", 5), 5);
    close(fd);
    EXPECT_EQ(ReadFile(Path("capture.wav")), "head+more");
    EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"capture.wav"});

    fs::create_symlink(Path("capture.wav"), Path("link.wav"));
    // fd still holds the number closed above; the refusal has to reset it to -1 so that nobody
    // closes it twice.
    EXPECT_FALSE(PutFileInPlace(Path("link.wav"), "x", 1, error, &fd));
    EXPECT_EQ(fd, -1);
}

TEST_F(GuardedFilesFolder, APrivateFolderIsOursClosedToOthersAndReachedWithoutLinks)
{
    fs::create_directory(Path("elsewhere"));
    fs::create_directory_symlink(Path("elsewhere"), Path("link"));
    fs::create_directory(Path("open"));
    // The mode given to a new folder is cut by the umask, so chmod sets the exact bits.
    ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
    fs::create_directory(Path("sticky"));
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    WriteFile(Path("file"), "x");
    // The order of the rows matters. "open/inner" must come before "open", because opening "open"
    // itself succeeds and changes it from 0777 to 0700, after which it would no longer be refused
    // as a folder on the way.
    const struct
    {
        const char* what;
        std::string path;
        bool create;
        const char* refused; // empty: opened
        int error;
    } cases[] = {
        {"made when missing", Path("made/inner"), true, "", 0},
        {"missing, not made", Path("absent"), false, "does not exist", ENOENT},
        {"a link as the folder", Path("link"), true, "is a link", ENOTDIR},
        {"a link on the way", Path("link/inner"), true, "a link stands", ENOTDIR},
        {"missing on the way, not made", Path("absent/inner"), false, "on its path does not exist", ENOENT},
        {"a file as the folder", Path("file"), false, "is a file", ENOTDIR},
        {"writable by others on the way", Path("open/inner"), true, "writable by other users", EACCES},
        {"in a sticky folder", Path("sticky/inner"), true, "", 0},
        {"our own open folder", Path("open"), false, "", 0},
        {"relative", "tmp/x", true, "absolute", EINVAL},
        {"climbing", Path("sticky/../open"), true, "climbs", EINVAL},
    };
    for (const auto& c : cases)
    {
        PrivateFolder folder;
        const std::string refused = OpenPrivateFolder(c.path, c.create, folder);
        if (c.refused[0] == 0)
        {
            EXPECT_EQ(refused, "") << c.what;
            ASSERT_GE(folder.fd, 0) << c.what;
            struct stat st;
            ASSERT_EQ(fstat(folder.fd, &st), 0);
            // For "open", which started at 0777, this shows that the folder was tightened and not
            // just accepted.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
            // The inode recorded at the check must be that of the folder behind the descriptor.
            EXPECT_EQ(st.st_ino, folder.inode) << c.what;
            close(folder.fd);
            continue;
        }
        EXPECT_NE(refused.find(c.refused), std::string::npos) << c.what << ": " << refused;
        EXPECT_EQ(folder.fd, -1) << c.what;
        EXPECT_EQ(folder.error, c.error) << c.what;
    }
    // The "link/inner" row asked for creation; a walk that followed the link would have made
    // "inner" in here.
    EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
    // The refusal has to come before the missing folder is made.
    EXPECT_FALSE(fs::exists(Path("open/inner")));
}

TEST_F(GuardedFilesFolder, AFolderOfAnotherUserIsRefusedEvenWhenOpenToAll)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(chmod(m_Dir.c_str(), 0755), 0);
    fs::create_directory(Path("theirs"));
    ASSERT_EQ(chmod(Path("theirs").c_str(), 0777), 0);
    ASSERT_EQ(chown(Path("theirs").c_str(), 65534, 65534), 0);
    // Made by root inside the other user's folder, so only the folder on the way has the wrong
    // owner. That folder is also writable by all, but the owner test runs first and decides the
    // message.
    fs::create_directory(Path("theirs/inner"));
    PrivateFolder folder;
    EXPECT_NE(OpenPrivateFolder(Path("theirs"), false, folder).find("another user"), std::string::npos);
    EXPECT_EQ(folder.fd, -1);
    EXPECT_NE(OpenPrivateFolder(Path("theirs/inner"), false, folder).find("another user"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(Path("theirs").c_str(), &st), 0);
    // Root could have changed the mode, so 0777 shows that the refusal came before the fchmod.
    EXPECT_EQ(st.st_mode & 0777, 0777u) << "their folder is left as it was";
}
} // namespace
