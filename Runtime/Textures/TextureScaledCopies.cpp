/*
 * Fills two kinds of copy from one source texture, image by image and level by level. The optional
 * scaled copy is resampled to its own size, while the padded copy takes the source pixels unscaled
 * and stretches its last column and row outwards. A source without data leaves both untouched.
 */
#include "Runtime/Textures/TextureScaledCopies.h"

#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureImageExtraction.h"

#include <algorithm>

void FillScaledAndPaddedCopies(const SharedTextureData& source, SharedTextureData* scaled, SharedTextureData& padded)
{
    if (!source.HasData())
        return;
    const TextureFormat format = source.GetFormat();
    const int sourceLevels = GetStoredLevelCount(source);
    const int images = std::min(padded.GetImageCount(), source.GetImageCount());
    for (int image = 0; image < images; ++image)
        for (int level = 0; level < padded.GetMipCount(); ++level)
        {
            ImageReference view;
            if (scaled != nullptr && scaled->GetImageReference(&view, image, level))
                ExtractTextureDataImage(source, &view, ImageReference::kBlitBilinear, true, image);
            // Copy levels past the source's last one reuse that last level: with one stored level,
            // padded levels 0, 1 and 2 read source level 0.
            const int sourceLevel = std::min(level, sourceLevels - 1);
            if (IsCompressedTextureFormat(format))
            {
                int w = 0, h = 0, dw = 0, dh = 0;
                size_t size = 0, destinationSize = 0;
                const uint8_t* blocks = GetTextureDataLevel(source, image, sourceLevel, w, h, size);
                uint8_t* destination =
                    const_cast<uint8_t*>(GetTextureDataLevel(padded, image, level, dw, dh, destinationSize));
                // Blocks are copied as they are, so the formats must match and the level must fit;
                // otherwise the padded level is left alone.
                if (blocks != nullptr && destination != nullptr && padded.GetFormat() == format && w <= dw && h <= dh)
                    CopyCompressedBlocks(format, blocks, w, h, destination, dw, dh, true);
                continue;
            }
            ImageReference from;
            if (padded.GetImageReference(&view, image, level) && source.GetImageReference(&from, image, sourceLevel))
            {
                // The smaller size of the two is copied, so a reused larger level is cropped to
                // its top-left corner.
                const int w = std::min(from.GetWidth(), view.GetWidth());
                const int h = std::min(from.GetHeight(), view.GetHeight());
                ImageReference corner = view.GetSubImage(0, 0, w, h);
                corner.BlitImage(from.GetSubImage(0, 0, w, h), ImageReference::kBlitCopy);
                view.ExtendEdges(w, h);
            }
        }
}
