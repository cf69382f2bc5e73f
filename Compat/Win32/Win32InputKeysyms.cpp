/*
 * Translates X keysyms into the pieces a Windows key message is built from. One function gives the
 * virtual key with its extended flag and side key, another the character typed, and the last two
 * pack the LPARAM bits and split a character into UTF-16 units. None of them keeps state or calls
 * another, so a caller may use them in whatever order it needs. An unknown keysym yields 0, which
 * callers must read as no key or no character.
 */
#include "Compat/Win32/Win32InputKeysyms.h"

#include "Compat/Win32/Win32Input.h"

#include <X11/keysym.h>

// Contiguous keysym ranges are handled by offset, and the switch takes the keys that have no such
// run. Both letter cases land on the same key: 'q' is 16 past XK_a, so it gives 'A' + 16, which is
// 'Q'.
KeysymVirtualKey KeysymToVirtualKey(unsigned long keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return {int('A' + (keysym - XK_a)), false, 0};
    if (keysym >= XK_A && keysym <= XK_Z)
        return {int('A' + (keysym - XK_A)), false, 0};
    if (keysym >= XK_0 && keysym <= XK_9)
        return {int('0' + (keysym - XK_0)), false, 0};
    // Relies on both sides numbering F1 to F15 without gaps: XK_F15 is 14 past XK_F1, and VK_F1 +
    // 14 is 0x7E, VK_F15.
    if (keysym >= XK_F1 && keysym <= XK_F15)
        return {int(VK_F1 + (keysym - XK_F1)), false, 0};
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return {int(VK_NUMPAD0 + (keysym - XK_KP_0)), false, 0};
    switch (keysym)
    {
    case XK_BackSpace:
        return {VK_BACK, false, 0};
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return {VK_TAB, false, 0};
    case XK_Return:
        return {int(VK_RETURN), false, 0};
    // Shares VK_RETURN with the main Enter key, so the extended flag is all that tells the two
    // apart.
    case XK_KP_Enter:
        return {int(VK_RETURN), true, 0};
    case XK_Shift_L:
        return {VK_SHIFT, false, VK_LSHIFT};
    // Right Shift is not extended, unlike right Control and right Alt; only the side key separates
    // it from left Shift.
    case XK_Shift_R:
        return {VK_SHIFT, false, VK_RSHIFT};
    case XK_Control_L:
        return {VK_CONTROL, false, VK_LCONTROL};
    case XK_Control_R:
        return {VK_CONTROL, true, VK_RCONTROL};
    case XK_Alt_L:
    case XK_Meta_L:
        return {int(VK_MENU), false, VK_LMENU};
    case XK_Alt_R:
    case XK_Meta_R:
    // AltGr arrives as this keysym on many layouts and counts as the right Alt key.
    case XK_ISO_Level3_Shift:
        return {int(VK_MENU), true, VK_RMENU};
    case XK_Pause:
        return {VK_PAUSE, false, 0};
    case XK_Caps_Lock:
        return {VK_CAPITAL, false, 0};
    case XK_Escape:
        return {int(VK_ESCAPE), false, 0};
    case XK_space:
        return {VK_SPACE, false, 0};
    case XK_Prior:
        return {VK_PRIOR, true, 0};
    case XK_Next:
        return {VK_NEXT, true, 0};
    case XK_End:
        return {VK_END, true, 0};
    case XK_Home:
        return {VK_HOME, true, 0};
    case XK_Left:
        return {VK_LEFT, true, 0};
    case XK_Up:
        return {VK_UP, true, 0};
    case XK_Right:
        return {VK_RIGHT, true, 0};
    case XK_Down:
        return {VK_DOWN, true, 0};
    case XK_Print:
        return {VK_SNAPSHOT, true, 0};
    case XK_Insert:
        return {VK_INSERT, true, 0};
    case XK_Delete:
        return {VK_DELETE, true, 0};
    // The keypad's keys without num lock are the keypad's, not extended.
    case XK_KP_Prior:
        return {VK_PRIOR, false, 0};
    case XK_KP_Next:
        return {VK_NEXT, false, 0};
    case XK_KP_End:
        return {VK_END, false, 0};
    case XK_KP_Home:
        return {VK_HOME, false, 0};
    case XK_KP_Left:
        return {VK_LEFT, false, 0};
    case XK_KP_Up:
        return {VK_UP, false, 0};
    case XK_KP_Right:
        return {VK_RIGHT, false, 0};
    case XK_KP_Down:
        return {VK_DOWN, false, 0};
    case XK_KP_Insert:
        return {VK_INSERT, false, 0};
    case XK_KP_Delete:
        return {VK_DECIMAL, false, 0};
    case XK_KP_Begin:
        return {VK_CLEAR, false, 0};
    case XK_Super_L:
        return {VK_LWIN, true, 0};
    case XK_Super_R:
        return {VK_RWIN, true, 0};
    case XK_Menu:
        return {VK_APPS, true, 0};
    case XK_KP_Multiply:
        return {VK_MULTIPLY, false, 0};
    case XK_KP_Add:
        return {VK_ADD, false, 0};
    case XK_KP_Subtract:
        return {VK_SUBTRACT, false, 0};
    case XK_KP_Decimal:
        return {VK_DECIMAL, false, 0};
    // Unlike the other keypad operators, divide is extended, which sets it apart from the main
    // slash key.
    case XK_KP_Divide:
        return {VK_DIVIDE, true, 0};
    case XK_Num_Lock:
        return {VK_NUMLOCK, true, 0};
    case XK_Scroll_Lock:
        return {VK_SCROLL, false, 0};
    case XK_semicolon:
        return {VK_OEM_1, false, 0};
    case XK_equal:
        return {VK_OEM_PLUS, false, 0};
    case XK_comma:
        return {VK_OEM_COMMA, false, 0};
    case XK_minus:
        return {VK_OEM_MINUS, false, 0};
    case XK_period:
        return {VK_OEM_PERIOD, false, 0};
    case XK_slash:
        return {VK_OEM_2, false, 0};
    case XK_grave:
        return {VK_OEM_3, false, 0};
    case XK_bracketleft:
        return {VK_OEM_4, false, 0};
    case XK_backslash:
        return {VK_OEM_5, false, 0};
    case XK_bracketright:
        return {VK_OEM_6, false, 0};
    case XK_apostrophe:
        return {VK_OEM_7, false, 0};
    case XK_less:
        return {VK_OEM_102, false, 0};
    default:
        return {0, false, 0};
    }
}

