/*
 * Exercises the crash handler in two ways. In-process tests build an exception record and register
 * context by hand, pass them to WriteReport or HandleCrash, and compare the files, the recorded
 * announcements and the recorded message box with the expected text. Tests in child processes
 * install a real handler, crash, and leave a folder that the parent reads afterwards. A temporary
 * base folder per test carries the results, so assertions about what was written come down to
 * listing that folder. Helpers turn the report's backslash paths and CRLF text into forms that
 * POSIX calls and line-by-line comparison can use.
 */
#include "Runtime/Platform/Windows/CrashReport/CrashHandler.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32ProcessInfo.h"
#include "Runtime/Platform/Windows/CrashReport/SignalSafeFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <ftw.h>
#include <link.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
// Set when address or thread sanitizer is on; the child tests then skip themselves, while the
// in-process tests still run because they raise no signal.
#define QUELT_CRASH_TESTS_UNDER_SANITIZER 1
#endif

namespace
{
// Binary mode keeps the CRLF pairs that SplitLines looks for. A file that cannot be opened gives
// an empty string, so a missing log shows up as a failed text comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Works on its own copy, so the caller's path keeps its backslashes. POSIX treats a backslash as
// an ordinary character of a name, and the handler's paths cannot be opened without this step.
std::string Slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// A folder that cannot be opened gives an empty list, just like an empty folder. The order is
// whatever readdir returns, so whole lists are compared only where at most one entry is expected.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Splits on CRLF alone; a lone "\n" stays inside its line and makes the comparison fail. The text
// after the last CRLF is kept too: "a\r\nb\r\n" gives "a", "b" and "", which is how the end of the
// log is checked.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    lines.push_back(text.substr(at));
    return lines;
}

