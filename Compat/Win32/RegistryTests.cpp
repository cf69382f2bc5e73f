/*
 * Exercises the registry calls against real files: each test works in its own temporary folder and
 * checks the status, type, size and bytes a call gives back, then often what is left on disk.
 * Small helpers carry the data: one pair turns text into bytes, another writes values, and a third
 * reads them back as status, type and data. Most tests share a fixture with one open key below the
 * current user; the folder tests at the end set the registry folder themselves. Several tests
 * build or look up entries on disk by name, so they depend on how keys, values and temporary files
 * are named there.
 */
#include "Compat/Win32/Registry.h"

#include "Compat/Win32/RegistryForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

// Adds no terminating zero: "abcdef" gives six bytes. A test that wants a terminator in its string
// data lists the zero itself.
Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Splits each unit into its low byte and then its high byte, so U+00E9 becomes E9 00. The order is
// fixed here by arithmetic and does not follow the machine. A character outside the 16-bit range
// takes two units and so four bytes.
Bytes WideBytes(const std::u16string& text)
{
    Bytes out;
    for (char16_t unit : text)
    {
        out.push_back(BYTE(unit & 0xFF));
        out.push_back(BYTE(unit >> 8));
    }
    return out;
}

// What one query gave back. The type starts as 0xFFFF, which no test writes, so a type the call
// left alone can be told from one it stored.
struct Read
{
    LONG status;
    DWORD type;
    Bytes data;
};

// Asks twice, as callers of this API do: first without a buffer for the size, then with a buffer
// of that size. If the first call fails, the data stay empty, so a test that compares only the
// data also notices a missing value, as long as it expects at least one byte.
Read QueryA(HKEY key, const char* name)
{
    Read r{0, 0xFFFF, {}};
    DWORD size = 0;
    r.status = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
    if (r.status != ERROR_SUCCESS)
        return r;
    r.data.resize(size);
    // For an empty value the vector has no storage and may hand over a null pointer; the call is
    // then one more size query, which succeeds with size 0 and gives the same result.
    r.status = RegQueryValueExA(key, name, nullptr, &r.type, r.data.data(), &size);
    r.data.resize(size);
    return r;
}

// The same two steps through the wide call. String data are not converted on this path, so tests
// use it to see the UTF-16 that is kept.
Read QueryW(HKEY key, const char16_t* name)
{
    Read r{0, 0xFFFF, {}};
    DWORD size = 0;
    r.status = RegQueryValueExW(key, name, nullptr, &r.type, nullptr, &size);
    if (r.status != ERROR_SUCCESS)
        return r;
    r.data.resize(size);
    r.status = RegQueryValueExW(key, name, nullptr, &r.type, r.data.data(), &size);
    r.data.resize(size);
    return r;
}

// The size is taken from the vector, so the two cannot disagree. An empty vector may pass a null
// pointer with size 0, which the call has to accept; the "empty binary" case relies on that.
LONG SetA(HKEY key, const char* name, DWORD type, const Bytes& data)
{
    return RegSetValueExA(key, name, 0, type, data.data(), DWORD(data.size()));
}

LONG SetW(HKEY key, const char16_t* name, DWORD type, const Bytes& data)
{
    return RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size()));
}

// Returns void because ASSERT_NE needs that. A failed open ends only this helper: the test is
// marked as failed, but its body runs on. Opening with "wb" cuts an existing file to nothing and
// would write through a link, so callers that need a new file unlink the old one first.
void WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A file that cannot be opened gives "<missing>" rather than an empty string, so a comparison
// tells a lost file from an emptied one.
std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

// Each test gets a new fixture object and with it an empty registry. The order matters: the folder
// member is built before SetUp creates the key in it, and it is destroyed after TearDown has
// closed the key.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, which is why TearDown looks for a
        // null key before closing it.
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", &m_Key), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        if (m_Key != nullptr)
            RegCloseKey(m_Key);
    }
    // The one value file the registry keeps for the key's only value.
    std::string OnlyValueFile() const
    {
        // Searches the whole registry folder, not just this key, so it can be used only while a
        // single value exists under all the roots together. It uses EXPECT because ASSERT cannot
        // be used in a function that returns a string; an empty string stands for no file.
        const std::vector<std::string> files = TestRegistryFolder::ValueFiles(m_Folder.Path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : files[0];
    }

    TestRegistryFolder m_Folder;
    HKEY m_Key = nullptr;
};

