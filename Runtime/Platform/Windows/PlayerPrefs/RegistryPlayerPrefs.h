#pragma once
// Player preferences kept as the values of one registry key per game:
// HKEY_CURRENT_USER, "Software\" + company name + "\" + product name. Each
// preference is written under its hashed value name and read under that
// name, else under the plain one (the key itself), so values stored under
// plain names stay readable. Every operation opens the key, does its work and
// closes it again: nothing is cached, and a value is in the registry when its
// setter returns. Main thread only.

#include "Compat/Win32/Registry.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

#include <cstdint>

// Gives the game's company and product names as the player settings hold
// them; false while no player settings are loaded.
typedef bool (*PlayerPrefsNamesFunction)(QueltStr& companyName, QueltStr& productName);

// The store key opened for one operation: the handle and whether opening
// failed. Closed when it goes out of scope.
class PlayerPrefsKey
{
public:
    enum Mode
    {
        // The key must exist.
        kRead,
        // The company and product keys are made when missing.
        kWrite,
    };
    PlayerPrefsKey(PlayerPrefsNamesFunction names, Mode mode);
    ~PlayerPrefsKey();
    PlayerPrefsKey(const PlayerPrefsKey&) = delete;
    PlayerPrefsKey& operator=(const PlayerPrefsKey&) = delete;

    bool Failed() const { return m_Failed; }
    HKEY Handle() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
    bool m_Failed = true;
};

namespace PlayerPrefs
{
// 5381, then for each byte h = h * 33 XOR the byte sign-extended, modulo 2^32.
uint32_t HashKey(const QueltStr& key);
// The key, "_h", and its hash in decimal: "abc" is "abc_h193409669".
QueltStr GetHashedValueName(const QueltStr& key);
// Whether the open store key holds a value of the preference, of any type,
// under either of its names.
bool HasValue(HKEY storeKey, const QueltStr& key);
} // namespace PlayerPrefs

class RegistryPlayerPrefs : public IPlayerPrefs
{
public:
    explicit RegistryPlayerPrefs(PlayerPrefsNamesFunction names) : m_Names(names) {}
    void SetNamesFunction(PlayerPrefsNamesFunction names) { m_Names = names; }

    // False when the key cannot be opened for writing or the value is not
    // written.
    bool SetInt(const QueltStr& key, int value) override;
    bool SetFloat(const QueltStr& key, float value) override;
    bool SetString(const QueltStr& key, const QueltStr& value) override;
    bool TryGetInt(const QueltStr& key, int defaultValue, int& out) override;
    bool TryGetFloat(const QueltStr& key, float defaultValue, float& out) override;
    QueltStr GetString(const QueltStr& key, const QueltStr& defaultValue) override;
    bool HasKey(const QueltStr& key) override;
    // Removes the value under each name; makes the store key when missing.
    void DeleteKey(const QueltStr& key) override;
    // Deletes Software\<company>\<product> with everything below it. Refused,
    // with an error, while either name is empty: the path would then name the
    // company's key, with every game of the company, or a key right under
    // Software.
    void DeleteAll() override;

private:
    PlayerPrefsNamesFunction m_Names;
};

// Start-up of the shell: puts the registry store behind GetPlayerPrefs.
// `names` reads the player settings' companyName and productName.
void InstallRegistryPlayerPrefs(PlayerPrefsNamesFunction names);
// Shut-down: the in-memory store answers again.
void UninstallRegistryPlayerPrefs();
