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
#include <vector>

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

// A copy of a TrueType file whose names (family and style) are replaced: a
// new "name" table appended, the table directory pointed at it.
inline std::vector<char> RenameTrueTypeFont(std::vector<char> font, const std::string& family, const std::string& style)
{
    auto u16 = [&](size_t at) { return unsigned(uint8_t(font[at]) << 8 | uint8_t(font[at + 1])); };
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            font[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    const std::string full = family + " " + style;
    const std::string names[] = {family, style, full, family + "-" + style};
    const unsigned ids[] = {1, 2, 4, 6};
    std::vector<char> table;
    auto add16 = [&](unsigned v)
    {
        table.push_back(char(v >> 8));
        table.push_back(char(v & 0xFF));
    };
    add16(0);
    add16(4);
    add16(6 + 12 * 4);
    unsigned offset = 0;
    for (int i = 0; i < 4; ++i)
    {
        add16(3), add16(1), add16(0x409), add16(ids[i]);
        add16(unsigned(names[i].size() * 2)), add16(offset);
        offset += unsigned(names[i].size() * 2);
    }
    for (const std::string& n : names)
        for (char c : n)
            add16(unsigned(uint8_t(c)));
    while (font.size() % 4)
        font.push_back(0);
    const size_t at = font.size();
    font.insert(font.end(), table.begin(), table.end());
    const unsigned tables = u16(4);
    for (unsigned t = 0; t < tables; ++t)
    {
        const size_t record = 12 + 16 * size_t(t);
        if (std::string(&font[record], 4) == "name")
        {
            put32(record + 8, uint32_t(at));
            put32(record + 12, uint32_t(table.size()));
        }
    }
    return font;
}

const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// A static font of 5-unit cells from ' ' to 'z', the space without a quad:
// size 10, line spacing 12, ascent 8, tracking 1.
inline void FillMonospaceTestFont(Font& font)
{
    font.Reset();
    font.m_FontSize = 10;
    font.m_LineSpacing = 12.0f;
    font.m_Ascent = 8.0f;
    font.m_Tracking = 1.0f;
    std::vector<CharacterInfo> glyphs;
    for (uint32_t c = ' '; c <= 'z'; ++c)
    {
        CharacterInfo r;
        r.index = c;
        r.advance = 5.0f;
        r.vert = c == ' ' ? Rectf(0, 0, 0, 0) : Rectf(0, 0, 5, -10);
        glyphs.push_back(r);
    }
    font.m_CharacterRects = glyphs;
    font.BuildCharacterLookup();
}

class FontTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        // The class start-up of the player's module registration, which the
        // object model's test set-up leaves out.
        if (GetFreeTypeLibrary() == nullptr)
            Font::InitializeClass();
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