std::string Hex16(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Callback for nftw. The walks use FTW_DEPTH, so a folder's contents are removed before the folder
// itself, which remove() could not delete while it was full. A nonzero result stops the walk.
int RemoveOne(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

// Keeps the announcements as text in the order they arrive, so one vector checks both content and
// sequence. Submit succeeds without leaving an entry and therefore does not count towards the
// number of calls.
class RecordingReporter : public quelt::CrashReporter
{
public:
    void SetParameter(const char* name, const char* value) override
    {
        calls.push_back(std::string("parameter ") + name + "=" + value);
    }
    void AddFile(const char* description, const char* path) override
    {
        calls.push_back(std::string("file ") + description + "=" + path);
    }
    bool Submit(const char*) override { return true; }
    std::vector<std::string> calls;
};

// Lets a test switch the debugger answer while handlers hold a reference to the same object.
class FakeEnvironment : public quelt::ExecutionEnvironment
{
public:
    bool IsDebuggerAttached(EXCEPTION_POINTERS*) override { return attached; }
    bool attached = false;
};

// Pages that can be read, between two that cannot.
class GuardedPage
{
public:
    GuardedPage()
    {
        m_Page = size_t(getpagesize());
        // Reserves three pages with no access, then opens the middle one. Reading one byte before
        // Begin() or at End() would fault, so data placed right up to End() shows whether the
        // report's reads stop where memory does.
        m_Base = static_cast<char*>(mmap(nullptr, 3 * m_Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_Base + m_Page, m_Page, PROT_READ | PROT_WRITE);
    }
    ~GuardedPage() { munmap(m_Base, 3 * m_Page); }
    char* Begin() const { return m_Base + m_Page; }
    char* End() const { return m_Base + 2 * m_Page; }

private:
    char* m_Base;
    size_t m_Page;
};

// Gives each test its own base folder, a reporter and an environment to observe, and a synthetic
// exception. Handlers made by Create() belong to the fixture and live until TearDown, so a test
// must not destroy them itself.
class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array rather
        // than a pointer to a literal.
        char pattern[] = "/tmp/quelt-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Base = pattern;
        SetDialogRecording(true);
    }
    void TearDown() override
    {
        SetDialogRecording(false);
        for (CrashHandler* handler : m_Handlers)
            DestroyCrashHandler(handler);
        // Runs after the handlers are gone. FTW_PHYS keeps the walk from following symbolic links
        // out of the test folder, and 16 limits the directories held open at once.
        nftw(m_Base.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

    // A null base means the test's own folder. Dialogs start switched off and there is no
    // callback; a test that wants the message box calls SetCrashCallback again.
    CrashHandler* Create(const char* base = nullptr)
    {
        CrashHandler* handler = CreateCrashHandler("Quelt Player", "Test 1.0", base ? base : m_Base.c_str(),
                                                   m_Environment, m_Reporter, quelt::GetDefaultWindowsFileTool());
        handler->SetCrashCallback(nullptr, true);
        m_Handlers.push_back(handler);
        return handler;
    }

    // An access violation writing to address 0 at `code`, with the stack
    // pointer at `stack`.
    void MakeException(const char* code, const char* stack)
    {
        std::memset(&m_Record, 0, sizeof(m_Record));
        m_Record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        m_Record.NumberParameters = 2;
        // For an access violation the first value tells the kind of access, 1 being a write, and
        // the second the address. Together they produce the log line "Write to location
        // 0000000000000000 caused an access violation."
        m_Record.ExceptionInformation[0] = 1;
        m_Record.ExceptionInformation[1] = 0;
        std::memset(&m_Context, 0, sizeof(m_Context));
        m_Context.Rip = reinterpret_cast<uintptr_t>(code);
        m_Context.Rsp = reinterpret_cast<uintptr_t>(stack);
        m_Context.SegCs = 0x33;
        m_Context.SegSs = 0x2b;
        m_Context.EFlags = 0x10246;
        // Each register gets the next value in this order, so a swapped or repeated register in
        // the log is visible. RDI holds ...4444, RBP as the seventh ...444a, and R15 as the
        // fifteenth ...4452.
        DWORD64* registers[] = {&m_Context.Rdi, &m_Context.Rsi, &m_Context.Rax, &m_Context.Rbx, &m_Context.Rcx,
                                &m_Context.Rdx, &m_Context.Rbp, &m_Context.R8,  &m_Context.R9,  &m_Context.R10,
                                &m_Context.R11, &m_Context.R12, &m_Context.R13, &m_Context.R14, &m_Context.R15};
        DWORD64 value = 0x1111222233334444ULL;
        for (DWORD64* r : registers)
            *r = value++;
        // Points at the fixture's members instead of copying them: a test may change m_Context.Rip
        // afterwards and the next report sees the new value.
        m_Pointers = {&m_Record, &m_Context};
    }

    std::string m_Base;
    FakeEnvironment m_Environment;
    RecordingReporter m_Reporter;
    std::vector<CrashHandler*> m_Handlers;
    EXCEPTION_RECORD m_Record;
    CONTEXT m_Context;
    EXCEPTION_POINTERS m_Pointers;
};

TEST(CrashTimeStamp, LocalTimeInTwoSecondSteps)
{
    struct Case
    {
        // Seconds added to UTC to get local time: 3600 turns 12:45 into 13:45, and -7200 takes
        // 01:00 on 1 March 2016 back to 23:00 on the leap day.
        long bias;
        const char* utc; // "YYYY-MM-DD HH:MM:SS"
        const char* stamp;
    };
    const Case cases[] = {
        {3600, "2016-01-05 12:45:07", "2016-01-05_134506"},
        {3600, "2016-01-05 12:45:06", "2016-01-05_134506"},
        {0, "2016-12-31 23:59:59", "2016-12-31_235958"},
        {-7200, "2016-03-01 01:00:00", "2016-02-29_230000"},
        // Before 1980 a DOS date cannot hold it.
        {0, "1979-12-31 23:59:59", ""},
    };
    for (const Case& c : cases)
    {
        SetLocalTimeBiasForTests(c.bias);
        tm parts = {};
        ASSERT_NE(strptime(c.utc, "%Y-%m-%d %H:%M:%S", &parts), nullptr);
        // A file time counts 100-nanosecond ticks from 1601, which is 11644473600 seconds before
        // the Unix epoch. The extra 1234567 ticks are about 0.12 seconds and must be dropped:
        // 12:45:07.12 becomes 13:45:07 local and is then stepped down to 134506.
        const uint64_t ticks = (uint64_t(timegm(&parts)) + 11644473600ULL) * 10000000ULL + 1234567;
        const FILETIME time = {DWORD(ticks), DWORD(ticks >> 32)};
        // Starts with text so that the 1979 case proves the function writes an empty string, not
        // merely that it leaves the buffer alone.
        char stamp[64] = "unchanged";
        FormatCrashTimeStamp(time, stamp, sizeof(stamp));
        EXPECT_STREQ(stamp, c.stamp) << c.utc << " with " << c.bias;
    }
    RefreshLocalTimeBias();
}

TEST(CrashText, ExceptionDescriptions)
{
    // Each text brings its own article, because the log places it directly after "caused".
    EXPECT_STREQ(GetExceptionDescription(0xC0000005), "an Access Violation");
    EXPECT_STREQ(GetExceptionDescription(0xC00000FD), "a Stack Overflow");
    EXPECT_STREQ(GetExceptionDescription(0xC000008C), "a Array Bounds Exceeded");
    EXPECT_STREQ(GetExceptionDescription(0xE06D7363), "a Microsoft C++ Exception");
    EXPECT_STREQ(GetExceptionDescription(0x12345678), "an Unknown exception type");
}

// The macro sends the same arguments to FormatSignalSafe and to snprintf, and compares the text as
// well as the returned length. The C library thus supplies the expected values.
TEST(SignalSafeFormat, AgreesWithPrintfOnTheReportsConversions)
{
    char ours[256];
    char theirs[256];
#define QUELT_EXPECT_FORMAT(...)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        const size_t n = FormatSignalSafe(ours, sizeof(ours), __VA_ARGS__);                                            \
        std::snprintf(theirs, sizeof(theirs), __VA_ARGS__);                                                            \
        EXPECT_STREQ(ours, theirs);                                                                                    \
        EXPECT_EQ(n, std::strlen(theirs));                                                                             \
    } while (0)
    QUELT_EXPECT_FORMAT("%s [version: %s]\r\n", "Quelt Player", "Quelt 5.3.1p2_49544457ab1d");
    QUELT_EXPECT_FORMAT("(0x%08x) at %04x:%016llx.", 0xC0000005u, 0x33u, 0x7fffdeadbeefULL);
    QUELT_EXPECT_FORMAT("%d%% memory, %d MB, %d", 42, 16384, -17);
    QUELT_EXPECT_FORMAT("File Size:  %-10d  File Time:  %s|", 123456, "2016-01-05_134506");
    // Signs count towards the width: "%05d" of -42 is "-0042", with the zeros after the sign, and
    // "%-10d" puts seven blanks after "-42".
    QUELT_EXPECT_FORMAT("%-10d|%05d|%5d|%-3s|%3s|", -42, -42, 7, "a", "b");
    QUELT_EXPECT_FORMAT("%02x %02x %c%c", 0x5u, 0xABu, 'x', '.');
    // Values chosen to expose a wrong argument size or sign: 4000000000 does not fit a signed
    // 32-bit integer, and 1ul << 40 has no bits left once cut to 32.
    QUELT_EXPECT_FORMAT("%u %lu %zu %X", 4000000000u, 1ul << 40, size_t(99), 0xBEEFu);
    QUELT_EXPECT_FORMAT("%d-%02d-%02d_%02d%02d%02d", 2016, 1, 5, 13, 45, 6);
#undef QUELT_EXPECT_FORMAT
}

TEST(SignalSafeFormat, CutsAtTheCapacity)
{
    char out[8];
    // Eight bytes hold seven characters and the terminator. The result is the length actually
    // stored, 7, unlike snprintf, which would return the full 12 of "abcdef-12345".
    EXPECT_EQ(FormatSignalSafe(out, sizeof(out), "%s-%d", "abcdef", 12345), 7u);
    EXPECT_STREQ(out, "abcdef-");
}

TEST_F(CrashHandlerTest, ErrorLogOfASyntheticExceptionFollowsTheFormatsLineByLine)
{
    // Anonymous pages belong to no module, which is why the log names "Unknown" both as the
    // program that failed and as the module.
    GuardedPage code;
    GuardedPage stack;
    // Ten readable bytes of "code", then the guard page.
    char* instruction = code.End() - 10;
    for (int i = 0; i < 10; ++i)
        instruction[i] = char(i + 1);
    // Ten double words before the top of the stack region: two full lines
    // and one of two.
    char* stackPointer = stack.End() - 40;
    // The forty characters before the terminator end exactly at the guard page; copying one more
    // would fault. Double words print in little-endian order, so "abcd" (61 62 63 64) becomes
    // 64636261. Bytes 01, 02, 7f and 80 test the replacement by "." in the text column, while the
    // space and "~" stay. The last line lacks two double words of nine columns each, hence its 18
    // blanks.
    const char text[] = "abcdefghijklmnopqrstuvwxyz0123\x01\x02\x7f \x80~ABCD";
    std::memcpy(stackPointer, text, 40);
    MakeException(instruction, stackPointer);

    CrashHandler* handler = Create();
    // The file need not exist: it is only announced to the reporter, and the crash folder still
    // ends up holding nothing but error.log.
    handler->AddFile("/somewhere/output_log.txt", "Output log file");
    // Copied before the report, because WriteReport picks another name if this one is taken. The
    // folder check below thereby also shows that a free name is kept.
    const std::string folderName = handler->GetFolderName();
    ASSERT_TRUE(handler->WriteReport(&m_Pointers));

    EXPECT_EQ(Entries(m_Base), std::vector<std::string>{folderName});
    EXPECT_EQ(Entries(m_Base + "/" + folderName), std::vector<std::string>{"error.log"});
    const std::string log = ReadText(Slashes(handler->GetErrorLogPath()));
    const std::vector<std::string> lines = SplitLines(log);

    // readlink adds no terminator. The zeroed buffer and the one byte held back from the size
    // supply it.
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    const passwd* user = getpwuid(geteuid());
    const std::string rip = Hex16(m_Context.Rip);
    const std::string rsp = Hex16(m_Context.Rsp);
    // Plain texts, or regular expressions where the machine decides.
    const std::vector<std::string> expected = {
        "Quelt Player [version: Test 1.0]",
        "",
        "Unknown caused an Access Violation (0xc0000005)",
        "  in module Unknown at 0033:" + rip + ".",
        "",
        "~Error occurred at [0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}\\.",
        std::string(executable) + ", run by " + (user ? user->pw_name : "Unknown") + ".",
        "~[0-9]{1,3}% memory in use\\.",
        "~[0-9]+ MB physical memory \\[[0-9]+ MB free\\]\\.",
        "~[0-9]+ MB paging file \\[[0-9]+ MB free\\]\\.",
        "~[0-9]+ MB user address space \\[[0-9]+ MB free\\]\\.",
        "Write to location 0000000000000000 caused an access violation.",
        "",
        "Context:",
        "RDI:    0x1111222233334444  RSI: 0x1111222233334445  RAX:   0x1111222233334446",
        "RBX:    0x1111222233334447  RCX: 0x1111222233334448  RDX:   0x1111222233334449",
        "RIP:    0x" + rip + "  RBP: 0x111122223333444a  SegCs: 0x00000033",
        "EFlags: 0x00010246  RSP: 0x" + rsp + "  SegSs: 0x0000002b",
        "R8:    0x111122223333444b  R9: 0x111122223333444c  R10:   0x111122223333444d",
        "R11:    0x111122223333444e  R12: 0x111122223333444f  R13:   0x1111222233334450",
        "R14:    0x1111222233334451  R15: 0x1111222233334452",
        "",
        "Bytes at CS:EIP:",
        "01 02 03 04 05 06 07 08 09 0a ?? ?? ?? ?? ?? ?? ",
        "",
        "Stack:",
        "0x" + rsp + ": 64636261 68676665 6c6b6a69 706f6e6d abcdefghijklmnop",
        "0x" + Hex16(m_Context.Rsp + 16) + ": 74737271 78777675 31307a79 02013332 qrstuvwxyz0123..",
        "0x" + Hex16(m_Context.Rsp + 32) + ": 7e80207f 44434241 " + std::string(18, ' ') + ". .~ABCD",
        "",
        "Module 1",
    };
    ASSERT_GT(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // A leading "~" marks the rest of the entry as a regular expression that must match the
        // whole line; entries without it are compared literally.
        if (!expected[i].empty() && expected[i][0] == '~')
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1)))) << i << ": " << lines[i];
        else
            EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    }
    // The executable is the first module; its entry in the formats.
    const size_t first = expected.size();
    EXPECT_EQ(lines[first], executable);
    EXPECT_TRUE(std::regex_match(lines[first + 1], std::regex("Image Base: 0x[0-9a-f]{16}  Image Size: 0x[0-9a-f]{8}")))
        << lines[first + 1];
    struct stat info;
    ASSERT_EQ(stat(executable, &info), 0);
    char fileSize[64];
    // The size is left-aligned in ten columns, so the prefix has a fixed form up to the file time.
    // Comparing with rfind at position 0 means "starts with".
    std::snprintf(fileSize, sizeof(fileSize), "File Size:  %-10d  File Time:  ", int(info.st_size));
    EXPECT_EQ(lines[first + 2].rfind(fileSize, 0), 0u) << lines[first + 2];
    EXPECT_TRUE(std::regex_match(lines[first + 2].substr(std::strlen(fileSize)),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}")));
    // The executable supplies no version details, yet the labels stay, with empty texts and zero
    // versions. The final empty string is the blank line that closes a module's entry.
    const std::vector<std::string> version = {"Version:",
                                              "   Company:    ",
                                              "   Product:    ",
                                              "   FileDesc:   ",
                                              "   FileVer:    0.0.0.0",
                                              "   ProdVer:    0.0.0.0",
                                              ""};
    for (size_t i = 0; i < version.size(); ++i)
        EXPECT_EQ(lines[first + 3 + i], version[i]);
    // Every module with a file is listed, numbered without gaps; the end.
    int modules = 0;
    bool libc = false;
    for (const std::string& line : lines)
    {
        // Counts a line only if it carries the next number. "Module 1" followed by "Module 3"
        // would leave the count at 1.
        if (line == "Module " + std::to_string(modules + 1))
            ++modules;
        libc = libc || line.find("/libc.so") != std::string::npos;
    }
    EXPECT_GE(modules, 3);
    EXPECT_TRUE(libc);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "== [end of error.log] ==");
    EXPECT_EQ(lines.back(), "");

    // What the report announced, in order.
    const std::string folder = handler->GetFolderPath();
    // Checked first because the lines below index the vector. Only the prefix of the Time entry is
    // compared, since its value depends on the clock.
    ASSERT_GE(m_Reporter.calls.size(), 6u);
    EXPECT_EQ(m_Reporter.calls[0], "parameter AppName=Quelt Player");
    EXPECT_EQ(m_Reporter.calls[1], "parameter Info=Test 1.0");
    EXPECT_EQ(m_Reporter.calls[2], "parameter FilesPath=" + folder);
    EXPECT_EQ(m_Reporter.calls[3], "file Error log=" + folder + "error.log");
    EXPECT_EQ(m_Reporter.calls[4].rfind("parameter Time=", 0), 0u);
    EXPECT_EQ(m_Reporter.calls[5], "file Output log file=/somewhere/output_log.txt");
    EXPECT_EQ(m_Reporter.calls.size(), 6u);
    // The folder path uses "\\", ending in one.
    std::string expectedFolder = m_Base + "/" + folderName + "/";
    for (char& c : expectedFolder)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(folder, expectedFolder);
    // Dialogs were off.
    EXPECT_STREQ(GetDialogRecording(), "");
}

