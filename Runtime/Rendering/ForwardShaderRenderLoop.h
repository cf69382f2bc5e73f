#pragma once
// The forward loop: draws one list of records pass by pass. For every record
// it chooses the sub-shader and the passes by their light mode, builds the
// object's light block, orders the pass records (job-parallel) and draws
// them in order, setting state only when it changes and handing consecutive
// compatible draws to the batcher. Main thread; the sort also runs on jobs.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Rendering/RenderLoop.h"

#include <cstdint>

class ActiveLights;
struct ForwardLightBlock;

namespace ShaderLang
{
class Pass;
}

// One pass to draw; the sort moves these, never the objects.
struct ForwardPassRecord
{
    enum
    {
        kPassIndexMask = 0xFF,
        kLightModeShift = 8,
        kFirstPassBit = 1u << 24,
        kMultiPassBit = 1u << 25
    };
    ShaderLang::Pass* pass;
    int32_t objectIndex;
    uint32_t data;

    int GetPassIndex() const { return int(data & kPassIndexMask); }
    int GetLightMode() const { return int((data >> kLightModeShift) & 0xFF); }
    bool IsFirstPass() const { return (data & kFirstPassBit) != 0; }
    bool IsMultiPass() const { return (data & kMultiPassBit) != 0; }
};

struct ForwardOpaqueLess
{
    const RenderObjectData* objects;
    bool coarseDistance;
    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};

struct ForwardTransparentLess
{
    const RenderObjectData* objects;
    bool operator()(const ForwardPassRecord& a, const ForwardPassRecord& b) const;
};

// Wait on the fence before reading the records.
void SortForwardPassRecords(ForwardPassRecord* records, size_t count, const RenderObjectData* objects, bool opaque,
                            bool coarseDistance, JobGroupID& fence);

// Same sign class, then within 1e-6 (negative) or the same 1/16 step
// (positive).
bool CompareLODFade(float a, float b);
// False when either is missing; the harmonics are not compared.
bool ForwardLightBlocksEqual(const ForwardLightBlock* a, const ForwardLightBlock* b);

// Draws the list (opaque or transparent) with the lights.
void ForwardShaderRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, bool opaque, bool suppressBatching,
                             const ActiveLights& lights, bool clearFirst, int extraSetupFlags);
