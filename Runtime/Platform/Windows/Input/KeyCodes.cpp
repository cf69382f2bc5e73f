/*
 * Holds the fixed table of key names, built at compile time, and answers lookups both ways.
 * KeyCodeToString indexes the table. StringToKeyCode searches the sorted map while BuildKeyNameMap
 * has one in place, and otherwise walks the table with the same result. The map's keys are views
 * into the table, so freeing the map frees no text.
 */
#include "Runtime/Platform/Windows/Input/KeyCodes.h"

#include <array>
#include <cstring>
#include <map>
#include <string_view>

namespace
{
// Longest name: "joystick 11 button 19" and its terminator.
constexpr size_t kKeyNameCapacity = 24;

// One zero-terminated name in a fixed array, empty until text is appended. It needs no heap, which
// lets the whole table be a constant expression.
struct KeyName
{
    char text[kKeyNameCapacity] = {};

    // Text beyond 23 characters would write outside the array. Constant evaluation rejects that,
    // so an overlong name stops the build.
    constexpr void Append(const char* s)
    {
        size_t n = Length();
        for (size_t i = 0; s[i] != 0; ++i)
            text[n++] = s[i];
        text[n] = 0;
    }
    // Takes values from 0 up. Digits come out lowest first and are then turned round: 19 gives
    // '9', '1' and appends "19".
    constexpr void Append(int value)
    {
        char digits[12] = {};
        int count = 0;
        // The test comes after the first digit so that 0 still writes "0", as in "mouse 0".
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        char reversed[12] = {};
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        Append(reversed);
    }
    constexpr size_t Length() const
    {
        size_t n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }
};

typedef std::array<KeyName, kKeyCodeCount> KeyNameTable;

// Appends rather than replaces, so naming one code twice would join the two texts. Callers use
// this to put a prefix before a number.
constexpr void Name(KeyNameTable& table, int code, const char* text)
{
    table[size_t(code)].Append(text);
}

template <size_t N> constexpr void NameRange(KeyNameTable& table, int first, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        Name(table, first + int(i), names[i]);
}

// Fills the table range by range; a code not mentioned here keeps the empty name. Inserting a name
// into one of the lists shifts the codes of those after it.
constexpr KeyNameTable MakeKeyNames()
{
    KeyNameTable t{};
    Name(t, 8, "backspace");
    Name(t, 9, "tab");
    Name(t, 12, "clear");
    Name(t, 13, "return");
    Name(t, 19, "pause");
    Name(t, 27, "escape");
    Name(t, 32, "space");
    // Printable characters name themselves; "%" and the capitals have no key.
    for (int c = 33; c <= 64; ++c)
        if (c != 37)
            t[size_t(c)].text[0] = char(c);
    for (int c = 91; c <= 122; ++c)
        t[size_t(c)].text[0] = char(c);
    Name(t, 127, "delete");
    for (int i = 0; i < 96; ++i)
    {
        Name(t, 160 + i, "world ");
        t[size_t(160 + i)].Append(i);
    }
    const char* const kKeypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]",   "[7]",   "[8]",
                                   "[9]", "[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
    NameRange(t, 256, kKeypad);
    const char* const kArrowsAndPages[] = {"up",   "down", "right",   "left",     "insert",
                                           "home", "end",  "page up", "page down"};
    NameRange(t, 273, kArrowsAndPages);
    // Function keys count from 1, so the base is 281: "f1" is 282 and "f15" is 296.
    for (int i = 1; i <= 15; ++i)
    {
        Name(t, 281 + i, "f");
        t[size_t(281 + i)].Append(i);
    }
    const char* const kModifiers[] = {"numlock",    "caps lock",    "scroll lock", "right shift", "left shift",
                                      "right ctrl", "left ctrl",    "right alt",   "left alt",    "right cmd",
                                      "left cmd",   "left super",   "right super", "alt gr",      "compose",
                                      "help",       "print screen", "sys req",     "break",       "menu",
                                      "power",      "euro",         "undo"};
    NameRange(t, 300, kModifiers);
    for (int i = 0; i < 7; ++i)
    {
        Name(t, kMouseButtonKeyCode + i, "mouse ");
        t[size_t(kMouseButtonKeyCode + i)].Append(i);
    }
    for (int n = 0; n < kJoystickButtonsPerJoystick; ++n)
    {
        Name(t, kAnyJoystickButtonKeyCode + n, "joystick button ");
        t[size_t(kAnyJoystickButtonKeyCode + n)].Append(n);
    }
    for (int k = 1; k <= 11; ++k)
        for (int n = 0; n < kJoystickButtonsPerJoystick; ++n)
        {
            // For joystick 3, button 7 this is 330 + 20 * 3 + 7 = 397. Joystick 0 would land on
            // the shared "joystick button" names, so k starts at 1.
            KeyName& name = t[size_t(kAnyJoystickButtonKeyCode + kJoystickButtonsPerJoystick * k + n)];
            name.Append("joystick ");
            name.Append(k);
            name.Append(" button ");
            name.Append(n);
        }
    return t;
}

constexpr KeyNameTable kKeyNames = MakeKeyNames();

constexpr int CountNamedCodes()
{
    int count = 0;
    for (const KeyName& name : kKeyNames)
        if (name.text[0] != 0)
            ++count;
    return count;
}
static_assert(kKeyNames.size() == size_t(kKeyCodeCount), "one name per key code");
// The checks below catch a shifted, lost or extra name at compile time.
static_assert(CountNamedCodes() == 478, "478 codes carry a name, 92 none");
static_assert(std::string_view(kKeyNames[569].text) == "joystick 11 button 19", "the last code");
static_assert(kFirstOwnJoystickButtonKeyCode == kAnyJoystickButtonKeyCode + kJoystickButtonsPerJoystick,
              "joystick 1's buttons follow the any-joystick buttons");

// Ordered by name, bytewise; the views point into the constant table.
typedef std::map<std::string_view, int> KeyNameMap;
// Null means not built, and StringToKeyCode then uses the table.
KeyNameMap* gKeyNameMap = nullptr;
} // namespace

const char* KeyCodeToString(int code)
{
    // Taken as unsigned, so negative codes fall outside the table too.
    if (unsigned(code) >= unsigned(kKeyCodeCount))
        return "";
    return kKeyNames[size_t(code)].text;
}

int StringToKeyCode(const char* name)
{
    // Unnamed codes carry the empty text, so an empty query would otherwise match one of them.
    if (name == nullptr || name[0] == 0)
        return 0;
    const std::string_view key(name);
    if (gKeyNameMap != nullptr)
    {
        const KeyNameMap::const_iterator it = gKeyNameMap->find(key);
        return it != gKeyNameMap->end() ? it->second : 0;
    }
    // Before class start-up (tools, tests): the table answers the same.
    for (int code = 0; code < kKeyCodeCount; ++code)
        if (key == kKeyNames[size_t(code)].text)
            return code;
    return 0;
}

void BuildKeyNameMap()
{
    // A second build would leak the first map.
    if (gKeyNameMap != nullptr)
        return;
    gKeyNameMap = new KeyNameMap();
    // Ascending codes, a later code overwriting an earlier one of the same
    // name: only the empty name repeats, and lookups never ask for it.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*gKeyNameMap)[std::string_view(kKeyNames[size_t(code)].text)] = code;
}

void FreeKeyNameMap()
{
    delete gKeyNameMap;
    // Cleared so that lookups fall back to the table and a later BuildKeyNameMap builds again.
    gKeyNameMap = nullptr;
}

bool IsKeyNameMapBuilt()
{
    return gKeyNameMap != nullptr;
}
