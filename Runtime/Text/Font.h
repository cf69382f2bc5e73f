#pragma once
// Font (class 128): the character table of a font and the settings text
// layout needs. A static font carries a baked table and texture; a dynamic
// one (m_ConvertCase == -2) carries its font file and family names and
// rasterises glyphs on demand into its own Alpha8 texture, packed tile by
// tile. Owns its FontFaceCache. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/RichTextTags.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Quelt
{
class Material;
}
class Texture;
class Texture2D;
class FontFaceCache;

const int kMaxDynamicFontSize = 500;
const int kMaxFontTextureSize = 4096;
const int kDynamicFontConvertCase = -2;

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv = Rectf(0, 0, 0, 0);
    Rectf vert = Rectf(0, 0, 0, 0);
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct FontPackedRect
{
    int32_t x, y, width, height;
};

struct FontPackingPoint
{
    int32_t x, y;
};
// Along the diagonal from (0, 0): by x + y, then by x.
struct FontPackingPointLess
{
    bool operator()(const FontPackingPoint& a, const FontPackingPoint& b) const
    {
        const int64_t sa = int64_t(a.x) + a.y, sb = int64_t(b.x) + b.y;
        return sa != sb ? sa < sb : a.x < b.x;
    }
};

template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (requires { transfer.IsCurrentVersion(); })
    {
        // Before version 2 the advance was the box width.
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

// The time manager's rendered frame count; 0 without a time manager.
int32_t GetFontFrameCount();

// The smallest power of two not below n for n >= 1; 0 for 0.
uint32_t NextPowerOfTwo(uint32_t n);

class Font : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Font, NamedObject, ClassID(Font), "Font")
public:
    typedef std::pair<uint16_t, uint16_t> KerningPair;
    typedef std::map<KerningPair, float> KerningValues;

    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    // The font engine's process state, and the old field name "width".
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Lookups ----
    void BuildCharacterLookup();
    void GetCharacterRenderInfo(uint32_t character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool HasCharacterInTexture(uint32_t character, int size, int style);
    bool HasCharacter(uint32_t character, int size = 0, int style = 0);
    float GetCharacterWidth(uint32_t character, int size = 0, int style = 0) const;
    int GetCharacterIndexAtOffset(const uint16_t* text, int count, float offset, int size, int style);
    PPtr<Texture> GetTexture() const;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }
    void SetFontNames(const std::vector<QueltStr>& names);
    static Font* CreateDynamicFont(const std::vector<QueltStr>& names, int size);
    void InvokeTextureRebuilt();

    // ---- Dynamic glyphs (FontTexture.cpp) ----
    // Takes over the change list: it is empty on return.
    bool CacheFontForText(const uint16_t* chars, int count, int size, float density, int style,
                          std::vector<TextFormatChange>& changes);
    bool AddCharacterToTexture(uint32_t character, int size, float density, int style);
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, uint32_t character, bool flipped,
                               int size, int style);
    bool ResetCachedTexture();
    void GrowTexture(int size);
    void ResetPackingState();
    // The old characters (overrides -1) followed by those used this frame.
    uint16_t* CollectCharactersUsedThisFrame(const uint16_t* chars, int& count, int32_t*& sizes, int32_t*& styles);

    // ---- Font engine (FontEngine.cpp) ----
    // The glyph's 8-bit rows (valid until the next glyph) or null.
    const uint8_t* RasterizeGlyph(unsigned& width, unsigned& height, int& pitch, Rectf& vert, float& advance,
                                  uint32_t character, int size, float scale, int style);
    void LoadFontDataFaces();
    static bool DynamicFontHasCharacter(uint32_t character) { return character >= 32; }

    // ---- Members ----
    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Quelt::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_Tracking;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    int32_t m_ConvertCase;
    float m_PixelScale;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_SortedCharacterRects;
    // An open-addressing index over m_SortedCharacterRects (keys and
    // positions), remade on the first search after the list changed: a
    // cached glyph is one hash probe away, as the ASCII table's are one
    // access. m_SortedIndexShift takes a key's hash to its first slot.
    struct SortedSlot
    {
        uint32_t index;
        int32_t size;
        uint32_t style;
        uint32_t position; // + 1; 0: empty
    };
    mutable std::vector<SortedSlot> m_SortedIndex;
    mutable bool m_SortedIndexStale = true;
    mutable uint32_t m_SortedIndexShift = 64;
    std::vector<CharacterInfo> m_AsciiCharacterRects;
    dynamic_array<char> m_FontData;
    std::vector<QueltStr> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    std::vector<FontPackedRect> m_PackedRects;
    std::set<FontPackingPoint, FontPackingPointLess> m_PackingCandidates;
    std::set<FontPackingPoint, FontPackingPointLess>::iterator m_PackingCursor;
    uint32_t m_TexWidth;
    uint32_t m_TexHeight;
    uint32_t m_PackingTileSize;
    uint32_t m_PackingTileIndex;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    int32_t m_FontRenderingMode;
    FontFaceCache* m_FaceCache;

private:
    // Case, size and override checks; the lookup key.
    void NormalizeRequest(uint32_t& character, int& size, int& style) const;
    const CharacterInfo* FindSorted(uint32_t index, int size, int style) const;
    void RebuildSortedIndex() const;
    CharacterInfo* FindSortedForStamp(uint32_t index, int size, int style);
    void EnterLookup(const CharacterInfo& record);
    Texture2D* GetTexture2D() const;
};

// Text meshes rebuilt through this hook once the layout module is there.
typedef void RefreshTextMeshesHook();
void SetRefreshTextMeshesHook(RefreshTextMeshesHook* hook);
void RefreshAllTextMeshes();
void ResetAllFontTextures();

// Called with the font whose texture was rebuilt; the scripting side
// installs it (InvokeTextureRebuilt_Internal).
typedef void FontTextureRebuiltHook(Font& font);
void SetFontTextureRebuiltHook(FontTextureRebuiltHook* hook);

// Tests: glyphs from a source of their own instead of the font engine.
typedef const uint8_t* FontGlyphSource(Font& font, unsigned& width, unsigned& height, int& pitch, Rectf& vert,
                                       float& advance, uint32_t character, int size, float scale, int style);
void SetFontGlyphSourceForTests(FontGlyphSource* source);

// The caps flag that sends glyph writes through the CPU-side image.
bool FontTextureUsesCpuImage();
