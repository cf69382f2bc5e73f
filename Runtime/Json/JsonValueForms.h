#pragma once
// The JSON forms of the engine's value types: each is an object with fixed
// member names, written in the order below and read by name (missing
// members leave their part untouched, a JSON array is read by position).
//
//   Vector2f "Vector2f"         x, y
//   Vector3f "Vector3f"         x, y, z
//   Vector4f "Vector4f"         x, y, z, w          (Quaternionf alike)
//   Rectf "Rectf"               serializedVersion "2", x, y, width, height
//   ColorRGBAf "ColorRGBA"      r, g, b, a (floats)
//   ColorRGBA32 "ColorRGBA"     r, g, b, a (one unsigned number per byte)
//   Matrix4x4f "Matrix4x4f"     e00, e01, ... e33: row digit, then column
//   AABB "AABB"                 m_Center, m_Extent
//   BitField "BitField"         serializedVersion "2", m_Bits; a version 1
//                               mask with bit 5 reads with the upper 16 set
//   Keyframe "Keyframe"         time, value, inSlope, outSlope
//   AnimationCurve              serializedVersion "2", m_Curve (array of
//                               keys), m_PreInfinity, m_PostInfinity,
//                               m_RotationOrder; a read resets its caches
//   Gradient "GradientNEW"      key0..key7 (byte colours), ctime0..ctime7,
//                               atime0..atime7, m_NumColorKeys,
//                               m_NumAlphaKeys; a read repairs the counts
//   RectOffset "RectOffset"     m_Left, m_Right, m_Top, m_Bottom
//   PPtr<T>, InstanceIDReference
//                               m_FileID, m_PathID: the instance ID and 0,
//                               or the file-local pair under instruction
//                               flag 0x1
//   JsonInstanceIDReference     instanceID: a style's texture and font
//   GUIStyleState, GUIStyle     their members in their stored order
//
// The types need not be complete here; the forms are defined in
// JsonValueForms.cpp for JsonDocumentWrite and JsonDocumentRead. Any thread
// that owns the transfer.

#include "Runtime/Json/JsonSerializeTraits.h"

#include <cstdint>

class JsonDocumentWrite;
class JsonDocumentRead;

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Quaternionf;
template <typename T> class RectT;
struct ColorRGBAf;
struct ColorRGBA32;
class Matrix4x4f;
struct AABB;
struct BitField;
template <typename T> struct KeyframeTpl;
template <typename T> class AnimationCurveTpl;
class Gradient;
struct RectOffset;
struct InstanceIDReference;
struct GUIStyleState;
class GUIStyle;
template <class T> class PPtr;

// An object reference in the instance form {"instanceID": id}. Reading a
// present member without "instanceID" gives 0 (no object).
struct JsonInstanceIDReference
{
    int32_t instanceID = 0;
};

#define QUELT_JSON_VALUE_FORM(Type)                                                                                    \
    void TransferJsonForm(Type& data, JsonDocumentWrite& transfer);                                                    \
    void TransferJsonForm(Type& data, JsonDocumentRead& transfer);

QUELT_JSON_VALUE_FORM(Vector2f)
QUELT_JSON_VALUE_FORM(Vector3f)
QUELT_JSON_VALUE_FORM(Vector4f)
QUELT_JSON_VALUE_FORM(Quaternionf)
QUELT_JSON_VALUE_FORM(RectT<float>)
QUELT_JSON_VALUE_FORM(ColorRGBAf)
QUELT_JSON_VALUE_FORM(ColorRGBA32)
QUELT_JSON_VALUE_FORM(Matrix4x4f)
QUELT_JSON_VALUE_FORM(AABB)
QUELT_JSON_VALUE_FORM(BitField)
QUELT_JSON_VALUE_FORM(KeyframeTpl<float>)
QUELT_JSON_VALUE_FORM(AnimationCurveTpl<float>)
QUELT_JSON_VALUE_FORM(Gradient)
QUELT_JSON_VALUE_FORM(RectOffset)
QUELT_JSON_VALUE_FORM(InstanceIDReference)
QUELT_JSON_VALUE_FORM(JsonInstanceIDReference)
QUELT_JSON_VALUE_FORM(GUIStyleState)
QUELT_JSON_VALUE_FORM(GUIStyle)

#undef QUELT_JSON_VALUE_FORM

// The persistent reference form of an instance ID ("m_FileID", "m_PathID").
// A read without "m_FileID" leaves the ID as it was.
void TransferJsonPPtrForm(int32_t& instanceID, JsonDocumentWrite& transfer);
void TransferJsonPPtrForm(int32_t& instanceID, JsonDocumentRead& transfer);

template <class T> struct JsonValueFormTraits
{
    typedef T value_type;
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        TransferJsonForm(data, transfer);
    }
};

#define QUELT_JSON_VALUE_FORM_TRAITS(Type, Name)                                                                       \
    template <> struct JsonSerializeTraits<Type> : JsonValueFormTraits<Type>                                           \
    {                                                                                                                  \
        static const char* GetTypeString(const void* = nullptr) { return Name; }                                       \
    };

QUELT_JSON_VALUE_FORM_TRAITS(Vector2f, "Vector2f")
QUELT_JSON_VALUE_FORM_TRAITS(Vector3f, "Vector3f")
QUELT_JSON_VALUE_FORM_TRAITS(Vector4f, "Vector4f")
QUELT_JSON_VALUE_FORM_TRAITS(Quaternionf, "Quaternionf")
QUELT_JSON_VALUE_FORM_TRAITS(RectT<float>, "Rectf")
QUELT_JSON_VALUE_FORM_TRAITS(ColorRGBAf, "ColorRGBA")
QUELT_JSON_VALUE_FORM_TRAITS(ColorRGBA32, "ColorRGBA")
QUELT_JSON_VALUE_FORM_TRAITS(Matrix4x4f, "Matrix4x4f")
QUELT_JSON_VALUE_FORM_TRAITS(AABB, "AABB")
QUELT_JSON_VALUE_FORM_TRAITS(BitField, "BitField")
QUELT_JSON_VALUE_FORM_TRAITS(KeyframeTpl<float>, "Keyframe")
QUELT_JSON_VALUE_FORM_TRAITS(AnimationCurveTpl<float>, "AnimationCurve")
QUELT_JSON_VALUE_FORM_TRAITS(Gradient, "GradientNEW")
QUELT_JSON_VALUE_FORM_TRAITS(RectOffset, "RectOffset")
QUELT_JSON_VALUE_FORM_TRAITS(InstanceIDReference, "PPtr<$>")
QUELT_JSON_VALUE_FORM_TRAITS(JsonInstanceIDReference, "PPtr<$>")
QUELT_JSON_VALUE_FORM_TRAITS(GUIStyleState, "GUIStyleState")
QUELT_JSON_VALUE_FORM_TRAITS(GUIStyle, "GUIStyle")

#undef QUELT_JSON_VALUE_FORM_TRAITS

// Any PPtr<T>: the persistent form under the type name "PPtr<T's class>".
template <class T> struct JsonSerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const void* = nullptr) { return T::GetPPtrTypeString(); }
    template <class TransferFunction> static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        TransferJsonPPtrForm(instanceID, transfer);
        data.SetInstanceID(instanceID);
    }
};
