/*
 * Turns a managed value kind, known only at run time, into a converter instantiated for one
 * element type at compile time. The switch chooses a type name inside Kinds, and Kinds alone
 * decides how elements of that type are moved; nothing here touches data or keeps state. Two
 * transfers that pass their own Kinds therefore agree on which element type a value kind has, even
 * when their storage formats differ. A kind with no case gives null, which the caller has to
 * handle.
 */
#pragma once
// The one map from a managed value kind to the element kind its arrays
// move through, shared by the binary and the JSON array converters. Kinds
// names a transfer's element kinds (Bool, Scalar<T>, Value<T>, String,
// Matrix, Curve, GradientKind, RectOffsetKind, Style, Reference) and makes the
// converter of one with Kinds::template Converter<Kind>(context).

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

#include <cstdint>

// Context is handed unchanged to the chosen Converter. The compiler instantiates the return of
// each case, so a Kinds has to supply all the names used below, including those for value kinds
// its own arrays never meet.
template <class Kinds, class Context>
SerializationConverter ElementConverterForValue(ManagedValueKind value, Context context)
{
    switch (value)
    {
    case kManagedValueBool:
        return Kinds::template Converter<typename Kinds::Bool>(context);
    case kManagedValueByte:
        return Kinds::template Converter<typename Kinds::template Scalar<uint8_t>>(context);
    case kManagedValueSByte:
        return Kinds::template Converter<typename Kinds::template Scalar<int8_t>>(context);
    // A managed char is one 16-bit UTF-16 code unit, so its arrays move exactly like those of
    // UInt16.
    case kManagedValueChar:
    case kManagedValueUInt16:
        return Kinds::template Converter<typename Kinds::template Scalar<uint16_t>>(context);
    case kManagedValueInt16:
        return Kinds::template Converter<typename Kinds::template Scalar<int16_t>>(context);
    case kManagedValueInt32:
        return Kinds::template Converter<typename Kinds::template Scalar<int32_t>>(context);
    case kManagedValueUInt32:
        return Kinds::template Converter<typename Kinds::template Scalar<uint32_t>>(context);
    case kManagedValueInt64:
        return Kinds::template Converter<typename Kinds::template Scalar<int64_t>>(context);
    case kManagedValueUInt64:
        return Kinds::template Converter<typename Kinds::template Scalar<uint64_t>>(context);
    case kManagedValueSingle:
        return Kinds::template Converter<typename Kinds::template Scalar<float>>(context);
    case kManagedValueDouble:
        return Kinds::template Converter<typename Kinds::template Scalar<double>>(context);
    case kManagedValueString:
        return Kinds::template Converter<typename Kinds::String>(context);
    case kManagedValueVector3:
        return Kinds::template Converter<typename Kinds::template Value<Vector3f>>(context);
    case kManagedValueVector2:
        return Kinds::template Converter<typename Kinds::template Value<Vector2f>>(context);
    case kManagedValueVector4:
        return Kinds::template Converter<typename Kinds::template Value<Vector4f>>(context);
    case kManagedValueRect:
        return Kinds::template Converter<typename Kinds::template Value<Rectf>>(context);
    case kManagedValueQuaternion:
        return Kinds::template Converter<typename Kinds::template Value<Quaternionf>>(context);
    // The matrix does not go through Value<T>: its stored order differs from its order in memory,
    // so an element cannot be moved as one plain block.
    case kManagedValueMatrix4x4:
        return Kinds::template Converter<typename Kinds::Matrix>(context);
    case kManagedValueBounds:
        return Kinds::template Converter<typename Kinds::template Value<AABB>>(context);
    case kManagedValueColor:
        return Kinds::template Converter<typename Kinds::template Value<ColorRGBAf>>(context);
    case kManagedValueColor32:
        return Kinds::template Converter<typename Kinds::template Value<ColorRGBA32>>(context);
    // A layer mask element is named as the BitField type here; it is left to Value<BitField> in
    // Kinds whether that is moved as a bare 32-bit word.
    case kManagedValueLayerMask:
        return Kinds::template Converter<typename Kinds::template Value<BitField>>(context);
    case kManagedValueRectOffset:
        return Kinds::template Converter<typename Kinds::RectOffsetKind>(context);
    case kManagedValueGUIStyle:
        return Kinds::template Converter<typename Kinds::Style>(context);
    case kManagedValueAnimationCurve:
        return Kinds::template Converter<typename Kinds::Curve>(context);
    case kManagedValueGradient:
        return Kinds::template Converter<typename Kinds::GradientKind>(context);
    case kManagedValueObjectReference:
        return Kinds::template Converter<typename Kinds::Reference>(context);
    // Null means that no element converter exists for the kind, not that the array is empty.
    default:
        return nullptr;
    }
}
