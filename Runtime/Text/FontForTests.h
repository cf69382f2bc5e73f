#pragma once
// Tests of fonts: a fixture that produces fonts, textures and materials and
// destroys them, a time manager whose rendered frame count a test advances,
// and a folder of its own for font files and the Windows folder.

#include "Compat/Win32/Win32Folders.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string MakeFontTestFolder()
{
    std::string pattern = ::testing::TempDir() + "quelt-font-XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

inline void RemoveFontTestFolder(const std::string& folder)
{
    if (!folder.empty())
        std::system(("rm -rf '" + folder + "'").c_str());
}

inline std::vector<char> ReadFontFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFontFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

class FontTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Folder = MakeFontTestFolder();
        mkdir((m_Folder + "/Windows").c_str(), 0700);
        mkdir((m_Folder + "/Windows/Fonts").c_str(), 0700);
        SetWindowsDirectoryFolder(m_Folder + "/Windows");
        ResetSystemFontMapForTests();
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time = Make<TimeManager>();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        ProducedObjectsTestBase::TearDown();
        SetWindowsDirectoryFolder("");
        ResetSystemFontMapForTests();
        RemoveFontTestFolder(m_Folder);
    }
    std::string FontsFolder() const { return m_Folder + "/Windows/Fonts/"; }
    // A copy of a Debian DejaVu file under the given name in the fonts folder.
    void InstallDejaVu(const char* file, const std::string& as)
    {
        WriteFontFile(FontsFolder() + as, ReadFontFile(std::string(kDejaVuFolder) + file));
    }
    void NextFrame() { m_Time->Update(); }
    int Frame() const { return m_Time->GetRenderedFrameCount(); }

    std::string m_Folder;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};
