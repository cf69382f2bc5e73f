// A dynamic font's glyphs: rasterised on request, packed tile by tile into
// its Alpha8 texture, which is reset (and grown) when they no longer fit.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace
{
// Counts the text refreshes now running. A refresh may request glyphs and rebuild a texture again,
// so the rebuild is announced only when the count is back at zero.
int gTextureRebuildNesting = 0;
FontGlyphSource* gGlyphSource = nullptr;

bool Overlaps(const FontPackedRect& a, const FontPackedRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Coordinates are relative to the current tile, and a cell may end exactly on its edge. The sums
// use 64 bits so that a huge cell cannot wrap round and seem to fit.
bool Fits(const std::vector<FontPackedRect>& packed, int x, int y, int cw, int ch, int tile)
{
    if (x < 0 || y < 0 || int64_t(x) + cw > tile || int64_t(y) + ch > tile)
        return false;
    const FontPackedRect cell = {x, y, cw, ch};
    for (const FontPackedRect& r : packed)
        if (Overlaps(cell, r))
            return false;
    return true;
}

// A stored padding or spacing, as a glyph cell uses it: no cell is wider than
// the largest texture, and a value near 2^31 would overflow the cell's size.
// A value out of range is replaced (once, with the message) by the nearest
// bound.
int BoundedCellMargin(int32_t& value, const char* what, const Font& font)
{
    if (value >= 0 && value <= kMaxFontTextureSize)
        return value;
    const int32_t bounded = std::clamp<int32_t>(value, 0, kMaxFontTextureSize);
    ErrorStringObject(Format("Font %s has a character %s of %d; it must lie in [0, %d], so %d is used", font.GetName(),
                             what, value, kMaxFontTextureSize, bounded)
                          .c_str(),
                      font.GetInstanceID());
    value = bounded;
    return value;
}

int TextureMaximum()
{
    return std::min(GetGraphicsCaps().maxTextureSize, kMaxFontTextureSize);
}

// Changes the texture's CPU image alone; the device sees it after UpdateImageData, which
// CacheFontForText calls once for all its glyphs. The pixels must be tight rows of w bytes.
void WriteIntoImage(Texture2D& texture, int x, int y, int w, int h, const uint8_t* pixels)
{
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
        return;
    ImageReference target = image.GetSubImage(x, y, w, h);
    ImageReference source(w, h, w, kTexFormatAlpha8, const_cast<uint8_t*>(pixels));
    target.BlitImage(source);
}
} // namespace

void SetFontGlyphSourceForTests(FontGlyphSource* source)
{
    gGlyphSource = source;
}

// Starts an empty tile with its origin as the one candidate. Clearing invalidates the cursor, so
// it is set again. The tile index is left to the caller: a texture reset sets it to 0, a full tile
// advances it.
void Font::ResetPackingState()
{
    m_PackingCandidates.clear();
    m_PackedRects.clear();
    m_PackingCursor = m_PackingCandidates.insert(FontPackingPoint{0, 0}).first;
}

// Doubles the shorter side, or the height of a square: 256 x 256 becomes 256 x 512, then 512 x
// 512. It changes the numbers alone, so ResetCachedTexture has to follow.
void Font::GrowTexture(int size)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    // A size of 30 asks for 120, rounded up to 128. A size of 0, which stands for the font's own
    // size, asks for 0 and leaves the tile as it was.
    const uint32_t wanted = NextPowerOfTwo(uint32_t(std::max(0, size)) * 4u);
    m_PackingTileSize = std::min(m_TexWidth, std::max(m_PackingTileSize, wanted));
}

