#include "Runtime/Player/Services/IPlayerPrefs.h"

#include "Runtime/Player/Services/MemoryPlayerPrefs.h"

bool MemoryPlayerPrefs::SetInt(const QueltStr& key, int value)
{
    m_Values[key] = Value{kInt, value, 0.0f, QueltStr()};
    return true;
}

bool MemoryPlayerPrefs::SetFloat(const QueltStr& key, float value)
{
    m_Values[key] = Value{kFloat, 0, value, QueltStr()};
    return true;
}

bool MemoryPlayerPrefs::SetString(const QueltStr& key, const QueltStr& value)
{
    m_Values[key] = Value{kString, 0, 0.0f, value};
    return true;
}

bool MemoryPlayerPrefs::TryGetInt(const QueltStr& key, int defaultValue, int& out)
{
    ValueMap::const_iterator it = m_Values.find(key);
    const bool found = it != m_Values.end() && it->second.kind == kInt;
    out = found ? it->second.intValue : defaultValue;
    return found;
}

bool MemoryPlayerPrefs::TryGetFloat(const QueltStr& key, float defaultValue, float& out)
{
    ValueMap::const_iterator it = m_Values.find(key);
    const bool found = it != m_Values.end() && it->second.kind == kFloat;
    out = found ? it->second.floatValue : defaultValue;
    return found;
}

QueltStr MemoryPlayerPrefs::GetString(const QueltStr& key, const QueltStr& defaultValue)
{
    ValueMap::const_iterator it = m_Values.find(key);
    return it != m_Values.end() && it->second.kind == kString ? it->second.text : defaultValue;
}

bool MemoryPlayerPrefs::HasKey(const QueltStr& key)
{
    return m_Values.find(key) != m_Values.end();
}

void MemoryPlayerPrefs::DeleteKey(const QueltStr& key)
{
    m_Values.erase(key);
}

void MemoryPlayerPrefs::DeleteAll()
{
    m_Values.clear();
}

namespace
{
MemoryPlayerPrefs& GetMemoryPlayerPrefs()
{
    static MemoryPlayerPrefs prefs;
    return prefs;
}

IPlayerPrefs* gPlayerPrefs = nullptr;
} // namespace

IPlayerPrefs& GetPlayerPrefs()
{
    return gPlayerPrefs != nullptr ? *gPlayerPrefs : GetMemoryPlayerPrefs();
}

void SetPlayerPrefs(IPlayerPrefs* prefs)
{
    gPlayerPrefs = prefs;
}

bool PlayerPrefs::SetInt(const QueltStr& key, int value)
{
    return GetPlayerPrefs().SetInt(key, value);
}

bool PlayerPrefs::SetFloat(const QueltStr& key, float value)
{
    return GetPlayerPrefs().SetFloat(key, value);
}

bool PlayerPrefs::SetString(const QueltStr& key, const QueltStr& value)
{
    return GetPlayerPrefs().SetString(key, value);
}

int PlayerPrefs::GetInt(const QueltStr& key, int defaultValue)
{
    return GetPlayerPrefs().GetInt(key, defaultValue);
}

float PlayerPrefs::GetFloat(const QueltStr& key, float defaultValue)
{
    return GetPlayerPrefs().GetFloat(key, defaultValue);
}

QueltStr PlayerPrefs::GetString(const QueltStr& key, const QueltStr& defaultValue)
{
    return GetPlayerPrefs().GetString(key, defaultValue);
}

bool PlayerPrefs::TryGetInt(const QueltStr& key, int defaultValue, int& out)
{
    return GetPlayerPrefs().TryGetInt(key, defaultValue, out);
}

bool PlayerPrefs::TryGetFloat(const QueltStr& key, float defaultValue, float& out)
{
    return GetPlayerPrefs().TryGetFloat(key, defaultValue, out);
}

bool PlayerPrefs::HasKey(const QueltStr& key)
{
    return GetPlayerPrefs().HasKey(key);
}

void PlayerPrefs::DeleteKey(const QueltStr& key)
{
    GetPlayerPrefs().DeleteKey(key);
}

void PlayerPrefs::DeleteAll()
{
    GetPlayerPrefs().DeleteAll();
}
