/*
 * Maps texture IDs to pooled records of Direct3D 11 objects and keeps track of the references
 * those records hold. Records come from a process-wide block pool and are reached through
 * TextureIdMap, while m_Ids notes which IDs this store put there. m_Owned tells the deleting and
 * replacing methods whether to release a record's objects or merely forget them. Objects are
 * released before the record's slot is freed, because the record is where their pointers are kept.
 * Destruction empties the sampler, staging and tile pool caches first, then deals with the records
 * left.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TilePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstring>

// Byte order, not numeric order, which is enough for the m_Samplers map. The key has no padding,
// so no stray bytes take part. Mip biases of 0.0f and -0.0f differ in their bytes and make
// different keys.
bool operator<(const SamplerKeyD3D11& a, const SamplerKeyD3D11& b)
{
    return std::memcmp(&a, &b, sizeof(a)) < 0;
}

bool operator==(const SamplerKeyD3D11& a, const SamplerKeyD3D11& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Slots, then the link and the two free-list bytes.
struct TextureRecordPool::Block
{
    TextureRecordD3D11 slots[kSlotsPerBlock];
    Block* next;
    // Meaningful only while freeCount is not 0: with all slots taken it holds 255, one past the
    // last slot.
    uint8_t firstFree;
    uint8_t freeCount;
};

// Frees the blocks without looking into their slots, so objects that records still point to are
// not released here.
TextureRecordPool::~TextureRecordPool()
{
    Block* block = m_Head;
    while (block)
    {
        // Read before the block that holds the link is freed.
        Block* next = block->next;
        QUELT_FREE(kMemGfxDevice, block);
        block = next;
    }
}

// Takes the head of a block's free list and returns it zeroed. m_AllocateFrom is tried first; only
// when it is full is the list walked for a block with room, and only when none has room is a new
// one appended. The 256th live record therefore opens the second block.
TextureRecordD3D11* TextureRecordPool::Allocate()
{
    Block* block = m_AllocateFrom;
    if (!block || block->freeCount == 0)
    {
        block = nullptr;
        Block* last = nullptr;
        // When the walk finds no room, last is the tail that the new block is linked to, or null
        // for an empty list.
        for (Block* b = m_Head; b; b = b->next)
        {
            last = b;
            if (b->freeCount != 0)
            {
                block = b;
                break;
            }
        }
        if (!block)
        {
            block = static_cast<Block*>(QUELT_MALLOC(kMemGfxDevice, sizeof(Block)));
            // Slot 0 points to slot 1 and so on, up to slot 254, which gets 255. That still fits
            // in a byte, and freeCount keeps it from being used as an index.
            for (int i = 0; i < kSlotsPerBlock; ++i)
                reinterpret_cast<uint8_t*>(&block->slots[i])[0] = uint8_t(i + 1);
            block->next = nullptr;
            block->firstFree = 0;
            block->freeCount = kSlotsPerBlock;
            if (last)
                last->next = block;
            else
                m_Head = block;
        }
        m_AllocateFrom = block;
    }
    const uint8_t slot = block->firstFree;
    TextureRecordD3D11* record = &block->slots[slot];
    // The next free index must be taken out before the memset below wipes it.
    block->firstFree = reinterpret_cast<uint8_t*>(record)[0];
    --block->freeCount;
    // Callers rely on this for null object pointers and m_Owned false in the fields they do not
    // set.
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    return record;
}

// Tries the block of the last free first, so a run of frees in one block skips the walk. The
// remembered pointer stays valid because blocks live as long as the pool.
TextureRecordPool::Block* TextureRecordPool::FindBlock(const TextureRecordD3D11* record) const
{
    auto holds = [record](const Block* b) { return record >= b->slots && record < b->slots + kSlotsPerBlock; };
    if (m_LastFreedInto && holds(m_LastFreedInto))
        return m_LastFreedInto;
    for (Block* b = m_Head; b; b = b->next)
        if (holds(b))
            return b;
    return nullptr;
}

void TextureRecordPool::Free(TextureRecordD3D11* record)
{
    if (!record)
        return;
    Block* block = FindBlock(record);
    if (!block)
    {
        ErrorString("d3d11: a texture record that is not from the record pool was freed");
        return;
    }
    const uint8_t slot = uint8_t(record - block->slots);
    // The link overwrites the first byte of m_Texture, so a record must not be read after it is
    // freed. Freeing slot 7 while firstFree is 12 stores 12 in slot 7 and makes 7 the next slot
    // handed out from this block.
    reinterpret_cast<uint8_t*>(record)[0] = block->firstFree;
    block->firstFree = slot;
    ++block->freeCount;
    m_LastFreedInto = block;
}

int TextureRecordPool::GetBlockCount() const
{
    int count = 0;
    for (Block* b = m_Head; b; b = b->next)
        ++count;
    return count;
}

// New blocks are only appended at the tail, so a record's index does not change while the pool
// lives.
int TextureRecordPool::FindBlockIndex(const TextureRecordD3D11* record) const
{
    int index = 0;
    for (Block* b = m_Head; b; b = b->next, ++index)
        if (record >= b->slots && record < b->slots + kSlotsPerBlock)
            return index;
    return -1;
}

namespace
{
TextureRecordPool* gRecordPool = nullptr;

void CreateRecordPool(void*)
{
    gRecordPool = QUELT_NEW(TextureRecordPool, kMemGfxDevice)();
}

void DestroyRecordPool(void*)
{
    QUELT_DELETE(gRecordPool, kMemGfxDevice);
    // With the pointer null, a later GetTextureRecordPoolD3D11 makes a new pool instead of
    // returning the deleted one.
    gRecordPool = nullptr;
}

StaticInitCleanupRegistrar gRecordPoolRegistrar(CreateRecordPool, DestroyRecordPool, 0);
} // namespace

TextureRecordPool& GetTextureRecordPoolD3D11()
{
    // Code that runs before the start-up registry (none in the player).
    if (!gRecordPool)
        CreateRecordPool(nullptr);
    return *gRecordPool;
}

D3D11TextureLimits MakeTextureLimitsD3D11(const GraphicsCaps& caps)
{
    D3D11TextureLimits limits;
    limits.maxTextureSize = caps.maxTextureSize;
    limits.maxCubeMapSize = caps.maxCubeMapSize;
    limits.noCubeMipMaps = caps.mipMappedCubeRenderTexturesBroken;
    limits.noVolumeMipMaps = caps.mipMapped3DRenderTexturesBroken;
    limits.supportsRenderTextures = true;
    // The bound must match the size of supportsRenderTextureFormat in D3D11TextureLimits.
    for (int i = 0; i < 22; ++i)
        limits.supportsRenderTextureFormat[i] = caps.supportsRenderTextureFormat[i];
    return limits;
}

int TextureStoreD3D11::GetDeviceLevel()
{
    return GetGraphicsCaps().d3d11FeatureLevel;
}

TextureStoreD3D11::TextureStoreD3D11(D3D11ResourceApi& api, const D3D11TextureLimits& limits)
    : m_Api(api), m_Limits(limits)
{
}

TextureStoreD3D11::~TextureStoreD3D11()
{
    ReleaseAll();
    // Records still in the map: created ones are released, surfaces' are
    // only forgotten (their surfaces release them).
    while (!m_Ids.empty())
    {
        // A copy, since the calls below erase the entry it is read from. The erase at the end of
        // the loop body guarantees progress even when FindRecord gives null and RemoveTexture
        // returns early.
        const TextureID id = m_Ids.begin()->first;
        TextureRecordD3D11* record = FindRecord(id);
        if (record && record->m_Owned)
            DeleteTexture(id);
        else
            RemoveTexture(id);
        // An id whose record the map no longer has (the map went first).
        m_Ids.erase(id);
    }
}

// Asking m_Ids first keeps the cast valid: an entry of the shared map that this store did not add
// is never taken for one of its records.
TextureRecordD3D11* TextureStoreD3D11::FindRecord(TextureID id) const
{
    if (m_Ids.find(id) == m_Ids.end())
        return nullptr;
    return static_cast<TextureRecordD3D11*>(QueryTextureResource(id));
}

void TextureStoreD3D11::StoreRecord(TextureID id, TextureRecordD3D11* record)
{
    TextureIdMap::UpdateTexture(id, record);
    m_Ids[id] = true;
}

void TextureStoreD3D11::AddTexture(TextureID id, D3D11Object* texture, D3D11Object* view, D3D11Object* unorderedView,
                                   bool comparison)
{
    if (TextureRecordD3D11* old = FindRecord(id))
    {
        if (old->m_Owned)
            ReleaseRecordObjects(old);
        // Allocate may hand this same slot straight back, so nothing of the old record may be used
        // past this point.
        GetTextureRecordPoolD3D11().Free(old);
    }
    TextureRecordD3D11* record = GetTextureRecordPoolD3D11().Allocate();
    record->m_Texture = texture;
    record->m_ShaderResourceView = view;
    record->m_UnorderedAccessView = unorderedView;
    record->m_Sampler.m_Flags = comparison ? kSamplerKeyComparison : 0;
    record->m_Owned = false;
    StoreRecord(id, record);
}

// Releases no objects. For an owning record, ReleaseRecordObjects has to run first, as in
// DeleteTexture, or the references are lost with the slot.
void TextureStoreD3D11::RemoveTexture(TextureID id)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return;
    GetTextureRecordPoolD3D11().Free(record);
    TextureIdMap::RemoveTexture(id);
    m_Ids.erase(id);
}

void TextureStoreD3D11::ReleaseRecordObjects(TextureRecordD3D11* record)
{
    if (record->m_UnorderedAccessView)
        m_Api.Release(record->m_UnorderedAccessView);
    if (record->m_ShaderResourceView)
        m_Api.Release(record->m_ShaderResourceView);
    if (record->m_Texture)
        m_Api.Release(record->m_Texture);
    // Cleared pointers let UpdateNativeTexture refill the same record and make a second call
    // harmless.
    record->m_UnorderedAccessView = nullptr;
    record->m_ShaderResourceView = nullptr;
    record->m_Texture = nullptr;
}

void TextureStoreD3D11::DeleteTexture(TextureID id)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return;
    // Takes the texture pointer, so it has to come before ReleaseRecordObjects sets that to null.
    RemoveTilePool(id, record->m_Texture);
    if (record->m_Owned)
        ReleaseRecordObjects(record);
    RemoveTexture(id);
}

void TextureStoreD3D11::SetTextureParams(TextureID id, int filter, int wrap, int anisoLevel, float mipBias,
                                         bool hasMipMap, int shadowSamplingMode)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return;
    SamplerKeyD3D11& key = record->m_Sampler;
    key.m_Filter = uint8_t(filter);
    key.m_Wrap = uint8_t(wrap);
    // Clamped before narrowing, so 300 becomes 255 rather than wrapping to 44, and -1 becomes 0.
    key.m_AnisoLevel = uint8_t(anisoLevel < 0 ? 0 : anisoLevel > 255 ? 255 : anisoLevel);
    key.m_MipBias = mipBias;
    // Only the comparison bit survives, as it was set by AddTexture and is not among the
    // parameters here. A comparison texture with mips and shadowSamplingMode 1 ends up with 2 + 1
    // + 4 = 7.
    uint8_t flags = key.m_Flags & kSamplerKeyComparison;
    if (hasMipMap)
        flags |= kSamplerKeyHasMips;
    if (shadowSamplingMode == 1)
        flags |= kSamplerKeyRawDepth;
    key.m_Flags = flags;
}

namespace
{
// The resource behind an outside view, with a reference of our own on both.
bool AdoptView(D3D11ResourceApi& api, D3D11Object* view, D3D11Object*& texture)
{
    texture = nullptr;
    if (!view)
        return false;
    texture = api.GetViewResource(view);
    if (!texture)
        return false;
    // GetViewResource has already taken the reference on the texture, so only the view needs one.
    // ReleaseRecordObjects later gives both back.
    api.AddRef(view);
    return true;
}
} // namespace

bool TextureStoreD3D11::RegisterNativeTexture(TextureID id, D3D11Object* view)
{
    D3D11Object* texture = nullptr;
    // Adopting comes before the old record is touched: a failure leaves that record as it was, and
    // a view it already holds gains its new reference before the old one is released.
    if (!AdoptView(m_Api, view, texture))
    {
        printf_console("d3d11: native texture id=%i has no Direct3D 11 shader resource view\n", int(id));
        return false;
    }
    if (TextureRecordD3D11* old = FindRecord(id))
    {
        if (old->m_Owned)
            ReleaseRecordObjects(old);
        GetTextureRecordPoolD3D11().Free(old);
    }
    TextureRecordD3D11* record = GetTextureRecordPoolD3D11().Allocate();
    record->m_Texture = texture;
    record->m_ShaderResourceView = view;
    record->m_Owned = true;
    StoreRecord(id, record);
    return true;
}

// Refills the existing record in place, so its sampler settings stay, whereas
// RegisterNativeTexture starts again from a zeroed record.
bool TextureStoreD3D11::UpdateNativeTexture(TextureID id, D3D11Object* view)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return RegisterNativeTexture(id, view);
    D3D11Object* texture = nullptr;
    if (!AdoptView(m_Api, view, texture))
    {
        printf_console("d3d11: native texture id=%i has no Direct3D 11 shader resource view\n", int(id));
        return false;
    }
    if (record->m_Owned)
        ReleaseRecordObjects(record);
    record->m_Texture = texture;
    record->m_ShaderResourceView = view;
    record->m_Owned = true;
    return true;
}

void TextureStoreD3D11::UnregisterNativeTexture(TextureID id)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record)
        return;
    if (record->m_Owned)
        ReleaseRecordObjects(record);
    RemoveTexture(id);
}

void TextureStoreD3D11::AddComputeBuffer(ComputeBufferID id, D3D11Object* buffer, D3D11Object* view,
                                         D3D11Object* unorderedView)
{
    // No reference is taken, so the objects must be kept alive by whoever adds them. An entry
    // already under the ID is overwritten.
    m_ComputeBuffers[id] = ComputeBufferD3D11{buffer, view, unorderedView};
}

void TextureStoreD3D11::RemoveComputeBuffer(ComputeBufferID id)
{
    m_ComputeBuffers.erase(id);
}

const ComputeBufferD3D11* TextureStoreD3D11::FindComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    // The pointer leads into the map: it stays valid while other IDs come and go, but not after
    // this ID is removed.
    return it == m_ComputeBuffers.end() ? nullptr : &it->second;
}

// Leaves texture records and compute buffers alone. The maps are cleared after their objects are
// released, so a repeated call does not release them twice.
void TextureStoreD3D11::ReleaseAll()
{
    for (auto& entry : m_Samplers)
        m_Api.Release(entry.second);
    m_Samplers.clear();
    // Ring places start out null and may never have been filled, hence the test.
    for (auto& entry : m_Staging)
        for (D3D11Object* staging : entry.second.textures)
            if (staging)
                m_Api.Release(staging);
    m_Staging.clear();
    ResetSamplerSlots();
    ClearTilePools();
}