TEST_F(CrashHandlerTest, ASecondReportASkippedModuleAndADebuggerWriteNothing)
{
    GuardedPage page;
    MakeException(page.Begin(), page.Begin());

    // A second attempt by the same handler.
    CrashHandler* once = Create();
    ASSERT_TRUE(once->WriteReport(&m_Pointers));
    // Removes the first report so that anything written by the second attempt would show in the
    // listing. The refusal comes from the handler's once-only flag, not from the folder being
    // there.
    nftw((m_Base + "/" + once->GetFolderName()).c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    EXPECT_FALSE(once->WriteReport(&m_Pointers));
    EXPECT_TRUE(Entries(m_Base).empty());

    // With a debugger the handler leaves the exception to it.
    m_Environment.attached = true;
    // Goes through HandleCrash because that is where the debugger question is asked. The answer is
    // reset afterwards, as the next handler shares this environment.
    EXPECT_FALSE(Create()->HandleCrash(&m_Pointers));
    EXPECT_TRUE(Entries(m_Base).empty());
    m_Environment.attached = false;

    // A fault in a module of the skip list, matched without case.
    const std::string library = m_Base + "/NTDLL.DLL";
    {
        // The inner scope closes both streams, so the copied library is complete on disk before
        // dlopen maps it.
        std::ifstream from(QUELT_TEST_PLUGIN_EMPTY, std::ios::binary);
        std::ofstream to(library, std::ios::binary);
        to << from.rdbuf();
    }
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(module, RTLD_DI_LINKMAP, &map), 0);
    // The mapping survives the removal of its file, and the base folder is empty again for the
    // check that no report appeared.
    unlink(library.c_str());
    // Sixteen bytes past the load address lies inside the library's image, so the lookup by
    // instruction pointer finds the upper-case "NTDLL.DLL". The module must stay loaded until
    // WriteReport returns.
    m_Context.Rip = map->l_addr + 16;
    EXPECT_FALSE(Create()->WriteReport(&m_Pointers));
    EXPECT_TRUE(Entries(m_Base).empty());
    dlclose(module);
}

