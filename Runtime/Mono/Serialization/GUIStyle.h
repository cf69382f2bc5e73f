/*
 * Holds a GUI style in memory and defines its stored form through one Transfer template that
 * serves writing, reading, type-tree building and reference remapping alike. The style's Transfer
 * walks the fields in stored order and calls down into the Transfer of each state and rectangle
 * offset, while asset references go through TransferInstanceIDReference. States and offsets are
 * reached by index, so their declaration order, the enum and the name tables must agree. Align
 * calls after the name and after each run of flags keep the following field on a four-byte
 * boundary.
 */
#pragma once
// The immediate-mode GUI's style record as scripts keep it in serialized
// fields: its name, eight states, four rectangle offsets, font and layout
// settings. Until the GUI module owns it, the record and its stored form
// live here, where the managed-field converters need them. Plain values
// (references as instance IDs); any thread, one writer at a time.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/Serialization/InstanceIDReference.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cstdint>
#include <string>

// Forward declarations are enough here, since these types appear only by reference or pointer.
// Code that instantiates a Transfer template needs the full definition of the transfer class it
// passes.
class ProxyTransfer;
class Font;
class GUIDisplayState;
class TextMeshGenerator;
struct GUIContent;
class RemapPPtrTransfer;
class SafeBinaryRead;
template <bool kSwap> class StreamedBinaryRead;
template <bool kSwap> class StreamedBinaryWrite;

// Four signed insets: "m_Left", "m_Right", "m_Top", "m_Bottom" ("int").
struct RectOffset
{
    // The order is left, right, top, bottom, both in memory and in the stored form; it differs
    // from the x, y, width, height order of a rectangle.
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    static bool MightContainPPtr() { return false; }
    // Transfer visits the four ints in declaration order and the struct has no padding, so memory
    // and stored form have the same layout. A field added or moved in only one of the two places
    // would break that match.
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};
static_assert(sizeof(RectOffset) == 16, "the managed RectOffset points at four ints");

// A background texture (instance ID, 0 for none) and a text colour.
struct GUIStyleState
{
    // Four bytes here, but twelve when stored: the reference is written as a four-byte file ID and
    // an eight-byte path ID.
    int32_t m_Background = 0;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    // The background resolves to a texture (the GUI module's).
    bool HasBackground() const;

    static const char* GetTypeString() { return "GUIStyleState"; }
    static bool MightContainPPtr() { return true; }
    // Memory and stored form differ, because the background reference grows from 4 to 12 bytes.
    // With the 16-byte colour a state takes 20 bytes in memory and 28 in the stream, so it has to
    // be transferred field by field.
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(m_Background, "m_Background", "PPtr<Texture2D>", transfer);
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

class GUIStyle
{
public:
    enum
    {
        // These counts size the name tables in Transfer and bound its loops. A new state or offset
        // needs a new member, a new name and a higher count together.
        kStateCount = 8,
        kOffsetCount = 4
    };
    // The states by index.
    enum
    {
        // The values index GetState, so they follow the declaration order of the members. The
        // second four repeat the first four in the same order: kHover is 1 and kOnHover is 1 + 4 =
        // 5.
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused
    };

    GUIStyle() = default;

    // Stored as "GUIStyle" (no version): the name, the states, the offsets,
    // then the font followed by its size and style (not the record order),
    // alignment, the wrap and rich-text flags, clipping, image position,
    // content offset, fixed sizes and the stretch flags. The clip offset is
    // not stored.
    static const char* GetTypeString() { return "GUIStyle"; }
    // True because the eight backgrounds and the font are references, which a remap has to visit.
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The kinds, one each.
    void TransferWrite(StreamedBinaryWrite<false>& transfer);
    void TransferRead(StreamedBinaryRead<false>& transfer);
    void TransferReadSwapped(StreamedBinaryRead<true>& transfer);
    void TransferSafeRead(SafeBinaryRead& transfer);
    void TransferProxy(ProxyTransfer& transfer);
    void TransferRemap(RemapPPtrTransfer& transfer);

