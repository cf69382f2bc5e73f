/*
 * Formats console log messages into a list that tests can query. The static handler reaches the
 * object through one global pointer, and a mutex guards the list.
 */
#include "Tests/Support/LogCapture.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<LogCapture*> gActiveCapture{nullptr};
}

LogCapture::LogCapture()
{
    // Stored before registering, so the handler's first call already finds it.
    gActiveCapture.store(this);
    AddConsoleLogHandler(&LogCapture::Handler);
}

LogCapture::~LogCapture()
{
    RemoveConsoleLogHandler(&LogCapture::Handler);
    gActiveCapture.store(nullptr);
}

bool LogCapture::Handler(LogType type, const char* format, va_list args)
{
    LogCapture* capture = gActiveCapture.load();
    if (!capture)
        return false;
    char buffer[32768];
    // Longer texts are cut to 32767 characters plus the terminator.
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> lock(capture->m_Lock);
    capture->m_Entries.push_back({type, buffer});
    return true;
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // The copy is made under the lock, so callers can walk it while logging continues.
    return m_Entries;
}

bool LogCapture::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An empty text matches any entry, but yields false when none exist.
    for (const Entry& e : m_Entries)
        if (e.text.find(text) != std::string::npos)
            return true;
    return false;
}

size_t LogCapture::Count() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries.size();
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.clear();
}
