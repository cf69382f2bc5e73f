/*
 * Lays text out into meshes and keeps the results in one process-wide list, so asking again with
 * equal settings returns the earlier mesh. Get normalises its arguments, searches the list and on
 * a miss builds an entry through Generate and FillMesh, which run the layout and store its mesh,
 * bounds and cursor positions. The offset and cursor methods then place those stored results in a
 * caller's rectangle. Each entry notes the font frame of its last request, by which the collector
 * drops stale ones. The list owns its entries, and no lock guards it.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayoutBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
std::vector<TextMeshGenerator*>* gCache = nullptr;

void InitializeCache(void*)
{
    if (gCache == nullptr)
        gCache = QUELT_NEW(std::vector<TextMeshGenerator*>, kMemUtility)();
}
// Frees only the list. The entries are raw pointers, so ClearTextMeshGeneratorCache has to run
// before this to delete them.
void CleanupCache(void*)
{
    QueltDelete(gCache, kMemUtility);
    gCache = nullptr;
}
StaticInitCleanupRegistrar gCacheRegistrar(&InitializeCache, &CleanupCache, 0);

std::vector<TextMeshGenerator*>& Cache()
{
    // Creates the list on demand for callers that come before the registered initialiser;
    // InitializeCache then finds it and leaves it alone.
    if (gCache == nullptr)
        InitializeCache(nullptr);
    return *gCache;
}

bool gDefaultFontLookedUp = false;
PPtr<Font> gDefaultFont;

bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

Font* GetDefaultTextFont()
{
    // The flag is set only after a successful lookup, so a call made before the built-in resources
    // are available is repeated later.
    if (!gDefaultFontLookedUp)
    {
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            if (Object* font = resources->GetResource(ClassID(Font), "Arial.ttf"))
            {
                gDefaultFont = PPtr<Font>(font->GetInstanceID());
                gDefaultFontLookedUp = true;
            }
    }
    // Resolved from the ID on each call, so a font destroyed since the lookup gives null and not a
    // stale pointer.
    return static_cast<Font*>(PPtrBase::Dereference(gDefaultFont.GetInstanceID()));
}

void ResetDefaultTextFontForTests()
{
    gDefaultFontLookedUp = false;
    gDefaultFont = PPtr<Font>();
}

const std::vector<TextMeshGenerator*>& GetTextMeshGeneratorCache()
{
    return Cache();
}

Font* TextMeshGenerator::GetFont() const
{
    return static_cast<Font*>(PPtrBase::Dereference(m_Font.GetInstanceID()));
}

TextMeshGenerator::~TextMeshGenerator()
{
    // The engine's shut-down destroys every object before the module's
    // clean-up clears the cache: the mesh may be gone already.
    if (m_Mesh != nullptr && Object::IDToPointer(m_MeshID) == m_Mesh)
        DestroySingleObject(m_Mesh);
}

// Returns the cached entry for these settings or makes one. The cache keeps ownership, so callers
// should ask again each time they need the entry instead of holding the pointer across frames.
TextMeshGenerator* TextMeshGenerator::Get(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                          float wordWrapWidth, float tabSize, float lineSpacing, bool richText,
                                          bool pixelCorrect, ColorRGBA32 color, float pixelDensity, int fontSize,
                                          int fontStyle)
{
    if (font == nullptr)
        font = GetDefaultTextFont();
    // No default font either: nothing to lay out with.
    if (font == nullptr)
        return nullptr;
    // Null text or a negative length counts as empty text, which still gets an entry.
    length = text != nullptr ? std::max(length, 0) : 0;
    bool overrideWarning = false;
    if (font->IsDynamic())
        fontSize = std::min(fontSize, kMaxDynamicFontSize);
    else
    {
        // Noted before both values are zeroed. Zeroing them lets requests that differ only in
        // unsupported overrides share one entry.
        overrideWarning = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    // Alignment 3 follows the anchor's column: anchor 5 gives 5 % 3 = 2. With an anchor outside 0
    // to 8 it stays 3.
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;

    const int fontID = font->GetInstanceID();
    const int frame = GetFontFrameCount();
    // Whatever affects the layout must be compared in this loop; a new setting left out would
    // return a mesh built for another value.
    for (TextMeshGenerator* entry : Cache())
    {
        if (entry->m_Font.GetInstanceID() != fontID)
            continue;
        // Anchor 9 accepts an entry with any anchor and alignment.
        if (anchor != 9 && (entry->m_Anchor != anchor || entry->m_Alignment != alignment))
            continue;
        if (entry->m_WordWrapWidth != wordWrapWidth || entry->m_TabSize != tabSize ||
            entry->m_LineSpacing != lineSpacing)
            continue;
        // Lengths are compared first so that memcmp reads no further than either text; a code unit
        // takes two bytes.
        if (int(entry->m_Text.size()) != length ||
            (length != 0 && std::memcmp(entry->m_Text.data(), text, size_t(length) * 2) != 0))
            continue;
        if (entry->m_FontSize != fontSize || entry->m_PixelDensity != pixelDensity || entry->m_FontStyle != fontStyle ||
            entry->m_RichText != richText || entry->m_PixelCorrect != pixelCorrect || !SameColor(entry->m_Color, color))
            continue;
        entry->m_LastUsedFrame = frame;
        return entry;
    }

    // Reached only on a miss, so text requested again and again from the cache does not repeat the
    // warning.
    if (overrideWarning)
        WarningStringObject("Font size and style overrides are only supported for dynamic fonts.",
                            font->GetInstanceID());
    TextMeshGenerator* entry = QUELT_NEW(TextMeshGenerator, kMemFont)();
    entry->m_Font = PPtr<Font>(fontID);
    entry->m_Anchor = anchor == 9 ? 0 : anchor;
    entry->m_Alignment = alignment;
    entry->m_WordWrapWidth = wordWrapWidth;
    entry->m_TabSize = tabSize;
    entry->m_LineSpacing = lineSpacing;
    entry->m_RichText = richText;
    entry->m_PixelCorrect = pixelCorrect;
    entry->m_Color = color;
    entry->m_PixelDensity = pixelDensity;
    entry->m_FontSize = fontSize;
    entry->m_FontStyle = fontStyle;
    entry->m_Text.assign(text, text + length);
    // Generate reads the fields, so all of them must be set before it runs.
    entry->Generate();
    entry->m_LastUsedFrame = frame;
    Cache().push_back(entry);
    return entry;
}

void TextMeshGenerator::Generate()
{
    Font* font = GetFont();
    if (font == nullptr)
        return;
    // The layout cuts texts above its vertex limit; no larger buffer is needed.
    const int characters = std::min(int(m_Text.size()), kMaxLayoutCharacters + 1);
    // Zero-filled because FillMesh copies by character count, including vertices the layout may
    // not have written.
    std::vector<UIVertex> vertices(size_t(characters) * 4 + 4, UIVertex{});
    TextLayoutSettings settings;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.sizeTagScale = 1.0f;
    settings.maxWidth = m_WordWrapWidth;
    settings.maxHeight = std::numeric_limits<float>::max();
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    // Converting a float outside the int range is undefined, so NaN, infinities and sizes from a
    // million up become 0. Fractions are cut: 4.9 gives 4.
    settings.tabSize = std::isfinite(m_TabSize) && std::fabs(m_TabSize) < 1e6f ? int(m_TabSize) : 0;
    settings.pixelCorrect = m_PixelCorrect;
    settings.pixelDensity = m_PixelDensity;
    settings.sizeScale = 1.0f;
    // Makes the layout write colours in the device's byte order, which is why FillMesh only sets
    // the swizzled flag and converts nothing.
    settings.colorOrder = true;
    settings.verticalOverflow = false;
    settings.alignByGeometry = false;
    TextLayoutBuilder builder(m_Text.data(), characters, *font, settings, vertices.data(), int(vertices.size()));
    builder.Prepare();
    // Six indices are the two triangles of one character's quad. The count is read after Prepare
    // and before Layout.
    builder.ReserveIndices(6 * builder.GetCharacterCount());
    builder.Layout();
    // Must be stored before FillMesh, which derives the mesh's box from it.
    m_Bounds = builder.GetBounds();
    FillMesh(builder, vertices.data());
}

void TextMeshGenerator::FillMesh(const TextLayoutBuilder& builder, const UIVertex* vertices)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    mesh->SetHideFlags(61);
    mesh->SetHideFromRuntimeStats(true);
    m_Mesh = mesh;
    m_MeshID = mesh->GetInstanceID();

    // Up to 65532 vertices: above the scripting limit of the vertex setters.
    const int count = std::min(4 * builder.GetCharacterCount() + 4, 65532);
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    // Ten characters give 4 * 10 + 4 = 44 vertices. The upper limit keeps every vertex within
    // reach of a 16-bit index.
    mesh->ResizeVertices(uint32_t(count), channels);
    // Vertices are copied only if the mesh really has the requested number, as the loop writes
    // through raw channel pointers.
    if (mesh->GetVertexCount() == uint32_t(count))
        for (int v = 0; v < count; ++v)
        {
            std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, uint32_t(v)), &vertices[v].position, 12);
            std::memcpy(mesh->GetChannelPointer(kShaderChannelColor, uint32_t(v)), &vertices[v].color, 4);
            std::memcpy(mesh->GetChannelPointer(kShaderChannelTexCoord0, uint32_t(v)), &vertices[v].uv0, 8);
        }
    // The layout wrote the colours in the device's order already.
    mesh->SetVertexColorsSwizzled(GetGraphicsCaps().reversedVertexColorByteOrder);
    mesh->SetSubMeshCount(uint32_t(builder.GetMaterialCount()), true);
    // Submesh numbers equal the layout's material numbers, so a material without indices keeps its
    // empty submesh.
    for (int m = 0; m < builder.GetMaterialCount(); ++m)
    {
        const std::vector<uint16_t>& indices = builder.GetIndices(m);
        if (!indices.empty())
            mesh->SetIndices(indices.data(), indices.size(), uint32_t(m), 0);
    }
    AABB box;
    // The box wants centre and half size: x = 0 and width = 40 give centre 20 and extent 20.
    box.m_Center = Vector3f(m_Bounds.x + m_Bounds.width * 0.5f, m_Bounds.y + m_Bounds.height * 0.5f, 0.0f);
    box.m_Extent = Vector3f(m_Bounds.width * 0.5f, m_Bounds.height * 0.5f, 0.0f);
    mesh->SetLocalAABB(box);
    mesh->SetChannelsDirty(mesh->GetAvailableChannels(), true);
    m_CursorPositions = builder.GetCursorPositions();
}

// Anchors 0 to 8 form a grid of three columns and three rows; others give no offset. Only the
// text's height is subtracted, not its width: anchor 5 in a 100 x 50 rectangle at the origin with
// h = 10 gives x = 100 and y = (50 - 10) / 2 = 20.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const float h = m_Bounds.height;
    const int column = m_Anchor % 3, row = m_Anchor / 3;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width * 0.5f : rect.x + rect.width;
    float y = row == 0 ? rect.y : row == 1 ? rect.y + (rect.height - h) * 0.5f : rect.y + rect.height - h;
    if (m_PixelCorrect)
    {
        // Rounds to the nearest whole number with halves going up, so 2.5 gives 3 and -2.5 gives
        // -2.
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    index = std::clamp(index, 0, int(m_Text.size()));
    // First true at index 16383, where 16383 * 4 + 4 = 65536.
    if (index * 4 + 4 > 65535)
        index = kMaxLayoutCharacters;
    // A dropped or cut line leaves fewer positions than characters.
    index = std::min(index, int(m_CursorPositions.size()) - 1);
    const Vector2f o = GetTextOffset(rect);
    return Vector2f(m_CursorPositions[size_t(index)].x + o.x, m_CursorPositions[size_t(index)].y + o.y);
}

// Finds the cursor position nearest to a point by binary search. This relies on positions being
// stored line by line downwards, with x rising along each line.
int TextMeshGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    if (m_CursorPositions.empty())
        return 0;
    const Vector2f o = GetTextOffset(rect);
    const float dx = point.x - o.x, dy = point.y - o.y;
    const int last = int(m_CursorPositions.size()) - 1;
    Font* font = GetFont();
    float L = 0.0f;
    if (font != nullptr)
    {
        // Line height scales with the requested size: size 20 on a font of size 10 with spacing 12
        // gives 24. Without a font it stays 0, and the search then goes by y alone.
        L = m_FontSize != 0 && font->m_FontSize != 0
                ? float(std::min(m_FontSize, kMaxDynamicFontSize)) * font->m_LineSpacing / float(font->m_FontSize)
                : font->m_LineSpacing;
        if (m_PixelCorrect)
            L = std::floor(L + 0.5f);
    }
    int lo = 0, hi = last;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f p = m_CursorPositions[size_t(mid)];
        // A line covers p.y up to but not including p.y + L. With L = 12 and dy = 15, the line at
        // 0 lies too early (0 <= 3) and the line at 12 is the right one.
        if (p.y <= dy - L)
            lo = mid + 1;
        else if (dy < p.y)
            hi = mid - 1;
        else
        {
            const int next = std::min(mid + 1, last);
            // At a line's end the next position lies on another line, so a far-off x stands in for
            // it. With p.x = 30 the limit becomes 5015, and points right of the text stay on this
            // line.
            const float nextX = m_CursorPositions[size_t(next)].y == p.y ? m_CursorPositions[size_t(next)].x : 10000.0f;
            if (dx > (p.x + nextX) * 0.5f)
            {
                lo = mid + 1;
                continue;
            }
            const int previous = std::max(mid - 1, 0);
            const float previousX =
                m_CursorPositions[size_t(previous)].y == p.y ? m_CursorPositions[size_t(previous)].x : -10000.0f;
            // Between the two midpoints this position is the nearest. Further left, the search
            // goes on among the earlier ones.
            if (dx >= (previousX + p.x) * 0.5f)
                return mid;
            hi = mid - 1;
        }
    }
    // The search ran out without a direct hit. hi is then the last position before the point, or
    // -1 when the point precedes them all, which becomes 0.
    return std::max(hi, 0);
}

void GarbageCollectTextMeshGenerators()
{
    std::vector<TextMeshGenerator*>& cache = Cache();
    const int frame = GetFontFrameCount();
    // Walks backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // An entry last requested in frame 10 is kept through frame 15 and deleted in frame 16.
        if (frame - cache[i]->GetLastUsedFrame() > 5)
        {
            QueltDelete(cache[i], kMemFont);
            cache.erase(cache.begin() + std::ptrdiff_t(i));
        }
    }
}

// Entries keep the texture coordinates they were laid out with, and Get does not compare the
// font's texture state. After a texture change they must therefore be cleared before text is
// requested again. Pointers returned earlier by Get are invalid afterwards.
void ClearTextMeshGeneratorCache()
{
    std::vector<TextMeshGenerator*>& cache = Cache();
    for (size_t i = cache.size(); i-- > 0;)
        QueltDelete(cache[i], kMemFont);
    cache.clear();
}
