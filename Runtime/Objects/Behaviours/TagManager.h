/*
 * Moves the project's tag, layer and sorting layer tables between memory and stored data through
 * one Transfer template that serves writing, plain reading and tolerant reading. A read first puts
 * the built-in defaults in place and then lays the stored user tags, user layers and sorting
 * layers over them, so built-in names do not come from the data. Lookups use paired tables, one
 * per direction, and the first registration on either side wins. Sorting layers form an ordered
 * list whose "Default" entry is the zero point for indices.
 */
#pragma once
// TagManager: the global manager holding the project's tags, layers and
// sorting layers, and translating their numbers to names and back. Owns its
// maps, the 32 layer names and the sorting layer entries. Main thread only.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

struct SortingLayerEntry
{
    QueltStr name;
    // 0 is the ID of "Default", so a fresh entry does not start out with it.
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(uniqueID);
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, ClassID(TagManager), "TagManager")
public:
    enum
    {
        // The stored tag list carries no numbers: its non-empty names are numbered from here on
        // reading.
        kFirstUserTag = 20000,
        // Inclusive: tag 30000 is still written, 30001 is not.
        kLastUserTag = 30000,
        kLayerCount = 32,
        kFirstUserLayer = 8,
    };

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    void SetDefaults();
    void AddTag(uint32_t tag, const QueltStr& name);
    void AddLayer(uint32_t index, const QueltStr& name);

    const QueltStr& GetTagName(uint32_t tag) const;
    uint32_t GetTagForName(const QueltStr& name) const;
    const QueltStr& GetLayerName(uint32_t index) const;
    int32_t GetLayerForName(const QueltStr& name) const;

    QueltStr GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const;
    uint32_t GetSortingLayerUniqueIDFromName(const QueltStr& name) const;
    // Indices count from "Default", not from the front: with Back, Default, Front they are -1, 0
    // and 1.
    int32_t GetSortingLayerIndexFromName(const QueltStr& name) const;
    int32_t GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
    // Takes a plain list position, which must be below GetSortingLayerCount().
    uint32_t GetSortingLayerUniqueID(size_t position) const { return m_SortingLayers[position].uniqueID; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    void EnsureDefaultSortingLayer();
    // Replaces the sorting layers in list order; "Default" (ID 0) is added
    // first when the list lacks it.
    void SetSortingLayers(const std::vector<SortingLayerEntry>& layers);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    typedef std::map<QueltStr, uint32_t, std::less<QueltStr>,
                     stl_allocator<std::pair<const QueltStr, uint32_t>, kMemResource>>
        TagsByName;
    typedef std::map<uint32_t, QueltStr, std::less<uint32_t>,
                     stl_allocator<std::pair<const uint32_t, QueltStr>, kMemResource>>
        TagNames;
    typedef std::map<QueltStr, int32_t, std::less<QueltStr>,
                     stl_allocator<std::pair<const QueltStr, int32_t>, kMemResource>>
        LayersByName;

    // Tells a value that came from the data from one that merely kept its earlier content, which
    // must not be registered again.
    template <class TransferFunction> static bool StoredFieldWasRead(TransferFunction& transfer)
    {
        // Only the tolerant reader can meet a field missing from the data.
        return !transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty();
    }
    void ApplyStoredTags(const std::vector<QueltStr>& tags);
    void FinishReadingSortingLayers();

    TagsByName* m_TagsByName;
    TagNames* m_TagNames;
    LayersByName* m_LayersByName;
    // Two slots may share a name; m_LayersByName then leads to the one registered first.
    QueltStr m_LayerNameSlots[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    std::vector<QueltStr> tags;
    if (transfer.IsWriting())
    {
        // The map is ordered by number, so the names go out in ascending tag order, which is what
        // numbers them again on reading.
        for (TagNames::const_iterator it = m_TagNames->lower_bound(kFirstUserTag);
             it != m_TagNames->end() && it->first <= uint32_t(kLastUserTag); ++it)
            tags.push_back(it->second);
    }
    std::vector<QueltStr> layers(m_LayerNameSlots, m_LayerNameSlots + kLayerCount);

    // Must come before the first field, since names already registered win over those added later.
    if (transfer.IsReading())
        SetDefaults();

    transfer.Transfer(tags, "tags", kSettingFieldFlag);
    if (transfer.IsReading() && StoredFieldWasRead(transfer))
        ApplyStoredTags(tags);

    // The copy above was made before SetDefaults, so it is taken again.
    if (transfer.IsReading())
        layers.assign(m_LayerNameSlots, m_LayerNameSlots + kLayerCount);
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        // The first stored layout kept every layer in its own field.
        for (int i = 0; i < kLayerCount; ++i)
        {
            char fieldName[32];
            // The number is the layer index itself: the first user field is "User Layer 8", not 0.
            std::snprintf(fieldName, sizeof(fieldName), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
            QueltStr name = m_LayerNameSlots[i];
            transfer.Transfer(name, fieldName);
            // Built-in fields are read as well, but their names are dropped.
            if (i >= kFirstUserLayer && StoredFieldWasRead(transfer))
                AddLayer(uint32_t(i), name);
        }
    }
    else
    {
        transfer.Transfer(layers, "layers", kSettingFieldFlag);
        if (transfer.IsReading() && StoredFieldWasRead(transfer))
        {
            // A stored list may have any length: 40 names stop at 32, and 5 names add nothing
            // because the loop starts at 8.
            const size_t end = layers.size() < size_t(kLayerCount) ? layers.size() : size_t(kLayerCount);
            for (size_t i = kFirstUserLayer; i < end; ++i)
                AddLayer(uint32_t(i), layers[i]);
        }
    }

    // Drops the default entry first; FinishReadingSortingLayers puts it back when the data brings
    // none, as with version 1.
    if (transfer.IsReading())
        m_SortingLayers.clear();
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    if (transfer.IsReading())
        FinishReadingSortingLayers();
}

TagManager& GetTagManager();
