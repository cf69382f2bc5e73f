/*
 * Reads and writes registry values through one wide layer, on top of which the UTF-8 functions
 * only convert their arguments and results. Every read opens a key, queries one value into a
 * fixed-size buffer, closes the key and then judges type and size. A value that does not fit
 * counts as absent, so the search moves on to the next root and finally to the caller's default.
 * Writes from the UTF-8 side go to the current user alone, which is also the first root the
 * searches try.
 */
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"

#include "Compat/Win32/ExpandEnvironmentStrings.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <vector>

namespace
{
// 2048 UTF-16 units: at most 2047 characters and their null.
constexpr DWORD kStringBufferBytes = 4096;
// Counted in units including the null, so an expanded text may have up to 2046 characters.
constexpr DWORD kExpandedCapacity = 2047;

QueltStr ToUtf8(const std::u16string& text)
{
    // The length is passed along, so the separators inside a multi-string do not end the
    // conversion early.
    QueltStr out;
    ConvertUTF16StringToUTF8(text.data(), text.size(), out);
    return out;
}

// The stored characters less the last one, the terminating null.
std::u16string WithoutLastCharacter(const char16_t* units, DWORD size)
{
    // An odd trailing byte is ignored: 10 bytes are 5 units and give 4 characters, while 1 byte is
    // 0 units and gives an empty string instead of wrapping around to a huge count.
    const size_t count = size / 2;
    return std::u16string(units, count > 0 ? count - 1 : 0);
}
} // namespace

bool ConvertRegistryTextToWide(const QueltStr& text, std::u16string& out)
{
    // One unit per byte is always enough: UTF-8 sequences of one to three bytes become one unit,
    // and four bytes become two.
    std::vector<char16_t> units(text.size());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = source + text.size();
    char16_t* target = units.data();
    // The converter advances both pointers. Input left over counts as a failure, and out is
    // assigned only after this check, so it keeps its old content when the text is refused.
    if (ConvertUTF8ToUTF16(&source, end, &target, units.data() + units.size(), true) != kConversionOK || source != end)
        return false;
    out.assign(units.data(), target);
    return true;
}

HKEY OpenRegistryKeyForRead(HKEY root, LPCWSTR subKey, bool use32BitView)
{
    HKEY key = nullptr;
    if (use32BitView)
        return RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS ? key : nullptr;
    // The process's own view is tried first. The second attempt matters to a 32-bit process, whose
    // own view can hide keys that exist only in the 64-bit one.
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS)
        return key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS)
        return key;
    return nullptr;
}

bool WriteRegistryStringW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value, bool use32BitView)
{
    HKEY key = nullptr;
    const REGSAM access = KEY_SET_VALUE | (use32BitView ? KEY_WOW64_32KEY : 0);
    if (RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // A null value is stored as an empty string, which takes 2 bytes.
    const std::u16string text = value != nullptr ? std::u16string(value) : std::u16string();
    // The size is in bytes and includes the null that c_str() guarantees: "abc" is stored as 8
    // bytes.
    const DWORD size = DWORD((text.size() + 1) * sizeof(char16_t));
    const bool ok =
        RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

DWORD ReadRegistryDwordW(LPCWSTR subKey, LPCWSTR valueName, DWORD defaultValue, bool use32BitView)
{
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (HKEY root : roots)
    {
        HKEY key = OpenRegistryKeyForRead(root, subKey, use32BitView);
        if (key == nullptr)
            continue;
        BYTE data[4] = {};
        DWORD type = REG_NONE;
        DWORD size = sizeof(data);
        const LONG result = RegQueryValueExW(key, valueName, nullptr, &type, data, &size);
        RegCloseKey(key);
        // A wrong type or size does not end the search; the next root gets its turn. Longer data
        // already fails the query, so the size test catches shorter data. The bytes are joined
        // lowest first: {1, 2, 0, 0} gives 0x0201.
        if (result == ERROR_SUCCESS && (type == REG_DWORD || type == REG_BINARY) && size == 4)
            return DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
    }
    return defaultValue;
}

bool ReadRegistryStringW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, std::u16string& out, bool use32BitView)
{
    HKEY key = OpenRegistryKeyForRead(root, subKey, use32BitView);
    if (key == nullptr)
        return false;
    // One unit more than the registry may fill, always zero, so that the
    // expansion below finds an end even in a value stored without one.
    std::vector<char16_t> buffer(kStringBufferBytes / 2 + 1, 0);
    DWORD type = REG_NONE;
    DWORD size = kStringBufferBytes;
    const LONG result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return false;
    // At least one whole unit is required, because the last one is removed without a look at
    // whether it is a null.
    if ((type == REG_SZ || type == REG_MULTI_SZ) && size >= 2)
    {
        out = WithoutLastCharacter(buffer.data(), size);
        return true;
    }
    if (type == REG_EXPAND_SZ && size > 0)
    {
        std::vector<char16_t> expanded(kExpandedCapacity, 0);
        const DWORD needed = ExpandEnvironmentStringsW(buffer.data(), expanded.data(), kExpandedCapacity);
        // The returned count includes the null. Zero means failure and a count above the capacity
        // means the text did not fit; in both cases the caller gets the stored text with its
        // references unexpanded.
        if (needed != 0 && needed <= kExpandedCapacity)
            out.assign(expanded.data(), needed - 1);
        else
            out = WithoutLastCharacter(buffer.data(), size);
        return true;
    }
    return false;
}

std::u16string ReadRegistryStringAnyRoot(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR defaultValue, bool use32BitView)
{
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};
    for (HKEY root : roots)
    {
        std::u16string value;
        // An empty string that is found counts as a result, so it hides later roots and the
        // default.
        if (ReadRegistryStringW(root, subKey, valueName, value, use32BitView))
            return value;
    }
    return defaultValue != nullptr ? std::u16string(defaultValue) : std::u16string();
}

QueltStr ReadRegistryString(const QueltStr& subKey, const QueltStr& valueName, const QueltStr& defaultValue,
                            bool use32BitView)
{
    std::u16string wideKey, wideName, wideDefault;
    // A default that is not valid UTF-8 also prevents the lookup, and is handed back as it came.
    if (!ConvertRegistryTextToWide(subKey, wideKey) || !ConvertRegistryTextToWide(valueName, wideName) ||
        !ConvertRegistryTextToWide(defaultValue, wideDefault))
        return defaultValue;
    return ToUtf8(ReadRegistryStringAnyRoot(wideKey.c_str(), wideName.c_str(), wideDefault.c_str(), use32BitView));
}

DWORD ReadRegistryDword(const QueltStr& subKey, const QueltStr& valueName, DWORD defaultValue, bool use32BitView)
{
    std::u16string wideKey, wideName;
    if (!ConvertRegistryTextToWide(subKey, wideKey) || !ConvertRegistryTextToWide(valueName, wideName))
        return defaultValue;
    return ReadRegistryDwordW(wideKey.c_str(), wideName.c_str(), defaultValue, use32BitView);
}

bool WriteRegistryString(const QueltStr& subKey, const QueltStr& valueName, const QueltStr& value, bool use32BitView)
{
    std::u16string wideKey, wideName, wideValue;
    // All three conversions come before the write, so a bad value does not leave a newly created
    // key behind.
    if (!ConvertRegistryTextToWide(subKey, wideKey) || !ConvertRegistryTextToWide(valueName, wideName) ||
        !ConvertRegistryTextToWide(value, wideValue))
        return false;
    return WriteRegistryStringW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), wideValue.c_str(), use32BitView);
}
