/*
 * Runs the file calls against real files in a temporary folder, and the time conversions against
 * fixed numbers. Win32FilesTest makes a new folder for each test and removes it with all its
 * contents afterwards. Results are checked from outside through std::ifstream and lstat, so a
 * mistake shared by the calls can't hide itself. The handle table and the local time offset are
 * shared by the whole process, so tests close the handles they open and put the offset back.
 */
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32Sync.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Widens byte by byte, which is right for ASCII paths only.
std::u16string WideOf(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Called by nftw for each entry; a result other than 0 would end the walk.
int RemoveFilesEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

class Win32FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quelt-files-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    // FTW_DEPTH visits a folder after its contents, when remove can delete it; FTW_PHYS reports
    // links themselves, so nothing outside the folder is touched.
    void TearDown() override { nftw(m_Folder.c_str(), &RemoveFilesEntry, 16, FTW_DEPTH | FTW_PHYS); }

    HANDLE Create(const std::string& path, DWORD disposition = CREATE_ALWAYS)
    {
        return CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    std::string m_Folder;
};

TEST_F(Win32FilesTest, WritesThroughBackslashPathsAndTellsSizeAndTime)
{
    std::string windowsPath = m_Folder + "/log.txt";
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    const HANDLE file = CreateFileW(WideOf(windowsPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE_ID());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // Starts as something other than 0, so the check below proves that GetFileSize wrote it.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 0u);
    FILETIME lastWrite, now;
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &lastWrite));
    GetSystemTimeAsFileTime(&now);
    const uint64_t a = (uint64_t(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    const uint64_t b = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    EXPECT_LE(a, b);
    // The write time must lie at most a minute back. A wrong epoch or tick size would miss by far
    // more.
    EXPECT_LT(b - a, 60ULL * 10000000ULL);
    EXPECT_TRUE(CloseHandle(file));
    // Reading by the "/" path shows that the backslashes became separators and not part of a file
    // name.
    EXPECT_EQ(ReadFileText(m_Folder + "/log.txt"), "hello");
    // A closed handle is refused.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(::WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Win32FilesTest, OnlyRegularFilesAreOpenedAndLinksAreReplacedNotFollowed)
{
    const std::string fifo = m_Folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No reader: opening it must neither block nor succeed.
    const HANDLE reading =
        CreateFileW(WideOf(fifo).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(reading, INVALID_HANDLE_VALUE_ID());
    // A folder can be opened for reading by POSIX, so this relies on the check for regular files
    // after the open.
    EXPECT_EQ(CreateFileW(WideOf(m_Folder).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE_ID());

    const std::string target = m_Folder + "/target.txt";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the link is used.
    std::ofstream(target) << "keep";
    const std::string link = m_Folder + "/error.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Uses CREATE_ALWAYS, which removes the link and makes a regular file under its name; the
    // target must keep its text.
    const HANDLE file = Create(link);
    ASSERT_NE(file, INVALID_HANDLE_VALUE_ID());
    ASSERT_TRUE(::WriteFile(file, "new", 3, nullptr, nullptr));
    CloseHandle(file);
    EXPECT_EQ(ReadFileText(target), "keep");
    struct stat info;
    // lstat, as stat would follow a link still standing there and report a regular file as well.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFileText(link), "new");
}

TEST_F(Win32FilesTest, FoldersCopiesAndDeletes)
{
    const std::string folder = m_Folder + "/Crash_x";
    EXPECT_TRUE(CreateDirectoryW(WideOf(folder).c_str(), nullptr));
    // Clears the error, so the value checked below must come from the second call.
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(WideOf(folder).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The parent doesn't exist and isn't made along the way.
    EXPECT_FALSE(CreateDirectoryW(WideOf(m_Folder + "/missing/deeper").c_str(), nullptr));

    const std::string log = m_Folder + "/output_log.txt";
    std::ofstream(log) << "the log";
    const std::string copy = folder + "/output_log.txt";
    EXPECT_TRUE(CopyFileW(WideOf(log).c_str(), WideOf(copy).c_str(), FALSE));
    EXPECT_EQ(ReadFileText(copy), "the log");
    // failIfExists turns into CREATE_NEW, which refuses the copy made just above.
    EXPECT_FALSE(CopyFileW(WideOf(log).c_str(), WideOf(copy).c_str(), TRUE));
    // A copy onto itself would empty it: refused, the file stays whole.
    EXPECT_FALSE(CopyFileW(WideOf(log).c_str(), WideOf(log).c_str(), FALSE));
    EXPECT_EQ(ReadFileText(log), "the log");
    // A missing source fails before the target is opened, so the existing copy isn't emptied.
    EXPECT_FALSE(CopyFileW(WideOf(m_Folder + "/none").c_str(), WideOf(copy).c_str(), FALSE));

    SetLastError(0);
    // The folder still holds the copy; it can be removed only once that is deleted below.
    EXPECT_FALSE(RemoveDirectoryW(WideOf(folder).c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(DeleteFileW(WideOf(folder).c_str()));
    EXPECT_TRUE(DeleteFileW(WideOf(copy).c_str()));
    EXPECT_TRUE(RemoveDirectoryW(WideOf(folder).c_str()));

    // A path longer than the conversion buffer fails cleanly.
    const std::string longPath = m_Folder + "/" + std::string(3000, 'a');
    EXPECT_FALSE(CreateDirectoryW(WideOf(longPath).c_str(), nullptr));
    // Create goes through the same path conversion, so it must give the invalid handle too.
    EXPECT_EQ(Create(longPath), INVALID_HANDLE_VALUE_ID());
}

TEST_F(Win32FilesTest, TheHandleTableRunsOutAndRefills)
{
    std::vector<HANDLE> handles;
    // 200 is well above the 64 slots, so the loop has to end at a refused open.
    for (int i = 0; i < 200; ++i)
    {
        const HANDLE file = Create(m_Folder + "/f" + std::to_string(i));
        if (file == INVALID_HANDLE_VALUE_ID())
            break;
        handles.push_back(file);
    }
    // An upper limit and not an exact count, as a handle open elsewhere in the process would take
    // a slot as well.
    EXPECT_LE(handles.size(), 64u);
    // Still the error of the refused open, since no file call has been made after it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
    ASSERT_FALSE(handles.empty());
    // One closed handle frees one slot, which the next open must find.
    EXPECT_TRUE(CloseHandle(handles.back()));
    handles.pop_back();
    const HANDLE again = Create(m_Folder + "/again");
    EXPECT_NE(again, INVALID_HANDLE_VALUE_ID());
    handles.push_back(again);
    for (HANDLE handle : handles)
        EXPECT_TRUE(CloseHandle(handle));
}

TEST(Win32FileTimes, DosDatesAndTheLocalOffset)
{
    struct Case
    {
        int64_t unixSeconds;
        bool converts;
        WORD date;
        WORD time;
    };
    // The cases sit on the edges: the first second that can be stored, the one before it, and the
    // leap day of a year divisible by 400, which is also the last day of a 400-year era in the
    // conversion. A time of 0 is midnight.
    const Case cases[] = {
        // 2016-01-05 13:45:07: seconds halved.
        {1452001507, true, WORD((36 << 9) | (1 << 5) | 5), WORD((13 << 11) | (45 << 5) | 3)},
        {315532800, true, WORD((0 << 9) | (1 << 5) | 1), 0},   // 1980-01-01
        {315532799, false, 0, 0},                              // one second before
        {951782400, true, WORD((20 << 9) | (2 << 5) | 29), 0}, // 2000-02-29
    };
    for (const Case& c : cases)
    {
        const uint64_t ticks = uint64_t(c.unixSeconds + 11644473600LL) * 10000000ULL;
        const FILETIME time = {DWORD(ticks), DWORD(ticks >> 32)};
        WORD date = 0, dosTime = 0;
        // Compared with FALSE to get a bool, as the call returns a BOOL.
        EXPECT_EQ(FileTimeToDosDateTime(&time, &date, &dosTime) != FALSE, c.converts) << c.unixSeconds;
        if (c.converts)
        {
            EXPECT_EQ(date, c.date) << c.unixSeconds;
            EXPECT_EQ(dosTime, c.time) << c.unixSeconds;
        }
    }
    // One hour west of UTC, set by hand so that the result doesn't depend on the machine's time
    // zone.
    SetLocalTimeBiasForTests(-3600);
    const uint64_t ticks = uint64_t(1452001507 + 11644473600LL) * 10000000ULL;
    const FILETIME utc = {DWORD(ticks), DWORD(ticks >> 32)};
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // 3600 seconds are 36000000000 ticks, which carries across the two halves; so they are joined
    // before comparing.
    EXPECT_EQ((uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime, ticks - 3600ULL * 10000000ULL);
    // Puts the system's offset back for whatever runs later in the process.
    RefreshLocalTimeBias();
}
} // namespace
