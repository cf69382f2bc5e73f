#pragma once
// SerializeTraits<T>: how a value announces its stored type name and how its
// stored form is built from the field operations of a transfer kind. Every
// kind offers the same calls (see TransferMacros.h for the list); the traits
// never touch bytes themselves. Any thread.
//
// A structure without a specialization provides
//   static const char* GetTypeString();
//   template <class TransferFunction> void Transfer(TransferFunction&);
// and optionally MightContainPPtr() / AllowTransferOptimization() (plain
// values whose stored form equals their memory may be copied as one block).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template <class T> struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr()
    {
        if constexpr (requires { T::MightContainPPtr(); })
            return T::MightContainPPtr();
        else
            return true;
    }
    static bool AllowTransferOptimization()
    {
        if constexpr (requires { T::AllowTransferOptimization(); })
            return T::AllowTransferOptimization();
        else
            return false;
    }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Basic scalars: stored as their bytes (reversed by the swapping kinds).
#define QUELT_BASIC_SERIALIZE_TRAITS(TYPE, NAME)                                                                       \
    template <> struct SerializeTraits<TYPE>                                                                           \
    {                                                                                                                  \
        typedef TYPE value_type;                                                                                       \
        static const char* GetTypeString(const void* = nullptr) { return NAME; }                                       \
        static constexpr bool IsBasicType() { return true; }                                                           \
        static bool MightContainPPtr() { return false; }                                                               \
        static bool AllowTransferOptimization() { return true; }                                                       \
        template <class TransferFunction> static void Transfer(TYPE& data, TransferFunction& transfer)                 \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

QUELT_BASIC_SERIALIZE_TRAITS(bool, "bool")
QUELT_BASIC_SERIALIZE_TRAITS(char, "char")
QUELT_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
QUELT_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
QUELT_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
QUELT_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
QUELT_BASIC_SERIALIZE_TRAITS(int32_t, "int")
QUELT_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
QUELT_BASIC_SERIALIZE_TRAITS(float, "float")
QUELT_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
QUELT_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
QUELT_BASIC_SERIALIZE_TRAITS(double, "double")
#undef QUELT_BASIC_SERIALIZE_TRAITS

// Containers stored as an element count and the elements. Kinds use
// ResizeSTLStyleArray before reading the elements of a resizable array;
// containers without it (sets) are read element by element and inserted.
template <class Container> struct SerializeTraitsForArray
{
    typedef Container value_type;
    typedef typename Container::value_type element_type;
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return SerializeTraits<element_type>::MightContainPPtr(); }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template <class T, class A> struct SerializeTraits<std::vector<T, A>> : SerializeTraitsForArray<std::vector<T, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsContinousMemoryArray() { return true; }
    static void ResizeSTLStyleArray(std::vector<T, A>& data, size_t count, MemLabelIdentifier) { data.resize(count); }
};

template <class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>> : SerializeTraitsForArray<dynamic_array<T, Align>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsContinousMemoryArray() { return true; }
    static void ResizeSTLStyleArray(dynamic_array<T, Align>& data, size_t count, MemLabelIdentifier label)
    {
        // An empty owned array allocates under the transfer's label.
        if (data.capacity() == 0 && label != MemLabelIdentifier(0))
            data.set_memory_label(label);
        data.resize(count);
    }
    // For elements that are about to be overwritten as one block.
    static void ResizeSTLStyleArrayUninitialized(dynamic_array<T, Align>& data, size_t count, MemLabelIdentifier label)
    {
        if (data.capacity() == 0 && label != MemLabelIdentifier(0))
            data.set_memory_label(label);
        if constexpr (std::is_trivially_destructible_v<T>)
            data.resize_uninitialized(count);
        else
            data.resize(count);
    }
};

template <class T, class C, class A>
struct SerializeTraits<std::set<T, C, A>> : SerializeTraitsForArray<std::set<T, C, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "set"; }
    static constexpr bool IsContinousMemoryArray() { return false; }
};

// Strings: an array of "char" (array meta flag 0x1), aligned after.
template <class Tr, class A>
struct SerializeTraits<std::basic_string<char, Tr, A>> : SerializeTraitsForArray<std::basic_string<char, Tr, A>>
{
    typedef std::basic_string<char, Tr, A> StringType;
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    static bool MightContainPPtr() { return false; }
    static constexpr bool IsContinousMemoryArray() { return true; }
    static void ResizeSTLStyleArray(StringType& data, size_t count, MemLabelIdentifier) { data.resize(count); }
    template <class TransferFunction> static void Transfer(StringType& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

// The shared immutable string goes through a QueltStr of the same text.
template <> struct SerializeTraits<RefCountedString>
{
    typedef RefCountedString value_type;
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(RefCountedString& data, TransferFunction& transfer)
    {
        QueltStr text;
        if (!transfer.IsReading() && data.c_str() != nullptr)
            text = data.c_str();
        SerializeTraits<QueltStr>::Transfer(text, transfer);
        if (transfer.IsReading())
            data.SetText(text.c_str());
    }
};

// A map entry: "first" then "second", no padding of its own.
template <class First, class Second> struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr()
    {
        return SerializeTraits<First>::MightContainPPtr() || SerializeTraits<Second>::MightContainPPtr();
    }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Maps: an array of pairs in key order. Kinds read each entry into a
// non-const pair (element_type) and insert it. An ordered multimap is stored
// the same way, equal keys in their order.
template <class Map, class K, class V> struct MapSerializeTraits
{
    typedef Map value_type;
    typedef std::pair<K, V> element_type;
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContinousMemoryArray() { return false; }
    static bool MightContainPPtr() { return SerializeTraits<element_type>::MightContainPPtr(); }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};
template <class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>> : MapSerializeTraits<std::map<K, V, C, A>, K, V>
{
};
template <class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>> : MapSerializeTraits<std::multimap<K, V, C, A>, K, V>
{
};

// Shared value types of the math library. The vectors mark their node as
// vector-like (0x200000) after their members, which do not inherit it.
template <> struct SerializeTraits<Vector2f>
{
    typedef Vector2f value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Vector2f"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.AddMetaFlag(kVectorLikeFlag);
    }
};

template <> struct SerializeTraits<Vector3f>
{
    typedef Vector3f value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Vector3f"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.AddMetaFlag(kVectorLikeFlag);
    }
};
