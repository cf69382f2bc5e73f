#pragma once
// The ordered start-up and clean-up registry: source units register an
// initialise and a clean-up function with an order number from their static
// initialisers; start-up runs the initialisers by ascending order, shut-down
// the clean-ups from the last entry to the first. Main thread only (static
// initialisation runs there too); no lock.

#include <cstdint>

typedef void (*StaticInitCleanupFunction)(void* data);

class StaticInitCleanupRegistry
{
public:
    enum
    {
        kMaxEntries = 350
    };

    struct Entry
    {
        // Initialised members keep the table constant-initialised.
        int32_t order = 0;
        void* data = nullptr;
        StaticInitCleanupFunction initialize = nullptr;
        StaticInitCleanupFunction cleanup = nullptr;
        bool done = false;
    };

    constexpr StaticInitCleanupRegistry() : m_Entries(), m_Count(0) {}

    // Appends an entry. A full table ends the process with exit code -1,
    // after saying so in the log.
    void Register(StaticInitCleanupFunction initialize, StaticInitCleanupFunction cleanup, int order, void* data);
    // Sorts by order and runs every initialiser not yet run, including those
    // that initialisers register meanwhile.
    void ExecuteInitCallbacks();
    // Runs every clean-up function from the last entry to the first.
    void ExecuteCleanupCallbacks();

    uint32_t GetCount() const { return m_Count; }
    const Entry& GetEntry(uint32_t i) const { return m_Entries[i]; }

private:
    Entry m_Entries[kMaxEntries];
    uint32_t m_Count;
};

// The process-wide registry (zero-initialised static storage, so static
// initialisers of any unit may register into it).
StaticInitCleanupRegistry& GetStaticInitCleanupRegistry();

void RegisterStaticInitCleanup(StaticInitCleanupFunction initialize, StaticInitCleanupFunction cleanup, int order,
                               void* data = nullptr);
void ExecuteStaticInitCallbacks();
void ExecuteStaticCleanupCallbacks();

// The form used by static initialisers.
class StaticInitCleanupRegistrar
{
public:
    StaticInitCleanupRegistrar(StaticInitCleanupFunction initialize, StaticInitCleanupFunction cleanup, int order = 0,
                               void* data = nullptr)
    {
        RegisterStaticInitCleanup(initialize, cleanup, order, data);
    }
};
