/*
 * Checks the registry store from both sides: values go in through m_Prefs and are inspected with
 * direct registry calls, or are planted raw and read back through m_Prefs. The fixture's names
 * come from globals through TestNames, so a test moves the same m_Prefs to another game by
 * assigning gCompany or gProduct. Registry content lives in files under m_Folder, which lets tests
 * compare listings and damage a value on disk. The last test goes through the PlayerPrefs
 * functions and the installed store instead of m_Prefs.
 */
#include "Runtime/Platform/Windows/PlayerPrefs/RegistryPlayerPrefs.h"

#include "Compat/Win32/RegistryForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

// The names the player settings would give.
bool gSettingsLoaded = true;
// Globals, because the store takes a plain function pointer, which cannot carry state of its own.
std::string gCompany = "Acme";
std::string gProduct = "Game";

// Fills in both names even when it returns false, so a test with unloaded settings shows that the
// return value decides, not empty names.
bool TestNames(QueltStr& company, QueltStr& product)
{
    company = gCompany.c_str();
    product = gProduct.c_str();
    return gSettingsLoaded;
}

// `status` is that of opening the key or, once open, of the query; type and data count only when
// it is ERROR_SUCCESS.
struct Raw
{
    LONG status;
    DWORD type;
    Bytes data;
};

class RegistryPlayerPrefsTest : public ::testing::Test
{
protected:
    // The globals outlive a fixture, so names changed by one test are put back before the next.
    void SetUp() override
    {
        gSettingsLoaded = true;
        gCompany = "Acme";
        gProduct = "Game";
    }

    // Widens character by character, which is right for ASCII names only.
    static std::u16string StorePath(const std::string& company = "Acme", const std::string& product = "Game")
    {
        const std::string path = "Software\\" + company + "\\" + product;
        return std::u16string(path.begin(), path.end());
    }
    // Opens for reading, so the probe does not create the key it asks about.
    static bool StoreExists(const std::string& company = "Acme", const std::string& product = "Game")
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, StorePath(company, product).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The value as the registry holds it, by its ANSI name.
    static Raw ReadRaw(const std::string& name)
    {
        Raw raw{0, REG_NONE, {}};
        HKEY key = nullptr;
        raw.status = RegOpenKeyExW(HKEY_CURRENT_USER, StorePath().c_str(), 0, KEY_READ, &key);
        // No key was opened, so there is nothing to close.
        if (raw.status != ERROR_SUCCESS)
            return raw;
        // A value above 256 bytes would fail the query and come back without data.
        BYTE buffer[256];
        DWORD size = sizeof(buffer);
        raw.status = RegQueryValueExA(key, name.c_str(), nullptr, &raw.type, buffer, &size);
        if (raw.status == ERROR_SUCCESS)
            raw.data.assign(buffer, buffer + size);
        RegCloseKey(key);
        return raw;
    }
    // Creates the store key when missing, so a test can plant values before any setter has run. A
    // failed ASSERT leaves this helper, not the test that called it.
    static void WriteRaw(const std::string& name, DWORD type, const Bytes& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, StorePath().c_str(), &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Stores UTF-16 through the wide call, so that the store's ANSI read has to convert the text
    // to the code page.
    static void WriteRawWide(const std::u16string& name, DWORD type, const std::u16string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, StorePath().c_str(), &key), ERROR_SUCCESS);
        // The size is in bytes, two for each UTF-16 unit, including a zero the text carries.
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.data()),
                                 DWORD(text.size() * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    TestRegistryFolder m_Folder;
    // Asks TestNames at each operation, so a change of the globals takes effect on the next call.
    RegistryPlayerPrefs m_Prefs{&TestNames};
};

