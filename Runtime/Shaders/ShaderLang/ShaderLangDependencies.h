/*
 * Collects shader messages in a set ordered with errors before warnings, then by line and text,
 * and lets callers query, list or selectively clear them.
 */
#pragma once
// Stand-in until the error list lands.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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
            // The runtime flag is not compared: the same warning flag, line and message added
            // again with another runtime flag is dropped, and the first entry's flag stays.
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
        // Advance before moving on or take erase's result; an erased iterator cannot be
        // incremented.
        for (auto it = m_Entries.begin(); it != m_Entries.end();)
            it = it->runtime ? std::next(it) : m_Entries.erase(it);
    }
    const std::set<Entry>& GetErrors() const { return m_Entries; }

private:
    std::set<Entry> m_Entries;
};
