/*
 * Answers how wide a character is, where its glyph lies in the font texture and whether it is
 * cached, and loads and sets up the fonts behind those answers. Loading runs Transfer, then
 * AwakeFromLoad, which rescales old grid data and has BuildCharacterLookup copy the records into a
 * 256-entry table and a sorted list with a hash index over it. A lookup first passes through
 * NormalizeRequest, so stored keys and requested keys follow the same conventions. Dynamic fonts
 * also open their faces and reset their texture here, and two process-wide hooks tell other
 * modules about rebuilt textures and text meshes.
 */
#include "Runtime/Text/Font.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Font)

namespace
{
// Both hooks start out null, and their callers test for that, so a notification with no hook
// installed does nothing.
RefreshTextMeshesHook* gRefreshTextMeshesHook = nullptr;
FontTextureRebuiltHook* gFontTextureRebuiltHook = nullptr;

CharacterInfo UnsetRecord()
{
    return CharacterInfo();
}

struct SortedKeyLess
{
    // Orders by index, then size, then style. Style is compared unsigned, as the hash index also
    // stores it, so a style of -1 sorts after the non-negative ones.
    static bool Less(uint32_t ia, int sa, int sta, uint32_t ib, int sb, int stb)
    {
        if (ia != ib)
            return ia < ib;
        if (sa != sb)
            return sa < sb;
        return uint32_t(sta) < uint32_t(stb);
    }
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        return Less(a.index, a.size, a.style, b.index, b.size, b.style);
    }
};

// A float read from outside data as an int size: what no int holds is 0.
int32_t TruncateStoredSize(float value, const Font& font)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The check must come before the cast, because converting an out-of-range float to int is
    // undefined. A stored 16.9 passes and becomes 16.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
    {
        ErrorStringObject(Format("Font %s has an unusable size %f", font.GetName(), value).c_str(),
                          font.GetInstanceID());
        return 0;
    }
    return int32_t(value);
}

// Limits how many records old grid data can create, and keeps cell numbers at or below 65535 so
// that they fit the 16-bit row and column values in Transfer.
const int kMaxGridCells = 65536;

} // namespace

