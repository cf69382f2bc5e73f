// The window procedure's input-method hook: composition text for the input
// manager, committed text as typed characters.
#include "Compat/Win32/Win32Ime.h"
#include "Runtime/Platform/Windows/Input/InputEventsFromMessages.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include <vector>

namespace
{
std::u16string ReadImeString(HIMC context, DWORD index)
{
    // The first call has no buffer and returns the length in bytes; zero means no text and
    // negative values are errors. The second call fills the buffer, and the text is cut to what
    // was really read.
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return {};
    std::u16string text(size_t(bytes) / sizeof(char16_t), u'\0');
    const LONG read = ImmGetCompositionStringW(context, index, text.data(), DWORD(text.size() * sizeof(char16_t)));
    text.resize(read > 0 ? size_t(read) / sizeof(char16_t) : 0);
    return text;
}

// The whole text at once, so that the two halves of a pair make one
// character; a half without its partner adds nothing.
QueltStr Utf16ToUtf8String(const std::u16string& text)
{
    QueltStr out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            // Only the lone high half is skipped; the unit after it is examined on its own in the
            // next round.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                continue;
            // The increment consumes the low half as well. D83D DE00 gives 10000 + F400 + 200 =
            // 1F600 in hexadecimal.
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
            continue;
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
        {
            // Two bytes carry 5 and 6 bits: E9 becomes C3 A9.
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: 20AC becomes E2 82 AC.
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        else
        {
            // Four bytes carry 3, 6, 6 and 6 bits: 1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

void CommitTypedText(HWND window, InputManager& manager, const std::u16string& text)
{
    // Events go out per UTF-16 unit, so a surrogate pair makes two of them, while the input string
    // receives the pair as one character.
    for (char16_t unit : text)
        QueueInputEventFromMessage(window, WM_CHAR, WPARAM(unit), 1);
    manager.GetInputString() += Utf16ToUtf8String(text);
}
} // namespace

// True means that the message is dealt with and *result is set. On false *result is left alone,
// even where the message has changed the input manager.
bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        return false;
    HIMC context = ImmGetContext(window);
    if (context == nullptr)
    {
        // A window without a context gets the default one back, and then the request is repeated.
        ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
        context = ImmGetContext(window);
    }
    bool handled = false;
    switch (message)
    {
    case WM_IME_STARTCOMPOSITION:
        *result = 0;
        handled = true;
        break;
    case WM_IME_COMPOSITION:
        // The composition is replaced, not extended, and becomes empty when there is no
        // composition text. One message may carry both this and a committed result, so the result
        // flag is tested separately.
        manager->GetCompositionString() = Utf16ToUtf8String(ReadImeString(context, GCS_COMPSTR));
        if (DWORD(lParam) & GCS_RESULTSTR)
            CommitTypedText(window, *manager, ReadImeString(context, GCS_RESULTSTR));
        *result = 0;
        handled = true;
        break;
    case WM_IME_ENDCOMPOSITION:
        manager->GetCompositionString().clear();
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!manager->GetCompositionString().empty())
        {
            // A click ends the composition by committing what has been composed so far. The text
            // must be read before the calls below close the input method and empty it. The click
            // itself stays unhandled.
            CommitTypedText(window, *manager, ReadImeString(context, GCS_COMPSTR));
            ImmSetOpenStatus(context, FALSE);
            ImmSetCompositionStringW(context, SCS_SETSTR, u"", 0, u"", 0);
        }
        break;
    case WM_IME_NOTIFY:
        if (wParam == IMN_SETCONVERSIONMODE)
        {
            DWORD conversion = 0, sentence = 0;
            if (ImmGetConversionStatus(context, &conversion, &sentence))
                manager->SetIMEIsSelected((conversion & IME_CMODE_NATIVE) != 0);
        }
        // These three notifications are reported as handled only in fullscreen; in a window they
        // pass through.
        if (GetScreenManager().IsFullscreen() && (wParam == 3 || wParam == 4 || wParam == 5))
        {
            *result = 0;
            handled = true;
        }
        break;
    case WM_IME_REQUEST:
        if (wParam == IMR_QUERYCHARPOSITION && lParam != 0)
        {
            RECT rect = {};
            GetWindowRect(window, &rect);
            IMECHARPOSITION* position = reinterpret_cast<IMECHARPOSITION*>(lParam);
            // The cursor position is relative to the window, so its corner is added to get screen
            // coordinates, plus 30 downwards. A cursor at (100, 50) in a window at (200, 300)
            // gives (300, 380).
            position->pt.x = LONG(int(manager->GetCompositionCursorPos(0)) + rect.left);
            position->pt.y = LONG(int(manager->GetCompositionCursorPos(1)) + rect.top + 30);
            *result = 1;
            handled = true;
        }
        break;
    default:
        break;
    }
    // Every path through the switch ends here, so a context that was obtained is released exactly
    // once.
    if (context != nullptr)
        ImmReleaseContext(window, context);
    return handled;
}
