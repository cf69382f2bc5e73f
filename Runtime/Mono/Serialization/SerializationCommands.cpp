// Command sets on script caches, running lists, and the extra builders.

#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Mono/MonoScriptCache.h"

#include <new>
#include <set>

// The enumerator value is the row number, so the rows must keep the order of
// SerializationTransferKind, and kind must stay below kSerializeTransferKindCount since nothing
// checks it. kSerializeRemap, for example, is 5 and yields {7, 1}, the only key here with the
// references-only byte set.
TransferKindKey GetTransferKindKey(SerializationTransferKind kind)
{
    static const TransferKindKey kKeys[kSerializeTransferKindCount] = {
        {kTransferKeyStreamedRead, 0}, {kTransferKeySwappedRead, 0}, {kTransferKeyStreamedWrite, 0},
        {kTransferKeySafeRead, 0},     {kTransferKeyProxy, 0},       {kTransferKeyRemap, 1},
    };
    return kKeys[kind];
}

namespace
{
SerializationCommandSet* NewEmptyCommandSet()
{
    // Placement new on a labelled block rules out plain delete: the set has to go through
    // DestroySerializationCommandSet with this same label.
    void* memory = QUELT_MALLOC_ALIGNED(kMemMono, sizeof(SerializationCommandSet), 16);
    return new (memory) SerializationCommandSet();
}

void ReleaseSerializationCacheOfScript(void* serializationCache)
{
    DestroySerializationCommandSet(static_cast<SerializationCommandSet*>(serializationCache), kMemMono);
}

// Script caches free their sets through this once any set was built.
void EnsureCacheReleaseInstalled()
{
    static const bool installed = []
    {
        SetScriptSerializationCacheRelease(&ReleaseSerializationCacheOfScript);
        return true;
    }();
    (void)installed;
}

// Ordered by the builders' identity; lives from first use to shut-down.
typedef std::set<SerializationCommandBuilderFunction> BuilderRegistry;
BuilderRegistry* gExtraBuilders = nullptr;

void DestroyExtraBuilders(void*)
{
    if (gExtraBuilders)
    {
        gExtraBuilders->~BuilderRegistry();
        QUELT_FREE(kMemSerialization, gExtraBuilders);
        // With the pointer back at null, a later build skips the extra builders and a later
        // unregister does nothing.
        gExtraBuilders = nullptr;
    }
}

void NoStaticInitialize(void*) {}

BuilderRegistry& ExtraBuilders()
{
    if (gExtraBuilders == nullptr)
    {
        void* memory = QUELT_MALLOC_ALIGNED(kMemSerialization, sizeof(BuilderRegistry), 16);
        gExtraBuilders = new (memory) BuilderRegistry();
        RegisterStaticInitCleanup(&NoStaticInitialize, &DestroyExtraBuilders, 0);
    }
    return *gExtraBuilders;
}
} // namespace

void DestroySerializationCommandSet(SerializationCommandSet* set, MemLabelIdentifier label)
{
    if (set == nullptr)
        return;
    set->~SerializationCommandSet();
    QUELT_FREE(label, set);
}

bool AddCommandListToSet(SerializationCommandSet& set, TransferKindKey key, const SerializationCommandList& list)
{
    // A refusal leaves count and the slots untouched. The slots are a fixed array inside the set,
    // so a list's address stays the same however many slots follow.
    if (set.count >= kSerializationCommandSetSlots)
        return false;
    SerializationCommandSlot& slot = set.slots[set.count++];
    slot.commands.assign(list.commands.begin(), list.commands.end());
    slot.key = key;
    return true;
}

