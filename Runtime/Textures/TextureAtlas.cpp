/*
 * Packs several textures into one atlas and reports where each landed as a rectangle in 0 to 1
 * coordinates. PackTextureAtlasSimple drops nulls and repeats, then PackTexturesIntoAtlas chooses
 * a copy mode, places the sizes in a tree of AtlasNode rectangles and enlarges the atlas or
 * shrinks the textures until they fit. After that it creates the atlas and copies pixels, or
 * compressed blocks if nothing had to be scaled or mixed. The placed nodes belong to the tree, so
 * it must outlive the copying. RebuildMipMapAndUpload finishes the atlas on request.
 */
#include "Runtime/Textures/TextureAtlas.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Packing starts at kAtlasDXT1 and can move to kAtlasDXT5; once it is kAtlasPixels it stays there.
enum AtlasMode
{
    kAtlasPixels = 0,
    kAtlasDXT1 = 1,
    kAtlasDXT5 = 2,
};

const int kMaxShrinkRounds = 100;

int AtlasPowerOfTwoAtLeast(int64_t v)
{
    // Gives 8 for 5 and 1 for 0; growth stops at 2^30 so that the result fits an int.
    int64_t p = 1;
    while (p < v && p < (int64_t(1) << 30))
        p <<= 1;
    return int(p);
}

TextureFormat FormatOf(const Texture2D& texture)
{
    const TextureFormat format = texture.GetTextureFormat();
    // A negative format stands for no usable one and is treated as ARGB32, which leads to the
    // pixel path.
    return int(format) < 0 ? kTexFormatARGB32 : format;
}

bool IsCompressedForUpload(TextureFormat format)
{
    const int f = int(format);
    return (f >= 10 && f <= 12) || f == 28 || f == 29 || (f >= 30 && f <= 36) || (f >= 41 && f <= 59);
}

// The size at which a texture is placed, which can be smaller than its real size after halving or
// shrinking.
struct PackedSize
{
    int width, height;
};

void CopyPixels(Texture2D& atlas, Texture2D& texture, const AtlasNode& node, PackedSize packed, int padding,
                Image& scratch)
{
    int x = int(node.x), y = int(node.y);
    // A node includes its padding, which is taken off again here: 34 with padding 2 leaves 32, and
    // what would fall below 2 becomes 1.
    const int nodeWidth = int(node.width) - padding < 2 ? 1 : int(node.width) - padding;
    const int nodeHeight = int(node.height) - padding < 2 ? 1 : int(node.height) - padding;
    int copyWidth = std::min(packed.width, nodeWidth);
    int copyHeight = std::min(packed.height, nodeHeight);
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        // The copy size is halved without a lower limit, so a 4 pixel wide texture covers 4, 2 and
        // 1 pixels and then drops out of the smaller levels.
        if (copyWidth > 0 && copyHeight > 0)
        {
            ImageReference atlasLevel;
            if (atlas.GetWriteImageReference(&atlasLevel, 0, level))
            {
                ImageReference destination = atlasLevel.GetSubImage(x, y, copyWidth, copyHeight);
                ImageReference source;
                if (!texture.GetWriteImageReference(&source, 0, level))
                {
                    // Compressed or unreadable levels: the top level scaled
                    // down.
                    scratch.Reformat(packed.width, packed.height, kTexFormatRGBA32);
                    texture.ExtractImageImpl(&scratch, ImageReference::kBlitBilinear, false, 0);
                    // From here source refers to the pixels of scratch, which the caller owns and
                    // reuses for the next texture.
                    source = scratch;
                }
                // The sizes differ when the texture was placed smaller than it is: a level 64 wide
                // that was packed as 32 has to be filtered down.
                const bool sameSize = source.GetWidth() == copyWidth && source.GetHeight() == copyHeight;
                destination.BlitImage(source, sameSize ? ImageReference::kBlitCopy : ImageReference::kBlitBilinear);
            }
        }
        x /= 2;
        y /= 2;
        copyWidth /= 2;
        copyHeight /= 2;
        // Unlike the copy size this stays at 1 or more, because scratch is reformatted to it.
        packed.width = std::max(packed.width / 2, 1);
        packed.height = std::max(packed.height / 2, 1);
    }
}

