#pragma once
// Stand-ins until the property names, keywords and error list land.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct ShaderKeywordSet
{
    uint64_t bits[2] = {0, 0};
    void Enable(int index) { bits[index >> 6] |= uint64_t(1) << (index & 63); }
    bool IsEnabled(int index) const { return (bits[index >> 6] >> (index & 63)) & 1; }
    bool operator==(const ShaderKeywordSet& o) const { return bits[0] == o.bits[0] && bits[1] == o.bits[1]; }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }
};

namespace ShaderLang
{
// -1 when the registry is full.
int GetOrRegisterKeyword(const char* name);

struct FastPropertyName
{
    int index = -1;
    void Init(const char* name);
    const char* GetName() const;
};
} // namespace ShaderLang

class ShaderErrorList
{
public:
    struct Entry
    {
        QueltStr message;
        int line;
        bool warning;
        bool runtime;
        bool operator<(const Entry& o) const
        {
            return std::make_tuple(warning, line, message) < std::make_tuple(o.warning, o.line, o.message);
        }
    };
    void AddError(const QueltStr& message, int line, bool warning, bool runtime)
    {
        m_Entries.insert({message, line, warning, runtime});
    }
    bool HasErrors() const
    {
        for (const Entry& e : m_Entries)
            if (!e.warning)
                return true;
        return false;
    }
    void ClearNonRuntime()
    {
        for (auto it = m_Entries.begin(); it != m_Entries.end();)
            it = it->runtime ? std::next(it) : m_Entries.erase(it);
    }
    const std::set<Entry>& GetErrors() const { return m_Entries; }

private:
    std::set<Entry> m_Entries;
};
