/*
 * Checks the systeminfo functions by swapping what they read: a version record, a cpuinfo file,
 * environment variables, the registry folder and a list of WMI instances. Each replacement is
 * process-wide state, so scope objects and fixtures install it and take it away again around a
 * test. Some answers are cached for the process; the tests that touch those call
 * ClearCachesForTests before faking a source, and again afterwards so that faked answers do not
 * reach later tests. The device identifier tests also record which WMI classes were asked for, and
 * so check the order and number of queries as well as the result.
 */
#include "Runtime/Platform/Windows/SystemInfo.h"

#include "Compat/Win32/RegistryForTests.h"
#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Version.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Utilities/GenerateHash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// An environment variable set for one scope, then put back.
class ScopedVariable
{
public:
    // A null value unsets the variable, which lets a test hide one that the machine running it has
    // set.
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        // The old text is copied before setenv runs, because changing the environment may
        // invalidate the pointer getenv returned.
        const char* old = getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    // Tells a variable that was set to an empty text from one that was not set; the first is put
    // back, the second is unset.
    bool m_Had = false;
};

// ---- Version records ----

OSVERSIONINFOW gRecord;
// Overwrites the whole structure, size field included, so nothing the caller filled in beforehand
// survives.
bool RecordSource(OSVERSIONINFOW& info)
{
    info = gRecord;
    return true;
}
bool FailingSource(OSVERSIONINFOW&)
{
    return false;
}

// Passing null on destruction ends the override; ThisSystemReportsWindows10 sets no source and
// relies on that.
class ScopedVersionSource
{
public:
    explicit ScopedVersionSource(systeminfo::WindowsVersionSource source)
    {
        systeminfo::SetWindowsVersionSource(source);
    }
    ~ScopedVersionSource() { systeminfo::SetWindowsVersionSource(nullptr); }
};

TEST(SystemInfoOperatingSystem, NamesEachVersionRecord)
{
    struct Case
    {
        DWORD platform, major, minor, build;
        const char16_t* servicePack;
        const char* expected;
    };
    // The service pack stands between two spaces even when it is empty, hence the double space in
    // most expected texts. Platform 2 picks its name by major and minor together: 6.3 is named,
    // 6.4 is unknown. In the last case 0x12341DB1 keeps 0x1DB1, which is 7601.
    const Case cases[] = {
        {1, 4, 10, 2222, u"", "Windows 9x  (4.10.2222) 64bit"},
        {1, 5, 0, 1, u"", "unknown Windows version  (5.0.1) 64bit"},
        {2, 0, 0, 0, u"", "Windows NT  (0.0.0) 64bit"},
        {2, 4, 0, 1381, u"Service Pack 6", "Windows NT Service Pack 6 (4.0.1381) 64bit"},
        {2, 5, 0, 2195, u"", "Windows 2000  (5.0.2195) 64bit"},
        {2, 5, 1, 2600, u"Service Pack 3", "Windows XP Service Pack 3 (5.1.2600) 64bit"},
        {2, 5, 2, 3790, u"", "Windows 2003 Server  (5.2.3790) 64bit"},
        {2, 6, 0, 6002, u"Service Pack 2", "Windows Vista Service Pack 2 (6.0.6002) 64bit"},
        {2, 6, 1, 7601, u"Service Pack 1", "Windows 7 Service Pack 1 (6.1.7601) 64bit"},
        {2, 6, 2, 9200, u"", "Windows 8  (6.2.9200) 64bit"},
        {2, 6, 3, 0, u"", "Windows 8.1  (6.3.0) 64bit"},
        {2, 10, 0, 0, u"", "Windows 10  (10.0.0) 64bit"},
        {2, 6, 4, 0, u"", "unknown Windows version  (6.4.0) 64bit"},
        {2, 11, 0, 0, u"", "unknown Windows version  (11.0.0) 64bit"},
        {3, 7, 0, 3, u"", "Windows CE  (7.0.3) 64bit"},
        {0, 3, 1, 0, u"", "unknown Windows version  (3.1.0) 64bit"},
        // Only the low 16 bits of the build number are shown.
        {2, 6, 1, 0x12341DB1, u"", "Windows 7  (6.1.7601) 64bit"},
    };
    ScopedVersionSource source(&RecordSource);
    for (const Case& c : cases)
    {
        // Clearing the record for each case removes the previous service pack, since a shorter
        // text would leave the tail of a longer one behind.
        std::memset(&gRecord, 0, sizeof(gRecord));
        gRecord.dwOSVersionInfoSize = sizeof(gRecord);
        gRecord.dwPlatformId = c.platform;
        gRecord.dwMajorVersion = c.major;
        gRecord.dwMinorVersion = c.minor;
        gRecord.dwBuildNumber = c.build;
        // copy() writes no terminator. Stopping at 127 of the 128 units leaves the last one at the
        // zero written by memset.
        std::u16string(c.servicePack).copy(gRecord.szCSDVersion, 127);
        EXPECT_EQ(systeminfo::GetOperatingSystem(), c.expected);
    }
}

