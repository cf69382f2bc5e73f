/*
 * Maps preference calls onto registry values. A PlayerPrefsKey asks the names function for the two
 * names and opens the store key for one operation. Setters turn their value into little-endian
 * bytes or text and pass them to WriteValue, which uses the hashed name; getters go through
 * QueryEitherName and check type and size before they decode. DeleteAll builds its own path, since
 * it has to open the key above the store. One static store is shared by the install and uninstall
 * functions at the end, and its operations fail until a names function is set.
 */
#include "Runtime/Platform/Windows/PlayerPrefs/RegistryPlayerPrefs.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
typedef std::u16string WideText;

bool ToWide(const QueltStr& text, WideText& out)
{
    return ConvertRegistryTextToWide(text, out);
}

// Queries the hashed name and, when that does not succeed for any reason,
// the plain one, each time offering `capacity` bytes (none for a null
// buffer). Type and size are those of the last query.
LONG QueryEitherName(HKEY storeKey, const QueltStr& key, DWORD& type, BYTE* buffer, DWORD capacity, DWORD& size)
{
    const QueltStr hashed = PlayerPrefs::GetHashedValueName(key);
    type = REG_NONE;
    size = capacity;
    LONG result = RegQueryValueExA(storeKey, hashed.c_str(), nullptr, &type, buffer, &size);
    // A hashed value that is read but turns out unusable still ends the search: an integer of 4
    // bytes offered 8 succeeds here, so the plain name is not tried.
    if (result == ERROR_SUCCESS)
        return result;
    // The first query may have changed both: a value too large for the buffer leaves its own size
    // in `size`, which would overstate the buffer to the second query.
    type = REG_NONE;
    size = capacity;
    return RegQueryValueExA(storeKey, key.c_str(), nullptr, &type, buffer, &size);
}

// A stored integer takes exactly 4 bytes and a float exactly 8, under
// REG_BINARY or REG_DWORD: that size is what tells the two apart.
bool ReadNumber(PlayerPrefsNamesFunction names, const QueltStr& key, BYTE* buffer, DWORD expectedSize)
{
    PlayerPrefsKey store(names, PlayerPrefsKey::kRead);
    if (store.Failed())
        return false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LONG result = QueryEitherName(store.Handle(), key, type, buffer, expectedSize, size);
    // Success alone proves only that the value fits: 4 bytes also fit an 8-byte buffer, so the
    // size must match exactly.
    return result == ERROR_SUCCESS && (type == REG_BINARY || type == REG_DWORD) && size == expectedSize;
}

bool WriteValue(PlayerPrefsNamesFunction names, const QueltStr& key, DWORD type, const BYTE* data, size_t size)
{
    // A larger size would be cut by the DWORD cast below. Checked before the key is opened, so a
    // refused write makes no store key.
    if (size > std::numeric_limits<DWORD>::max())
        return false;
    PlayerPrefsKey store(names, PlayerPrefsKey::kWrite);
    if (store.Failed())
        return false;
    const QueltStr hashed = PlayerPrefs::GetHashedValueName(key);
    return RegSetValueExA(store.Handle(), hashed.c_str(), 0, type, data, DWORD(size)) == ERROR_SUCCESS;
}

// The text before the first zero byte, or all of it.
QueltStr TextBeforeZero(const BYTE* data, size_t size)
{
    const void* zero = std::memchr(data, 0, size);
    const size_t length = zero != nullptr ? size_t(static_cast<const BYTE*>(zero) - data) : size;
    // Built with an explicit length because the data need not end in a zero.
    return QueltStr(reinterpret_cast<const char*>(data), length);
}
} // namespace

