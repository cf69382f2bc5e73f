/*
 * Translates between names and tag numbers, layer indices and sorting layers. Construction leaves
 * the tables empty and makes this object the target of the installed tag lookup. Reset then fills
 * in the built-in names through AddTag and AddLayer, and ApplyStoredTags adds user tags after
 * them. Sorting layers form an ordered list in which ID 0 is the default. Whenever that list is
 * replaced, FinishReadingSortingLayers has to run, because the index lookups count from the
 * default's position.
 */
#include "Runtime/Objects/Behaviours/TagManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>

QUELT_REGISTER_CORE_CLASS(TagManager, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(TagManager)

namespace
{
// Name getters return references, so the empty answer needs an object that outlives the call.
const QueltStr& EmptyString()
{
    static const QueltStr kEmpty;
    return kEmpty;
}

TagManager* gTagManagerForLookup = nullptr;

int LookUpTagName(const char* name)
{
    // An unknown name ends up as -1 as well, since GetTagForName's 0xFFFFFFFF becomes -1 in the
    // cast to int.
    if (gTagManagerForLookup == nullptr || name == nullptr)
        return -1;
    return int(gTagManagerForLookup->GetTagForName(QueltStr(name)));
}
} // namespace

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_TagsByName(QUELT_NEW(TagsByName, kMemResource)),
      m_TagNames(QUELT_NEW(TagNames, kMemResource)), m_LayersByName(QUELT_NEW(LayersByName, kMemResource)),
      m_DefaultSortingLayerIndex(0)
{
    gTagManagerForLookup = this;
    Quelt::SetTagNameLookup(&LookUpTagName);
}

TagManager::~TagManager()
{
    // A TagManager built later takes over the lookup, so an older one must leave it alone when
    // destroyed. If this is the current one, the lookup is detached before the maps it reads are
    // deleted.
    if (gTagManagerForLookup == this)
    {
        gTagManagerForLookup = nullptr;
        Quelt::SetTagNameLookup(nullptr);
    }
    QUELT_DELETE(m_TagsByName, kMemResource);
    QUELT_DELETE(m_TagNames, kMemResource);
    QUELT_DELETE(m_LayersByName, kMemResource);
    for (QueltStr& name : m_LayerNameSlots)
        name.clear();
}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    SetDefaults();
}

void TagManager::SetDefaults()
{
    // The tables are emptied first; otherwise the AddTag and AddLayer calls below would meet
    // entries from an earlier run and log them as already registered.
    m_TagsByName->clear();
    m_TagNames->clear();
    m_LayersByName->clear();
    for (QueltStr& name : m_LayerNameSlots)
        name.clear();
    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    AddTag(0, "Untagged");
    AddTag(1, "Respawn");
    AddTag(2, "Finish");
    AddTag(3, "EditorOnly");
    AddTag(5, "MainCamera");
    AddTag(7, "GameController");
    AddTag(6, "Player");

    AddLayer(0, "Default");
    AddLayer(1, "TransparentFX");
    AddLayer(2, "Ignore Raycast");
    AddLayer(4, "Water");
    AddLayer(5, "UI");
}

void TagManager::AddTag(uint32_t tag, const QueltStr& name)
{
    // insert keeps an existing entry, so the first registration wins, in each map separately. A
    // repeated empty name is not logged here.
    if (!m_TagsByName->insert(std::make_pair(name, tag)).second && !name.empty())
        LogStringObject(("Default GameObject Tag: " + name + " already registered").c_str(), GetInstanceID());
    if (!m_TagNames->insert(std::make_pair(tag, name)).second)
        LogStringObject(("Default GameObject Tag for name: " + name + " already registered").c_str(), GetInstanceID());
}

void TagManager::AddLayer(uint32_t index, const QueltStr& name)
{
    if (!m_LayersByName->insert(std::make_pair(name, int32_t(index))).second && !name.empty())
        LogStringObject(("Default GameObject BitMask: " + name + " already registered").c_str(), GetInstanceID());
    if (index >= uint32_t(kLayerCount))
        return;
    if (m_LayerNameSlots[index].empty())
        m_LayerNameSlots[index] = name;
    else
        LogStringObject(("Default GameObject BitMask for name: " + name + " already registered").c_str(),
                        GetInstanceID());
}

const QueltStr& TagManager::GetTagName(uint32_t tag) const
{
    TagNames::const_iterator it = m_TagNames->find(tag);
    return it != m_TagNames->end() ? it->second : EmptyString();
}

uint32_t TagManager::GetTagForName(const QueltStr& name) const
{
    TagsByName::const_iterator it = m_TagsByName->find(name);
    // Zero cannot stand for "not found", because it is the number of "Untagged".
    return it != m_TagsByName->end() ? it->second : 0xFFFFFFFFu;
}

const QueltStr& TagManager::GetLayerName(uint32_t index) const
{
    if (index >= uint32_t(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return EmptyString();
    }
    return m_LayerNameSlots[index];
}

int32_t TagManager::GetLayerForName(const QueltStr& name) const
{
    LayersByName::const_iterator it = m_LayersByName->find(name);
    return it != m_LayersByName->end() ? it->second : -1;
}

QueltStr TagManager::GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return "Default";
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return entry.name;
    return "<unknown layer>";
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const QueltStr& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    // An unknown name gives the default layer's ID, so the result alone does not tell a caller
    // that the name was missing.
    return 0;
}

int32_t TagManager::GetSortingLayerIndexFromName(const QueltStr& name) const
{
    if (name.empty())
        return 0;
    // Indices count from the default layer. With Back, Default, Front the default sits at position
    // 1, so Back gives -1, Default 0 and Front 1. Unknown names also give 0.
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return int32_t(i) - m_DefaultSortingLayerIndex;
    return 0;
}

int32_t TagManager::GetSortingLayerIndexFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int32_t(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    // Goes to the front, so the stored layers follow the default: IDs 7 and 9 become 0, 7, 9, and
    // 7 and 9 get the indices 1 and 2.
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::SetSortingLayers(const std::vector<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    FinishReadingSortingLayers();
}

void TagManager::ApplyStoredTags(const std::vector<QueltStr>& tags)
{
    // Empty names use up no number: "A", "", "B" get kFirstUserTag and kFirstUserTag + 1.
    // Numbering restarts on each call, so the maps are expected to be fresh from SetDefaults.
    uint32_t next = kFirstUserTag;
    for (const QueltStr& name : tags)
        if (!name.empty())
            AddTag(next++, name);
}

void TagManager::FinishReadingSortingLayers()
{
    // Has to come before the search, since an insertion shifts positions. After it the loop is
    // sure to find an entry with ID 0, and the first one counts.
    EnsureDefaultSortingLayer();
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = int32_t(i);
            break;
        }
}

TagManager& GetTagManager()
{
    // The context must already hold the manager, as its pointer is dereferenced directly.
    return static_cast<TagManager&>(*GetManagerFromContext(ManagerContext::kTagManager));
}