// Forgets the glyphs and blanks the texture at its current size. The records go first, so a failed
// reset leaves the font without glyphs too.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    BuildCharacterLookup();
    const int max = TextureMaximum();
    // GrowTexture may have passed the limit. Setting both sides back to it lets a later reset go
    // ahead: with a limit of 512, 512 x 1024 fails and leaves 512 x 512.
    if (m_TexWidth > uint32_t(max) || m_TexHeight > uint32_t(max))
    {
        ErrorStringObject(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                                 "onto a single texture (max size %i). Try using less text or a smaller font size.",
                                 GetName(), max)
                              .c_str(),
                          GetInstanceID());
        m_TexWidth = m_TexHeight = uint32_t(max);
        return false;
    }
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;
    const bool cpuImage = FontTextureUsesCpuImage();
    if (cpuImage)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);
    const int renderer = IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : -1;
    const bool recreateAlways =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    if (recreateAlways || texture->GetDataWidth() != int(m_TexWidth) || texture->GetDataHeight() != int(m_TexHeight) ||
        !texture->GetIsUploaded())
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1, -1, 0))
            return false;
        texture->UpdateImageData();
    }
    // A kept texture still shows the old glyphs, and a new glyph's upload covers neither its
    // padding nor its spacing, so the whole area is zeroed.
    const size_t bytes = size_t(m_TexWidth) * size_t(m_TexHeight);
    dynamic_array<uint8_t> zeros(bytes, uint8_t(0), kMemTempAlloc);
    if (cpuImage)
    {
        WriteIntoImage(*texture, 0, 0, int(m_TexWidth), int(m_TexHeight), zeros.data());
        texture->UpdateImageData();
    }
    else if (IsGfxDeviceCreated())
    {
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), bytes, 0, 0, 0, int(m_TexWidth),
                                              int(m_TexHeight), kTexFormatAlpha8,
                                              int(texture->GetActiveTextureColorSpace()));
    }
    ResetPackingState();
    m_PackingTileIndex = 0;
    // Size 16 gives 128, which makes four tiles of a 256 x 256 texture. A larger tile left by
    // GrowTexture is kept, up to the texture's width.
    const uint32_t wanted = NextPowerOfTwo(uint32_t(std::max(0, m_FontSize)) * 8u);
    m_PackingTileSize = std::min(m_TexWidth, std::max(m_PackingTileSize, wanted));
    return true;
}

void Font::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, uint32_t character, bool flipped,
                                 int size, int style)
{
    CharacterInfo record;
    record.index = character - uint32_t(m_AsciiStartOffset);
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    // The font's own size is stored as 0, the form CacheFontForText gives a request before it
    // looks a glyph up.
    record.size = size == m_FontSize ? 0 : size;
    record.style = style;
    record.lastUsedFrame = GetFontFrameCount();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    EnterLookup(record);
}

