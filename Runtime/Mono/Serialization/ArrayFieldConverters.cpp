#include "Runtime/Mono/Serialization/ArrayFieldConverters.h"

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/Serialization/ElementKindDispatch.h"
#include "Runtime/Mono/Serialization/EngineTypeConverters.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"
#include "Runtime/Mono/Serialization/NativeObjectElements.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredBool.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// One object reference as an array element moves it: the instance ID that
// the wrapper holds, stored as the file-local identifier pair. The tolerant
// reader accepts a stored reference of any target type.
struct ScriptReferenceElement
{
    int32_t instanceID = 0;
};

template <> struct SerializeTraits<ScriptReferenceElement>
{
    typedef ScriptReferenceElement value_type;
    static const char* GetTypeString(const void* = nullptr) { return "PPtr<$>"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(ScriptReferenceElement& data, TransferFunction& transfer)
    {
        TransferPPtrInstanceID(data.instanceID, transfer);
    }
};

namespace
{
template <class T> using ArrayStaging = dynamic_array<T, 16>;

// The element kinds. Each names its native staging type, whether its stored
// element is its memory layout (one block read in native byte order),
// whether the array aligns after it (and on its "Array" node), the fewest
// bytes one stored element takes, and how an element moves between the
// managed array and the staging vector.

// Elements whose managed bytes are the native value: primitives and the
// engine's value structs.
template <class T, bool kSmallScalar, bool kStoredAsMemory = true> struct PlainElementKind
{
    typedef T Native;
    static constexpr bool kBlockRead = kStoredAsMemory;
    static constexpr bool kAlignAfter = kSmallScalar && sizeof(T) < 4;
    static constexpr bool kAlignArrayNode = kSmallScalar && std::is_same_v<T, uint8_t>;
    static constexpr uint32_t kMinimumStoredBytes = sizeof(T);

    static void Gather(ScriptingArrayPtr array, size_t index, int elementSize, ScriptingClassPtr, Native& out)
    {
        std::memcpy(&out, Scripting::GetArrayElementPtr(array, index, elementSize),
                    std::min<size_t>(sizeof(T), size_t(elementSize)));
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int elementSize, ScriptingClassPtr, uint32_t,
                       const Native& value)
    {
        // A managed struct narrower than the engine type takes only its own bytes.
        std::memcpy(Scripting::GetArrayElementPtr(array, index, elementSize), &value,
                    std::min<size_t>(sizeof(T), size_t(elementSize)));
    }
};

template <class T> using ScalarElements = PlainElementKind<T, true>;
template <class T> using ValueElements = PlainElementKind<T, false>;

// A managed bool holds 0 or 1 only: any other stored byte is true.
struct BoolElements : ScalarElements<uint8_t>
{
    static void Commit(ScriptingArrayPtr array, size_t index, int elementSize, ScriptingClassPtr, uint32_t,
                       const Native& value)
    {
        const uint8_t byte = StoredByteToBool(value) ? 1 : 0;
        std::memcpy(Scripting::GetArrayElementPtr(array, index, elementSize), &byte, 1);
    }
};
// Held column by column, stored row by row: element by element.
typedef PlainElementKind<Matrix4x4f, false, false> MatrixElements;

struct StringElements
{
    typedef QueltStr Native;
    static constexpr bool kBlockRead = false;
    static constexpr bool kAlignAfter = false;
    static constexpr bool kAlignArrayNode = false;
    static constexpr uint32_t kMinimumStoredBytes = 4;

    static void Gather(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, Native& out)
    {
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(array, index);
        if (element != nullptr)
            out = scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(element));
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, uint32_t, const Native& value)
    {
        StoreManagedReference(Scripting::GetObjectArrayElementPtr(array, index),
                              Scripting::NewManagedString(value.c_str()));
    }
};

struct ReferenceElements
{
    typedef ScriptReferenceElement Native;
    static constexpr bool kBlockRead = false;
    static constexpr bool kAlignAfter = false;
    static constexpr bool kAlignArrayNode = false;
    static constexpr uint32_t kMinimumStoredBytes = 12;

    static void Gather(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, Native& out)
    {
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(array, index);
        out.instanceID = element ? Scripting::GetInstanceIDFromScriptingWrapper(element) : 0;
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr elementClass,
                       uint32_t transferFlags, const Native& value)
    {
        // Stored data names any object: only a wrapper of the element's class
        // (or one derived from it) may go into the array.
        StoreManagedReference(Scripting::GetObjectArrayElementPtr(array, index),
                              ReferenceForField(value.instanceID, transferFlags, elementClass));
    }
};

// Managed classes that keep the address of their native value in their
// first field.
template <class T> T* NativeOfWrapper(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(object) + kManagedObjectHeaderSize);
}

