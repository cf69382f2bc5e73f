/*
 * Names the Windows folder and hands it out in UTF-16. A folder that was set wins; otherwise the
 * environment is asked on each call, so a change there shows at once.
 */
#include "Compat/Win32/Win32Folders.h"

#include <cstdlib>

namespace
{
std::string gWindowsFolder;

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = text[i];
        uint32_t code = c;
        int extra = 0;
        if (c >= 0xF0)
            code = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            code = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            code = c & 0x1F, extra = 1;
        ++i;
        // Stops at the end of the text, so a sequence cut short isn't read past it.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            code = (code << 6) | (uint32_t(text[i]) & 0x3F);
        if (code >= 0x10000)
        {
            // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, giving 0xD83D and
            // 0xDE00.
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            out.push_back(char16_t(code));
        }
    }
    return out;
}
} // namespace

void SetWindowsDirectoryFolder(const std::string& folder)
{
    gWindowsFolder = folder;
    // A lone "/" is kept, as it is the root.
    while (gWindowsFolder.size() > 1 && gWindowsFolder.back() == '/')
        gWindowsFolder.pop_back();
}

std::string GetWindowsDirectoryFolder()
{
    if (!gWindowsFolder.empty())
        return gWindowsFolder;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/quelt/Windows";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/quelt/Windows";
    return std::string();
}

UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size)
{
    const std::u16string folder = Utf8ToUtf16(GetWindowsDirectoryFolder());
    if (folder.empty())
        return 0;
    // The terminator counts: 8 characters need a size of 9, and a smaller buffer stays untouched.
    if (buffer == nullptr || folder.size() + 1 > size)
        return UINT(folder.size() + 1);
    for (size_t i = 0; i < folder.size(); ++i)
        buffer[i] = folder[i];
    buffer[folder.size()] = 0;
    return UINT(folder.size());
}
