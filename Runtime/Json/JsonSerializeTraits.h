#pragma once
// What the JSON transfers share: their option bits, and how a type reaches
// them. A field is transferred as one of
//   - a basic value (bool, the 8- to 64-bit integers, float, double): a
//     number, true/false, or under kJsonHex64Flag a 16-hex-digit string;
//   - a string (any std::basic_string of char, QueltStr included);
//   - an array (std::vector, dynamic_array) of any of these or of types;
//   - a type: a JSON object whose members are what its transfer moves.
// A type's JSON form is JsonSerializeTraits<T>: by default SerializeTraits<T>
// (type name and Transfer template). Specialise JsonSerializeTraits for a
// type whose JSON form differs from its stored form, with
//   static const char* GetTypeString(const void* = nullptr);
//   template <class TransferFunction> static void Transfer(T&, TransferFunction&);
// The TransferFunction is JsonDocumentWrite or JsonDocumentRead.

#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Set by every JSON transfer.
constexpr uint32_t kJsonTransferInstructionFlags = 0x4000;
// Meta flags: a member under 0x80000 is neither written nor read; a 64-bit
// integer under 0x1000000 (its own or an enclosing member's) is written and
// read as 16 hex digits, least significant byte first.
constexpr uint32_t kJsonSkipMemberFlag = 0x80000;
constexpr uint32_t kJsonHex64Flag = 0x1000000;

template <class T> struct JsonSerializeTraits : SerializeTraits<T>
{
};

namespace JsonTraitsDetail
{
template <class T> struct IsString : std::false_type
{
};
template <class Tr, class A> struct IsString<std::basic_string<char, Tr, A>> : std::true_type
{
};
template <class T> struct IsArray : std::false_type
{
};
template <class T, class A> struct IsArray<std::vector<T, A>> : std::true_type
{
};
template <class T, size_t Align> struct IsArray<dynamic_array<T, Align>> : std::true_type
{
};
} // namespace JsonTraitsDetail

template <class T>
constexpr bool kIsJsonBasicType =
    (std::is_integral_v<T> && sizeof(T) <= 8) || std::is_same_v<T, float> || std::is_same_v<T, double>;
template <class T> constexpr bool kIsJsonString = JsonTraitsDetail::IsString<T>::value;
template <class T> constexpr bool kIsJsonArray = JsonTraitsDetail::IsArray<T>::value;

// The type name a member of type T is read under (renames are looked up
// with it): "int", "float", "string", "vector", a type's own name.
template <class T> const char* GetJsonTypeString(const T* data = nullptr)
{
    if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_integral_v<T>)
    {
        constexpr bool kSigned = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1)
            return kSigned ? "SInt8" : "UInt8";
        else if constexpr (sizeof(T) == 2)
            return kSigned ? "SInt16" : "UInt16";
        else if constexpr (sizeof(T) == 4)
            return kSigned ? "int" : "unsigned int";
        else
            return kSigned ? "SInt64" : "UInt64";
    }
    else if constexpr (kIsJsonString<T>)
        return "string";
    else if constexpr (kIsJsonArray<T>)
        return "vector";
    else
        return JsonSerializeTraits<T>::GetTypeString(data);
}

// The engine value types' own JSON forms, visible wherever a transfer may
// meet them, so that none falls back to its stored form.
#include "Runtime/Json/JsonValueForms.h"
