#pragma once
// What the canvas batching sources share: when two items may share a batch.
#include "Runtime/UI/CanvasBatching.h"

// Two items may share a batch (and a depth) when these agree.
inline bool CanShareBatch(const CanvasBatchItem& a, const CanvasBatchItem& b)
{
    if (a.materialID != b.materialID || a.clipEnabled != b.clipEnabled || a.textureID != b.textureID ||
        a.alpha8Texture != b.alpha8Texture)
        return false;
    return !a.clipEnabled || ClipRectsEqual(a.clipRect, b.clipRect);
}