int32_t GetFontFrameCount()
{
    // No time manager before the global managers load (tools, tests).
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetRenderedFrameCount() : 0;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    // Subtracting one first keeps exact powers unchanged: 256 becomes 255, fills to 255 and
    // returns 256, while 200 becomes 199, fills to 255 and also returns 256. Zero wraps to all
    // ones and back to 0, and an n above 2^31 gives 0 as well.
    uint32_t v = n - 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

void SetRefreshTextMeshesHook(RefreshTextMeshesHook* hook)
{
    gRefreshTextMeshesHook = hook;
}

void SetFontTextureRebuiltHook(FontTextureRebuiltHook* hook)
{
    gFontTextureRebuiltHook = hook;
}

bool FontTextureUsesCpuImage()
{
    return GetGraphicsCaps().updatesTexturesThroughCpuImage;
}

// The 256 unset records let the table be indexed before BuildCharacterLookup has run; such a slot
// has index 0xFFFFFFFF, advance 0 and empty rectangles.
Font::Font(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_LineSpacing(0.1f), m_FontSize(0), m_Tracking(1.0f), m_CharacterSpacing(1),
      m_CharacterPadding(0), m_AsciiStartOffset(0), m_ConvertCase(0), m_PixelScale(0.1f),
      m_AsciiCharacterRects(256, UnsetRecord()), m_FontData(label), m_TexWidth(256), m_TexHeight(256),
      m_PackingTileSize(1), m_PackingTileIndex(0), m_DefaultStyle(0), m_Ascent(0.0f), m_FontRenderingMode(0),
      m_FaceCache(nullptr)
{
    ResetPackingState();
    m_FaceCache = QUELT_NEW(FontFaceCache, kMemFont)();
}

Font::~Font()
{
    QUELT_DELETE(m_FaceCache, kMemFont);
}

void Font::InitializeClass()
{
    InitializeFontEngine();
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

void Font::CleanupClass()
{
    CleanupFontEngine();
}

// Restores four layout settings to their constructor values. The glyph records, font bytes, names
// and open faces are left as they are.
void Font::Reset()
{
    NamedObject::Reset();
    m_Tracking = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// The order of the fields matters beyond the stored layout: m_ConvertCase must be known before the
// character records are handled, and m_PixelScale must be read before the grid branch replaces it.
template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if (m_ConvertCase == kDynamicFontConvertCase)
    {
        // A dynamic font's glyphs belong to this run only.
        std::vector<CharacterInfo> none;
        // Transferring an empty local list writes no records when saving and drops stored ones
        // when loading; m_CharacterRects itself is not touched.
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    if (transfer.IsOldVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        bool gridFont = false;
        transfer.Transfer(gridFont, "m_GridFont");
        if (gridFont)
        {
            int32_t countX = 0, countY = 0;
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            // The negative column count is a marker for AwakeFromLoad, which can work out the real
            // scale once the texture is available. Until then the records are measured in cells,
            // not pixels.
            m_PixelScale = -float(countX);
            std::vector<std::pair<int32_t, float>> kerning;
            transfer.Transfer(kerning, "m_PerCharacterKerning");
            // Multiplied in 64 bits because two large 32-bit counts could overflow before the
            // limit is checked. The test below also rejects zero and negative counts, so the loop
            // never divides by zero.
            const int64_t cells = int64_t(countX) * int64_t(countY);
            if (countX <= 0 || countY <= 0 || cells > kMaxGridCells)
            {
                ErrorStringObject(Format("Font %s has a grid of %d x %d cells; the counts must be positive with at "
                                         "most %d cells",
                                         GetName(), countX, countY, kMaxGridCells)
                                      .c_str(),
                                  GetInstanceID());
            }
            else
            {
                for (int32_t i = 0; i < int32_t(cells); ++i)
                {
                    CharacterInfo record;
                    record.index = uint32_t(i);
                    // Cells run left to right from the top row, while v grows upwards, hence the
                    // subtraction from 1. In a 16 x 16 grid, cell 17 is column 1, row 1: x is
                    // 0.0625, y is 1 - 0.0625 - 0.0625 = 0.875, and width and height are 0.0625.
                    const uint16_t column = uint16_t(i % countX);
                    const uint16_t row = uint16_t(i / countX);
                    const float x = float(column) / float(countX);
                    const float y = 1.0f - float(row) / float(countY) - 1.0f / float(countY);
                    const float width = (x + 1.0f / float(countX)) - x;
                    const float height = (1.0f - float(row) / float(countY)) - y;
                    record.uv = Rectf(x, y, width, height);
                    record.vert = Rectf(0, 0, 1, -1);
                    record.advance = 1.0f;
                    // Kerning keys are character codes and i is a cell number, so the start offset
                    // is taken off first: with offset 32, key 65 sets the advance of cell 33. If a
                    // key occurs twice, the later entry wins. The 64-bit subtraction cannot
                    // overflow.
                    for (const auto& pair : kerning)
                        if (int64_t(pair.first) - m_AsciiStartOffset == i)
                            record.advance = pair.second;
                    record.size = 0;
                    record.style = 0;
                    record.lastUsedFrame = 0;
                    record.flipped = false;
                    m_CharacterRects.push_back(record);
                }
            }
        }
    }
    if (transfer.IsReading() && !m_FaceCache->IsEmpty())
    {
        // The open faces read the old bytes in place: close them first.
        QUELT_DELETE(m_FaceCache, kMemFont);
        m_FaceCache = QUELT_NEW(FontFaceCache, kMemFont)();
    }
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    // The size is stored as a float but kept as an int, so it goes through a local. The member is
    // assigned back only for transfers that can change the value; a plain write leaves it alone.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_FontSize = TruncateStoredSize(fontSize, *this);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", 1);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

// ---- Lookups -------------------------------------------------------------

inline void Font::NormalizeRequest(uint32_t& character, int& size, int& style) const
{
    // Only ASCII letters change case: a code whose low byte happens to be a
    // letter (0x0161) is another character.
    if (m_ConvertCase == 1 && character >= 'a' && character <= 'z')
        character -= 32;
    else if (m_ConvertCase == 2 && character >= 'A' && character <= 'Z')
        character += 32;
    // The font's own size is stored as 0, so in a font of size 16 a request for 16 and one for 0
    // share a key and can use the 256-entry table, while 24 stays an override.
    if (size == m_FontSize)
        size = 0;
    else if (size > kMaxDynamicFontSize)
        size = kMaxDynamicFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorStringObject("Font size and style overrides are only supported for dynamic fonts.", GetInstanceID());
        size = 0;
        style = 0;
    }
}

// The first slot of a key in an index of 2^bits slots (shift 64 - bits):
// the product's top bits, which the nearby characters of one size and style
// (the usual keys) spread over the table where its middle bits cluster them.
static inline size_t HashSortedKey(uint32_t index, int size, int style, uint32_t shift)
{
    // Size and style go through uint32_t so that a negative value is not sign-extended over the
    // index bits. Different keys may still give the same hash, so the search compares the full
    // key.
    const uint64_t h = (uint64_t(index) << 20) ^ (uint64_t(uint32_t(size)) << 4) ^ uint64_t(uint32_t(style));
    return size_t((h * 0x9E3779B97F4A7C15ull) >> shift);
}

// Const lookups call this, so they write the mutable index members and must not run concurrently.
// Five records need at least 20 slots, so the table gets 32 and the shift is 64 - 5 = 59.
void Font::RebuildSortedIndex() const
{
    // At most a quarter full: a probe past the first slot is a mispredicted
    // compare, dearer than the 16 bytes a slot costs.
    size_t slots = 16;
    while (slots < m_SortedCharacterRects.size() * 4)
        slots *= 2;
    m_SortedIndex.assign(slots, SortedSlot{0, 0, 0, 0});
    m_SortedIndexShift = uint32_t(64 - std::countr_zero(slots));
    // The slot count is a power of two, so the mask wraps a probe from the last slot to the first.
    // The table always keeps empty slots, which is what ends the probing loops here and in
    // FindSorted.
    const size_t mask = slots - 1;
    for (size_t i = 0; i < m_SortedCharacterRects.size(); ++i)
    {
        const CharacterInfo& r = m_SortedCharacterRects[i];
        size_t at = HashSortedKey(r.index, r.size, r.style, m_SortedIndexShift);
        while (m_SortedIndex[at].position != 0)
            at = (at + 1) & mask;
        // The position is stored plus one so that 0 can mean empty; record 0 is stored as 1.
        m_SortedIndex[at] = SortedSlot{r.index, r.size, uint32_t(r.style), uint32_t(i + 1)};
    }
    m_SortedIndexStale = false;
}

inline const CharacterInfo* Font::FindSorted(uint32_t index, int size, int style) const
{
    if (m_SortedIndexStale)
    {
        // An empty list has nothing to find, so no index is built and the stale flag stays set
        // until a search meets a filled list.
        if (m_SortedCharacterRects.empty())
            return nullptr;
        RebuildSortedIndex();
    }
    const size_t mask = m_SortedIndex.size() - 1;
    for (size_t at = HashSortedKey(index, size, style, m_SortedIndexShift);; at = (at + 1) & mask)
    {
        const SortedSlot& slot = m_SortedIndex[at];
        // The position test is needed because an empty slot is all zeros and would otherwise match
        // the key (0, 0, 0). The returned pointer refers into the vector and is valid only until
        // the list changes.
        if (slot.index == index && slot.size == size && slot.style == uint32_t(style) && slot.position != 0)
            return &m_SortedCharacterRects[slot.position - 1];
        if (slot.position == 0)
            return nullptr;
    }
}

// The cast is allowed because this method is not const and the list is a member. Callers may stamp
// the frame but must not alter index, size or style, which would break both the sort order and the
// hash index.
CharacterInfo* Font::FindSortedForStamp(uint32_t index, int size, int style)
{
    return const_cast<CharacterInfo*>(FindSorted(index, size, style));
}

// Duplicates are treated differently in the two stores: in the 256-entry table the last record
// wins, in the sorted list the first one stays.
void Font::EnterLookup(const CharacterInfo& record)
{
    if (record.index < 256 && record.size == 0 && record.style == 0)
    {
        m_AsciiCharacterRects[record.index] = record;
        return;
    }
    auto it = std::lower_bound(m_SortedCharacterRects.begin(), m_SortedCharacterRects.end(), record, SortedKeyLess());
    if (it != m_SortedCharacterRects.end() && !SortedKeyLess()(record, *it))
        return;
    m_SortedCharacterRects.insert(it, record);
    // The insertion may move records and shifts the positions after it, so the positions held in
    // the index no longer apply.
    m_SortedIndexStale = true;
}

void Font::BuildCharacterLookup()
{
    m_AsciiCharacterRects.assign(256, UnsetRecord());
    m_SortedCharacterRects.clear();
    m_SortedIndexStale = true;
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        // A record without an index takes its position in the list as its index. This is also
        // written back to m_CharacterRects, so a filled slot can be told from an unset one.
        if (m_CharacterRects[i].index == 0xFFFFFFFFu)
            m_CharacterRects[i].index = uint32_t(i);
        EnterLookup(m_CharacterRects[i]);
    }
}

void Font::GetCharacterRenderInfo(uint32_t character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    NormalizeRequest(character, size, style);
    // Unsigned subtraction: with offset 32, 'A' (65) becomes 33, while a character below the
    // offset wraps to a huge index, fails the 256 test and is searched for in the sorted list.
    const uint32_t index = character - uint32_t(m_AsciiStartOffset);
    const CharacterInfo* record = nullptr;
    // The table always yields a record, so a missing character here gives the unset record's empty
    // rectangles, the same result as the null case below.
    if (index < 256 && size == 0 && style == 0)
        record = &m_AsciiCharacterRects[index];
    else
        record = FindSorted(index, size, style);
    if (record == nullptr)
    {
        vert = Rectf(0, 0, 0, 0);
        uv = Rectf(0, 0, 0, 0);
        flipped = false;
        return;
    }
    vert = record->vert;
    uv = record->uv;
    flipped = record->flipped;
}

// Besides answering, this marks the glyph as used in the current frame. The stamp goes into the
// lookup copy, not into the matching record in m_CharacterRects.
bool Font::HasCharacterInTexture(uint32_t character, int size, int style)
{
    NormalizeRequest(character, size, style);
    const uint32_t index = character - uint32_t(m_AsciiStartOffset);
    CharacterInfo* record = nullptr;
    // One test for index < 256 with size and style 0: the mix of keys in
    // a text makes it a coin toss, and three branches missed cost more.
    if (((index >> 8) | uint32_t(size) | uint32_t(style)) == 0)
    {
        // A negative size or style sets high bits when cast to unsigned, so such a key never
        // reaches this table.
        CharacterInfo& slot = m_AsciiCharacterRects[index];
        // A dynamic font has made every filled slot, even a glyph it could
        // not produce (advance 0): asking again would pack it again.
        if (IsDynamic() ? slot.index != 0xFFFFFFFFu : slot.advance != 0.0f)
            record = &slot;
    }
    if (record == nullptr)
        record = FindSortedForStamp(index, size, style);
    if (record == nullptr)
        return false;
    record->lastUsedFrame = GetFontFrameCount();
    return true;
}

bool Font::HasCharacter(uint32_t character, int size, int style)
{
    if (IsDynamic())
        return DynamicFontHasCharacter(character);
    return HasCharacterInTexture(character, size, style);
}

float Font::GetCharacterWidth(uint32_t character, int size, int style) const
{
    NormalizeRequest(character, size, style);
    const uint32_t index = character - uint32_t(m_AsciiStartOffset);
    const CharacterInfo* record = nullptr;
    if (index < 256 && size == 0 && style == 0)
        record = &m_AsciiCharacterRects[index];
    else
        record = FindSorted(index, size, style);
    // Tracking scales the stored advance, so an advance of 10 with tracking 1.5 gives 15. A
    // missing character measures 0, which GetCharacterIndexAtOffset relies on.
    return record != nullptr ? record->advance * m_Tracking : 0.0f;
}

// Adds up widths until the sum passes the offset. With widths of 10 each and offset 15, the sums
// are 10 and 20, so the result is 1. An offset at or beyond the total gives count, and a
// zero-width character reached before that gives -1.
int Font::GetCharacterIndexAtOffset(const uint16_t* text, int count, float offset, int size, int style)
{
    // Cached at the size and style that are measured below.
    std::vector<TextFormatChange> none;
    CacheFontForText(text, count, size, 1.0f, style, none);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float w = GetCharacterWidth(text[i], size, style);
        if (w == 0.0f)
            return -1;
        sum += w;
        if (sum > offset)
            return i;
    }
    return count;
}

// The font's own texture takes precedence; the material's main texture is the fallback, and a null
// pointer comes back if neither exists.
PPtr<Texture> Font::GetTexture() const
{
    if (m_Texture.Get() != nullptr)
        return m_Texture;
    if (Quelt::Material* material = m_DefaultMaterial.Get())
    {
        Texture* texture = material->GetTexture(ShaderLang::FastPropertyName("_MainTex"));
        return PPtr<Texture>(texture != nullptr ? texture->GetInstanceID() : 0);
    }
    return PPtr<Texture>();
}

Texture2D* Font::GetTexture2D() const
{
    return dynamic_cast<Texture2D*>(PPtrBase::Dereference(m_Texture.GetInstanceID()));
}

// ---- Life --------------------------------------------------------------------

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Only old grid data leaves a negative scale. With 16 columns and a texture 256 wide, -16
    // becomes 16 / 256 = 0.0625, so a cell measures 16 pixels and an advance of 1 becomes 16. The
    // scale is then positive, so a later awake does not rescale again. Without a usable texture
    // width the scale is 1 and the values stay in cells.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = GetTexture().Get();
        if (texture != nullptr && texture->GetDataWidth() > 0)
            m_PixelScale = -(m_PixelScale / float(texture->GetDataWidth()));
        else
            m_PixelScale = 1.0f;
        for (CharacterInfo& record : m_CharacterRects)
        {
            record.vert = Rectf(0, 0, float(1.0 / double(m_PixelScale)), float(-1.0 / double(m_PixelScale)));
            record.advance = record.advance / m_PixelScale;
        }
        m_LineSpacing = m_LineSpacing / m_PixelScale;
    }
    // Must follow the rescaling, because the lookups hold copies of the records and would
    // otherwise keep the cell-based sizes.
    BuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        LoadFontDataFaces();
        ResetCachedTexture();
        // Mode 0 both calls the rebuilt hook and refreshes the text meshes below. A mode with bit
        // 0 set calls only the hook, and other modes only refresh the meshes.
        if (mode == 0 || (int(mode) & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((int(mode) & 1) == 0)
        RefreshAllTextMeshes();
}

void Font::SetFontNames(const std::vector<QueltStr>& names)
{
    if (!IsDynamic())
    {
        ErrorStringObject("Font.names can only be set for dynamic fonts.", GetInstanceID());
        return;
    }
    // Setting the same names again returns early, which keeps the glyphs already cached.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetCachedTexture();
}

Font* Font::CreateDynamicFont(const std::vector<QueltStr>& names, int size)
{
    Font* font = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    Quelt::Material* material =
        static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    SmartResetObject(*font);
    SmartResetObject(*texture);
    SmartResetObject(*material);
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    // Has to come before SetFontNames, which rejects a font that is not yet dynamic.
    font->m_ConvertCase = kDynamicFontConvertCase;
    font->SetFontNames(names);
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font->m_DefaultMaterial = material;
    font->m_FontSize = std::min(size, kMaxDynamicFontSize);
    font->LoadFontDataFaces();
    // Runs once the texture, size and faces are in place, since the reset within SetFontNames
    // happened before they were set.
    font->ResetCachedTexture();
    if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
        if (Shader* shader = static_cast<Shader*>(resources->GetResource(ClassID(Shader), "Font.shader")))
            material->SetShader(shader);
    material->SetTexture(ShaderLang::FastPropertyName("_MainTex"), texture);
    return font;
}

void Font::InvokeTextureRebuilt()
{
    if (gFontTextureRebuiltHook != nullptr)
        gFontTextureRebuiltHook(*this);
}

void RefreshAllTextMeshes()
{
    if (gRefreshTextMeshesHook != nullptr)
        gRefreshTextMeshesHook();
}

void ResetAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Font), fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetCachedTexture();
    // The meshes are refreshed once, after the last font is reset, so that no text is rebuilt
    // while other fonts still await their reset.
    RefreshAllTextMeshes();
}
