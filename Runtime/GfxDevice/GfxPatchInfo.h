#pragma once
// Where recorded shader parameter values came from, so that a recorded
// command stream can be refreshed with current values before it is replayed:
// one list of patches per value kind, in the fixed kind order. One thread at
// a time (the thread that records).

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

// 24 bytes.
struct GfxPatch
{
    // Offset of the value in its property sheet; negative: found by name.
    int32_t sheetOffset;
    // A property name id; one of the built-in kinds names the device's
    // built-in value with the low 30 bits as its index.
    int32_t nameID;
    // Byte offset of the value in the recorded bytes.
    uint64_t location;
    // Texture patches only.
    int32_t textureUnit;
    int32_t samplerUnit;
};
static_assert(sizeof(GfxPatch) == 24, "24-byte patch records");

enum GfxPatchKind
{
    kGfxPatchFloat = 0,
    kGfxPatchVector = 1,
    kGfxPatchMatrix = 2,
    kGfxPatchTexture = 3,
    kGfxPatchBuffer = 4,
    kGfxPatchKindCount = 5,
};

struct GfxPatchInfo
{
    void Add(GfxPatchKind kind, const GfxPatch& patch) { patches[kind].push_back(patch); }
    size_t GetPatchCount(GfxPatchKind kind) const { return patches[kind].size(); }
    void Reset()
    {
        for (dynamic_array<GfxPatch>& list : patches)
            list.clear();
    }

    dynamic_array<GfxPatch> patches[kGfxPatchKindCount];
};
