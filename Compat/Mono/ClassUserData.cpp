// One pointer-sized word per class, kept beside the runtime in an
// open-addressed table. Readers take no lock: keys and values are atomics, a
// value is stored before its key is published, and a grown table replaces the
// old one with a release store. Replaced tables stay allocated, because a
// reader may still be probing one.
#include "Compat/Mono/QueltMonoExtensions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct UserDataTable
{
    explicit UserDataTable(size_t capacity) : capacity(capacity), keys(capacity), values(capacity) {}
    size_t capacity;
    std::vector<std::atomic<MonoClass*>> keys;
    std::vector<std::atomic<void*>> values;
};

std::atomic<UserDataTable*> gTable{nullptr};
std::mutex gWriteLock;
size_t gCount = 0;
std::vector<std::unique_ptr<UserDataTable>> gAllTables;

size_t SlotOf(const MonoClass* klass, size_t capacity)
{
    uint64_t key = reinterpret_cast<uintptr_t>(klass);
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return size_t(key) & (capacity - 1);
}

// Caller holds the write lock.
void Insert(UserDataTable& table, MonoClass* klass, void* value)
{
    for (size_t slot = SlotOf(klass, table.capacity);; slot = (slot + 1) & (table.capacity - 1))
    {
        MonoClass* key = table.keys[slot].load(std::memory_order_relaxed);
        if (key == klass)
        {
            table.values[slot].store(value, std::memory_order_release);
            return;
        }
        if (!key)
        {
            table.values[slot].store(value, std::memory_order_relaxed);
            table.keys[slot].store(klass, std::memory_order_release);
            ++gCount;
            return;
        }
    }
}
} // namespace

extern "C"
{

    int mono_class_get_userdata_offset(void)
    {
        return -1;
    }

    void* mono_class_get_userdata(MonoClass* klass)
    {
        const UserDataTable* table = gTable.load(std::memory_order_acquire);
        if (!table || !klass)
            return nullptr;
        for (size_t slot = SlotOf(klass, table->capacity);; slot = (slot + 1) & (table->capacity - 1))
        {
            MonoClass* key = table->keys[slot].load(std::memory_order_acquire);
            if (key == klass)
                return table->values[slot].load(std::memory_order_acquire);
            if (!key)
                return nullptr;
        }
    }

    void mono_class_set_userdata(MonoClass* klass, void* userdata)
    {
        if (!klass)
            return;
        std::lock_guard<std::mutex> lock(gWriteLock);
        UserDataTable* table = gTable.load(std::memory_order_relaxed);
        // At most half full, so that every probe ends at an empty slot.
        if (!table || (gCount + 1) * 2 > table->capacity)
        {
            auto grown = std::make_unique<UserDataTable>(table ? table->capacity * 2 : 1024);
            gCount = 0;
            if (table)
                for (size_t i = 0; i < table->capacity; ++i)
                    if (MonoClass* key = table->keys[i].load(std::memory_order_relaxed))
                        Insert(*grown, key, table->values[i].load(std::memory_order_relaxed));
            table = grown.get();
            gAllTables.push_back(std::move(grown));
            gTable.store(table, std::memory_order_release);
        }
        Insert(*table, klass, userdata);
    }
}