TEST(SystemInfoOperatingSystem, WithoutARecordIsUnknownWithACapital)
{
    ScopedVersionSource source(&FailingSource);
    EXPECT_EQ(systeminfo::GetOperatingSystem(), "Unknown Windows version");
}

TEST(SystemInfoOperatingSystem, AServicePackTextWithoutTerminatorStopsAtTheRecordsEnd)
{
    ScopedVersionSource source(&RecordSource);
    std::memset(&gRecord, 0, sizeof(gRecord));
    gRecord.dwPlatformId = 2;
    gRecord.dwMajorVersion = 10;
    // Fills all 128 units, so a reader that looks for a terminator would run past the array;
    // exactly 128 letters are expected back.
    for (char16_t& c : gRecord.szCSDVersion)
        c = u'x';
    EXPECT_EQ(std::string(systeminfo::GetOperatingSystem().c_str()),
              "Windows 10 " + std::string(128, 'x') + " (10.0.0) 64bit");
}

TEST(SystemInfoOperatingSystem, ThisSystemReportsWindows10)
{
    // No source is installed here, so the record comes from the platform layer itself.
    EXPECT_EQ(systeminfo::GetOperatingSystem(), "Windows 10  (10.0.0) 64bit");
}

// ---- Processor ----

TEST(SystemInfoProcessor, TidiesWhiteSpace)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // A run of white space shrinks to its last character, and a leading run vanishes. In the third
    // case space, tab, vertical tab becomes the vertical tab alone. A trailing run is kept as one
    // character, so "Core  " ends in one space.
    const Case cases[] = {
        {"  Intel   Core  ", "Intel Core "},
        {"Plain", "Plain"},
        {"\t\nA \t\vB\r", "A\vB\r"},
        {"   ", ""},
        {"", ""},
        {"A B", "A B"},
        {"Two  Trailing  ", "Two Trailing "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systeminfo::TidyProcessorName(c.input), c.expected) << '"' << c.input << '"';
}

class SystemInfoProcessorKey : public ::testing::Test
{
protected:
    // The destructor body runs before the members are destroyed, so the override is gone before
    // m_Files is.
    ~SystemInfoProcessorKey() override { SetProcessorInfoFile(nullptr); }
    // Each call rewrites the same file, so one test can try several texts in turn.
    void UseCpuInfo(const std::string& text)
    {
        const std::string path = m_Files / "cpuinfo";
        TestFolder::WriteText(path, text);
        SetProcessorInfoFile(path.c_str());
    }
    TestRegistryFolder m_Registry;
    TestFolder m_Files;
};

TEST_F(SystemInfoProcessorKey, ReadsTheFirstProcessorOfCpuInfo)
{
    systeminfo::ClearCachesForTests();
    UseCpuInfo("processor\t: 0\nvendor_id\t: Fake\nmodel name\t:   Fake  Processor   9000  \n"
               "cpu MHz\t\t: 2399.600\n\nprocessor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 800.000\n");
    // The second processor's name and its 800 MHz must not show up. 2399.600 gives 2400, so the
    // frequency is rounded and not cut off.
    EXPECT_EQ(systeminfo::GetProcessorType(), "Fake Processor 9000 ");
    EXPECT_EQ(systeminfo::GetProcessorFrequencyMHz(), 2400);
    // The tidied name keeps its trailing space and the format adds another, which makes two spaces
    // before the bracket.
    EXPECT_EQ(std::string(systeminfo::GetDeviceModel().c_str()),
              "Fake Processor 9000  (" + std::to_string(systeminfo::GetPhysicalMemoryMB()) + " MB)");
    systeminfo::ClearCachesForTests();
}

