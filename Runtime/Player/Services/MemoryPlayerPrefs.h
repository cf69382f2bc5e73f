#pragma once
// The in-memory preferences store: what GetPlayerPrefs answers with before
// the shell installs the registry store. One value per key, of one kind;
// nothing outlives the process. Main thread only.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

#include <functional>
#include <map>

class MemoryPlayerPrefs : public IPlayerPrefs
{
public:
    bool SetInt(const QueltStr& key, int value) override;
    bool SetFloat(const QueltStr& key, float value) override;
    bool SetString(const QueltStr& key, const QueltStr& value) override;
    bool TryGetInt(const QueltStr& key, int defaultValue, int& out) override;
    bool TryGetFloat(const QueltStr& key, float defaultValue, float& out) override;
    QueltStr GetString(const QueltStr& key, const QueltStr& defaultValue) override;
    bool HasKey(const QueltStr& key) override;
    void DeleteKey(const QueltStr& key) override;
    void DeleteAll() override;

private:
    enum Kind
    {
        kInt,
        kFloat,
        kString,
    };
    struct Value
    {
        Kind kind;
        int intValue;
        float floatValue;
        QueltStr text;
    };
    typedef std::map<QueltStr, Value, std::less<QueltStr>, stl_allocator<std::pair<const QueltStr, Value>, kMemManager>>
        ValueMap;
    ValueMap m_Values;
};