TEST_F(CrashHandlerTest, ARunStartedInTheSameTwoSecondsGetsAFolderOfItsOwn)
{
    GuardedPage page;
    MakeException(page.Begin(), page.Begin());
    CrashHandler* handler = Create();
    // Kept as a copy because GetFolderName() returns the handler's own buffer, which the report
    // rewrites with a suffix.
    const std::string name = handler->GetFolderName();
    // An earlier run's report under the same name stays whole.
    ASSERT_EQ(mkdir((m_Base + "/" + name).c_str(), 0755), 0);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // report runs. With both the plain name and "_1" taken, the handler has to go on to "_2" even
    // though the "_1" folder is empty.
    std::ofstream(m_Base + "/" + name + "/error.log") << "earlier";
    ASSERT_EQ(mkdir((m_Base + "/" + name + "_1").c_str(), 0755), 0);

    ASSERT_TRUE(handler->WriteReport(&m_Pointers));
    EXPECT_EQ(handler->GetFolderName(), name + "_2");
    EXPECT_EQ(ReadText(m_Base + "/" + name + "/error.log"), "earlier");
    EXPECT_NE(ReadText(m_Base + "/" + name + "_2/error.log").find("== [end of error.log] =="), std::string::npos);
    EXPECT_TRUE(Entries(m_Base + "/" + name + "_1").empty());
}