// Expected names are literal, so a change of the hash cannot pass unnoticed. For C3 A9, the first
// byte extends to FFFFFFC3 and flips the upper bits as well; the second flips them again after the
// multiplication, which ends at 5859471. The empty key leaves the start value 5381.
TEST(PlayerPrefsNames, HashedNamesUseTheSignExtendedBytes)
{
    const struct
    {
        const char* key;
        const char* hashed;
    } cases[] = {
        {"abc", "abc_h193409669"},
        {"", "_h5381"},
        // e acute in UTF-8 (C3 A9); unsigned bytes would give 5857935.
        {"\xC3\xA9", "\xC3\xA9_h5859471"},
        // y diaeresis and the euro sign; unsigned bytes would give 63465461.
        {"\xC3\xBF\xE2\x82\xAC", "\xC3\xBF\xE2\x82\xAC_h4176218357"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerPrefs::GetHashedValueName(c.key), c.hashed) << c.key;
}

TEST_F(RegistryPlayerPrefsTest, IntegersAreFourBytesAndFloatsEightUnderDword)
{
    ASSERT_FALSE(StoreExists());
    EXPECT_TRUE(m_Prefs.SetInt("abc", 5));
    EXPECT_TRUE(StoreExists()) << "the company and product keys are made";
    // The hashed name is spelled out here, so this check does not lean on GetHashedValueName.
    const Raw i = ReadRaw("abc_h193409669");
    EXPECT_EQ(i.status, ERROR_SUCCESS);
    EXPECT_EQ(i.type, REG_DWORD);
    EXPECT_EQ(i.data, Bytes({0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ReadRaw("abc").status, ERROR_FILE_NOT_FOUND) << "the plain name is never written";

    EXPECT_TRUE(m_Prefs.SetFloat("half", 0.5f));
    const Raw f = ReadRaw(PlayerPrefs::GetHashedValueName("half").c_str());
    EXPECT_EQ(f.type, REG_DWORD);
    // 0.5 as a double is 3FE0000000000000, lowest byte first.
    EXPECT_EQ(f.data, Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F}));

    EXPECT_TRUE(m_Prefs.SetInt("negative", -2));
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName("negative").c_str()).data, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(m_Prefs.GetInt("abc", 0), 5);
    EXPECT_EQ(m_Prefs.GetInt("negative", 0), -2);
    EXPECT_EQ(m_Prefs.GetFloat("half", 0.0f), 0.5f);
    EXPECT_TRUE(m_Prefs.SetFloat("third", 1.0f / 3.0f));
    // Exact equality is meant: one third is rounded as a float, and widening to a double and back
    // loses nothing more.
    EXPECT_EQ(m_Prefs.GetFloat("third", 0.0f), 1.0f / 3.0f);
}

TEST_F(RegistryPlayerPrefsTest, KeysBeyondAsciiKeepTheirBytes)
{
    const QueltStr key("\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(m_Prefs.SetInt(key, 7));
    EXPECT_TRUE(m_Prefs.SetString("\xE2\x82\xAC", "cr\xC3\xA8me"));
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName(key).c_str()).data, Bytes({7, 0, 0, 0}));
    EXPECT_EQ(m_Prefs.GetInt(key, 0), 7);
    EXPECT_TRUE(m_Prefs.HasKey(key));
    EXPECT_FALSE(m_Prefs.HasKey("\xC3\x89t\xC3\x89")) << "E acute upper case is another key";
    EXPECT_EQ(m_Prefs.GetString("\xE2\x82\xAC", ""), "cr\xC3\xA8me") << "binary strings keep their UTF-8 bytes";
}