    // Counts on from m_Normal, so the eight states must stay declared next to each other in enum
    // order. The index is not checked: valid values are 0 to kStateCount - 1. For example, index 5
    // gives m_OnHover.
    GUIStyleState& GetState(int index) { return (&m_Normal)[index]; }
    const GUIStyleState& GetState(int index) const { return (&m_Normal)[index]; }
    // Works like GetState, counting on from m_Border: 0 is the border, 1 the margin, 2 the padding
    // and 3 the overflow. The caller keeps the index below kOffsetCount.
    RectOffset& GetOffset(int index) { return (&m_Border)[index]; }

    // Drawing and measuring: the immediate-mode GUI module's (main thread).
    Font* GetCurrentFont() const;
    const GUIStyleState& GetStyleState(const GUIDisplayState& state, bool hover, bool active, bool on,
                                       bool focus) const;
    void Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool focus) const;
    void DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& styleState) const;
    void DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                     const GUIStyleState& styleState) const;
    void DrawControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int id, bool on) const;
    TextMeshGenerator* GetTextMesh(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                   ColorRGBA32 color) const;
    TextMeshGenerator* GetTextMeshForMeasure(const GUIDisplayState& state, const Rectf& rect,
                                             const GUIContent& content) const;

    struct ContentRects
    {
        Rectf image, text;
        float width, height;
    };
    static ContentRects CalcContentRects(const Rectf& p, Vector2f& imageSize, const Vector2f& textSize,
                                         int imagePosition, int alignment, const Vector2f& offset);

    float GetLineHeight() const;
    int GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const;
    Vector2f CalcSize(const GUIDisplayState& state, const GUIContent& content,
                      const Vector2f& constraints = Vector2f()) const;
    float CalcHeight(const GUIDisplayState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIDisplayState& state, const GUIContent& content, float& minimum, float& maximum) const;
    Vector2f GetCursorPixelPosition(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                    int index) const;
    int GetCursorStringIndex(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                             const Vector2f& point) const;
    void DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
                    const ColorRGBAf& cursorColor) const;
    void DrawTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCompositionUnderline(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first,
                                  int last, const GUIStyleState& styleState) const;
    void DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover,
                               bool active, bool on, bool focus, bool composition, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;

    // Shrinks the rectangle by the padding. With padding left 4, right 6, top 3, bottom 5, the
    // rectangle (10, 20, 100, 50) becomes (14, 23, 90, 42). Nothing is clamped: padding larger
    // than the rectangle gives a negative width or height, and negative padding enlarges the
    // result.
    Rectf ContentRect(const Rectf& r) const
    {
        return Rectf(r.x + float(m_Padding.m_Left), r.y + float(m_Padding.m_Top),
                     r.width - float(m_Padding.m_Left) - float(m_Padding.m_Right),
                     r.height - float(m_Padding.m_Top) - float(m_Padding.m_Bottom));
    }

    QueltStr m_Name;
    // GetState depends on this order and on nothing being declared between these members.
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    // GetOffset depends on this order in the same way.
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    // On by default, so a style read tolerantly from data without this field keeps rich text
    // enabled.
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    // Transfer skips this field, so a read leaves whatever value the object already held.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};

template <class TransferFunction> void GUIStyle::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the stored format. Plain reads take the bytes by position,
    // so moving, adding or removing a call makes existing data unreadable to them; only the
    // tolerant read matches fields through a type tree.
    transfer.Transfer(m_Name, "m_Name");
    // The name's characters align, and so does the name itself.
    transfer.Align();
    // Entry i must name the member that GetState(i) returns, because these names end up in the
    // type tree and identify the fields there.
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(GetState(i), kStateNames[i]);
    static const char* const kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    for (int i = 0; i < kOffsetCount; ++i)
        transfer.Transfer(GetOffset(i), kOffsetNames[i]);
    // The string is the type name recorded in the type tree; the field itself stays a plain
    // instance ID.
    TransferInstanceIDReference(m_Font, "m_Font", "PPtr<Font>", transfer);
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two flags take one byte each, so two padding bytes follow and m_TextClipping starts on a
    // four-byte boundary. In the type tree the alignment is marked on m_RichText, the last field
    // before the call.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    // Pads the two stretch flags to four bytes, so whatever is stored after the style starts
    // aligned.
    transfer.Align();
}
