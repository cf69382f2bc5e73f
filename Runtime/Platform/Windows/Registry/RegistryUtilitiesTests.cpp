/*
 * Checks the registry helpers against values written as raw bytes, which lets the tests store data
 * that the helpers themselves would never write, such as strings without a null or numbers of the
 * wrong size. The number and string tests run tables of cases, each naming the stored type and
 * bytes and the expected result. The others follow one value through a write and a read, or
 * through the roots in search order. Expected defaults differ from the stored data, so a fallback
 * cannot pass for a successful read.
 */
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"

#include "Compat/Win32/RegistryForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

// The key is created or opened and the value replaced, so a test can call this repeatedly on one
// path. A failed ASSERT leaves only this helper, not the test that called it.
void WriteValue(HKEY root, const char16_t* subKey, const char16_t* name, DWORD type, const Bytes& data)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(root, subKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Low byte first, the order in which the registry holds UTF-16: 'A' becomes 41 00. No null is
// added; a case that wants one puts it into the text.
Bytes Wide(const std::u16string& text)
{
    Bytes out;
    for (char16_t unit : text)
    {
        out.push_back(BYTE(unit & 0xFF));
        out.push_back(BYTE(unit >> 8));
    }
    return out;
}

class RegistryUtilitiesTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so this member lives for exactly one test.
    TestRegistryFolder m_Folder;
};

TEST_F(RegistryUtilitiesTest, AStringWrittenReadsBackUnchanged)
{
    // Characters of one, two and three UTF-8 bytes: 17 bytes in all, but 13 UTF-16 units, which
    // the size check below relies on.
    const QueltStr text("h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC");
    EXPECT_TRUE(WriteRegistryString("Software\\Quelt\\Test", "Name", text, false));
    EXPECT_EQ(ReadRegistryString("Software\\Quelt\\Test", "Name", "<default>", false), text);
    EXPECT_EQ(ReadRegistryString("Software\\Quelt\\Test", "Other", "<default>", true), "<default>");
    // Stored as REG_SZ with its terminating null.
    HKEY key = OpenRegistryKeyForRead(HKEY_CURRENT_USER, u"Software\\Quelt\\Test", true);
    // The value was written without the 32-bit view and the key is opened with it, so the test
    // expects both to reach the same key here.
    ASSERT_NE(key, nullptr);
    DWORD type = 0;
    DWORD size = 0;
    // With no data buffer the query reports only the type and the size needed.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (13u + 1u) * 2u);
    RegCloseKey(key);
    // The byte FF occurs nowhere in valid UTF-8, so the conversion fails and the write is refused.
    EXPECT_FALSE(WriteRegistryString("Software\\Quelt\\Test", "Bad", "\xFF", false));
    EXPECT_EQ(OpenRegistryKeyForRead(HKEY_CURRENT_USER, u"Software\\Missing", false), nullptr);
}

