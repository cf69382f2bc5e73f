#include "Runtime/Platform/Windows/Clipboard.h"

#include "Compat/Win32/Win32Clipboard.h"

#include <cstring>
#include <vector>

QueltStr GetClipboardText()
{
    QueltStr result;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return result;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const char16_t* text = data != nullptr ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
    if (text != nullptr)
    {
        // Up to the first zero, and never past the block: text another
        // program put there need not end in one.
        const size_t capacity = GlobalSize(data) / sizeof(char16_t);
        size_t n = 0;
        while (n < capacity && text[n] != 0)
            ++n;
        if (n > 0)
        {
            std::vector<char> buffer(4 * n + 1, '\0');
            if (WideCharToMultiByte(CP_UTF8, 0, text, int(n), buffer.data(), int(4 * n), nullptr, nullptr) > 0)
                result = buffer.data();
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return result;
}

void SetClipboardText(const QueltStr& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    const size_t n = text.size();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2 * n + 2);
    if (memory != nullptr)
    {
        char16_t* units = static_cast<char16_t*>(GlobalLock(memory));
        // Surrogate pairs kept; text that is not UTF-8 goes on as an empty
        // text.
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, units, int(n + 1)) == 0)
            units[0] = 0;
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
}