TEST_F(CrashHandlerTest, AFolderThatCannotBeMadeFailsTheReportAndLeavesNothing)
{
    GuardedPage page;
    MakeException(page.Begin(), page.Begin());
    // The parent folder is absent as well, so creating the crash folder fails however many
    // suffixes are tried.
    const std::string missing = m_Base + "/missing/deeper";
    EXPECT_FALSE(Create(missing.c_str())->WriteReport(&m_Pointers));
    EXPECT_TRUE(Entries(m_Base).empty());
    // The flag of a report in progress was cleared: the next handler reports.
    EXPECT_TRUE(Create()->WriteReport(&m_Pointers));
}

TEST_F(CrashHandlerTest, TheMessageBoxNamesTheFolderUnlessDialogsAreOff)
{
    GuardedPage page;
    MakeException(page.Begin(), page.Begin());
    CrashHandler* handler = Create();
    // Create() switched dialogs off; this turns them on again for the single report.
    handler->SetCrashCallback(nullptr, false);
    ASSERT_TRUE(handler->WriteReport(&m_Pointers));
    const std::string expected =
        std::string("[message box \"Oops!\"] The game crashed.\nThe crash report folder named \"") +
        handler->GetFolderName() +
        "\" next to game executable.\nIt would be great if you'd send it to the developer "
        "of the game!\n[message box \"Oops!\"] OK\n";
    EXPECT_EQ(GetDialogRecording(), expected);
}