TEST_F(RegistryUtilitiesTest, DwordsAreFourBytesOfDwordOrBinaryTypeFromTheUserThenTheMachine)
{
    const struct
    {
        const char* what;
        DWORD userType;
        Bytes user;
        DWORD machineType;
        Bytes machine;
        // In the third case the user's two bytes are rejected and the machine's 8 wins. In the
        // fourth, eight bytes do not fit and a string is no number, so the default of 99 remains.
        DWORD expected;
    } cases[] = {
        {"user dword", REG_DWORD, {7, 0, 0, 0}, REG_DWORD, {8, 0, 0, 0}, 7},
        {"user binary", REG_BINARY, {1, 2, 0, 0}, REG_NONE, {}, 0x0201},
        {"user of two bytes, machine dword", REG_DWORD, {7, 0}, REG_DWORD, {8, 0, 0, 0}, 8},
        {"user qword, machine string", REG_QWORD, {7, 0, 0, 0, 0, 0, 0, 0}, REG_SZ, Wide(u"8\0"), 99},
        {"machine only", REG_NONE, {}, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {"neither", REG_NONE, {}, REG_NONE, {}, 99},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        // Each case has a key of its own, so a root left unwritten with REG_NONE is really empty
        // and holds nothing from an earlier case.
        const std::string path = "Software\\Case" + std::to_string(i++);
        const std::u16string widePath(path.begin(), path.end());
        if (c.userType != REG_NONE)
            WriteValue(HKEY_CURRENT_USER, widePath.c_str(), u"Value", c.userType, c.user);
        if (c.machineType != REG_NONE)
            WriteValue(HKEY_LOCAL_MACHINE, widePath.c_str(), u"Value", c.machineType, c.machine);
        // The wide and the UTF-8 form must agree, one without and one with the 32-bit view.
        EXPECT_EQ(ReadRegistryDwordW(widePath.c_str(), u"Value", 99, false), c.expected) << c.what;
        EXPECT_EQ(ReadRegistryDword(path.c_str(), "Value", 99, true), c.expected) << c.what;
    }
}

TEST_F(RegistryUtilitiesTest, StringsByTheirType)
{
    setenv("QUELT_REGISTRY_TEST_FOLDER", "C:\\Quelt", 1);
    const struct
    {
        const char* what;
        DWORD type;
        // Texts with nulls are built with an explicit length, since a plain literal would end at
        // the first one. The size limit is tested on both sides: 2047 characters and a null are
        // exactly 4096 bytes, and one more character makes 4098.
        Bytes data;
        bool found;
        std::u16string expected;
    } cases[] = {
        {"REG_SZ", REG_SZ, Wide(std::u16string(u"text\0", 5)), true, u"text"},
        {"REG_SZ without its null loses its last character", REG_SZ, Wide(u"text"), true, u"tex"},
        {"empty REG_SZ", REG_SZ, Wide(std::u16string(u"\0", 1)), true, u""},
        {"REG_SZ of one byte", REG_SZ, {'x'}, false, u""},
        {"REG_MULTI_SZ keeps its separators", REG_MULTI_SZ, Wide(std::u16string(u"a\0b\0\0", 5)), true,
         std::u16string(u"a\0b\0", 4)},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, Wide(std::u16string(u"%QUELT_REGISTRY_TEST_FOLDER%\\data\0", 34)), true,
         u"C:\\Quelt\\data"},
        {"REG_EXPAND_SZ without its null", REG_EXPAND_SZ, Wide(u"%QUELT_REGISTRY_TEST_FOLDER%"), true, u"C:\\Quelt"},
        {"REG_DWORD", REG_DWORD, {1, 0, 0, 0}, false, u""},
        {"over 4096 bytes", REG_SZ, Wide(std::u16string(2048, u'x') + u'\0'), false, u""},
        {"4096 bytes", REG_SZ, Wide(std::u16string(2047, u'x') + u'\0'), true, std::u16string(2047, u'x')},
    };
    for (const auto& c : cases)
    {
        WriteValue(HKEY_CURRENT_USER, u"Software\\Strings", u"Value", c.type, c.data);
        // This marker shows that a failed read leaves out alone, which an empty string could not
        // tell apart from an empty result.
        std::u16string out = u"untouched";
        EXPECT_EQ(ReadRegistryStringW(HKEY_CURRENT_USER, u"Software\\Strings", u"Value", out, false), c.found)
            << c.what;
        EXPECT_EQ(out, c.found ? c.expected : u"untouched") << c.what;
    }
    // The variable belongs to the whole process and would otherwise stay set for later tests.
    unsetenv("QUELT_REGISTRY_TEST_FOLDER");
}

TEST_F(RegistryUtilitiesTest, AnyRootTriesTheUserTheMachineAndTheClassesInTurn)
{
    EXPECT_EQ(ReadRegistryStringAnyRoot(u"Software\\Roots", u"Value", nullptr, false), u"");
    EXPECT_EQ(ReadRegistryStringAnyRoot(u"Software\\Roots", u"Value", u"fallback", false), u"fallback");
    // The roots are filled in the reverse of the search order, so each new value has to take over
    // from the one found before.
    WriteValue(HKEY_CLASSES_ROOT, u"Software\\Roots", u"Value", REG_SZ, Wide(std::u16string(u"classes\0", 8)));
    EXPECT_EQ(ReadRegistryStringAnyRoot(u"Software\\Roots", u"Value", nullptr, false), u"classes");
    WriteValue(HKEY_LOCAL_MACHINE, u"Software\\Roots", u"Value", REG_SZ, Wide(std::u16string(u"machine\0", 8)));
    EXPECT_EQ(ReadRegistryStringAnyRoot(u"Software\\Roots", u"Value", nullptr, false), u"machine");
    // A user value of another type does not hide the machine's.
    WriteValue(HKEY_CURRENT_USER, u"Software\\Roots", u"Value", REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(ReadRegistryString("Software\\Roots", "Value", "", false), "machine");
    WriteValue(HKEY_CURRENT_USER, u"Software\\Roots", u"Value", REG_SZ, Wide(std::u16string(u"user\0", 5)));
    EXPECT_EQ(ReadRegistryString("Software\\Roots", "Value", "", false), "user");
}
} // namespace