TEST_F(RegistryPlayerPrefsTest, ValuesUnderThePlainNameAreFoundAndKept)
{
    // An integer under REG_BINARY and a float under REG_DWORD: numbers are accepted under either
    // type.
    WriteRaw("old int", REG_BINARY, {9, 0, 0, 0});
    WriteRaw("old float", REG_DWORD, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
    WriteRaw("old text", REG_BINARY, {'o', 'l', 'd', 0});
    EXPECT_EQ(m_Prefs.GetInt("old int", 0), 9);
    // The bytes are the double 3FF8000000000000, which is 1.5.
    EXPECT_EQ(m_Prefs.GetFloat("old float", 0.0f), 1.5f);
    EXPECT_EQ(m_Prefs.GetString("old text", ""), "old");
    EXPECT_TRUE(m_Prefs.HasKey("old int"));

    // Writes the hashed name alone, so from here two values exist for one key, 10 hashed and 9
    // plain.
    EXPECT_TRUE(m_Prefs.SetInt("old int", 10));
    EXPECT_EQ(m_Prefs.GetInt("old int", 0), 10) << "the hashed name comes first";
    EXPECT_EQ(ReadRaw("old int").data, Bytes({9, 0, 0, 0})) << "the plain value stays";

    // Were the plain value left behind, the key would come back as 9.
    m_Prefs.DeleteKey("old int");
    EXPECT_EQ(ReadRaw("old int").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName("old int").c_str()).status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(m_Prefs.HasKey("old int"));
    EXPECT_TRUE(m_Prefs.HasKey("old float"));
}

TEST_F(RegistryPlayerPrefsTest, IntegersAndFloatsAreToldApartBySize)
{
    EXPECT_TRUE(m_Prefs.SetInt("n", 3));
    EXPECT_TRUE(m_Prefs.SetFloat("f", 2.5f));
    float f = 0.0f;
    // The 4 stored bytes fit the 8-byte buffer and the query succeeds; the size comparison is what
    // rejects them.
    EXPECT_FALSE(m_Prefs.TryGetFloat("n", -1.0f, f));
    EXPECT_EQ(f, -1.0f);
    int i = 0;
    // The other way round the query itself fails, since 8 bytes do not fit in 4, and no plain
    // value exists to fall back to.
    EXPECT_FALSE(m_Prefs.TryGetInt("f", -1, i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(m_Prefs.TryGetInt("n", -1, i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(m_Prefs.TryGetFloat("f", -1.0f, f));
    EXPECT_EQ(f, 2.5f);

    // A hashed value too large for the read falls back to the plain name,
    // then to the default.
    EXPECT_TRUE(m_Prefs.SetString("mixed", "a string"));
    // "a string" takes 9 bytes with its zero, too many for an integer or a float.
    EXPECT_EQ(m_Prefs.GetInt("mixed", -7), -7);
    WriteRaw("mixed", REG_DWORD, {4, 0, 0, 0});
    EXPECT_EQ(m_Prefs.GetInt("mixed", -7), 4);
    // The hashed string does not fit 8 bytes either, so the plain value is read, and its 4 bytes
    // are the wrong size for a float.
    EXPECT_EQ(m_Prefs.GetFloat("mixed", -7.0f), -7.0f);
    // Other types are not numbers, whatever their size.
    WriteRaw(PlayerPrefs::GetHashedValueName("typed").c_str(), REG_QWORD, {1, 0, 0, 0});
    // The size is right for an integer, so the type alone rejects it.
    EXPECT_EQ(m_Prefs.GetInt("typed", -7), -7);
}

// A case with `wide` set is written from `text`, the others from `data`. Binary bytes are taken as
// UTF-8 up to a zero or the end. REG_SZ passes only if its converted bytes are ASCII: the accented
// text does not, while a character the code page lacks has already become "?", which does.
TEST_F(RegistryPlayerPrefsTest, StringsAreReadByTheirStoredType)
{
    const struct
    {
        const char* what;
        bool wide;
        DWORD type;
        Bytes data;
        std::u16string text;
        const char* expected;
    } cases[] = {
        {"binary", false, REG_BINARY, {'a', 'b', 'c', 0}, u"", "abc"},
        {"binary with an inner zero", false, REG_BINARY, {'a', 'b', 0, 'c', 'd', 0}, u"", "ab"},
        {"binary without a zero", false, REG_BINARY, {'x', 'y', 'z'}, u"", "xyz"},
        {"binary UTF-8", false, REG_BINARY, {0xC3, 0xA9, 0}, u"", "\xC3\xA9"},
        {"empty binary", false, REG_BINARY, {}, u"", "<default>"},
        {"ASCII REG_SZ", true, REG_SZ, {}, std::u16string(u"hello\0", 6), "hello"},
        {"REG_SZ with a byte above ASCII", true, REG_SZ, {}, std::u16string(u"caf\u00E9\0", 5), "<default>"},
        {"REG_SZ beyond the code page", true, REG_SZ, {}, std::u16string(u"\u4E2D\0", 2), "?"},
        {"dword", false, REG_DWORD, {1, 0, 0, 0}, u"", "<default>"},
        {"expandable", true, REG_EXPAND_SZ, {}, std::u16string(u"x\0", 2), "<default>"},
    };
    for (const auto& c : cases)
    {
        // The description doubles as the key, so each case has a value of its own.
        const QueltStr key(c.what);
        const std::string hashed = PlayerPrefs::GetHashedValueName(key).c_str();
        if (c.wide)
            WriteRawWide(std::u16string(hashed.begin(), hashed.end()), c.type, c.text);
        else
            WriteRaw(hashed, c.type, c.data);
        EXPECT_EQ(m_Prefs.GetString(key, "<default>"), c.expected) << c.what;
    }
}

TEST_F(RegistryPlayerPrefsTest, AStringIsStoredWholeAndReadUpToItsFirstZero)
{
    // The explicit length keeps the inner zero, which a plain literal would end at.
    EXPECT_TRUE(m_Prefs.SetString("z", QueltStr("a\0b", 3)));
    const Raw raw = ReadRaw(PlayerPrefs::GetHashedValueName("z").c_str());
    EXPECT_EQ(raw.type, REG_BINARY);
    EXPECT_EQ(raw.data, Bytes({'a', 0, 'b', 0}));
    EXPECT_EQ(m_Prefs.GetString("z", "<default>"), "a");
    EXPECT_TRUE(m_Prefs.SetString("empty", ""));
    // The single zero byte is what lets an empty string differ from a missing one below.
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName("empty").c_str()).data, Bytes({0}));
    EXPECT_EQ(m_Prefs.GetString("empty", "<default>"), "");
    EXPECT_EQ(m_Prefs.GetString("missing", "<default>"), "<default>");
}

TEST_F(RegistryPlayerPrefsTest, WithoutUsableNamesNothingIsStoredOrFound)
{
    // Acme's game has a value, which none of the names below may reach.
    WriteRaw(PlayerPrefs::GetHashedValueName("k").c_str(), REG_DWORD, {1, 0, 0, 0});
    // Listing taken before the cases; an equal listing after each one shows that no key was made
    // and no value removed.
    const std::vector<std::string> before = TestRegistryFolder::Entries(m_Folder.Path());
    const struct
    {
        const char* what;
        bool loaded;
        const char* company;
        const char* product;
        // Unloaded settings make DeleteAll return silently; names that do not convert to UTF-16
        // make it log.
        bool deleteAllLogs;
    } cases[] = {
        {"no player settings", false, "Acme", "Game", false},
        {"company not UTF-8", true, "Ac\xFFme", "Game", true},
        {"company cut inside a character", true, "Acme\xE2\x82", "Game", true},
        {"product cut inside a character", true, "Acme", "Game\xE2\x82", true},
    };
    for (const auto& c : cases)
    {
        gSettingsLoaded = c.loaded;
        gCompany = c.company;
        gProduct = c.product;
        LogCapture log;
        EXPECT_FALSE(m_Prefs.SetInt("k", 2)) << c.what;
        EXPECT_FALSE(m_Prefs.SetFloat("k", 2.0f)) << c.what;
        EXPECT_FALSE(m_Prefs.SetString("k", "2")) << c.what;
        EXPECT_EQ(m_Prefs.GetInt("k", -1), -1) << c.what;
        EXPECT_EQ(m_Prefs.GetString("k", "d"), "d") << c.what;
        EXPECT_FALSE(m_Prefs.HasKey("k")) << c.what;
        // Opening for writing would normally create the store key; with unusable names it must
        // fail before that.
        m_Prefs.DeleteKey("k");
        // Counted before DeleteAll, as the other operations fail without a message.
        EXPECT_EQ(log.Count(), 0u) << c.what;
        m_Prefs.DeleteAll();
        EXPECT_EQ(log.Contains("Failed to convert keyname to UTF16 and couldn't delete it."), c.deleteAllLogs)
            << c.what;
        EXPECT_EQ(TestRegistryFolder::Entries(m_Folder.Path()), before) << c.what;
    }
}

TEST_F(RegistryPlayerPrefsTest, AFailedValueWriteIsReportedAsAFailure)
{
    ASSERT_TRUE(m_Prefs.SetInt("k", 1));
    // Something that is not a value where the value's file would go.
    const std::vector<std::string> files = TestRegistryFolder::ValueFiles(m_Folder.Path());
    ASSERT_EQ(files.size(), 1u);
    // A directory takes the place of the value's file, so the value can be neither written nor
    // read, while the key around it still works.
    ASSERT_EQ(unlink(files[0].c_str()), 0);
    ASSERT_EQ(mkdir(files[0].c_str(), 0700), 0);
    EXPECT_FALSE(m_Prefs.SetInt("k", 2));
    EXPECT_FALSE(m_Prefs.SetFloat("k", 2.0f));
    EXPECT_FALSE(m_Prefs.SetString("k", "2"));
    EXPECT_EQ(m_Prefs.GetInt("k", -1), -1) << "and reads as missing";
    // The failure belongs to one value; another in the same key is still written.
    EXPECT_TRUE(m_Prefs.SetInt("other", 3));
}

TEST_F(RegistryPlayerPrefsTest, ADamagedValueReadsAsMissing)
{
    ASSERT_TRUE(m_Prefs.SetInt("k", 1));
    const std::vector<std::string> files = TestRegistryFolder::ValueFiles(m_Folder.Path());
    ASSERT_EQ(files.size(), 1u);
    // Cuts the file short, so that reading the value fails although its file is there.
    ASSERT_EQ(truncate(files[0].c_str(), 12), 0);
    EXPECT_EQ(m_Prefs.GetInt("k", -1), -1);
    EXPECT_FALSE(m_Prefs.HasKey("k"));
    // Writing over the damaged value makes it readable again.
    EXPECT_TRUE(m_Prefs.SetInt("k", 4));
    EXPECT_EQ(m_Prefs.GetInt("k", -1), 4);
}

TEST_F(RegistryPlayerPrefsTest, DeleteAllRemovesOnlyThisGame)
{
    ASSERT_TRUE(m_Prefs.SetInt("k", 1));
    // Three stores result: Acme\Game, Acme\Other and Rival\Other, so both a sibling product and
    // another company could show damage.
    gProduct = "Other";
    ASSERT_TRUE(m_Prefs.SetInt("k", 2));
    gCompany = "Rival";
    ASSERT_TRUE(m_Prefs.SetInt("k", 3));
    gCompany = "Acme";
    gProduct = "Game";
    {
        LogCapture log;
        m_Prefs.DeleteAll();
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_FALSE(StoreExists("Acme", "Game"));
    // Survives because DeleteAll opens the Acme key and deletes just the product below it.
    EXPECT_TRUE(StoreExists("Acme", "Other"));
    EXPECT_TRUE(StoreExists("Rival", "Other"));
    EXPECT_EQ(m_Prefs.GetInt("k", -1), -1);
    // Nothing to delete: silent.
    gCompany = "Nobody";
    LogCapture log;
    // The company key does not exist, so opening it fails and DeleteAll returns before deleting.
    m_Prefs.DeleteAll();
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RegistryPlayerPrefsTest, DeleteAllRefusesAnEmptyCompanyOrProductName)
{
    ASSERT_TRUE(m_Prefs.SetInt("k", 1));
    gProduct = "Other";
    ASSERT_TRUE(m_Prefs.SetInt("k", 2));
    const struct
    {
        const char* company;
        const char* product;
    } cases[] = {{"Acme", ""}, {"", "Acme"}, {"", ""}};
    // An empty product would name the whole Acme key. An empty company with product "Acme" would
    // reach that same key from Software, taking both games with it, so both stores are checked
    // after each case.
    for (const auto& c : cases)
    {
        gCompany = c.company;
        gProduct = c.product;
        LogCapture log;
        m_Prefs.DeleteAll();
        EXPECT_EQ(log.Count(), 1u) << c.company << "/" << c.product;
        EXPECT_TRUE(log.Contains("nothing was deleted")) << c.company << "/" << c.product;
        EXPECT_TRUE(StoreExists("Acme", "Game")) << c.company << "/" << c.product;
        EXPECT_TRUE(StoreExists("Acme", "Other")) << c.company << "/" << c.product;
    }
}

TEST_F(RegistryPlayerPrefsTest, DeleteKeyOfAGameWithoutPreferencesMakesItsEmptyKey)
{
    ASSERT_FALSE(StoreExists());
    // Deleting opens the store for writing, which creates the key even though there is no value to
    // remove.
    m_Prefs.DeleteKey("anything");
    EXPECT_TRUE(StoreExists());
    EXPECT_TRUE(TestRegistryFolder::ValueFiles(m_Folder.Path()).empty());
}

TEST_F(RegistryPlayerPrefsTest, TheStoreFollowsTheRegistryInIgnoringTheCaseOfKeyNames)
{
    ASSERT_TRUE(m_Prefs.SetInt("k", 1));
    // The store passes the names on unchanged, so it is the registry that matches ACME\game to
    // Acme\Game.
    gCompany = "ACME";
    gProduct = "game";
    EXPECT_EQ(m_Prefs.GetInt("k", -1), 1);
}

TEST_F(RegistryPlayerPrefsTest, TheInstalledStoreAnswersTheCallSites)
{
    // Goes to the in-memory store, as nothing is installed yet; the 5 must still be there after
    // the uninstall.
    PlayerPrefs::SetInt("k", 5);
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName("k").c_str()).status, ERROR_FILE_NOT_FOUND);
    InstallRegistryPlayerPrefs(&TestNames);
    EXPECT_TRUE(PlayerPrefs::SetInt("k", 6));
    EXPECT_EQ(ReadRaw(PlayerPrefs::GetHashedValueName("k").c_str()).data, Bytes({6, 0, 0, 0}));
    EXPECT_EQ(PlayerPrefs::GetInt("k", 0), 6);
    UninstallRegistryPlayerPrefs();
    EXPECT_EQ(PlayerPrefs::GetInt("k", 0), 5) << "the memory store is back";
    // The in-memory store outlives this test, so its value is cleared for those that follow.
    PlayerPrefs::DeleteAll();
}
} // namespace