// Each row is one combination of pointers passed or left out, with the status, type and size
// expected afterwards. For example, offering 3 bytes for the six-byte value must give
// ERROR_MORE_DATA, report size 6 and leave the buffer as it was.
TEST_F(RegistryTest, QueryAnswersSizeAndTypeTheWayTheRegistryDoes)
{
    ASSERT_EQ(SetA(m_Key, "six", REG_BINARY, BytesOf("abcdef")), ERROR_SUCCESS);
    struct Case
    {
        const char* what;
        const char* name;
        bool reserved;
        bool withType;
        bool withData;
        bool withSize;
        DWORD offered;
        LONG status;
        DWORD type;
        DWORD size;
        bool copied;
    };
    // A mark that is neither a type nor a size used in the table. Where a row expects it, the call
    // must not have stored anything there.
    const DWORD kUntouched = 0xDDDD;
    const Case cases[] = {
        {"size only", "six", false, true, false, true, 0, ERROR_SUCCESS, REG_BINARY, 6, false},
        {"buffer too small", "six", false, true, true, true, 3, ERROR_MORE_DATA, REG_BINARY, 6, false},
        {"buffer exact", "six", false, true, true, true, 6, ERROR_SUCCESS, REG_BINARY, 6, true},
        {"buffer larger", "six", false, true, true, true, 10, ERROR_SUCCESS, REG_BINARY, 6, true},
        {"type only", "six", false, true, false, false, 0, ERROR_SUCCESS, REG_BINARY, kUntouched, false},
        {"presence only", "six", false, false, false, false, 0, ERROR_SUCCESS, kUntouched, kUntouched, false},
        {"buffer without size", "six", false, true, true, false, 0, ERROR_INVALID_PARAMETER, kUntouched, kUntouched,
         false},
        {"reserved given", "six", true, true, false, true, 0, ERROR_INVALID_PARAMETER, kUntouched, 0, false},
        {"missing value", "seven", false, true, true, true, 10, ERROR_FILE_NOT_FOUND, kUntouched, 10, false},
        {"name in other case", "SIX", false, true, true, true, 6, ERROR_SUCCESS, REG_BINARY, 6, true},
    };
    for (const Case& c : cases)
    {
        DWORD reserved = 0;
        DWORD type = kUntouched;
        // When no size pointer is passed, the variable keeps the mark, so the same comparison
        // below serves rows with and without a size. The missing-value row offers 10 and expects
        // 10 back, since a failed lookup must not change the size.
        DWORD size = c.withSize ? c.offered : kUntouched;
        BYTE buffer[16];
        // Fills the buffer with a byte that does not occur in "abcdef", so that even a partial
        // copy shows up in the first byte.
        std::memset(buffer, 0xEE, sizeof(buffer));
        const LONG status =
            RegQueryValueExA(m_Key, c.name, c.reserved ? &reserved : nullptr, c.withType ? &type : nullptr,
                             c.withData ? buffer : nullptr, c.withSize ? &size : nullptr);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        // Compares two truth values: the six bytes must be there exactly when the row says they
        // are copied. The first-byte check below then rules out a part copied in the other rows.
        EXPECT_EQ(std::memcmp(buffer, "abcdef", 6) == 0, c.copied) << c.what;
        if (!c.copied)
        {
            EXPECT_EQ(buffer[0], 0xEE) << c.what << ": the buffer is left alone";
        }
    }
}