// Rasterises one glyph, finds it a cell, writes its pixels and records it. On false nothing is
// recorded, but the tiles passed over stay used up until ResetCachedTexture.
bool Font::AddCharacterToTexture(uint32_t character, int size, float density, int style)
{
    unsigned w = 0, h = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // The default style affects the drawing alone; the record keeps the requested style, which
    // later lookups ask for.
    const int rasterStyle = style | int(m_DefaultStyle);
    const uint8_t* bitmap = gGlyphSource != nullptr
                                ? gGlyphSource(*this, w, h, pitch, vert, advance, character, size, density, rasterStyle)
                                : RasterizeGlyph(w, h, pitch, vert, advance, character, size, density, rasterStyle);
    // A size without pixels becomes an empty glyph with no advance. It is still packed and
    // recorded, so the next request finds it.
    if (bitmap == nullptr && w * h != 0)
    {
        w = h = 0;
        advance = 0.0f;
    }
    bool flipped = false;
    dynamic_array<uint8_t> packed(kMemTempAlloc);
    if (bitmap != nullptr && w > h)
    {
        packed.resize_uninitialized(size_t(w) * h);
        // Pixel (x, y) goes to column h - 1 - y of row w - 1 - x. For a 20 x 10 glyph, pixel (0,
        // 0) lands in column 9 of row 19.
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                packed[size_t(w - 1 - x) * h + (h - 1 - y)] = bitmap[int64_t(y) * pitch + x];
        std::swap(w, h);
        pitch = int(w);
        flipped = true;
        bitmap = packed.data();
    }
    else if (bitmap != nullptr && pitch != int(w))
    {
        // Tight rows (a negative pitch runs bottom-up: FreeType's buffer
        // starts at the top row either way).
        packed.resize_uninitialized(size_t(w) * h);
        for (unsigned y = 0; y < h; ++y)
            std::memcpy(&packed[size_t(y) * w], bitmap + int64_t(y) * std::abs(pitch), w);
        pitch = int(w);
        bitmap = packed.data();
    }
    const int p = BoundedCellMargin(m_CharacterPadding, "padding", *this);
    // The height is negative, so growing the quad on both sides lowers it: padding 2 turns -12
    // into -16, while a width of 8 becomes 12.
    vert = Rectf(vert.x - float(p), vert.y + float(p), vert.width + float(2 * p), vert.height - float(2 * p));
    const int s = BoundedCellMargin(m_CharacterSpacing, "spacing", *this);
    // Spacing counts once and padding on both sides: an 8 x 12 glyph with spacing 1 and no padding
    // takes 9 x 13.
    const int cw = s + 2 * p + int(w);
    const int ch = s + 2 * p + int(h);
    const int tile = int(m_PackingTileSize);

    auto found = m_PackingCandidates.end();
    // Candidates are tried from the cursor to the end, then from the first, then in the next tile.
    // A tile once left is not tried again before a reset.
    for (;;)
    {
        const bool fromFirst = m_PackingCursor == m_PackingCandidates.begin();
        for (auto it = m_PackingCursor; it != m_PackingCandidates.end(); ++it)
            if (Fits(m_PackedRects, it->x, it->y, cw, ch, tile))
            {
                found = it;
                break;
            }
        if (found != m_PackingCandidates.end())
            break;
        if (!fromFirst)
        {
            m_PackingCursor = m_PackingCandidates.begin();
            continue;
        }
        // With four tiles, index 3 is the last. A cell larger than a tile fails in each of them
        // and ends here too.
        const uint64_t tiles = uint64_t(m_TexHeight / m_PackingTileSize) * uint64_t(m_TexWidth / m_PackingTileSize);
        if (uint64_t(m_PackingTileIndex) + 1 >= tiles)
            return false;
        ++m_PackingTileIndex;
        ResetPackingState();
    }
    int x = found->x, y = found->y;
    // Slides the cell left, then up, into free space. Position 0 is not tried, so a cell found at
    // x 5 in an empty tile ends at x 1.
    while (x - 1 > 0 && Fits(m_PackedRects, x - 1, y, cw, ch, tile))
        --x;
    while (y - 1 > 0 && Fits(m_PackedRects, x, y - 1, cw, ch, tile))
        --y;
    m_PackedRects.push_back(FontPackedRect{x, y, cw, ch});
    // The used point gives way to the points right of and below the cell. The cursor is kept
    // across the inserts, so the container must leave iterators valid; points sorted before it are
    // reached by the second pass.
    m_PackingCursor = m_PackingCandidates.erase(found);
    m_PackingCandidates.insert(FontPackingPoint{x + cw, y});
    m_PackingCandidates.insert(FontPackingPoint{x, y + ch});

    // Tiles run left to right, then down. With 128-pixel tiles in a width of 256, tile 3 has
    // offset 384: 384 % 256 gives 128 across, and 384 / 256 gives row 1, 128 down.
    const uint64_t t = m_PackingTileIndex;
    const int X = x + int((t * m_PackingTileSize) % m_TexWidth);
    const int Y = y + int(uint64_t(m_PackingTileSize) * ((t * m_PackingTileSize) / m_TexWidth));
    if (bitmap != nullptr)
        if (Texture2D* texture = GetTexture2D())
        {
            if (FontTextureUsesCpuImage())
                WriteIntoImage(*texture, X + p, Y + p, int(w), int(h), bitmap);
            else if (IsGfxDeviceCreated())
                GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), bitmap, size_t(w) * h, 0, X + p, Y + p,
                                                      int(w), int(h), kTexFormatAlpha8,
                                                      int(texture->GetActiveTextureColorSpace()));
        }
    // Covers the glyph and its padding but not the spacing, from the bottom edge with a negative
    // height: a 100-pixel glyph at Y 0 in a 256-pixel texture gets y 100/256 and height -100/256.
    const Rectf uv(float(X) / float(m_TexWidth), float(Y + 2 * p + int(h)) / float(m_TexHeight),
                   float(int(w) + 2 * p) / float(m_TexWidth), -float(int(h) + 2 * p) / float(m_TexHeight));
    AddCharacterInfoEntry(uv, vert, advance, character, flipped, size, style);
    return true;
}

// Returns the text followed by the glyphs already used this frame, and raises count to cover both.
// The text comes first, so positions in the format changes still match. The caller frees the three
// arrays.
uint16_t* Font::CollectCharactersUsedThisFrame(const uint16_t* chars, int& count, int32_t*& sizes, int32_t*& styles)
{
    const int32_t frame = GetFontFrameCount();
    int n = 0;
    // Index 0xFFFFFFFF marks an empty slot. The conditions here and in the filling loops must
    // agree, or the arrays would be overrun.
    for (const CharacterInfo& r : m_AsciiCharacterRects)
        n += r.lastUsedFrame == frame && r.index != 0xFFFFFFFFu;
    for (const CharacterInfo& r : m_SortedCharacterRects)
        n += r.lastUsedFrame == frame;
    const int total = count + n;
    uint16_t* out = static_cast<uint16_t*>(QUELT_MALLOC(kMemFont, sizeof(uint16_t) * size_t(std::max(total, 1))));
    sizes = static_cast<int32_t*>(QUELT_MALLOC(kMemFont, sizeof(int32_t) * size_t(std::max(total, 1))));
    styles = static_cast<int32_t*>(QUELT_MALLOC(kMemFont, sizeof(int32_t) * size_t(std::max(total, 1))));
    for (int i = 0; i < count; ++i)
    {
        out[i] = chars[i];
        // -1 leaves the size and style to the text's own format.
        sizes[i] = -1;
        styles[i] = -1;
    }
    int at = count;
    for (const CharacterInfo& r : m_AsciiCharacterRects)
        if (r.lastUsedFrame == frame && r.index != 0xFFFFFFFFu)
        {
            out[at] = uint16_t(r.index + uint32_t(m_AsciiStartOffset));
            sizes[at] = r.size;
            styles[at] = r.style;
            ++at;
        }
    for (const CharacterInfo& r : m_SortedCharacterRects)
        if (r.lastUsedFrame == frame)
        {
            out[at] = uint16_t(r.index + uint32_t(m_AsciiStartOffset));
            sizes[at] = r.size;
            styles[at] = r.style;
            ++at;
        }
    count = total;
    return out;
}