SerializationCommandSet* BuildSerializationCommandSet(ScriptingClassPtr klass, uint8_t& depthReported)
{
    SerializationCommandSet* set = NewEmptyCommandSet();
    // The byte-swapping reader is left out, so its key finds no slot and lookups for it return
    // null. The order fixes slots 0 to 4.
    static const SerializationTransferKind kCoreKinds[] = {kSerializeStreamedRead, kSerializeStreamedWrite,
                                                           kSerializeProxy, kSerializeRemap, kSerializeSafeRead};
    for (SerializationTransferKind kind : kCoreKinds)
    {
        SerializationCommandList list;
        // The flag goes into each list and comes back out below, so a depth limit reported for one
        // kind counts as reported for the next ones.
        list.depthLimitReported = depthReported;
        if (klass != nullptr)
        {
            SerializationBuilderState state;
            state.klass = klass;
            state.depth = 0;
            state.kind = &GetSerializationKindBuilder(kind);
            BuildSerializationCommands(state, list, false);
        }
        // A null class still gets its slot with an empty list, so a lookup can tell it from a key
        // without a slot, which gives null.
        AddCommandListToSet(*set, GetTransferKindKey(kind), list);
        depthReported |= list.depthLimitReported;
    }
    if (gExtraBuilders)
        for (SerializationCommandBuilderFunction builder : *gExtraBuilders)
            builder(klass, *set, depthReported);
    return set;
}

SerializationCommandSet* PublishSerializationCommandSet(MonoScriptCache& cache, SerializationCommandSet* built)
{
    // Goes before the exchange, so that no cache can hold a set while the function that frees it
    // is still missing.
    EnsureCacheReleaseInstalled();
    void* expected = nullptr;
    // Success releases the finished lists to threads that load the pointer with acquire; failure
    // leaves the winner's pointer in expected. built is consumed either way, so callers go on with
    // the return value only.
    if (cache.m_SerializationCache.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                                           std::memory_order_acquire))
        return built;
    // Another thread installed its set first: ours was never seen by anyone.
    DestroySerializationCommandSet(built, kMemMono);
    return static_cast<SerializationCommandSet*>(expected);
}

const dynamic_array<SerializationCommand>* GetCachedSerializationCommands(MonoScriptCache* cache, TransferKindKey key,
                                                                          uint8_t& depthReported)
{
    if (cache == nullptr)
        return nullptr;
    SerializationCommandSet* set =
        static_cast<SerializationCommandSet*>(cache->m_SerializationCache.load(std::memory_order_acquire));
    // One pass is enough: publishing returns either the set just built or the non-null one that
    // won.
    while (set == nullptr)
    {
        set = PublishSerializationCommandSet(*cache, BuildSerializationCommandSet(cache->m_Class, depthReported));
    }
    for (int32_t i = 0; i < set->count; ++i)
        if (set->slots[i].key == key)
            return &set->slots[i].commands;
    return nullptr;
}

void RunCommandRange(CommandCursor& cursor, void* transfer, const ScriptingInstanceRef& instance)
{
    CommandRunState state;
    state.instance = instance;
    state.cursor = &cursor;
    state.transfer = transfer;
    while (cursor.next != cursor.end)
    {
        // next moves on before the converter runs, so a converter that takes nested commands can
        // push it further and the loop carries on behind them.
        cursor.current = cursor.next;
        cursor.next = cursor.current + 1;
        cursor.remaining = int32_t(cursor.end - cursor.next);
        cursor.current->converter(*cursor.current, state);
    }
}

void RunSerializationCommands(const dynamic_array<SerializationCommand>& commands, void* transfer,
                              const ScriptingInstanceRef& instance)
{
    if (commands.empty())
        return;
    CommandCursor cursor;
    cursor.current = cursor.next = commands.data();
    cursor.end = commands.data() + commands.size();
    cursor.total = int32_t(commands.size());
    RunCommandRange(cursor, transfer, instance);
}

CommandCursor TakeNestedCommands(const SerializationCommand& command, CommandCursor& running)
{
    CommandCursor nested;
    // A count larger than what is left is cut down: 40 with one command left takes one. Both
    // cursors point into the same array, which has to outlive the run.
    const int32_t available = int32_t(running.end - running.next);
    const int32_t count = command.nestedCount < available ? command.nestedCount : available;
    nested.current = nested.next = running.next;
    nested.end = running.next + count;
    nested.total = count;
    running.next += count;
    running.remaining = int32_t(running.end - running.next);
    return nested;
}

void RegisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder)
{
    // A std::set ignores duplicates, so a builder registered twice runs once and one unregister
    // removes it.
    ExtraBuilders().insert(builder);
}

void UnregisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder)
{
    if (gExtraBuilders)
        gExtraBuilders->erase(builder);
}