// Latin-1 keysyms equal their code points, and keysyms of the form 0x01xxxxxx carry a code point
// in the low 24 bits. Keys outside both groups return straight from the switch, so the control
// rule further down does not touch them.
uint32_t KeysymToCodePoint(unsigned long keysym, bool control)
{
    uint32_t codePoint = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        codePoint = uint32_t(keysym);
    else if ((keysym & 0xff000000ul) == 0x01000000ul)
        codePoint = uint32_t(keysym & 0x00ffffff);
    else
        switch (keysym)
        {
        case XK_BackSpace:
            return 8;
        case XK_Tab:
            return 9;
        case XK_Return:
        case XK_KP_Enter:
            return 13;
        case XK_Escape:
            return 27;
        case XK_KP_Space:
            return ' ';
        case XK_KP_Multiply:
            return '*';
        case XK_KP_Add:
            return '+';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Decimal:
            return '.';
        case XK_KP_Divide:
            return '/';
        default:
            if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
                return uint32_t('0' + (keysym - XK_KP_0));
            return 0;
        }
    // Keeping the low five bits maps both cases alike: 'a' (0x61) and 'A' (0x41) become 1. Other
    // characters pass unchanged, so control with '1' still gives '1'.
    if (control && ((codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z')))
        return codePoint & 0x1f;
    // Beyond Unicode or a lone surrogate: nothing to type.
    if (codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return codePoint;
}

// With scan code 0x1c and every flag set the result is 0xE11C0001.
LPARAM MakeKeyMessageLParam(unsigned scanCode, bool extended, bool altHeld, bool wasDown, bool up)
{
    // The mask keeps a scan code above 0xff from spilling into the flag bits from 24 up.
    uint32_t bits = 1u | ((scanCode & 0xffu) << 16);
    if (extended)
        bits |= 1u << 24;
    if (altHeld)
        bits |= 1u << 29;
    if (wasDown)
        bits |= 1u << 30;
    if (up)
        bits |= 1u << 31;
    // The message's LPARAM carries the 32 bits zero-extended, as on 64-bit
    // Windows.
    return LPARAM(bits);
}

// Expects a code point of at most 0x10ffff, which KeysymToCodePoint guarantees. For a single unit
// out[1] is left unwritten, so read only as many units as the returned count.
int CodePointToUtf16(uint32_t codePoint, char16_t out[2])
{
    if (codePoint < 0x10000)
    {
        out[0] = char16_t(codePoint);
        return 1;
    }
    // The remaining 20 bits are split in halves: 0x1f600 leaves 0xf600, whose upper ten bits 0x3d
    // give 0xd83d and lower ten bits 0x200 give 0xde00.
    codePoint -= 0x10000;
    out[0] = char16_t(0xd800 + (codePoint >> 10));
    out[1] = char16_t(0xdc00 + (codePoint & 0x3ff));
    return 2;
}
