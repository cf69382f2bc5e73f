#include "Runtime/Player/Services/IPlayerPrefs.h"

#include "Runtime/Core/Allocator/STLAllocator.h"

#include <functional>
#include <map>

namespace
{
class MemoryPlayerPrefs : public IPlayerPrefs
{
public:
    int GetInt(const QueltStr& key, int defaultValue) override
    {
        IntMap::const_iterator it = m_Ints.find(key);
        return it != m_Ints.end() ? it->second : defaultValue;
    }
    void SetInt(const QueltStr& key, int value) override { m_Ints[key] = value; }

private:
    typedef std::map<QueltStr, int, std::less<QueltStr>, stl_allocator<std::pair<const QueltStr, int>, kMemManager>>
        IntMap;
    IntMap m_Ints;
};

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

int PlayerPrefs::GetInt(const QueltStr& key, int defaultValue)
{
    return GetPlayerPrefs().GetInt(key, defaultValue);
}

void PlayerPrefs::SetInt(const QueltStr& key, int value)
{
    GetPlayerPrefs().SetInt(key, value);
}