// The length of the data need not fit the type: a REG_DWORD of eight bytes must come back with all
// eight, and a type number without a constant must come back unchanged. None of the rows has a
// string type, so the ANSI and wide reads must give the same bytes.
TEST_F(RegistryTest, TypesAndBytesStayAsWritten)
{
    struct Case
    {
        const char* name;
        DWORD type;
        Bytes data;
    };
    const Case cases[] = {
        {"dword of four", REG_DWORD, {0x05, 0x00, 0x00, 0x00}},
        {"dword of eight", REG_DWORD, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F}},
        {"empty binary", REG_BINARY, {}},
        {"binary with zeros", REG_BINARY, {0x00, 0xFF, 0x00, 0x80}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a type of its own", 0x7777, {9, 8, 7}},
    };
    for (const Case& c : cases)
        ASSERT_EQ(SetA(m_Key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    // The key opened afresh, through both name forms.
    HKEY again = nullptr;
    // A second handle with read rights only, so the values are looked up again by path rather than
    // through the handle that wrote them.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_READ, &again), ERROR_SUCCESS);
    for (const Case& c : cases)
    {
        const Read a = QueryA(again, c.name);
        EXPECT_EQ(a.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(a.type, c.type) << c.name;
        EXPECT_EQ(a.data, c.data) << c.name;
        // Widens the name one char at a time, which is right only because the names in the table
        // are plain ASCII. A byte above 0x7F would need the code page conversion instead.
        const std::string name(c.name);
        const Read w = QueryW(again, std::u16string(name.begin(), name.end()).c_str());
        EXPECT_EQ(w.type, c.type) << c.name;
        EXPECT_EQ(w.data, c.data) << c.name;
    }
    RegCloseKey(again);
}

// A name written in one case must be found in another, and writing it in another case must replace
// the value. Both halves are needed: the reads show that the lookup folds case, the file count
// that the write does.
TEST_F(RegistryTest, NamesIgnoreAsciiCaseOnly)
{
    ASSERT_EQ(SetA(m_Key, "Screenmanager Is Fullscreen mode", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(m_Key, "SCREENMANAGER IS FULLSCREEN MODE").data, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(QueryW(m_Key, u"screenmanager is fullscreen mode").data, Bytes({1, 0, 0, 0}));
    // A write in another case replaces the value, it does not add one.
    ASSERT_EQ(SetA(m_Key, "screenmanager is FULLSCREEN mode", REG_DWORD, {0, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(m_Key, "Screenmanager Is Fullscreen mode").data, Bytes({0, 0, 0, 0}));
    // Must stay ahead of the two accented names below, which add value files of their own.
    EXPECT_EQ(TestRegistryFolder::ValueFiles(m_Folder.Path()).size(), 1u);

    // Keys likewise.
    HKEY other = nullptr;
    // The handle from SetUp used "Software\Acme\Game"; this path differs from it in case at each
    // step, so each level of the path must be folded and not just the last.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\acme\\GAME", 0, KEY_READ, &other), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(other, "Screenmanager Is Fullscreen mode").status, ERROR_SUCCESS);
    RegCloseKey(other);

    // Letters beyond ASCII keep their case: E acute and e acute in the code page.
    ASSERT_EQ(SetA(m_Key, "\xC9", REG_BINARY, {1}), ERROR_SUCCESS);
    ASSERT_EQ(SetA(m_Key, "\xE9", REG_BINARY, {2}), ERROR_SUCCESS);
    // Read only after both writes. Had the two letters been folded together, the second write
    // would have replaced the first and this would give 2.
    EXPECT_EQ(QueryA(m_Key, "\xC9").data, Bytes({1}));
    EXPECT_EQ(QueryA(m_Key, "\xE9").data, Bytes({2}));
}

// Checks the conversion in both directions, for names and for string data. Which data are
// converted depends on the value type, not on their contents.
TEST_F(RegistryTest, AnsiNamesAndTextAreReadInTheCodePage)
{
    // One value, reached by its ANSI bytes and by its characters.
    const struct
    {
        const char* ansi;
        const char16_t* wide;
    } names[] = {
        {"caf\xE9", u"caf\u00E9"},
        {"\x80 euro", u"\u20AC euro"},
        // UTF-8 bytes handed to the ANSI calls are two characters of the code page.
        {"\xC3\xA9_h5859471", u"\u00C3\u00A9_h5859471"},
        {"\x81", u"\u0081"},
    };
    // Each name is written through the ANSI call, read and deleted through the wide one, then
    // looked up again through the ANSI one. The last step shows that the two forms reached one
    // value and not two copies of it.
    for (const auto& n : names)
    {
        ASSERT_EQ(SetA(m_Key, n.ansi, REG_BINARY, {7}), ERROR_SUCCESS) << n.ansi;
        EXPECT_EQ(QueryW(m_Key, n.wide).data, Bytes({7})) << n.ansi;
        ASSERT_EQ(RegDeleteValueW(m_Key, n.wide), ERROR_SUCCESS) << n.ansi;
        EXPECT_EQ(QueryA(m_Key, n.ansi).status, ERROR_FILE_NOT_FOUND) << n.ansi;
    }

    // String data through the ANSI calls are kept as UTF-16.
    ASSERT_EQ(SetA(m_Key, "text", REG_SZ, Bytes({'c', 'a', 'f', 0xE9, 0})), ERROR_SUCCESS);
    const Read wide = QueryW(m_Key, u"text");
    EXPECT_EQ(wide.type, REG_SZ);
    // The explicit length 5 keeps the terminating zero, which would otherwise end the literal
    // early. Five ANSI bytes have thus become five units, ten bytes in all.
    EXPECT_EQ(wide.data, WideBytes(std::u16string(u"caf\u00E9\0", 5)));
    const Read ansi = QueryA(m_Key, "text");
    EXPECT_EQ(ansi.data, Bytes({'c', 'a', 'f', 0xE9, 0}));

    // Wide text comes back in the code page, with its ANSI size; what the code
    // page lacks is "?", and so is a surrogate pair.
    ASSERT_EQ(SetW(m_Key, u"wide", REG_SZ, WideBytes(std::u16string(u"\u4E2D\u00E9\u20AC\U0001F600\0", 6))),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(m_Key, "wide", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The size query must report the converted size. Six units were written, twelve bytes: U+4E2D
    // gives "?", U+00E9 and U+20AC one byte each, the two units of the surrogate pair a single
    // "?", and the zero one byte, so 1+1+1+1+1 = 5.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(QueryA(m_Key, "wide").data, Bytes({'?', 0xE9, 0x80, '?', 0}));
    // Binary data pass unchanged either way.
    ASSERT_EQ(SetA(m_Key, "bytes", REG_BINARY, Bytes({0xC3, 0xA9, 0})), ERROR_SUCCESS);
    // Under a string type these three bytes would have been widened to six. Under REG_BINARY they
    // must stay three, though they were written through the ANSI call.
    EXPECT_EQ(QueryW(m_Key, u"bytes").data, Bytes({0xC3, 0xA9, 0}));
}

// Stores a numbered value under each awkward name in each awkward key, then reads them all back.
// If two names shared a file, the later number would have replaced the earlier one and the read
// would show it.
TEST_F(RegistryTest, NamesNeverLeaveTheirFolder)
{
    WriteFile(m_Folder.Parent() + "/outside", "keep");
    // At 300 characters these exceed the 255 bytes that common file systems allow for one name, so
    // they cannot be stored as a plain file name. The variant ending in "y" differs only after
    // that limit, so a name merely cut short would collide.
    const std::u16string longName(300, u'x');
    const std::u16string longAccented(300, u'\u00E9');
    const std::u16string names[] = {
        u"..",
        u".",
        u"../outside",
        u"/etc/passwd",
        u"a\\b",
        u"",
        u"~",
        u"%2E%2E",
        u"%",
        u"a/b",
        u"outside",
        u".value",
        u"x.value",
        longName,
        longName + u"y",
        longAccented,
        std::u16string(u"\xD800z", 2),
    };
    // In a key path the backslash separates, so "..\\.." is a key named ".." inside another key
    // named "..", not a way upwards. The step of 255 characters is the longest allowed.
    const std::u16string keys[] = {u"..", u"..\\..", u".", u"a/b", u"~x", u"%2E", std::u16string(255, u'k')};
    int i = 0;
    for (const std::u16string& key : keys)
    {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyW(m_Key, key.c_str(), &k), ERROR_SUCCESS);
        for (const std::u16string& name : names)
        {
            // The running number is the value. With 17 names in each of 7 keys it goes from 0 to
            // 118, and the second loop must go through keys and names in the same order to expect
            // the right one.
            const Bytes value = {BYTE(i), BYTE(i >> 8)};
            ASSERT_EQ(SetW(k, name.c_str(), REG_BINARY, value), ERROR_SUCCESS) << i;
            ++i;
        }
        RegCloseKey(k);
    }
    // Every value is its own, and everything is inside the registry folder.
    i = 0;
    for (const std::u16string& key : keys)
    {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(m_Key, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
        for (const std::u16string& name : names)
        {
            EXPECT_EQ(QueryW(k, name.c_str()).data, Bytes({BYTE(i), BYTE(i >> 8)})) << i;
            ++i;
        }
        RegCloseKey(k);
    }
    // The parent should hold the registry's own entries plus two: the "outside" file and the
    // registry folder itself. Any further entry would be something that left the folder.
    EXPECT_EQ(TestRegistryFolder::Entries(m_Folder.Parent()).size(),
              TestRegistryFolder::Entries(m_Folder.Path()).size() + 2);
    EXPECT_EQ(ReadFile(m_Folder.Parent() + "/outside"), "keep");
    for (const std::string& entry : TestRegistryFolder::Entries(m_Folder.Path()))
        EXPECT_EQ(entry.find('@'), std::string::npos) << entry;
}

TEST_F(RegistryTest, NamesBeyondTheRegistryLimitsAreRefused)
{
    // Starts from a made-up pointer that is not null, so the check for null shows that the failing
    // call cleared the result.
    HKEY k = reinterpret_cast<HKEY>(uintptr_t(1));
    EXPECT_EQ(RegCreateKeyW(m_Key, std::u16string(256, u'k').c_str(), &k), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(k, nullptr);
    // Tests both sides of the limit: 16383 characters are accepted and 16384 refused. Reading it
    // back in capitals shows that names this long are folded like short ones.
    EXPECT_EQ(SetW(m_Key, std::u16string(16383, u'v').c_str(), REG_BINARY, {1}), ERROR_SUCCESS);
    EXPECT_EQ(QueryW(m_Key, std::u16string(16383, u'V').c_str()).data, Bytes({1}));
    EXPECT_EQ(SetW(m_Key, std::u16string(16384, u'v').c_str(), REG_BINARY, {1}), ERROR_INVALID_PARAMETER);

    // After C++ escaping these are a doubled, a leading and a trailing backslash, and a backslash
    // alone. Each leaves an empty step in the path.
    const char16_t* badPaths[] = {u"a\\\\b", u"\\a", u"a\\", u"\\"};
    for (const char16_t* path : badPaths)
    {
        k = reinterpret_cast<HKEY>(uintptr_t(1));
        EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, path, &k), ERROR_BAD_PATHNAME);
        EXPECT_EQ(k, nullptr);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
    }
}

// Each round replaces the value file by something broken or foreign, expects the value to read as
// missing, then writes the value again. The good contents are kept in memory, so the rounds do not
// build on one another.
TEST_F(RegistryTest, DamagedValueFilesReadAsMissing)
{
    const Bytes kValue = BytesOf("a value of some length");
    ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, kValue), ERROR_SUCCESS);
    const std::string file = OnlyValueFile();
    const std::string good = ReadFile(file);
    const std::string elsewhere = m_Folder.Parent() + "/elsewhere";
    WriteFile(elsewhere, good);

    enum Damage
    {
        kTruncate,
        kFlip,
        kAppend,
        kFifo,
        kLink,
        kFolder,
        kHugeSize,
    };
    // The meaning of "at" depends on the damage: for kTruncate the number of bytes kept, for kFlip
    // the index of the byte changed. The other kinds ignore it.
    const struct
    {
        const char* what;
        Damage damage;
        size_t at;
        bool writable;
    } cases[] = {
        {"empty", kTruncate, 0, true},
        {"header cut", kTruncate, 10, true},
        {"last byte missing", kTruncate, good.size() - 1, true},
        {"flipped magic", kFlip, 0, true},
        {"flipped type", kFlip, 4, true},
        {"flipped data", kFlip, good.size() - 8, true},
        {"flipped checksum", kFlip, good.size() - 1, true},
        {"byte appended", kAppend, 0, true},
        {"data size beyond the file", kHugeSize, 0, true},
        {"FIFO", kFifo, 0, true},
        {"link to a good copy", kLink, 0, true},
        {"folder", kFolder, 0, false},
    };
    for (const auto& c : cases)
    {
        // The path must be free before mkfifo, symlink or mkdir can use it. Unlinking cannot
        // remove a folder, which is why that case cleans up after itself at the end of its round.
        unlink(file.c_str());
        std::string bytes = good;
        switch (c.damage)
        {
        case kTruncate:
            WriteFile(file, good.substr(0, c.at));
            break;
        case kFlip:
            // Flipping one bit is sure to change the byte, whatever it held.
            bytes[c.at] = char(bytes[c.at] ^ 0x40);
            WriteFile(file, bytes);
            break;
        case kAppend:
            WriteFile(file, good + "x");
            break;
        case kHugeSize:
            // Overwrites bytes 12 to 15, which read low byte first become 0x7FFFFFFF, far beyond
            // the length of the file. The offsets belong to the value file's layout and have to
            // move with it.
            bytes[12] = bytes[13] = bytes[14] = char(0xFF);
            bytes[15] = 0x7F;
            WriteFile(file, bytes);
            break;
        case kFifo:
            // Opening a FIFO for reading normally waits for a writer, and there is none here. The
            // query must therefore not only report the value as missing but also return at all.
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            break;
        case kLink:
            // The target is a perfectly good value file, so a reader that followed the link would
            // succeed. Only one that refuses links reports the value as missing.
            ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);
            break;
        case kFolder:
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
            break;
        }
        DWORD size = 0;
        // Asks for neither type nor data, yet the answer must still be that the value is missing.
        // With a flipped data byte this means that even a size query has to check the contents.
        EXPECT_EQ(RegQueryValueExA(m_Key, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND) << c.what;
        EXPECT_EQ(QueryA(m_Key, "v").status, ERROR_FILE_NOT_FOUND) << c.what;
        // A new write puts a whole value back, in the folder and nowhere else.
        const LONG written = SetA(m_Key, "v", REG_BINARY, kValue);
        if (c.writable)
        {
            EXPECT_EQ(written, ERROR_SUCCESS) << c.what;
            EXPECT_EQ(QueryA(m_Key, "v").data, kValue) << c.what;
        }
        else
            EXPECT_EQ(written, ERROR_ACCESS_DENIED) << c.what;
        EXPECT_EQ(ReadFile(elsewhere), good) << c.what;
        // The refused write has left the folder in place, and the unlink at the start of a round
        // would not remove it.
        if (c.damage == kFolder)
            rmdir(file.c_str());
    }
}

// The link leads to a folder holding a copy of a real value file, so following it would look like
// success. The tests on it cover opening, creating, creating below it and deleting.
TEST_F(RegistryTest, KeysBehindLinksAreNotFollowed)
{
    // A folder outside that looks like a key with a value.
    const std::string outside = m_Folder.Parent() + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, {1}), ERROR_SUCCESS);
    const std::string file = OnlyValueFile();
    // Keeps the slash and the file name of the original, so the copy has the very name the
    // registry would look for.
    const std::string copy = outside + file.substr(file.rfind('/'));
    WriteFile(copy, ReadFile(file));

    const std::string keyFolder = file.substr(0, file.rfind('/'));
    // Spelled in lower case because key folders are kept that way on disk; the calls below ask for
    // "Linked" and must arrive at this entry.
    const std::string linkedKey = keyFolder + "/linked";
    ASSERT_EQ(symlink(outside.c_str(), linkedKey.c_str()), 0);
    HKEY k = nullptr;
    // To a reader or a deletion the link is simply no key. Creating cannot treat it so, because
    // the name is taken by something that is not a key folder, and reports ERROR_ACCESS_DENIED
    // instead.
    EXPECT_EQ(RegOpenKeyExW(m_Key, u"Linked", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyW(m_Key, u"Linked", &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyW(m_Key, u"Linked\\Deeper", &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SHDeleteKeyW(m_Key, u"Linked"), ERROR_FILE_NOT_FOUND);
    // The folder still holds just the copy: no "Deeper" key was made through the link, and the
    // deletion did not reach the file.
    EXPECT_EQ(TestRegistryFolder::Entries(outside), std::vector<std::string>({copy.substr(copy.rfind('/') + 1)}));
}

// One thread rewrites the value while another reads it. The two values differ in both length and
// letter, so a mixture, or a size that belongs to the other value, matches neither.
TEST_F(RegistryTest, ReadersSeeTheOldValueOrTheNewOneNeverAPart)
{
    const Bytes shortValue(3, 'a');
    const Bytes longValue(5000, 'b');
    ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, shortValue), ERROR_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    // The reader counts its findings in atomics and the main thread judges them after the join.
    // Its buffer of 8000 bytes holds either value, so ERROR_MORE_DATA would count as bad too.
    std::thread reader(
        [&]
        {
            HKEY k = nullptr;
            RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_READ, &k);
            Bytes buffer(8000);
            // Goes on until the writer is done and at least 50 reads were made, so that a writer
            // that finishes early does not leave the test with nothing to judge.
            while (!done.load() || reads.load() < 50)
            {
                DWORD size = DWORD(buffer.size());
                DWORD type = 0;
                if (RegQueryValueExA(k, "v", nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS ||
                    type != REG_BINARY)
                    ++bad;
                else if (!(Bytes(buffer.begin(), buffer.begin() + size) == shortValue ||
                           Bytes(buffer.begin(), buffer.begin() + size) == longValue))
                    ++bad;
                ++reads;
            }
            RegCloseKey(k);
        });
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, i % 2 ? shortValue : longValue), ERROR_SUCCESS);
    // Has to come before the join: the reader's loop does not end until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
    // No temporary file is left behind.
    for (const std::string& entry : TestRegistryFolder::Entries(m_Folder.Path()))
        EXPECT_TRUE(entry.back() == '/' || entry.find(".value") != std::string::npos) << entry;
}

// Leaves one real and several staged remains in the key's folder, opens the key for writing and
// compares what is still hidden there. Each entry that must survive fails just one of the two
// conditions for removal: age, or the end of its process.
TEST_F(RegistryTest, WhatKilledWritesLeaveIsRemovedWhenTheKeyIsNextOpenedForWriting)
{
    ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, BytesOf("old")), ERROR_SUCCESS);
    // A writer stopped by its file size limit in the middle of the value's
    // temporary file, as a kill would stop it.
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0)
    {
        // The signal for exceeding the file size normally dumps core, so that is switched off.
        // Both limits are set in the child alone and do not touch the test process.
        const struct rlimit noCore = {0, 0};
        const struct rlimit smallFiles = {1024, 1024};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &smallFiles);
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS)
            SetA(k, "v", REG_BINARY, Bytes(100000, 'x'));
        // Leaves without running exit handlers or flushing output buffers copied from the parent.
        // Getting this far means the limit did not stop the write, and the signal check below then
        // fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::string key = m_Folder.Path() + "/HKEY_CURRENT_USER/software/acme/game/";
    std::vector<std::string> left;
    // Paths are relative to the key's folder, so a leading dot picks the hidden entries directly
    // in it and not those inside deeper keys.
    for (const std::string& entry : TestRegistryFolder::Entries(key))
        if (entry[0] == '.')
            left.push_back(entry);
    ASSERT_EQ(left.size(), 1u) << "the killed write's temporary file";
    // A key deletion killed between hiding the key and removing it.
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyW(m_Key, u"Sub", &sub), ERROR_SUCCESS);
    ASSERT_EQ(SetA(sub, "w", REG_BINARY, {1}), ERROR_SUCCESS);
    RegCloseKey(sub);
    // Uses the writer's process number, since that process has ended and been waited for; an entry
    // bearing the number of a live process would be kept.
    const std::string deleted = ".deleted-" + std::to_string(writer) + "-0";
    ASSERT_EQ(rename((key + "sub").c_str(), (key + deleted).c_str()), 0);
    // A moment ago, or of a process still running: maybe still being written.
    // Numbered past what the process-wide counter reaches, so that it never
    // is the killed write's own file.
    const std::string fresh = ".tmp-" + std::to_string(writer) + "-4000000001";
    const std::string running = ".tmp-" + std::to_string(getpid()) + "-4000000000";
    WriteFile(key + fresh, "fresh");
    WriteFile(key + running, "running");
    // Two minutes back, past the one minute that must go by before an entry may be removed.
    const timespec old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    // The "fresh" entry is left out on purpose: its process is gone too, so only its age keeps it.
    // The "running" entry is aged, so only its live process keeps it.
    for (const std::string& name : {left[0], deleted, running})
        ASSERT_EQ(utimensat(AT_FDCWD, (key + name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << name;

    // As the preference setters open it.
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", &k), ERROR_SUCCESS);
    // The killed write had not yet replaced the value file, so the value from before it must still
    // be whole.
    EXPECT_EQ(QueryA(k, "v").data, BytesOf("old"));
    RegCloseKey(k);
    std::vector<std::string> hidden;
    for (const std::string& entry : TestRegistryFolder::Entries(key))
        if (entry[0] == '.')
            hidden.push_back(entry);
    std::vector<std::string> expected = {fresh, running};
    // The order of the two names depends on the process numbers in them, so it is worked out at
    // run time to match the sorted listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hidden, expected);
}

// Checks rights, closed handles and made-up handles in turn. A right must be granted by the handle
// itself: another handle to the same key that has it does not help.
TEST_F(RegistryTest, HandlesAreChecked)
{
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetA(readOnly, "v", REG_BINARY, {1}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(readOnly, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QueryA(readOnly, "v").status, ERROR_FILE_NOT_FOUND);
    // Opened with KEY_SET_VALUE alone, so writing works while reading is denied. The value it
    // writes is then read through the other handle.
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetA(writeOnly, "v", REG_BINARY, {1}), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(writeOnly, "v").status, ERROR_ACCESS_DENIED);
    EXPECT_EQ(QueryA(readOnly, "v").data, Bytes({1}));

    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    // No key is opened between the first close and the last use of the closed handle, so a new
    // handle cannot have taken over its value in the meantime.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(QueryA(readOnly, "v").status, ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetA(readOnly, "v", REG_BINARY, {1}), ERROR_INVALID_HANDLE);
    // The last of these is the number right after the three roots, so a root must be matched
    // exactly and not by its high bit.
    const HKEY madeUp[] = {nullptr, reinterpret_cast<HKEY>(uintptr_t(0x1234)),
                           reinterpret_cast<HKEY>(uintptr_t(0x80000003u))};
    for (HKEY key : madeUp)
    {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(key, u"x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
        EXPECT_EQ(QueryA(key, "v").status, ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SHDeleteKeyW(key, u"x"), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(RegCloseKey(writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // A null pointer is refused here because the size says there are four bytes to read. With size
    // 0 it would only mean empty data.
    EXPECT_EQ(RegSetValueExA(m_Key, "v", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, CreateMakesEveryMissingKeyAndOpenFindsOnlyWhatExists)
{
    HKEY k = reinterpret_cast<HKEY>(uintptr_t(1));
    // The fixture made Software\Acme below the current user, not here, so nothing is found;
    // opening must also not create it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Deep\\Er", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Deep\\Er", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    // The identical call a second time: only the disposition tells the caller that the key was
    // already there.
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // Written under a null name and read back below under an empty one: both mean the default
    // value. The empty sub-key gives a second handle to the same key, which needs a close of its
    // own.
    ASSERT_EQ(SetA(k, nullptr, REG_BINARY, {4}), ERROR_SUCCESS);
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyExW(k, u"", 0, KEY_READ, &same), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(same, "").data, Bytes({4})) << "the default value";
    RegCloseKey(same);
    RegCloseKey(k);
    // The roots are apart from one another.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Deep", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Software\\Acme\\Deep", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The key was created without a view flag, so finding it with the 32-bit one shows that both
    // views open the same key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Deep", 0, KEY_READ | KEY_WOW64_32KEY, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegistryTest, DeletingAValue)
{
    EXPECT_EQ(RegDeleteValueA(m_Key, "v"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetA(m_Key, "v", REG_BINARY, {1}), ERROR_SUCCESS);
    ASSERT_EQ(SetA(m_Key, "w", REG_BINARY, {2}), ERROR_SUCCESS);
    // Deletes in another case than the value was written in. The second value is there to show
    // that nothing else in the key goes with it.
    EXPECT_EQ(RegDeleteValueA(m_Key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(QueryA(m_Key, "v").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryA(m_Key, "w").data, Bytes({2}));
}

// Deletes a key while handles to it and to a key deep below it are still open. That must work, and
// those handles must then find nothing.
TEST_F(RegistryTest, ShellDeleteKeyRemovesOneKeyWithAllBelowIt)
{
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Other", &other), ERROR_SUCCESS);
    ASSERT_EQ(SetA(other, "kept", REG_BINARY, {1}), ERROR_SUCCESS);
    ASSERT_EQ(SetA(m_Key, "gone", REG_BINARY, {1}), ERROR_SUCCESS);
    HKEY deep = nullptr;
    ASSERT_EQ(RegCreateKeyW(m_Key, u"Sub\\Sub", &deep), ERROR_SUCCESS);
    ASSERT_EQ(SetA(deep, "gone too", REG_BINARY, {1}), ERROR_SUCCESS);

    HKEY company = nullptr;
    // Asks for the DELETE right alone, which has to be enough for SHDeleteKeyW.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme", 0, DELETE, &company), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyW(company, u"GAME"), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyW(company, u"Game"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKeyW(company, u""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHDeleteKeyW(company, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(company);

    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Game", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryA(other, "kept").data, Bytes({1}));
    // Handles to what was deleted read nothing and write nothing.
    EXPECT_EQ(QueryA(deep, "gone too").status, ERROR_FILE_NOT_FOUND);
    // Reading a deleted key only finds the value missing, but writing gets its own error. The
    // write must not bring the key's folder back.
    EXPECT_EQ(SetA(deep, "new", REG_BINARY, {1}), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    RegCloseKey(other);
    // Nothing of the deleted key is left, hidden or not.
    for (const std::string& entry : TestRegistryFolder::Entries(m_Folder.Path()))
        EXPECT_EQ(entry.find("/."), std::string::npos) << entry;
    // A path of several steps deletes its last one.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Other\\Inner", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Other\\Inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Other", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

// Does not use the fixture, since the folder itself is under test; the temporary folder serves as
// a place to set up folders with various owners, modes and links. Refused folders come first, then
// accepted ones, then a missing one.
TEST(RegistryFolder, ALinkOrAFolderOthersMayChangeIsRefusedWithAClearErrorAndLeftUntouched)
{
    TestRegistryFolder temp;
    const std::string& top = temp.Parent();
    const std::string elsewhere = top + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (top + "/link").c_str()), 0);
    const std::string open = top + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // Set with chmod because the mode given to mkdir is reduced by the process's umask, which
    // would usually take the write bits away again.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    struct Case
    {
        std::string folder;
        const char* why;
        std::string untouched; // a folder that must stay empty
    };
    std::vector<Case> cases = {
        {top + "/link", "it is a link", elsewhere},
        {open + "/registry", "a folder on its path is writable by other users", open},
    };
    // Giving a folder to another user takes root's rights, so this case is added only then.
    if (geteuid() == 0)
    {
        // Another user's folder that anyone may write in.
        const std::string theirs = top + "/theirs";
        ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        cases.push_back({theirs, "it belongs to another user", theirs});
    }
    for (const Case& c : cases)
    {
        SetRegistryFolder(c.folder.c_str());
        LogCapture log;
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme", &k), ERROR_ACCESS_DENIED) << c.folder;
        EXPECT_EQ(k, nullptr);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_ACCESS_DENIED) << c.folder;
        EXPECT_TRUE(log.Contains("The registry folder '" + c.folder + "' is not used: " + c.why)) << c.folder;
        // Said once, not at every call.
        EXPECT_EQ(log.Count(), 1u) << c.folder;
        EXPECT_EQ(TestRegistryFolder::Entries(c.untouched), std::vector<std::string>()) << c.folder;
    }
    // Closes the folder again, as it is about to be used as a registry folder itself.
    ASSERT_EQ(chmod(open.c_str(), 0700), 0);

    // Our own folders work, one others could write is closed first, and
    // a link above the folder (a linked home) leads where it leads.
    ASSERT_EQ(symlink(elsewhere.c_str(), (top + "/home").c_str()), 0);
    // The second path is where the files must really end up. For the linked home that is below
    // "elsewhere", where the missing .config folder has to be created on the way.
    const struct
    {
        std::string folder;
        std::string lands;
    } fine[] = {
        {top + "/ours", top + "/ours"},
        {open, open},
        {top + "/home/.config/registry", elsewhere + "/.config/registry"},
    };
    for (const auto& c : fine)
    {
        SetRegistryFolder(c.folder.c_str());
        LogCapture log;
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software", &k), ERROR_SUCCESS) << c.folder;
        EXPECT_EQ(SetA(k, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        EXPECT_EQ(QueryA(k, "v").data, Bytes({1, 0, 0, 0}));
        RegCloseKey(k);
        EXPECT_EQ(log.Count(), 0u) << c.folder;
        struct stat st;
        // Uses lstat so that a link at this place would not pass as a folder.
        ASSERT_EQ(lstat(c.lands.c_str(), &st), 0) << c.lands;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.lands;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.lands;
        EXPECT_EQ(TestRegistryFolder::ValueFiles(c.lands).size(), 1u) << c.lands;
    }
    // A missing folder is only missing to a reader.
    SetRegistryFolder((top + "/absent").c_str());
    LogCapture log;
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log.Count(), 0u);
}

// Changes the environment step by step and asks for the folder after each change. The answer must
// follow the environment as it is at the time of the call, so it cannot be worked out once and
// kept.
TEST(RegistryFolder, DefaultsToTheUsersConfigFolder)
{
    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    // Copied into a string because a later setenv or unsetenv may make the pointer from getenv
    // invalid. The pointer itself is afterwards only compared with null.
    const std::string config = savedConfig != nullptr ? savedConfig : "";
    const char* savedHome = getenv("HOME");
    const std::string home = savedHome != nullptr ? savedHome : "";
    SetRegistryFolder(nullptr);

    setenv("XDG_CONFIG_HOME", "/tmp/some-config", 1);
    EXPECT_EQ(GetRegistryFolder(), "/tmp/some-config/quelt-registry");
    // A relative config folder is not one.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/tmp/some-home", 1);
    EXPECT_EQ(GetRegistryFolder(), "/tmp/some-home/.config/quelt-registry");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetRegistryFolder(), "/tmp/some-home/.config/quelt-registry");
    unsetenv("HOME");
    // With neither variable left there is no default folder. The name comes back empty, and
    // creating a key fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetRegistryFolder(), "");
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software", &k), ERROR_FILE_NOT_FOUND);

    SetRegistryFolder("/tmp/own");
    EXPECT_EQ(GetRegistryFolder(), "/tmp/own");
    // An empty string drops the folder set above just as null does, so later tests do not inherit
    // it.
    SetRegistryFolder("");
    // The environment is shared by the whole process, so it is put back for the tests that follow.
    // A variable that was not set before needs nothing here: it has already been unset above.
    if (savedConfig != nullptr)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
}
} // namespace