TEST_F(SystemInfoProcessorKey, FallsBackWhenCpuInfoSaysNothing)
{
    const std::string fifo = m_Files / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here;
    // a plain blocking open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string inputs[] = {"", "processor\t: 0\nBogoMIPS\t: 50.00\n", "cpu MHz\t: fast\n", m_Files / "none"};
    for (const std::string& text : inputs)
    {
        // The missing file is passed by path, because UseCpuInfo would create a file and write the
        // path into it as text.
        if (text == m_Files / "none")
            SetProcessorInfoFile(text.c_str());
        else
            UseCpuInfo(text);
        EXPECT_EQ(systeminfo::GetProcessorType(), "Unknown");
        EXPECT_EQ(systeminfo::GetProcessorFrequencyMHz(), 0);
    }
    // A FIFO in the file's place is not waited on.
    SetProcessorInfoFile(fifo.c_str());
    EXPECT_EQ(systeminfo::GetProcessorType(), "Unknown");
}

// ---- Language ----

TEST(SystemInfoLanguage, MapsEveryWindowsPrimaryLanguage)
{
    // The index is the expected language number and the value is the Windows primary language
    // identifier. For example 0x0C stands at index 14, the number that fr_FR gives in the next
    // test.
    const int byNumber[] = {0x36, 0x01, 0x2D, 0x23, 0x02, 0x03, 0x04, 0x05, 0x06, 0x13, 0x09, 0x25, 0x38, 0x0B,
                            0x0C, 0x07, 0x08, 0x0D, 0x0E, 0x0F, 0x21, 0x10, 0x11, 0x12, 0x26, 0x27, 0x14, 0x15,
                            0x16, 0x18, 0x19, 0x1A, 0x1B, 0x24, 0x0A, 0x1D, 0x1E, 0x1F, 0x22, 0x2A};
    for (int number = 0; number < 40; ++number)
        EXPECT_EQ(systeminfo::SystemLanguageFromPrimaryLanguage(byNumber[number]), number) << number;
    // Identifiers outside the table give 42, the same number that unknown locale names get. 0x3FF
    // is the largest value a ten-bit primary language can have.
    for (int other : {0x00, 0x17, 0x39, 0x3FF})
        EXPECT_EQ(systeminfo::SystemLanguageFromPrimaryLanguage(other), 42) << other;
}