void CopyBlocks(Texture2D& atlas, Texture2D& texture, const AtlasNode& node)
{
    // Copies whole 4 x 4 blocks without decoding them, which requires textures at their original
    // size and nodes on block boundaries.
    const uint8_t* source = texture.GetImageData(0);
    if (source == nullptr)
    {
        ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled "
                           "in the texture importer advanced settings\n",
                           texture.GetName())
                        .c_str());
        return;
    }
    const TextureFormat atlasFormat = atlas.GetTextureFormat();
    const TextureFormat format = FormatOf(texture);
    // A DXT1 block takes 8 bytes and a DXT5 block 16.
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    uint8_t* atlasData = atlas.GetWritableImageData(0);
    int x = int(node.x), y = int(node.y), nodeWidth = int(node.width), nodeHeight = int(node.height);
    // Sizes stop at 4 because even a 1 x 1 level occupies a full block.
    int levelWidth = std::max(atlas.GetDataWidth(), 4), levelHeight = std::max(atlas.GetDataHeight(), 4);
    int width = std::max(texture.GetDataWidth(), 4), height = std::max(texture.GetDataHeight(), 4);
    const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
    int64_t levelOffset = 0;
    // Ends once the node leaves the block grid or becomes smaller than a block. A node at x = 8 is
    // at 4 on level 1 and at 2 on level 2, where copying stops.
    for (int level = 0; level < levels && x % 4 == 0 && y % 4 == 0 && nodeWidth > 3 && nodeHeight > 3; ++level)
    {
        // Block rows come first, then blocks within the row: in a DXT1 level 64 wide, x = 8 and y
        // = 4 give (16 + 2) * 8 = 144 bytes.
        uint8_t* destination = atlasData + levelOffset + ((int64_t(y / 4) * levelWidth) / 4 + x / 4) * blockBytes;
        if (format == atlasFormat)
            CopyCompressedBlocks(format, source, width, height, destination, levelWidth, levelHeight - y, false);
        else if (format == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
            ConvertDXT1ToDXT5Blocks(source, width, height, destination, levelWidth);
        // Both positions advance by a full level, each in its own format, since the texture and
        // the atlas may differ.
        source += CalculateImageSize(width, height, format);
        levelOffset += CalculateImageSize(levelWidth, levelHeight, atlasFormat);
        x /= 2;
        y /= 2;
        nodeWidth /= 2;
        nodeHeight /= 2;
        levelWidth = std::max(levelWidth / 2, 4);
        levelHeight = std::max(levelHeight / 2, 4);
        width = std::max(width / 2, 4);
        height = std::max(height / 2, 4);
    }
}
} // namespace

// Deletes the subtree but not the node itself, because the root is a local variable of the packer.
// The reset to null turns the node back into a leaf.
void AtlasNode::FreeChildren()
{
    if (left != nullptr)
    {
        left->FreeChildren();
        delete left;
    }
    if (right != nullptr)
    {
        right->FreeChildren();
        delete right;
    }
    left = right = nullptr;
}

AtlasNode* AtlasNode::Insert(float w, float h, float padding, bool alignTo4)
{
    // A node has either both children or neither, so testing left is enough.
    if (left != nullptr)
    {
        if (AtlasNode* node = left->Insert(w, h, padding, alignTo4))
            return node;
        return right->Insert(w, h, padding, alignTo4);
    }
    if (used)
        return nullptr;
    // The node must hold the size plus the padding, with half a pixel of tolerance: in a node 32
    // wide with padding 2, 30 fits and 31 does not.
    if (w > width - padding + 0.5f || h > height - padding + 0.5f)
        return nullptr;
    const float dw = width - w, dh = height - h;
    // Takes the node whole if the remainder is at most twice the padding both ways, or under a
    // block when aligned. With no padding and no alignment the fit must be exact.
    if ((2.0f * padding >= dw && 2.0f * padding >= dh) || (alignTo4 && dw < 4.0f && dh < 4.0f))
    {
        used = true;
        return this;
    }
    left = new AtlasNode();
    right = new AtlasNode();
    // Cuts across the larger remainder, so the bigger free piece stays in one part. Placing 30 x
    // 60 with padding 2 in 100 x 100 cuts at x = 32, then the left part at y = 62, and the
    // resulting 32 x 62 node is taken.
    if (dw > dh)
    {
        int offset = int(w + padding);
        // Rounds the start of the right part up to a block boundary: 31 becomes 32, and the column
        // between stays unused. CopyBlocks copies nothing for a node that is off the grid.
        if (alignTo4)
            offset = (offset + 3) & ~3;
        *left = AtlasNode{nullptr, nullptr, x, y, w + padding, height, false};
        *right = AtlasNode{nullptr, nullptr, x + float(offset), y, width - float(offset), height, false};
    }
    else
    {
        int offset = int(h + padding);
        if (alignTo4)
            offset = (offset + 3) & ~3;
        *left = AtlasNode{nullptr, nullptr, x, y, width, h + padding, false};
        *right = AtlasNode{nullptr, nullptr, x, y + float(offset), width, height - float(offset), false};
    }
    // The left part was cut to hold this size, so the search continues there and not in the right
    // part.
    return left->Insert(w, h, padding, alignTo4);
}

