#pragma once
// A material's runtime block: the shader it was built for, its runtime
// property sheet, keyword set, hashes and build flags. Reference counted so
// that render jobs hold a consistent snapshot; a block with more than one
// holder is never written (the material copies it first). Only the count is
// atomic.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <atomic>
#include <cstdint>

class Shader;

struct SharedMaterialData
{
    enum Flags : uint32_t
    {
        kStalePassState = 1,
        kBuilt = 2,
        kHashesDirty = 4,
    };

    SharedMaterialData() : properties(kMemMaterial) {}
    // A copy with count 1 and the source's flags.
    explicit SharedMaterialData(const SharedMaterialData& source)
        : shader(source.shader), properties(kMemMaterial, source.properties), keywords(source.keywords),
          shadowCasterHash(source.shadowCasterHash), stateKeyHash(source.stateKeyHash), flags(source.flags)
    {
    }
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;
    virtual ~SharedMaterialData() = default;

    static SharedMaterialData* Create() { return QUELT_NEW_ALIGNED(SharedMaterialData, kMemMaterial, 16)(); }
    static SharedMaterialData* Copy(const SharedMaterialData& source)
    {
        return QUELT_NEW_ALIGNED(SharedMaterialData, kMemMaterial, 16)(source);
    }
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Any thread; the last release destroys the block.
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            QUELT_DELETE(this, kMemMaterial);
    }
    int GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }

    std::atomic<int> refCount{1};
    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKeyHash = 0;
    uint32_t flags = 0;
};