template <class T, uint32_t kMinimumBytes> struct NativeWrappedElements : NativeObjectElements<T, &NativeOfWrapper<T>>
{
    static constexpr bool kBlockRead = false;
    static constexpr bool kAlignAfter = false;
    static constexpr bool kAlignArrayNode = false;
    static constexpr uint32_t kMinimumStoredBytes = kMinimumBytes;
};

typedef NativeWrappedElements<Gradient, 68> GradientElements;
typedef NativeWrappedElements<RectOffset, 16> RectOffsetElements;
typedef NativeWrappedElements<GUIStyle, 348> StyleElements;

// Each style element that was written to hears of it, in index order.
void CallStyleElementsAfterDeserialize(const ManagedArrayHandle& handle)
{
    if (handle.array == nullptr)
        return;
    for (int32_t i = 0; i < handle.count; ++i)
        if (ScriptingObjectPtr element = Scripting::GetArrayElementObject(handle.array, size_t(i)))
            CallGUIStyleAfterDeserialize(element);
}
typedef NativeWrappedElements<AnimationCurveTpl<float>, 16> CurveElements;

template <class Kind> const char* StoredElementTypeName()
{
    return SerializeTraits<typename Kind::Native>::GetTypeString(nullptr);
}

template <class Kind>
void GatherElements(const ManagedArrayHandle& handle, ScriptingClassPtr elementClass,
                    ArrayStaging<typename Kind::Native>& staging)
{
    if (handle.array == nullptr || handle.count <= 0)
        return;
    staging.resize(size_t(handle.count));
    const int elementSize = Scripting::GetArrayElementSize(elementClass);
    for (int32_t i = 0; i < handle.count; ++i)
        Kind::Gather(handle.array, size_t(i), elementSize, elementClass, staging[size_t(i)]);
}

template <class Kind>
void CommitElements(ManagedArrayHandle& handle, ScriptingClassPtr elementClass,
                    const ArrayStaging<typename Kind::Native>& staging, uint32_t transferFlags)
{
    const int32_t count = int32_t(staging.size());
    if (!ResizeManagedArrayHandle(handle, elementClass, count))
        return;
    const int elementSize = Scripting::GetArrayElementSize(elementClass);
    for (int32_t i = 0; i < count; ++i)
        Kind::Commit(handle.array, size_t(i), elementSize, elementClass, transferFlags, staging[size_t(i)]);
    if constexpr (std::is_same_v<Kind, StyleElements>)
        CallStyleElementsAfterDeserialize(handle);
}

// Streamed write: the count, then each element in its stored form.
template <class Kind> void WriteArrayElements(const SerializationCommand& command, CommandRunState& state)
{
    StreamedBinaryWrite<false>& transfer = state.Transfer<StreamedBinaryWrite<false>>();
    ArrayStaging<typename Kind::Native> staging(kMemTempAlloc);
    GatherElements<Kind>(*state.array, command.elementClass, staging);
    int32_t count = int32_t(staging.size());
    transfer.TransferBasicData(count);
    if constexpr (Kind::kBlockRead)
        transfer.WriteDirect(staging.data(), uint64_t(count) * sizeof(typename Kind::Native));
    else
        for (typename Kind::Native& element : staging)
            SerializeTraits<typename Kind::Native>::Transfer(element, transfer);
    if constexpr (Kind::kAlignAfter)
        transfer.Align();
}

// Streamed reads: the count (checked before the staging vector grows), the
// elements, then the commit into the handle.
template <class Kind, bool kSwap> void ReadArrayElements(const SerializationCommand& command, CommandRunState& state)
{
    typedef typename Kind::Native Native;
    StreamedBinaryRead<kSwap>& transfer = state.Transfer<StreamedBinaryRead<kSwap>>();
    int32_t count = 0;
    transfer.TransferBasicData(count);
    count = CheckStoredElementCount(transfer.GetCachedReader(), count, Kind::kMinimumStoredBytes);
    ArrayStaging<Native> staging(kMemTempAlloc);
    if constexpr (Kind::kBlockRead && !kSwap)
    {
        staging.resize_uninitialized(size_t(count));
        if (count > 0)
            transfer.ReadDirect(staging.data(), uint64_t(count) * sizeof(Native));
    }
    else
    {
        staging.resize(size_t(count));
        for (Native& element : staging)
            SerializeTraits<Native>::Transfer(element, transfer);
    }
    if constexpr (Kind::kAlignAfter)
        transfer.Align();
    CommitElements<Kind>(*state.array, command.elementClass, staging, transfer.GetFlags());
}

