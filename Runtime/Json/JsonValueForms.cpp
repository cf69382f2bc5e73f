/*
 * Moves engine value types to and from named JSON members, with one template per type listing the
 * members for both the writing and the reading transfer. A macro near the end turns each template
 * into a pair of TransferJsonForm overloads, which are the way in from other code. Steps that only
 * make sense after a read, such as clamping counts or dropping a cache, sit behind kJsonFormReads
 * and follow the transfers they depend on. Object references come in two shapes: a single
 * "instanceID" member, or an "m_FileID" and "m_PathID" pair whose meaning depends on a transfer
 * flag.
 */
#include "Runtime/Json/JsonValueForms.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/InstanceIDReference.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <type_traits>

namespace
{
// Used with if constexpr, so the read-only blocks are dropped from the write instantiation at
// compile time and may call members that only the reader offers.
template <class TransferFunction> constexpr bool kJsonFormReads = std::is_same_v<TransferFunction, JsonDocumentRead>;

// values must point at count floats lying next to each other, and names must hold at least count
// entries; neither is checked here.
template <class TransferFunction>
void TransferFloatMembers(float* values, const char* const* names, int count, TransferFunction& transfer)
{
    for (int i = 0; i < count; ++i)
        transfer.Transfer(values[i], names[i]);
}

// Shorter types use only the front of this table, so the order must match the order of the floats
// in memory.
const char* const kXYZWNames[4] = {"x", "y", "z", "w"};
// Shared by the float colour and the 32-bit colour, so both use the same member names.
const char* const kRGBANames[4] = {"r", "g", "b", "a"};

// Vectors and quaternions: their floats in memory order.
template <class Value, class TransferFunction> void TransferXYZWForm(Value& value, TransferFunction& transfer)
{
    // The member count comes from the size of the type: three floats take 12 bytes, and 12 / 4
    // gives x, y and z. This holds only for types made of nothing but floats, and at most four of
    // them, as a fifth would run past the name table.
    TransferFloatMembers(&value[0], kXYZWNames, int(sizeof(Value) / sizeof(float)), transfer);
}

template <class TransferFunction> void TransferColorForm(ColorRGBAf& color, TransferFunction& transfer)
{
    TransferFloatMembers(color.GetPtr(), kRGBANames, 4, transfer);
}

template <class TransferFunction> void TransferAABBForm(AABB& box, TransferFunction& transfer)
{
    transfer.Transfer(box.m_Center, "m_Center");
    transfer.Transfer(box.m_Extent, "m_Extent");
}

template <class TransferFunction> void TransferRectForm(Rectf& rect, TransferFunction& transfer)
{
    // The reader only records the version; no older form differs.
    transfer.SetVersion(2);
    transfer.Transfer(rect.x, "x");
    transfer.Transfer(rect.y, "y");
    transfer.Transfer(rect.width, "width");
    transfer.Transfer(rect.height, "height");
}

template <class TransferFunction> void TransferColor32Form(ColorRGBA32& color, TransferFunction& transfer)
{
    // The same index picks the channel and its name, so 0 pairs with "r" and 3 with "a".
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(color[i], kRGBANames[i]);
}

template <class TransferFunction> void TransferMatrixForm(Matrix4x4f& matrix, TransferFunction& transfer)
{
    // In each name the first digit is the row and the second the column. The loops look names up
    // by row * 4 + column, so row 1, column 2 gives index 6, which is "e12"; reordering the table
    // would silently move elements.
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                           "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // Row by row; the matrix itself is stored column by column.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(matrix.Get(row, column), kNames[row * 4 + column]);
}

template <class TransferFunction> void TransferBitFieldForm(BitField& field, TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(field.m_Bits, "m_Bits");
    // Must directly follow the transfer of m_Bits, because DidReadLastProperty speaks of the
    // latest one. A version 1 mask of 0x21 has bit 5 set and becomes 0xFFFF0021; 0x01 stays as it
    // is, and so does 0x21 from version 2.
    if constexpr (kJsonFormReads<TransferFunction>)
    {
        // Version 1 knew 16 layers, bit 5 being "everything" then. A mask the
        // text does not hold keeps its value.
        if (transfer.DidReadLastProperty() && transfer.GetVersion() == 1 && (field.m_Bits & 0x20u) != 0)
            field.m_Bits |= 0xFFFF0000u;
    }
}

template <class TransferFunction> void TransferKeyframeForm(Keyframe& key, TransferFunction& transfer)
{
    // Only these four members are carried, and reading sets no other part of the key.
    transfer.Transfer(key.time, "time");
    transfer.Transfer(key.value, "value");
    transfer.Transfer(key.inSlope, "inSlope");
    transfer.Transfer(key.outSlope, "outSlope");
}

template <class TransferFunction> void TransferCurveForm(AnimationCurveTpl<float>& curve, TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(curve.m_Curve, "m_Curve");
    transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
    // The enum travels as a plain 32-bit integer through this copy. It starts from the curve's
    // present order, so a text without the member hands the same order back.
    int32_t rotationOrder = int32_t(curve.m_RotationOrder);
    transfer.Transfer(rotationOrder, "m_RotationOrder");
    if constexpr (kJsonFormReads<TransferFunction>)
    {
        curve.m_RotationOrder = math::RotationOrder(rotationOrder);
        // The cached segments may belong to keys that are gone.
        curve.InvalidateCache();
    }
}

template <class TransferFunction> void TransferGradientForm(Gradient& gradient, TransferFunction& transfer)
{
    // The three name tables are sized by kMaxKeys but list eight names each. Raising the constant
    // without adding names would leave null pointers at the end of each.
    static const char* const kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                              "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                    "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                    "atime4", "atime5", "atime6", "atime7"};
    // Every slot is written, whatever the counts say.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys");
    // The counts are cut before the Validate calls, so those see at most eight keys: a count of 12
    // in the text becomes 8, while 3 stays 3.
    if constexpr (kJsonFormReads<TransferFunction>)
    {
        // Eight slots: a larger count would make users of the keys read past
        // them, as the stored form's reader guards too.
        if (gradient.m_NumColorKeys > Gradient::kMaxKeys)
            gradient.m_NumColorKeys = Gradient::kMaxKeys;
        if (gradient.m_NumAlphaKeys > Gradient::kMaxKeys)
            gradient.m_NumAlphaKeys = Gradient::kMaxKeys;
        // Runs last, when slots, times and counts all hold their final values from the text.
        gradient.ValidateColorKeys();
        gradient.ValidateAlphaKeys();
    }
}

