#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Zero-initialised before any dynamic initialiser runs.
constinit StaticInitCleanupRegistry gStaticInitCleanupRegistry;
} // namespace

void StaticInitCleanupRegistry::Register(StaticInitCleanupFunction initialize, StaticInitCleanupFunction cleanup,
                                         int order, void* data)
{
    if (m_Count >= kMaxEntries)
    {
        // Ending silently would leave no clue why start-up stopped: say so
        // first (the log is flushed on every write, and stderr too).
        char message[160];
        std::snprintf(message, sizeof(message),
                      "The static init/cleanup registry is full (%d entries); the process cannot start.",
                      int(kMaxEntries));
        std::fprintf(stderr, "%s\n", message);
        std::fflush(stderr);
        ErrorString(message);
        std::_Exit(-1);
    }
    m_Entries[m_Count++] = Entry{int32_t(order), data, initialize, cleanup, false};
}

void StaticInitCleanupRegistry::ExecuteInitCallbacks()
{
    std::sort(m_Entries, m_Entries + m_Count, [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // The count is re-read after each call: entries appended by an
    // initialiser are reached in the same walk.
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.initialize && !entry.done)
        {
            entry.initialize(entry.data);
            m_Entries[i].done = true;
        }
    }
}

void StaticInitCleanupRegistry::ExecuteCleanupCallbacks()
{
    for (uint32_t i = m_Count; i > 0; --i)
        if (m_Entries[i - 1].cleanup)
            m_Entries[i - 1].cleanup(m_Entries[i - 1].data);
}

StaticInitCleanupRegistry& GetStaticInitCleanupRegistry()
{
    return gStaticInitCleanupRegistry;
}

void RegisterStaticInitCleanup(StaticInitCleanupFunction initialize, StaticInitCleanupFunction cleanup, int order,
                               void* data)
{
    gStaticInitCleanupRegistry.Register(initialize, cleanup, order, data);
}

void ExecuteStaticInitCallbacks()
{
    gStaticInitCleanupRegistry.ExecuteInitCallbacks();
}

void ExecuteStaticCleanupCallbacks()
{
    gStaticInitCleanupRegistry.ExecuteCleanupCallbacks();
}