// Tolerant read: the field by name ("vector", any stored type accepted),
// its "Array" through the reader's own array walk (its fixed-stride fast
// path included), and a commit only when the field was stored.
template <class Kind> void SafeReadArrayElements(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    ArrayStaging<typename Kind::Native> staging(kMemTempAlloc);
    if (transfer.BeginTransfer(command.fieldName, "vector", nullptr, true) == 0)
        return;
    transfer.TransferSTLStyleArray(staging);
    transfer.EndTransfer();
    if (!transfer.DidReadLastProperty())
        return;
    CommitElements<Kind>(*state.array, command.elementClass, staging, transfer.GetFlags());
}

template <class Kind> void DescribeArrayElements(const SerializationCommand& command, CommandRunState& state)
{
    typedef typename Kind::Native Native;
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    void* fieldData = state.instance.data ? state.instance.FieldAddress(command.fieldOffset) : nullptr;
    QueltStr typeName;
    if constexpr (std::is_same_v<Kind, ReferenceElements>)
        typeName = Format("PPtr<$%s>", Scripting::GetClassName(command.elementClass));
    else
        typeName = StoredElementTypeName<Kind>();

    transfer.BeginTransfer(command.fieldName, "vector", fieldData, command.metaFlags);
    int32_t size = 0;
    transfer.BeginArrayTransfer("Array", "Array", size, 0);
    Native element{};
    transfer.BeginTransfer("data", typeName.c_str(), &element, 0);
    SerializeTraits<Native>::Transfer(element, transfer);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    if constexpr (Kind::kAlignArrayNode)
        transfer.Align();
    transfer.EndTransfer();
    if constexpr (Kind::kAlignAfter)
        transfer.Align();
}

// The remapper's reference elements: each ID through the mapper under the
// field's flags, then every element the wrapper of its (new) ID.
void RemapArrayReferences(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    ArrayStaging<ScriptReferenceElement> staging(kMemTempAlloc);
    GatherElements<ReferenceElements>(*state.array, command.elementClass, staging);
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(command.metaFlags);
    for (ScriptReferenceElement& element : staging)
    {
        const int32_t mapped = transfer.GetNewInstanceIDforOldInstanceID(element.instanceID);
        if (transfer.IsReadingPPtr())
            element.instanceID = mapped;
    }
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
    CommitElements<ReferenceElements>(*state.array, command.elementClass, staging, transfer.GetFlags());
}

// Styles: each copy's references through the mapper, then back into the
// element objects (with their after-deserialize calls).
void RemapArrayStyles(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    ArrayStaging<GUIStyle> staging(kMemTempAlloc);
    GatherElements<StyleElements>(*state.array, command.elementClass, staging);
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(command.metaFlags);
    for (GUIStyle& style : staging)
        style.TransferRemap(transfer);
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
    CommitElements<StyleElements>(*state.array, command.elementClass, staging, transfer.GetFlags());
}

// Elements that hold no references: nothing to visit in the remapper (their
// commands do not stay in its lists).
void RemapArrayWithoutReferences(const SerializationCommand&, CommandRunState&) {}

template <class Kind> SerializationConverter ElementConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedRead:
        return &ReadArrayElements<Kind, false>;
    case kSerializeSwappedRead:
        return &ReadArrayElements<Kind, true>;
    case kSerializeStreamedWrite:
        return &WriteArrayElements<Kind>;
    case kSerializeSafeRead:
        return &SafeReadArrayElements<Kind>;
    case kSerializeProxy:
        return &DescribeArrayElements<Kind>;
    case kSerializeRemap:
        if constexpr (std::is_same_v<Kind, ReferenceElements>)
            return &RemapArrayReferences;
        else if constexpr (std::is_same_v<Kind, StyleElements>)
            return &RemapArrayStyles;
        else
            return &RemapArrayWithoutReferences;
    default:
        return nullptr;
    }
}