template <class TransferFunction> void TransferRectOffsetForm(RectOffset& offset, TransferFunction& transfer)
{
    transfer.Transfer(offset.m_Left, "m_Left");
    transfer.Transfer(offset.m_Right, "m_Right");
    transfer.Transfer(offset.m_Top, "m_Top");
    transfer.Transfer(offset.m_Bottom, "m_Bottom");
}

// The instance form under the stored type name of the reference.
template <class TransferFunction>
void TransferInstanceIDMember(int32_t& instanceID, const char* name, const char* typeName, TransferFunction& transfer)
{
    // The wrapper selects the form with the single "instanceID" member instead of a bare integer.
    // It starts with the current ID, so if the text lacks the whole member, the copy back below
    // changes nothing.
    JsonInstanceIDReference reference{instanceID};
    transfer.TransferWithTypeString(reference, name, typeName);
    instanceID = reference.instanceID;
}

template <class TransferFunction> void TransferStyleStateForm(GUIStyleState& state, TransferFunction& transfer)
{
    // The background is held as an instance ID, not as a pointer, so the type it refers to has to
    // be given as text.
    TransferInstanceIDMember(state.m_Background, "m_Background", "PPtr<Texture2D>", transfer);
    transfer.Transfer(state.m_TextColor, "m_TextColor");
}