PlayerPrefsKey::PlayerPrefsKey(PlayerPrefsNamesFunction names, Mode mode)
{
    QueltStr company;
    QueltStr product;
    // m_Failed starts true, so an early return leaves a failed key that the destructor does not
    // close.
    if (names == nullptr || !names(company, product))
        return;
    // The names are taken as they are: no case change, no trimming.
    QueltStr path("Software\\");
    path += company;
    path += '\\';
    path += product;
    WideText widePath;
    if (!ToWide(path, widePath))
        return;
    // Reading must not create anything, so a missing key is a failure there; RegCreateKeyW opens
    // the key if it exists and makes the whole path otherwise.
    const LONG result = mode == kRead ? RegOpenKeyExW(HKEY_CURRENT_USER, widePath.c_str(), 0, KEY_READ, &m_Key)
                                      : RegCreateKeyW(HKEY_CURRENT_USER, widePath.c_str(), &m_Key);
    m_Failed = result != ERROR_SUCCESS;
}

PlayerPrefsKey::~PlayerPrefsKey()
{
    if (!m_Failed)
        RegCloseKey(m_Key);
}

uint32_t PlayerPrefs::HashKey(const QueltStr& key)
{
    uint32_t hash = 5381;
    // The cast through signed char gives the same hash whether the compiler's char is signed or
    // not. For "abc": 5381 * 33 = 177573, XOR 97 = 177604; then 5860902; then 193409669. Stored
    // names depend on this result, so a change would orphan saved values.
    for (char c : key)
        hash = (hash * 33) ^ uint32_t(int32_t(static_cast<signed char>(c)));
    return hash;
}

QueltStr PlayerPrefs::GetHashedValueName(const QueltStr& key)
{
    QueltStr name(key);
    name += "_h";
    name += std::to_string(HashKey(key)).c_str();
    return name;
}