TEST_F(CrashHandlerTest, OneHandlerIsInstalledAtATime)
{
    CrashHandler* first = Create();
    CrashHandler* second = Create();
    ASSERT_TRUE(first->Install());
    // Installing the installed handler again counts as success, while a second handler is refused
    // and the first stays in place.
    EXPECT_TRUE(first->Install());
    EXPECT_FALSE(second->Install());
    EXPECT_TRUE(first->IsInstalled());
    EXPECT_FALSE(second->IsInstalled());
    // Uninstalling a handler that is not installed must leave the active one alone. Only after the
    // first is removed can the second take its place.
    second->Uninstall();
    EXPECT_TRUE(first->IsInstalled());
    first->Uninstall();
    EXPECT_FALSE(first->IsInstalled());
    EXPECT_TRUE(second->Install());
    second->Uninstall();
}

// Children that really crash: each installs a handler whose callback copies
// a log into the crash folder, then dies by its signal.
class CrashChildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef QUELT_CRASH_TESTS_UNDER_SANITIZER
        GTEST_SKIP() << "the sanitizer's own fault handler takes these signals";
#endif
        // This style starts the test binary afresh for the child instead of continuing in a forked
        // copy, so SetUp runs in both processes.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The child runs the test again from its start: it finds the
        // folder by its parent's process ID.
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Base = "/tmp/quelt-crash-child-" + std::to_string(child ? getppid() : getpid()) + "-" + test->name();
        // Only the parent prepares the folder. The child runs this code while the parent waits for
        // it, and must find the folder and the player's log as they are.
        if (!child)
        {
            nftw(m_Base.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
            ASSERT_EQ(mkdir(m_Base.c_str(), 0755), 0);
            std::ofstream(m_Base + "/player.log") << "the player's log\n";
        }
        // Static because the crash callback is a plain function that receives nothing but the
        // folder path. It is filled before the crash, so the callback only has to read it.
        gChildLog = m_Base + "/player.log";
    }
    void TearDown() override
    {
        // A skipped test leaves m_Base empty, and there is nothing to remove. The child dies
        // inside EXPECT_EXIT, so this clean-up falls to the parent.
        if (!m_Base.empty())
            nftw(m_Base.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

    static void CopyLog(const char* folder)
    {
        // The folder path uses "\\"; the copy runs inside the signal handler.
        char target[4096];
        // The folder path already ends in a separator, so the file name follows directly. The
        // formatting and the two buffers below use only the stack, as allocating inside a signal
        // handler could deadlock.
        FormatSignalSafe(target, sizeof(target), "%soutput_log.txt", folder);
        char16_t from[2048], to[2048];
        size_t i = 0;
        // Widens byte by byte, which is correct for ASCII paths such as the ones built here. The
        // bound keeps one unit free for the terminator.
        for (; gChildLog[i] && i + 1 < 2048; ++i)
            from[i] = char16_t(gChildLog[i]);
        from[i] = 0;
        for (i = 0; target[i] && i + 1 < 2048; ++i)
            to[i] = char16_t(target[i]);
        to[i] = 0;
        // FALSE allows an existing target to be overwritten.
        CopyFileW(from, to, FALSE);
    }

    void InstallInChild()
    {
        // This overload uses the process-wide environment, reporter and file tool, so the child
        // follows the same path as a real program. The handler is not destroyed, because the
        // process ends by the crash.
        CrashHandler* handler = CreateCrashHandler("Quelt Player", "Child", m_Base.c_str());
        handler->SetCrashCallback(&CopyLog, true);
        handler->Install();
    }

    // The one crash folder, holding the report and the copied log.
    std::string ExpectOneReport()
    {
        // The base folder also holds player.log, so only names that start with "Crash_" are
        // counted.
        std::vector<std::string> folders;
        for (const std::string& name : Entries(m_Base))
            if (name.rfind("Crash_", 0) == 0)
                folders.push_back(name);
        EXPECT_EQ(folders.size(), 1u);
        // ASSERT macros need a function returning void; this early return keeps folders[0] from
        // being read when there is no report.
        if (folders.size() != 1)
            return std::string();
        const std::string folder = m_Base + "/" + folders[0];
        EXPECT_EQ(ReadText(folder + "/output_log.txt"), "the player's log\n");
        const std::string log = ReadText(folder + "/error.log");
        EXPECT_NE(log.find("== [end of error.log] =="), std::string::npos) << log;
        return log;
    }

    std::string m_Base;
    static std::string gChildLog;
};
std::string CrashChildTest::gChildLog;

// Stays false, but the compiler cannot assume so. Without a reachable exit it could treat the
// recursion in Recurse as endless and change it.
std::atomic<bool> gNeverTrue{false};

__attribute__((noinline)) int Recurse(int depth)
{
    // Being volatile, the array has to exist at every level. At 512 bytes or more each, an 8 MiB
    // stack is used up within 16384 calls, long before depth could overflow.
    volatile char frame[512];
    frame[0] = char(depth);
    if (gNeverTrue.load())
        return 0;
    // Adding frame[0] after the call keeps the frame in use until it returns, so the recursion
    // cannot be turned into a loop that needs no stack.
    return Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void WriteToAddressZero()
{
    // Both volatile: neither the pointer's value nor the store may be
    // reasoned away.
    volatile int* volatile target = nullptr;
    *target = 1;
}

void CrashTwoThreadsAtOnce()
{
    std::atomic<int> ready{0};
    auto crash = [&ready]
    {
        ready.fetch_add(1);
        // Both threads spin until the other has arrived. Without this the first crash could end
        // the process before the second thread had started, and nothing would be contested.
        while (ready.load() < 2)
        {
        }
        WriteToAddressZero();
    };
    std::thread first(crash);
    std::thread second(crash);
    first.join();
    second.join();
}

TEST_F(CrashChildTest, WritingToAddressZeroLeavesTheReportAndDiesBySIGSEGV)
{
    EXPECT_EXIT(
        {
            InstallInChild();
            WriteToAddressZero();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = ExpectOneReport();
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    // The log uses the bare file name here, so the folders are cut off. Unlike the synthetic
    // exception, this fault lies in the test executable itself, and its name replaces "Unknown" in
    // both places.
    const std::string name = std::strrchr(executable, '/') + 1;
    EXPECT_NE(log.find(name + " caused an Access Violation (0xc0000005)\r\n  in module " + name + " at 0033:"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\nWrite to location 0000000000000000 caused an access violation.\r\n"), std::string::npos);
}

// No signal frame fits on an exhausted stack, so a finished report also shows that the handler ran
// on a stack of its own.
TEST_F(CrashChildTest, OverflowingTheStackLeavesTheReportAndDiesBySIGSEGV)
{
    EXPECT_EXIT(
        {
            InstallInChild();
            Recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = ExpectOneReport();
    EXPECT_NE(log.find(" caused a Stack Overflow (0xc00000fd)"), std::string::npos) << log.substr(0, 400);
    // The stack is dumped up from the stack pointer, 8 KiB of it.
    EXPECT_NE(log.find("\r\n\r\nStack:\r\n0x"), std::string::npos);
}

// ExpectOneReport requires one folder, the copied log and the end marker. The thread that loses
// the race may therefore neither write a second report nor bring the process down while the first
// is still being written.
TEST_F(CrashChildTest, TwoThreadsCrashingAtOnceGiveOneReport)
{
    EXPECT_EXIT(
        {
            InstallInChild();
            CrashTwoThreadsAtOnce();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = ExpectOneReport();
    EXPECT_NE(log.find("an Access Violation (0xc0000005)"), std::string::npos);
}
} // namespace