template <class TransferFunction> void TransferStyleForm(GUIStyle& style, TransferFunction& transfer)
{
    // The position in this table is the index passed to GetState, so the two orders must agree or
    // states would swap their contents.
    static const char* const kStateNames[GUIStyle::kStateCount] = {
        "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    // Likewise tied to the index that GetOffset takes.
    static const char* const kOffsetNames[GUIStyle::kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    transfer.Transfer(style.m_Name, "m_Name");
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        transfer.Transfer(style.GetState(i), kStateNames[i]);
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        transfer.Transfer(style.GetOffset(i), kOffsetNames[i]);
    TransferInstanceIDMember(style.m_Font, "m_Font", "PPtr<Font>", transfer);
    transfer.Transfer(style.m_FontSize, "m_FontSize");
    transfer.Transfer(style.m_FontStyle, "m_FontStyle");
    transfer.Transfer(style.m_Alignment, "m_Alignment");
    transfer.Transfer(style.m_WordWrap, "m_WordWrap");
    transfer.Transfer(style.m_RichText, "m_RichText");
    transfer.Transfer(style.m_TextClipping, "m_TextClipping");
    transfer.Transfer(style.m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(style.m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(style.m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(style.m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(style.m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(style.m_StretchHeight, "m_StretchHeight");
}
} // namespace

// One definition per type serves both directions.
#define QUELT_JSON_FORM_BOTH_WAYS(Type, body)                                                                          \
    void TransferJsonForm(Type& data, JsonDocumentWrite& transfer)                                                     \
    {                                                                                                                  \
        body(data, transfer);                                                                                          \
    }                                                                                                                  \
    void TransferJsonForm(Type& data, JsonDocumentRead& transfer)                                                      \
    {                                                                                                                  \
        body(data, transfer);                                                                                          \
    }

// The templates are local to this file, so a type can be transferred from elsewhere only through a
// line here. One body serves the first four types: Vector2f yields x and y, Quaternionf all four
// members.
QUELT_JSON_FORM_BOTH_WAYS(Vector2f, TransferXYZWForm)
QUELT_JSON_FORM_BOTH_WAYS(Vector3f, TransferXYZWForm)
QUELT_JSON_FORM_BOTH_WAYS(Vector4f, TransferXYZWForm)
QUELT_JSON_FORM_BOTH_WAYS(Quaternionf, TransferXYZWForm)
QUELT_JSON_FORM_BOTH_WAYS(ColorRGBAf, TransferColorForm)
QUELT_JSON_FORM_BOTH_WAYS(RectT<float>, TransferRectForm)
QUELT_JSON_FORM_BOTH_WAYS(ColorRGBA32, TransferColor32Form)
QUELT_JSON_FORM_BOTH_WAYS(Matrix4x4f, TransferMatrixForm)
QUELT_JSON_FORM_BOTH_WAYS(BitField, TransferBitFieldForm)
QUELT_JSON_FORM_BOTH_WAYS(KeyframeTpl<float>, TransferKeyframeForm)
QUELT_JSON_FORM_BOTH_WAYS(AnimationCurveTpl<float>, TransferCurveForm)
QUELT_JSON_FORM_BOTH_WAYS(Gradient, TransferGradientForm)
QUELT_JSON_FORM_BOTH_WAYS(AABB, TransferAABBForm)
QUELT_JSON_FORM_BOTH_WAYS(RectOffset, TransferRectOffsetForm)
QUELT_JSON_FORM_BOTH_WAYS(GUIStyleState, TransferStyleStateForm)
QUELT_JSON_FORM_BOTH_WAYS(GUIStyle, TransferStyleForm)

#undef QUELT_JSON_FORM_BOTH_WAYS

void TransferJsonForm(InstanceIDReference& data, JsonDocumentWrite& transfer)
{
    // Takes the "m_FileID" and "m_PathID" pair, unlike JsonInstanceIDReference below, which has
    // one member.
    TransferJsonPPtrForm(data.instanceID, transfer);
}

void TransferJsonForm(InstanceIDReference& data, JsonDocumentRead& transfer)
{
    TransferJsonPPtrForm(data.instanceID, transfer);
}

void TransferJsonForm(JsonInstanceIDReference& data, JsonDocumentWrite& transfer)
{
    transfer.Transfer(data.instanceID, "instanceID");
}

void TransferJsonForm(JsonInstanceIDReference& data, JsonDocumentRead& transfer)
{
    // The member is there: without "instanceID" it names no object.
    int32_t instanceID = 0;
    // Read into a local that starts at 0, not into data directly, so an object lacking the member
    // clears the reference instead of keeping the old ID.
    transfer.Transfer(instanceID, "instanceID");
    data.instanceID = instanceID;
}

void TransferJsonPPtrForm(int32_t& instanceID, JsonDocumentWrite& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    // Without instruction flag 0x1 the text names live objects by their
    // instance IDs; with it, by their place in the file being written.
    if ((transfer.GetFlags() & kReadWriteFromSerializedFile) != 0)
        InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
    else
        identifier.localSerializedFileIndex = instanceID;
    // Both cases use the same two member names, so the text itself does not tell which meaning
    // applies; it has to be read back with the same flag setting. Without the flag, instance ID
    // 1234 is written as "m_FileID" 1234, and "m_PathID" carries what a new identifier starts
    // with.
    transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID");
    transfer.Transfer(identifier.localIdentifierInFile, "m_PathID");
}

void TransferJsonPPtrForm(int32_t& instanceID, JsonDocumentRead& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    identifier.localSerializedFileIndex = instanceID;
    transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID");
    // Has to be taken before the next transfer, after which DidReadLastProperty would answer for
    // "m_PathID" instead.
    const bool named = transfer.DidReadLastProperty();
    transfer.Transfer(identifier.localIdentifierInFile, "m_PathID");
    // Without "m_FileID" the reference stays as it was.
    if (!named)
        return;
    // The caller's ID is changed only from here on, after both members have been read. Without the
    // flag "m_PathID" plays no part, and an "m_FileID" of 1234 becomes instance ID 1234.
    if ((transfer.GetFlags() & kReadWriteFromSerializedFile) != 0)
        LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
    else
        instanceID = identifier.localSerializedFileIndex;
}
