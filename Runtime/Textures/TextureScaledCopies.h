#pragma once
// The copies a texture needs where the device cannot take its data's size:
// a scaled copy at the device size, and a padded copy with the data in the
// top-left corner and its edges repeated (zero blocks for compressed data).
// Plain memory: any thread, on records the caller holds alone.

class SharedTextureData;

// Fills every image and level of `scaled` (when given) and `padded` from
// the best-matching level of `source`; the copies' sizes and formats are
// their own.
void FillScaledAndPaddedCopies(const SharedTextureData& source, SharedTextureData* scaled, SharedTextureData& padded);