bool PlayerPrefs::HasValue(HKEY storeKey, const QueltStr& key)
{
    const QueltStr hashed = GetHashedValueName(key);
    // With no output pointers the query tests existence alone, so a key can be present here while
    // TryGetInt still gives the default.
    if (RegQueryValueExA(storeKey, hashed.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        return true;
    return RegQueryValueExA(storeKey, key.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryPlayerPrefs::SetInt(const QueltStr& key, int value)
{
    // Shifts work on the unsigned pattern: -2 becomes FE FF FF FF.
    const uint32_t bits = uint32_t(value);
    const BYTE data[4] = {BYTE(bits), BYTE(bits >> 8), BYTE(bits >> 16), BYTE(bits >> 24)};
    return WriteValue(m_Names, key, REG_DWORD, data, sizeof(data));
}

bool RegistryPlayerPrefs::SetFloat(const QueltStr& key, float value)
{
    // Widened to a double: 8 bytes under REG_DWORD, as games have always stored it.
    const double wide = value;
    uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof(bits));
    BYTE data[8];
    for (int i = 0; i < 8; ++i)
        data[i] = BYTE(bits >> (8 * i));
    return WriteValue(m_Names, key, REG_DWORD, data, sizeof(data));
}

// Inner zeros are written too, though GetString stops at the first. An empty text is stored as one
// byte, which keeps it apart from a value of size 0, read as the default.
bool RegistryPlayerPrefs::SetString(const QueltStr& key, const QueltStr& value)
{
    // The text and one zero byte.
    return WriteValue(m_Names, key, REG_BINARY, reinterpret_cast<const BYTE*>(value.c_str()), value.size() + 1);
}

bool RegistryPlayerPrefs::TryGetInt(const QueltStr& key, int defaultValue, int& out)
{
    BYTE data[4] = {};
    if (!ReadNumber(m_Names, key, data, sizeof(data)))
    {
        out = defaultValue;
        return false;
    }
    out = int(uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24));
    return true;
}

bool RegistryPlayerPrefs::TryGetFloat(const QueltStr& key, float defaultValue, float& out)
{
    BYTE data[8] = {};
    if (!ReadNumber(m_Names, key, data, sizeof(data)))
    {
        out = defaultValue;
        return false;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(data[i]) << (8 * i);
    double wide = 0.0;
    std::memcpy(&wide, &bits, sizeof(wide));
    // A finite float widens to a double exactly, so what SetFloat stored narrows back to the same
    // float.
    out = float(wide);
    return true;
}

QueltStr RegistryPlayerPrefs::GetString(const QueltStr& key, const QueltStr& defaultValue)
{
    PlayerPrefsKey store(m_Names, PlayerPrefsKey::kRead);
    if (store.Failed())
        return defaultValue;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // A null buffer asks for type and size first, so the buffer can be made to fit.
    if (QueryEitherName(store.Handle(), key, type, nullptr, 0, size) != ERROR_SUCCESS || size == 0)
        return defaultValue;
    if (type != REG_BINARY && type != REG_SZ)
        return defaultValue;
    // `size` is overwritten by the next query, so the buffer's length is kept apart.
    const DWORD capacity = size;
    std::vector<BYTE> buffer(capacity);
    DWORD readType = REG_NONE;
    // The value may change between the two queries; a different type or a failed read gives the
    // default.
    if (QueryEitherName(store.Handle(), key, readType, buffer.data(), capacity, size) != ERROR_SUCCESS ||
        readType != type)
        return defaultValue;
    if (type == REG_SZ)
    {
        // Text the system's code page turned into bytes above ASCII is not
        // ours to read back as UTF-8.
        for (DWORD i = 0; i < size; ++i)
            if (buffer[i] >= 0x80)
                return defaultValue;
    }
    // Uses the size of the second read, which may be smaller than the buffer.
    return TextBeforeZero(buffer.data(), size);
}

bool RegistryPlayerPrefs::HasKey(const QueltStr& key)
{
    PlayerPrefsKey store(m_Names, PlayerPrefsKey::kRead);
    return !store.Failed() && PlayerPrefs::HasValue(store.Handle(), key);
}

void RegistryPlayerPrefs::DeleteKey(const QueltStr& key)
{
    PlayerPrefsKey store(m_Names, PlayerPrefsKey::kWrite);
    if (store.Failed())
        return;
    const QueltStr hashed = PlayerPrefs::GetHashedValueName(key);
    // Both names go: with the hashed value alone removed, an old plain one would show through
    // again. Results are ignored, as either may be missing.
    RegDeleteValueA(store.Handle(), hashed.c_str());
    RegDeleteValueA(store.Handle(), key.c_str());
}

void RegistryPlayerPrefs::DeleteAll()
{
    QueltStr company;
    QueltStr product;
    if (m_Names == nullptr || !m_Names(company, product))
        return;
    if (company.empty() || product.empty())
    {
        ErrorString("PlayerPrefs.DeleteAll needs both the company and the product name of the game; nothing was "
                    "deleted.");
        return;
    }
    QueltStr companyPath("Software\\");
    companyPath += company;
    WideText wideCompany;
    WideText wideProduct;
    if (!ToWide(companyPath, wideCompany) || !ToWide(product, wideProduct))
    {
        ErrorString("Failed to convert keyname to UTF16 and couldn't delete it.");
        return;
    }
    HKEY companyKey = nullptr;
    // No company key means nothing to delete, so this return is silent.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wideCompany.c_str(), 0, DELETE, &companyKey) != ERROR_SUCCESS)
        return;
    // Removes the product's subtree from its parent; the company key and its other products stay.
    SHDeleteKeyW(companyKey, wideProduct.c_str());
    RegCloseKey(companyKey);
}

namespace
{
RegistryPlayerPrefs& InstalledStore()
{
    // Made on first use, without names.
    static RegistryPlayerPrefs store(nullptr);
    return store;
}
} // namespace

void InstallRegistryPlayerPrefs(PlayerPrefsNamesFunction names)
{
    // Names are set before the store starts answering calls.
    InstalledStore().SetNamesFunction(names);
    SetPlayerPrefs(&InstalledStore());
}

void UninstallRegistryPlayerPrefs()
{
    // Another store installed meanwhile is left in place; the names are dropped either way.
    if (&GetPlayerPrefs() == &InstalledStore())
        SetPlayerPrefs(nullptr);
    InstalledStore().SetNamesFunction(nullptr);
}
