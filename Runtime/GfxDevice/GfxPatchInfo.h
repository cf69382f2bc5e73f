#pragma once
// Where recorded shader parameter values came from, so that a recorded
// command stream can be refreshed with current values before it is replayed:
// one list of patches per value kind, in the fixed kind order. One thread at
// a time (the thread that records).

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class CrossThreadRingBuffer;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;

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

// Bytes of one value of each kind: float, vector, matrix, texture binding
// (unit, sampler, texture), buffer.
const uint32_t kGfxPatchValueSize[kGfxPatchKindCount] = {4, 16, 64, 12, 4};

struct GfxPatchInfo
{
    void Add(GfxPatchKind kind, const GfxPatch& patch) { patches[kind].push_back(patch); }
    size_t GetPatchCount(GfxPatchKind kind) const { return patches[kind].size(); }
    size_t GetTotalPatchCount() const;
    void Reset()
    {
        for (dynamic_array<GfxPatch>& list : patches)
            list.clear();
    }
    // True when every patch lies inside recorded bytes of that size.
    bool FitsInside(size_t recordedSize) const;

    // The current value of a patch, from the built-in block or the sheet
    // (null: none): kGfxPatchValueSize[kind] bytes at out.
    static void LookUpValue(GfxPatchKind kind, const GfxPatch& patch, const ShaderPropertySheet* sheet,
                            const BuiltinShaderParamValues& builtins, void* out);
    // For each kind with patches, in kind order, one block of all its
    // current values in patch order.
    void WritePatchValues(CrossThreadRingBuffer& stream, const ShaderPropertySheet* sheet,
                          const BuiltinShaderParamValues& builtins) const;
    // Reads the blocks WritePatchValues wrote and copies each value into the
    // recorded bytes at its location (null bytes: only consumes them).
    // False when a block cannot be read.
    bool ReadPatchValues(CrossThreadRingBuffer& stream, uint8_t* recorded, size_t recordedSize) const;
    // Writes the current values straight into the recorded bytes.
    void ApplyPatchValues(uint8_t* recorded, size_t recordedSize, const ShaderPropertySheet* sheet,
                          const BuiltinShaderParamValues& builtins) const;

    dynamic_array<GfxPatch> patches[kGfxPatchKindCount];
};
