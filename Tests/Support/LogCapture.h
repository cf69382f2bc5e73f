#pragma once
// Collects the messages logged while it lives, for tests that check texts.

#include "Runtime/Core/Logging/LogAssert.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    struct Entry
    {
        LogType type;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const;
    // True when some message contains the text.
    bool Contains(const std::string& text) const;
    size_t Count() const;
    void Clear();

private:
    static bool Handler(LogType type, const char* format, va_list args);
    mutable std::mutex m_Lock;
    std::vector<Entry> m_Entries;
};
