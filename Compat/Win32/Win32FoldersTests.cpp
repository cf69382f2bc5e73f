/*
 * Checks which folder is chosen and how the buffer is filled, through Ask. The fixture saves the
 * two environment variables and restores them, with the default folder, after each test.
 */
#include "Compat/Win32/Win32Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
std::string Ask(UINT size, UINT& result)
{
    // Filled with '#', so that characters never written can be told from real ones; an untouched
    // buffer comes back as "".
    std::u16string buffer(size, u'#');
    result = GetWindowsDirectoryW(size != 0 ? buffer.data() : nullptr, size);
    std::string out;
    for (UINT i = 0; i < size && buffer[i] != 0 && buffer[i] != u'#'; ++i)
        out.push_back(char(buffer[i]));
    return out;
}

class WindowsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        // Remembers unset apart from empty, so TearDown can unset the variable again.
        m_HadData = data != nullptr;
        if (m_HadData)
            m_Data = data;
        const char* home = std::getenv("HOME");
        m_HadHome = home != nullptr;
        if (m_HadHome)
            m_Home = home;
    }
    void TearDown() override
    {
        SetWindowsDirectoryFolder("");
        if (m_HadData)
            setenv("XDG_DATA_HOME", m_Data.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (m_HadHome)
            setenv("HOME", m_Home.c_str(), 1);
        else
            unsetenv("HOME");
    }
    bool m_HadData = false, m_HadHome = false;
    std::string m_Data, m_Home;
};

TEST_F(WindowsFolderTest, TheDefaultFollowsTheDataFolderAndASetFolderWins)
{
    setenv("XDG_DATA_HOME", "/data/home", 1);
    UINT result = 0;
    EXPECT_EQ(Ask(260, result), "/data/home/quelt/Windows");
    // The length without the terminator.
    EXPECT_EQ(result, 24u);
    // A relative data folder is not one.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(Ask(260, result), "/home/player/.local/share/quelt/Windows");
    // The trailing "/" must go, which leaves 8 characters.
    SetWindowsDirectoryFolder("/tmp/win/");
    EXPECT_EQ(Ask(260, result), "/tmp/win");
    EXPECT_EQ(result, 8u);
}

TEST_F(WindowsFolderTest, AShortBufferGetsTheSizeItNeedsAndNothingWritten)
{
    SetWindowsDirectoryFolder("/tmp/win");
    UINT result = 0;
    // One short: the text fits but its terminator doesn't.
    EXPECT_EQ(Ask(8, result), "");
    EXPECT_EQ(result, 9u);
    // Size 0 also passes a null buffer, the usual way to ask for the size.
    EXPECT_EQ(Ask(0, result), "");
    EXPECT_EQ(result, 9u);
    EXPECT_EQ(Ask(9, result), "/tmp/win");
    EXPECT_EQ(result, 8u);
}
} // namespace