// Driver helpers: the accessor of the command's field on the running instance.
void StreamedWriteArrayDriver(const SerializationCommand& command, CommandRunState& state)
{
    ManagedArrayAccessor accessor;
    accessor.Bind(command, state.instance);
    ManagedArrayHandle handle;
    if (accessor.HasData())
        handle = accessor.Get();
    if (!accessor.HasData() || handle.count == -1)
    {
        handle.array = Scripting::NewManagedArray(command.elementClass, 0, 0);
        handle.count = 0;
    }
    CommandRunState elementState = state;
    elementState.array = &handle;
    command.elementConverter(command, elementState);
}

void RemapArrayDriver(const SerializationCommand& command, CommandRunState& state)
{
    ManagedArrayAccessor accessor;
    accessor.Bind(command, state.instance);
    ManagedArrayHandle handle;
    if (accessor.HasData())
        handle = accessor.Get();
    if (!accessor.HasData() || handle.count == -1)
    {
        handle.array = Scripting::NewManagedArray(command.elementClass, 0, 0);
        handle.count = handle.array ? 0 : -1;
    }
    CommandRunState elementState = state;
    elementState.array = &handle;
    command.elementConverter(command, elementState);
    if (state.Transfer<RemapPPtrTransfer>().IsReadingPPtr() && handle.count != -1)
        accessor.Set(handle);
}

// Type trees and the readers: bind, get when there is data, run; the readers
// store a handle that holds an array afterwards.
template <bool kWritesBack> void BindRunArrayDriver(const SerializationCommand& command, CommandRunState& state)
{
    ManagedArrayAccessor accessor;
    accessor.Bind(command, state.instance);
    ManagedArrayHandle handle;
    if (accessor.HasData())
        handle = accessor.Get();
    CommandRunState elementState = state;
    elementState.array = &handle;
    command.elementConverter(command, elementState);
    if constexpr (kWritesBack)
        if (handle.count != -1)
            accessor.Set(handle);
}
} // namespace

int32_t CheckStoredElementCount(CachedReader& reader, int32_t count, uint32_t minimumElementBytes)
{
    // A negative count is checked as the huge unsigned value it is.
    const uint64_t needed = uint64_t(uint32_t(count)) * uint64_t(minimumElementBytes == 0 ? 1 : minimumElementBytes);
    if (!reader.CheckAvailable(needed) || count < 0)
        return 0;
    return count;
}

bool ResizeManagedArrayHandle(ManagedArrayHandle& handle, ScriptingClassPtr elementClass, int32_t count)
{
    if (handle.count == count && handle.array != nullptr)
        return true;
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, 0, size_t(count < 0 ? 0 : count));
    if (array == nullptr)
        return false;
    handle.array = array;
    handle.count = count < 0 ? 0 : count;
    return true;
}

SerializationConverter GetArrayDriver(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedRead:
    case kSerializeSwappedRead:
    case kSerializeSafeRead:
        return &BindRunArrayDriver<true>;
    case kSerializeStreamedWrite:
        return &StreamedWriteArrayDriver;
    case kSerializeProxy:
        return &BindRunArrayDriver<false>;
    case kSerializeRemap:
        return &RemapArrayDriver;
    default:
        return nullptr;
    }
}

// The binary transfers' element kinds, for ElementConverterForValue.
struct BinaryElementKinds
{
    typedef BoolElements Bool;
    template <class T> using Scalar = ScalarElements<T>;
    template <class T> using Value = ValueElements<T>;
    typedef StringElements String;
    typedef MatrixElements Matrix;
    typedef CurveElements Curve;
    typedef GradientElements GradientKind;
    typedef RectOffsetElements RectOffsetKind;
    typedef StyleElements Style;
    typedef ReferenceElements Reference;
    template <class Kind> static SerializationConverter Converter(SerializationTransferKind kind)
    {
        return ElementConverter<Kind>(kind);
    }
};

SerializationConverter GetArrayElementConverter(SerializationTransferKind kind, ManagedValueKind value)
{
    return ElementConverterForValue<BinaryElementKinds>(value, kind);
}

ScriptingClassPtr GetListElementClass(ScriptingClassPtr listClass)
{
    return Scripting::IsGenericList(listClass) ? GetArrayOrListElementClass(listClass) : nullptr;
}
