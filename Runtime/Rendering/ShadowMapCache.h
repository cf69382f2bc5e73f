#pragma once
// ShadowMapCache: per camera, the finished shadow map of each light for the
// current frame, keyed by the light's instance ID, with what a lighting pass
// needs to sample it. The cache owns its entries but not their textures:
// those belong to the temporary render texture pool and go back to it when
// the cache is cleared. Main thread only; not locked.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>
#include <functional>
#include <map>

class RenderTexture;

struct CachedShadowMap
{
    RenderTexture* m_ShadowMap = nullptr;
    Matrix4x4f m_WorldToShadow[4];
    float m_SplitDistances[5] = {};
    Vector4f m_SplitSpheres[4];
    int m_CascadeCount = 0;
};

class ShadowMapCache
{
public:
    // Null when the light has no entry.
    CachedShadowMap* Find(int32_t lightInstanceID);
    // The first insert under a key wins; a later record is not stored and
    // its texture stays the caller's.
    void Insert(const CachedShadowMap& entry, int32_t lightInstanceID);
    // Hands every texture back to the pool, in key order, then empties.
    void Clear();
    size_t Size() const { return m_Entries.size(); }

private:
    typedef std::pair<const int32_t, CachedShadowMap> Entry;
    std::map<int32_t, CachedShadowMap, std::less<int32_t>, stl_allocator<Entry, kMemShadow>> m_Entries;
};

ShadowMapCache* CreateShadowMapCache();
// Accepts null.
void DestroyShadowMapCache(ShadowMapCache* cache);

// How a cleared cache hands a texture back to the temporary pool; installed
// by the render textures. Without it textures are left alone.
typedef void (*ReleaseTempRenderTextureFunc)(RenderTexture* texture);
void SetShadowMapReleaseFunc(ReleaseTempRenderTextureFunc func);
