#pragma once
// A system's share of its lightmap atlas: the atlas texture set that every
// system of one atlas writes into, and the solver's system object that asks
// the runtime manager for its output rectangles. Sets are made and released
// on the main thread; systems are destroyed on the solver's thread, so the
// use count and the dirty flags are atomic.

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>

struct AtlasTextureSet
{
    // Slot 0: output type 0; slot 1: output type 1; slot 2: the
    // directionality that goes with slot 1.
    int32_t textureIDs[3] = {0, 0, 0};
    std::atomic<uint8_t> dirty[3] = {0, 0, 0};
    std::atomic<int32_t> useCount{1};
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::RadSystemCore* core, const Enlighten::InputWorkspace* input, const void* visibility,
                  int flags);
    ~AtlasedSystem() override;
    Enlighten::IGpuTexture* CreateOutputTexture(int outputType, int textureCode) override;
    void CommitUpdatedOutputs() override;
    AtlasTextureSet* GetAtlasTextureSet() const { return m_AtlasTextureSet; }

private:
    AtlasTextureSet* m_AtlasTextureSet = nullptr;
};

// The atlas slot an output type writes: 1 for type 1, 0 for type 0 (no other
// type gets a target).
inline int AtlasSlotOfOutputType(int outputType)
{
    return outputType == 1 ? 1 : 0;
}

// The kit's GUIDs and the engine's hashes hold the same 16 bytes.
inline Hash128 GuidToHash128(const Geo::GeoGuid& guid)
{
    return Hash128(guid.a, guid.b);
}
inline Geo::GeoGuid Hash128ToGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    guid.a = hash.u64[0];
    guid.b = hash.u64[1];
    return guid;
}