TEST(SystemInfoLanguage, ReadsTheLocaleVariablesInOrder)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        int expected;
    };
    // LC_ALL comes before LC_MESSAGES, which comes before LANG, and an empty variable is passed
    // over like an unset one: "" then fr_FR gives 14. Region, encoding and @ suffix do not change
    // the result here. C, POSIX and no variable at all give 10, the number of identifier 0x09.
    const Case cases[] = {
        {"zh_CN.UTF-8", nullptr, "de_DE.UTF-8", 6},
        {nullptr, nullptr, "zh_TW.UTF-8", 6},
        {"", "fr_FR", "de_DE", 14},
        {nullptr, nullptr, "pt_BR.UTF-8@euro", 28},
        {nullptr, nullptr, "sr_RS@latin", 31},
        {nullptr, nullptr, "nb_NO", 26},
        {"C", nullptr, "de_DE", 10},
        {"C.UTF-8", nullptr, nullptr, 10},
        {"POSIX", nullptr, nullptr, 10},
        {nullptr, nullptr, nullptr, 10},
        {nullptr, nullptr, "eo", 42},
        {nullptr, nullptr, "xx_YY.UTF-8", 42},
    };
    for (const Case& c : cases)
    {
        // All three are set or unset in every case, so the locale of the machine cannot leak in.
        // No cache is cleared between cases although the answers differ, so GetSystemLanguage has
        // to read the variables afresh.
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable messages("LC_MESSAGES", c.messages);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(systeminfo::GetSystemLanguage(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// ---- Memory, name, folders ----

TEST(SystemInfoMemory, RoundsPartMegabytesUp)
{
    // 640 KB short of 8 GB is 8191.375 MB, which must come out as 8192.
    EXPECT_EQ(systeminfo::MegabytesRoundedUp((uint64_t(8) << 30) - 640 * 1024), 8192);
    EXPECT_EQ(systeminfo::MegabytesRoundedUp(uint64_t(16) << 30), 16384);
    EXPECT_EQ(systeminfo::MegabytesRoundedUp(1), 1);
    EXPECT_EQ(systeminfo::MegabytesRoundedUp(0), 0);
    // The largest input is held at the int maximum. Rounding up by adding before dividing would
    // wrap around here and give 0.
    EXPECT_EQ(systeminfo::MegabytesRoundedUp(~uint64_t(0)), 0x7FFFFFFF);
    EXPECT_GT(systeminfo::GetPhysicalMemoryMB(), 0);
}

TEST(SystemInfoFolders, TempEndsInASlashAndLocalLowDoesNot)
{
    systeminfo::ClearCachesForTests();
    {
        ScopedVariable tmp("TMPDIR", "/var/tmp/quelt");
        ScopedVariable data("XDG_DATA_HOME", "/home/someone/data/");
        EXPECT_EQ(systeminfo::GetTempFolder(), "/var/tmp/quelt/");
        EXPECT_EQ(systeminfo::GetLocalAppDataLowFolder(), "/home/someone/data");
    }
    // Kept once known.
    EXPECT_EQ(systeminfo::GetTempFolder(), "/var/tmp/quelt/");
    // Without this the folders remembered from the first block would be returned again and the new
    // variables never read.
    systeminfo::ClearCachesForTests();
    {
        ScopedVariable tmp("TMPDIR", "relative/tmp");
        ScopedVariable data("XDG_DATA_HOME", nullptr);
        ScopedVariable home("HOME", "/home/someone");
        // A relative TMPDIR is not used; the C library's P_tmpdir takes its place, again with a
        // slash added.
        EXPECT_EQ(std::string(systeminfo::GetTempFolder().c_str()), std::string(P_tmpdir) + "/");
        EXPECT_EQ(systeminfo::GetLocalAppDataLowFolder(), "/home/someone/.local/share");
    }
    systeminfo::ClearCachesForTests();
}

TEST(SystemInfoDeviceName, IsTheHostName)
{
    // The buffer is one byte longer than the length passed and starts zeroed, so the name is
    // terminated even if gethostname cuts it short. An empty host name is expected as ".".
    char host[1025] = {};
    gethostname(host, 1024);
    EXPECT_EQ(std::string(systeminfo::GetDeviceName().c_str()), host[0] ? std::string(host) : std::string("."));
}

// ---- Device identifier ----

// The instances the fake WMI hands out, by class, and the classes asked for.
std::map<std::u16string, std::vector<WmiInstance>> gInstances;
std::vector<std::u16string> gAsked;

// Guards gAsked and gInstances while several threads compute at once. The tests themselves read
// gAsked without it, after the computing threads have been joined.
std::mutex gAskedLock;

// Logs the class before looking it up, so failed queries count too. A class missing from the map
// is a failed query, whereas an empty vector is a successful one without instances.
bool FakeInstances(const std::u16string& className, std::vector<WmiInstance>& out)
{
    std::lock_guard<std::mutex> lock(gAskedLock);
    gAsked.push_back(className);
    const auto it = gInstances.find(className);
    if (it == gInstances.end())
        return false;
    out = it->second;
    return true;
}

// The property is a parameter because the processor's serial is given under UniqueId, unlike the
// SerialNumber of the other classes.
WmiInstance Serial(const char16_t* property, const char16_t* value)
{
    return WmiInstance{WmiProperty{property, value}};
}

const char kZeroGuid[] = "{00000000-0000-0000-0000-000000000000}";

// Lets an expectation state the text that goes into the identifier instead of a bare digest.
std::string Sha1(const std::string& text)
{
    return GenerateHash(text.data(), text.size()).c_str();
}

class DeviceIdentifier : public ::testing::Test
{
protected:
    // The starting point has no hardware serial at all: three classes have one instance without
    // properties, and there are no disks. Only the operating system has a serial, so a test adds
    // just the parts it is about.
    DeviceIdentifier()
    {
        systeminfo::ClearCachesForTests();
        gInstances.clear();
        gAsked.clear();
        gInstances[u"Win32_BaseBoard"] = {WmiInstance{}};
        gInstances[u"Win32_BIOS"] = {WmiInstance{}};
        gInstances[u"Win32_Processor"] = {WmiInstance{}};
        gInstances[u"Win32_DiskDrive"] = {};
        gInstances[u"Win32_OperatingSystem"] = {Serial(u"SerialNumber", u"OS-1")};
        SetWmiInstanceSource(&FakeInstances);
    }
    ~DeviceIdentifier() override
    {
        SetWmiInstanceSource(nullptr);
        systeminfo::ClearCachesForTests();
    }
    // The identifier as a thread with COM (or without) computes it.
    static std::string Compute(bool withCom)
    {
        std::string out;
        // COM is initialized per thread, so a new thread gives a known state whatever the test's
        // own thread has done. Joining at once keeps the captured reference to out valid.
        std::thread(
            [&]
            {
                if (withCom)
                    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                out = systeminfo::GetDeviceUniqueIdentifier().c_str();
                if (withCom)
                    CoUninitialize();
            })
            .join();
        return out;
    }
    // Returns distinct texts for a missing key and a missing value, so a test can tell both from a
    // value that is there but empty.
    static std::string StoredValue()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quelt Technologies", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        BYTE data[256] = {};
        DWORD size = sizeof(data), type = 0;
        const LONG status = RegQueryValueExW(key, u"DeviceId", nullptr, &type, data, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return "<no value>";
        std::string text;
        // Takes the low byte of each UTF-16 unit, which is enough for the ASCII texts stored here,
        // and stops at the terminator: 7B 00 becomes '{'.
        for (DWORD i = 0; i + 1 < size && data[i]; i += 2)
            text += char(data[i]);
        return text;
    }
    // The registry takes sizes in bytes with the terminator: a GUID text of 38 characters is
    // written as 78 bytes. A failing ASSERT leaves only this function, not the test that called
    // it.
    static void Store(const std::u16string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Quelt Technologies", &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    TestRegistryFolder m_Registry;
};

TEST_F(DeviceIdentifier, SortsTheSerialsOfEachClassAndAddsTheSystemSerial)
{
    gInstances[u"Win32_BaseBoard"] = {Serial(u"SerialNumber", u"  Board\t")};
    gInstances[u"Win32_BIOS"] = {Serial(u"SerialNumber", u"Bios")};
    gInstances[u"Win32_DiskDrive"] = {Serial(u"SerialNumber", u"B"), WmiInstance{}, Serial(u"SerialNumber", u"A"),
                                      Serial(u"SerialNumber", u" \t ")};
    // The classes follow a fixed order: board, BIOS, processor, disks, system. Serials are
    // trimmed, blank or absent ones dropped, and the disks B and A sorted to "AB".
    EXPECT_EQ(Compute(true), Sha1("BoardBiosABOS-1"));
    EXPECT_EQ(gAsked.back(), u"Win32_OperatingSystem");
    // With a hardware serial found, no GUID is created in the registry.
    EXPECT_EQ(StoredValue(), "<no key>");
}

TEST_F(DeviceIdentifier, BlankSerialsAreAbsentAndTheSystemSerialIsNotAsked)
{
    gInstances[u"Win32_BaseBoard"] = {Serial(u"SerialNumber", u" \t")};
    gInstances[u"Win32_DiskDrive"] = {Serial(u"SerialNumber", u"")};
    const std::string id = Compute(true);
    const std::string stored = StoredValue();
    // 32 digits, 4 hyphens and 2 braces make 38 characters; the next checks want the hex letters
    // in upper case.
    ASSERT_EQ(stored.size(), 38u);
    EXPECT_EQ(stored.front(), '{');
    EXPECT_EQ(stored.back(), '}');
    EXPECT_EQ(stored.find_first_of("abcdef"), std::string::npos);
    // The braces and hyphens are part of the hashed text.
    EXPECT_EQ(id, Sha1(stored));
    for (const std::u16string& asked : gAsked)
        EXPECT_NE(asked, u"Win32_OperatingSystem");
    // The stored GUID stays: a fresh process gives the same identifier.
    systeminfo::ClearCachesForTests();
    EXPECT_EQ(Compute(true), id);
    EXPECT_EQ(StoredValue(), stored);
}

TEST_F(DeviceIdentifier, AFailingClassCountsAsNoSerial)
{
    // Erasing the entry makes the fake return false. The other classes must still be asked, and
    // the system serial still added.
    gInstances.erase(u"Win32_BaseBoard");
    gInstances[u"Win32_Processor"] = {Serial(u"UniqueId", u"CPU")};
    EXPECT_EQ(Compute(true), Sha1("CPUOS-1"));
}

TEST_F(DeviceIdentifier, WithoutComTheStoredGuidIsUsed)
{
    gInstances[u"Win32_BIOS"] = {Serial(u"SerialNumber", u"Bios")};
    Store(u"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(Compute(false), Sha1("{11111111-2222-3333-4444-555555555555}"));
    // The BIOS serial would have been found, but without COM no class may be asked at all.
    EXPECT_TRUE(gAsked.empty());
}

TEST_F(DeviceIdentifier, AnEmptyStoredValueHashesTheZeroGuidAndIsNotRewritten)
{
    Store(u"");
    EXPECT_EQ(Compute(false), Sha1(kZeroGuid));
    // An empty text, and not "<no value>", shows that the value still exists and was left as it
    // was.
    EXPECT_EQ(StoredValue(), "");
}

TEST_F(DeviceIdentifier, IsKeptForTheProcess)
{
    gInstances[u"Win32_BIOS"] = {Serial(u"SerialNumber", u"First")};
    const std::string first = Compute(true);
    gInstances[u"Win32_BIOS"] = {Serial(u"SerialNumber", u"Second")};
    // The serial has changed but the caches were not cleared, so the first answer must come back.
    EXPECT_EQ(Compute(true), first);
    EXPECT_EQ(first, Sha1("FirstOS-1"));
}

TEST_F(DeviceIdentifier, ThreadsAskingAtOnceShareOneComputation)
{
    gInstances[u"Win32_BIOS"] = {Serial(u"SerialNumber", u"Bios")};
    // Sized before the threads start, so the reference each one holds stays valid; the vector of
    // threads may grow freely.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string& result : results)
        threads.emplace_back(
            [&result]
            {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                result = systeminfo::GetDeviceUniqueIdentifier().c_str();
                CoUninitialize();
            });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, Sha1("BiosOS-1"));
    // One query for each of the five classes. A second computation would make it ten, even with
    // equal results.
    EXPECT_EQ(gAsked.size(), 5u);
}

TEST_F(DeviceIdentifier, ARegistryThatCannotBeWrittenGivesTheZeroGuid)
{
    // A file where the registry's folder should be.
    TestFolder::WriteText(m_Registry.Path(), "not a folder");
    // A GUID that cannot be kept would differ from one start to the next, so the fixed one is
    // expected instead of a new one.
    EXPECT_EQ(systeminfo::GetStoredDeviceId(), kZeroGuid);
    EXPECT_EQ(Compute(false), Sha1(kZeroGuid));
}

TEST_F(DeviceIdentifier, TheMachinesOwnWmiGivesFortyHexDigits)
{
    // Drops the fixture's fake. The serials of the real machine are not known in advance, so just
    // the shape of the hash is checked.
    SetWmiInstanceSource(nullptr);
    const std::string id = Compute(true);
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}
} // namespace