bool Font::CacheFontForText(const uint16_t* chars, int count, int size, float density, int style,
                            std::vector<TextFormatChange>& changes)
{
    // Empties the caller's list on each way out, early returns included.
    struct ChangesRelease
    {
        std::vector<TextFormatChange>& list;
        ~ChangesRelease() { std::vector<TextFormatChange>().swap(list); }
    } release{changes};
    if (!IsDynamic())
        return true;
    if (PPtrBase::Dereference(m_Texture.GetInstanceID()) == nullptr && !ResetCachedTexture())
        return false;

    int maxSize = 0;
    bool added = false;
    const uint16_t* text = chars;
    uint16_t* rebuilt = nullptr;
    int32_t* overrideSizes = nullptr;
    int32_t* overrideStyles = nullptr;
    auto freeRebuilt = [&]
    {
        if (rebuilt != nullptr)
        {
            QUELT_FREE(kMemFont, rebuilt);
            QUELT_FREE(kMemFont, overrideSizes);
            QUELT_FREE(kMemFont, overrideStyles);
        }
    };
    bool restart = true;
    while (restart)
    {
        restart = false;
        // A restart reads the text from its beginning, so the format stack and the position in the
        // changes start afresh too.
        std::vector<TextFormat> stack = InitTextFormatStack(ColorRGBA32(255, 255, 255, 255), size, style);
        size_t next = 0;
        for (int i = 0; i < count; ++i)
        {
            while (next < changes.size() && changes[next].start <= i)
            {
                // Skips the characters the change covers: changes at 0 with length 9 and at 9 with
                // length 3 move i to 9, then to 12.
                i += changes[next].length;
                ApplyTextFormatChange(stack, changes[next]);
                if (stack.empty())
                    stack = InitTextFormatStack(ColorRGBA32(255, 255, 255, 255), size, style);
                ++next;
            }
            if (i >= count)
                break;
            int s = stack.back().size;
            int t = stack.back().style;
            if (overrideSizes != nullptr && overrideSizes[i] != -1)
            {
                s = overrideSizes[i];
                t = overrideStyles[i];
            }
            s = s == m_FontSize ? 0 : std::min(s, kMaxDynamicFontSize);
            maxSize = std::max(maxSize, s);
            const uint32_t c = text[i];
            if (!DynamicFontHasCharacter(c) || HasCharacterInTexture(c, s, t))
                continue;
            if (AddCharacterToTexture(c, s, density, t))
            {
                added = true;
                continue;
            }
            if (overrideSizes != nullptr)
            {
                // The text is already cut down to what this frame needs, so a further failure
                // leaves growth as the way out.
                GrowTexture(maxSize);
            }
            else
            {
                const int glyphs = int(m_CharacterRects.size());
                // Has to run before ResetCachedTexture, which drops the records it reads.
                rebuilt = CollectCharactersUsedThisFrame(chars, count, overrideSizes, overrideStyles);
                text = rebuilt;
                // With 16 glyphs held the bound is 12.8: 2 wanted characters are tried again at
                // the same size, 13 make the texture grow. Duplicates count.
                if (double(count) > 0.8 * double(glyphs))
                    GrowTexture(maxSize);
            }
            if (!ResetCachedTexture())
            {
                freeRebuilt();
                return false;
            }
            restart = true;
            break;
        }
    }
    if (added && FontTextureUsesCpuImage())
        if (Texture2D* texture = GetTexture2D())
            texture->UpdateImageData();
    // Texts built earlier hold coordinates of the old layout, so they are refreshed after a
    // rebuild.
    if (rebuilt != nullptr)
    {
        freeRebuilt();
        ++gTextureRebuildNesting;
        RefreshAllTextMeshes();
        --gTextureRebuildNesting;
        if (gTextureRebuildNesting == 0)
            InvokeTextureRebuilt();
    }
    return true;
}