// Needs count non-null textures and room for count rectangles. The atlas is touched only after a
// layout has been found.
bool PackTexturesIntoAtlas(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures,
                           Rectf* outRects, int padding, int extraCreationFlags)
{
    const int maxSize = std::max(maximumAtlasSize, 8);
    std::vector<PackedSize> sizes(static_cast<size_t>(count));
    int mode = kAtlasDXT1;
    bool allFourBit = true, anyMips = false, anyWithoutMips = false;
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& texture = *textures[i];
        int w = texture.GetDataWidth(), h = texture.GetDataHeight();
        // Width and height are halved separately until they fit: 1024 becomes 256 for a limit of
        // 256. Blocks cannot be scaled by copying, so any halving forces pixel mode.
        while (w > maxSize && w >= 5)
        {
            w /= 2;
            mode = kAtlasPixels;
        }
        while (h > maxSize && h >= 5)
        {
            h /= 2;
            mode = kAtlasPixels;
        }
        sizes[size_t(i)] = PackedSize{w, h};
        total += int64_t(w) * h;
        const TextureFormat format = FormatOf(texture);
        // DXT5 replaces only DXT1, which makes the result independent of the texture order and
        // keeps pixel mode from being undone.
        if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            mode = kAtlasPixels;
        else if (format == kTexFormatDXT5 && mode == kAtlasDXT1)
            mode = kAtlasDXT5;
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            allFourBit = false;
        (texture.HasMipMap() ? anyMips : anyWithoutMips) = true;
    }
    // A block copy cannot supply the levels that some textures lack, so a mixture goes through
    // pixels.
    if (anyMips && anyWithoutMips)
        mode = kAtlasPixels;
    // Only textures without pixels: nothing has a size to place.
    if (total <= 0)
        return false;

    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Large areas go first, while the free space is least divided. Sorting indices instead of
    // sizes keeps the rectangles in the order of the caller.
    std::sort(order.begin(), order.end(),
              [&](int a, int b)
              {
                  return int64_t(sizes[size_t(a)].width) * sizes[size_t(a)].height >
                         int64_t(sizes[size_t(b)].width) * sizes[size_t(b)].height;
              });

    // Starts close to a square that holds the total area: three 64 x 64 textures have 12288
    // pixels, whose root 110 gives width 128, and 12288 / 128 = 96 gives height 128.
    int width = std::min(AtlasPowerOfTwoAtLeast(int64_t(std::sqrt(double(total)))), maxSize);
    int height = std::min(AtlasPowerOfTwoAtLeast(total / width), maxSize);
    AtlasNode root;
    std::vector<AtlasNode*> placed(static_cast<size_t>(count), nullptr);
    int failures = 0;
    for (;;)
    {
        // Each attempt builds a new tree, and the pointers in placed from the previous one become
        // invalid. A successful attempt has replaced every one of them.
        root.FreeChildren();
        root = AtlasNode{nullptr, nullptr, 0.0f, 0.0f, float(width), float(height), false};
        bool fits = true;
        for (int index : order)
        {
            const PackedSize& size = sizes[size_t(index)];
            placed[size_t(index)] =
                root.Insert(float(size.width), float(size.height), float(padding), mode != kAtlasPixels);
            if (placed[size_t(index)] == nullptr)
            {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // The smaller side doubles, the height on a tie, and a side at the limit leaves growth to
        // the other: 128 x 128, then 128 x 256, then 256 x 256.
        if (width < maxSize && height >= maxSize)
            width = std::min(width * 2, maxSize);
        else if (width >= maxSize && height < maxSize)
            height = std::min(height * 2, maxSize);
        else if (width < maxSize && height < maxSize)
        {
            if (height <= width)
                height = std::min(height * 2, maxSize);
            else
                width = std::min(width * 2, maxSize);
        }
        else
        {
            // Both sides are at the limit, so the textures shrink to three quarters, 64 to 48 to
            // 36. Those with a side of 4 or less stay as they are, so shrinking alone may not end
            // the loop and the rounds are counted.
            for (PackedSize& size : sizes)
                if (size.width > 4 && size.height > 4)
                {
                    size.width = 3 * size.width / 4;
                    size.height = 3 * size.height / 4;
                }
            mode = kAtlasPixels;
            if (++failures >= kMaxShrinkRounds)
            {
                root.FreeChildren();
                return false;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const AtlasNode& node = *placed[size_t(i)];
        const float W = float(width), H = float(height);
        const float x = node.x, y = node.y, w = float(sizes[size_t(i)].width), h = float(sizes[size_t(i)].height);
        // The width is the difference of the two scaled edges, and the padding is left out: x = 32
        // and w = 30 in an atlas 128 wide give 0.25 and 0.234375.
        outRects[i] = Rectf(x / W, y / H, (x + w) / W - x / W, (y + h) / H - y / H);
    }

    TextureFormat format = kTexFormatARGB32;
    if (mode == kAtlasDXT1)
        format = kTexFormatDXT1;
    else if (mode == kAtlasDXT5)
        format = kTexFormatDXT5;
    else if (allFourBit)
    {
        // A 4-bit atlas needs every texture to be 4-bit and the device to support such a format;
        // otherwise ARGB32 remains.
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (caps.supportsTextureFormat[kTexFormatARGB4444])
            format = kTexFormatARGB4444;
        else if (caps.supportsTextureFormat[kTexFormatRGBA4444])
            format = kTexFormatRGBA4444;
    }
    const int flags = (anyMips ? kTextureInitMipMap : 0) | extraCreationFlags;
    if (!atlas.InitTexture(width, height, format, flags, 1))
    {
        ErrorString("Unable to init atlas texture");
        root.FreeChildren();
        return false;
    }
    atlas.UnshareTextureData();
    // Padding and gaps are not written by the copies, so they are cleared here.
    if (uint8_t* bytes = atlas.GetWritableImageData(0))
        memset(bytes, 0, size_t(atlas.GetRawImageDataSize()));

    Image scratch;
    for (int index : order)
    {
        Texture2D& texture = *textures[index];
        if (mode == kAtlasPixels)
            CopyPixels(atlas, texture, *placed[size_t(index)], sizes[size_t(index)], padding, scratch);
        else
            CopyBlocks(atlas, texture, *placed[size_t(index)]);
    }
    root.FreeChildren();
    return true;
}

bool PackTextureAtlasSimple(Texture2D* atlas, int maximumAtlasSize, int textureCount, Texture2D* const* textures,
                            Rectf* outRects, int padding, bool upload, bool makeNoLongerReadable)
{
    if (atlas == nullptr || textureCount < 0)
        return false;
    // The limit of the device applies even if the caller allows more.
    const int maxSize = std::min(maximumAtlasSize, GetGraphicsCaps().maxTextureSize);
    std::vector<Texture2D*> distinct;
    std::vector<int> entry(static_cast<size_t>(textureCount), -1);
    for (int i = 0; i < textureCount; ++i)
    {
        Texture2D* texture = textures[i];
        if (texture == nullptr)
        {
            outRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        std::vector<Texture2D*>::iterator it = std::find(distinct.begin(), distinct.end(), texture);
        // The index is taken before push_back, which may invalidate the iterator. For a new
        // texture the distance to the end is the position it is about to get, so A, B, A yields 0,
        // 1, 0.
        entry[size_t(i)] = int(it - distinct.begin());
        if (it == distinct.end())
            distinct.push_back(texture);
    }
    // With nothing but nulls the atlas is not packed, yet the call goes on to the upload and
    // succeeds.
    if (!distinct.empty())
    {
        std::vector<Rectf> rects(distinct.size());
        if (!PackTexturesIntoAtlas(*atlas, maxSize, int(distinct.size()), distinct.data(), rects.data(), padding, 0))
            return false;
        // Repeated textures receive the same rectangle; null entries have -1 and keep the empty
        // one set above.
        for (int i = 0; i < textureCount; ++i)
            if (entry[size_t(i)] >= 0)
                outRects[i] = rects[size_t(entry[size_t(i)])];
    }
    if (upload)
        RebuildMipMapAndUpload(*atlas, makeNoLongerReadable);
    return true;
}

void RebuildMipMapAndUpload(Texture2D& texture, bool makeNoLongerReadable)
{
    // Compressed atlases keep the levels that CopyBlocks brought over, as their mips are not
    // rebuilt here.
    if (!IsCompressedForUpload(FormatOf(texture)))
        texture.RebuildMipMap();
    if (makeNoLongerReadable)
    {
        texture.SetIsReadable(false);
        // The pixels are dropped after the upload: a reload could not make
        // them again, so the texture must not be unloaded for one.
        texture.SetIsUnreloadable(true);
    }
    // Runs last because this is the step that uploads, and it must see the new mips and the
    // readable flag.
    texture.AwakeFromLoad(kAwakeDefault);
}
