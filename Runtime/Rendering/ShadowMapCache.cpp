/*
 * Keeps one shadow map record per light and hands the textures back through a single installed
 * release function when a cache is cleared.
 */
#include "Runtime/Rendering/ShadowMapCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
ReleaseTempRenderTextureFunc gReleaseTempBuffer = nullptr;
}

void SetShadowMapReleaseFunc(ReleaseTempRenderTextureFunc func)
{
    gReleaseTempBuffer = func;
}

CachedShadowMap* ShadowMapCache::Find(int32_t lightInstanceID)
{
    auto it = m_Entries.find(lightInstanceID);
    // The pointer leads into the map itself: later inserts leave it valid, Clear does not.
    return it != m_Entries.end() ? &it->second : nullptr;
}

void ShadowMapCache::Insert(const CachedShadowMap& entry, int32_t lightInstanceID)
{
    m_Entries.emplace(lightInstanceID, entry);
}

void ShadowMapCache::Clear()
{
    for (auto& entry : m_Entries)
        if (entry.second.m_ShadowMap != nullptr && gReleaseTempBuffer != nullptr)
            gReleaseTempBuffer(entry.second.m_ShadowMap);
    m_Entries.clear();
}

ShadowMapCache* CreateShadowMapCache()
{
    return QUELT_NEW(ShadowMapCache, kMemShadow)();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    // Hands no texture back; a caller that wants them returned clears the cache first.
    QUELT_DELETE(cache, kMemShadow);
}
