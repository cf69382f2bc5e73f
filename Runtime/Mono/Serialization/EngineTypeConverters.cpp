/*
 * Chooses and runs the converter that moves one script field of an engine type through one kind of
 * transfer. GetEngineTypeFieldConverter picks a family by value kind, and the family's own switch
 * picks a function by transfer kind; the function later gets the command (offset, name, class,
 * flags) and the run state (instance, transfer). Plain values are moved in the field's storage,
 * native-owning classes go through a local copy that AssignNativeValue puts into the managed
 * object, and references travel as instance IDs that ReferenceForField turns back into wrappers.
 * Object fields are written through StoreFieldObject alone, so the collector sees each store.
 */
#include "Runtime/Mono/Serialization/EngineTypeConverters.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/InstanceIDReference.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include <type_traits>

namespace EngineTypeConversion
{
// The bool parameter says whether the reader reverses byte order; the swapped reader is a type of
// its own, so the choice is made when the converter is picked and not for each value.
typedef StreamedBinaryWrite<false> Writer;
typedef StreamedBinaryRead<false> Reader;
typedef StreamedBinaryRead<true> SwappedReader;

// The result points into the managed instance itself. Value converters treat it as the engine
// type, object converters as a slot that holds an object pointer.
void* FieldAddressOf(const SerializationCommand& command, const CommandRunState& state)
{
    return state.instance.FieldAddress(command.fieldOffset);
}

ScriptingObjectPtr FieldObject(const SerializationCommand& command, const CommandRunState& state)
{
    return *static_cast<ScriptingObjectPtr*>(FieldAddressOf(command, state));
}

// Through the collector's barrier: the field may lie in an older generation.
void StoreFieldObject(const SerializationCommand& command, const CommandRunState& state, ScriptingObjectPtr object)
{
    gMono.mono_gc_wbarrier_generic_store(FieldAddressOf(command, state), object);
}

// ---------------------------------------------------------------------------
// Value types held in the field's own storage.

// Types whose stored form is their memory, four bytes per member.
template <class T> constexpr bool kStoredAsMemory = !std::is_same_v<T, Matrix4x4f>;

// All types but the matrix are copied as one block. The matrix goes through its traits, which
// store it row by row while memory holds it by columns: a translation at floats 12, 13 and 14 in
// memory is stored at floats 3, 7 and 11.
template <class T> void WriteValue(const SerializationCommand& command, CommandRunState& state)
{
    Writer& transfer = state.Transfer<Writer>();
    T& value = *static_cast<T*>(FieldAddressOf(command, state));
    if constexpr (kStoredAsMemory<T>)
        transfer.WriteDirect(&value, sizeof(T));
    else
        SerializeTraits<T>::Transfer(value, transfer);
}

// Has to mirror WriteValue branch for branch: streamed data carries no names or sizes, so a
// different byte count here would shift everything read after this field.
template <class T> void ReadValue(const SerializationCommand& command, CommandRunState& state)
{
    Reader& transfer = state.Transfer<Reader>();
    T& value = *static_cast<T*>(FieldAddressOf(command, state));
    if constexpr (kStoredAsMemory<T>)
        transfer.ReadDirect(&value, sizeof(T));
    else
        SerializeTraits<T>::Transfer(value, transfer);
}

// Each 4-byte value reversed; a 32-bit colour's bytes stay in order.
template <class T> void ReadValueSwapped(const SerializationCommand& command, CommandRunState& state)
{
    // Only the colour may be read as a block. Reversal works on one member at a time, so the 12
    // bytes of a Vector3f have to pass through the traits as three floats; a block read would
    // leave them in the wrong order.
    SwappedReader& transfer = state.Transfer<SwappedReader>();
    T& value = *static_cast<T*>(FieldAddressOf(command, state));
    if constexpr (std::is_same_v<T, ColorRGBA32>)
        transfer.ReadDirect(&value, sizeof(T));
    else
        SerializeTraits<T>::Transfer(value, transfer);
}

// By name; a field the stored data lacks keeps its value.
template <class T> void SafeReadValue(const SerializationCommand& command, CommandRunState& state)
{
    // Reading happens in place, so members missing from the stored type keep their values too: a
    // rectangle stored without its height changes only the other three floats.
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    transfer.Transfer(*static_cast<T*>(FieldAddressOf(command, state)), command.fieldName);
}

// The field itself is passed and not a copy, because the type tree records the byte offset of a
// value type from its address inside the instance.
template <class T> void DescribeValue(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    transfer.Transfer(*static_cast<T*>(FieldAddressOf(command, state)), command.fieldName, command.metaFlags);
}

// One instantiation per engine type. The remap kind falls to the default, so these fields get no
// converter in a remapping transfer.
template <class T> SerializationConverter ValueConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedWrite:
        return &WriteValue<T>;
    case kSerializeStreamedRead:
        return &ReadValue<T>;
    case kSerializeSwappedRead:
        return &ReadValueSwapped<T>;
    case kSerializeSafeRead:
        return &SafeReadValue<T>;
    case kSerializeProxy:
        return &DescribeValue<T>;
    default:
        // Holds no references: the remapper has nothing to do.
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Classes that own a native value.

template <class T> T* NativeValueOf(ScriptingObjectPtr object)
{
    // The cast is unchecked: T has to be the native type that the managed class of the field owns.
    // GetEngineTypeFieldConverter keeps that pairing by tying each value kind to one T.
    return static_cast<T*>(Scripting::GetNativeHandlePtr(object));
}

// Styles differ from the other native classes in two ways, both tested through this constant: they
// hold references to remap, and their managed object is told after values were written into it.
template <class T> constexpr bool kIsStyle = std::is_same_v<T, GUIStyle>;

template <class T> const char* StoredTypeName()
{
    return T::GetTypeString();
}

// The field's object, or a new one (stored in the field when store is set).
template <class T>
ScriptingObjectPtr FieldObjectOrNew(const SerializationCommand& command, const CommandRunState& state, bool store)
{
    // With store unset the caller gets an object the field does not know about. Writing relies on
    // that to leave the field null, and AssignNativeValue to put off the store until the value is
    // in.
    ScriptingObjectPtr object = FieldObject(command, state);
    if (object == nullptr)
    {
        object = NewNativeValueObject(command.fieldClass);
        if (object != nullptr && store)
            StoreFieldObject(command, state, object);
    }
    return object;
}

// Copies value into the field's object (made when the field is null) and
// stores it; a failed allocation leaves the field as it was.
template <class T> void AssignNativeValue(const SerializationCommand& command, CommandRunState& state, const T& value)
{
    // An existing object is filled and not replaced, so scripts that hold it see the new values
    // and its identity survives repeated reads.
    ScriptingObjectPtr object = FieldObjectOrNew<T>(command, state, false);
    if (object == nullptr)
        return;
    if (T* native = NativeValueOf<T>(object))
        *native = value;
    // The store comes after the copy, so a new object never appears in the field without its
    // value. For an object that came from the field it stores the same pointer again.
    StoreFieldObject(command, state, object);
    // Last of all, because the managed method may look at the values just written.
    if constexpr (kIsStyle<T>)
        CallGUIStyleAfterDeserialize(object);
}

// A null field is written with the values of a new object; it stays null.
template <class T> void WriteNative(const SerializationCommand& command, CommandRunState& state)
{
    // A null field still has to produce its bytes: the streamed format has no marker for a missing
    // value, and skipping it would shift the fields that follow. With no native value to copy, the
    // defaults of T are written.
    T value;
    if (T* native = NativeValueOf<T>(FieldObjectOrNew<T>(command, state, false)))
        value = *native;
    SerializeTraits<T>::Transfer(value, state.Transfer<Writer>());
}

// The whole value is read into a local first, so the field's object is touched only after the
// transfer. The assignment is unconditional: a curve whose key count is corrupt still arrives in
// the field, as an empty curve.
template <class T, class ReaderKind> void ReadNative(const SerializationCommand& command, CommandRunState& state)
{
    T value;
    SerializeTraits<T>::Transfer(value, state.Transfer<ReaderKind>());
    AssignNativeValue(command, state, value);
}

// Only a field that the stored data has is assigned.
template <class T> void SafeReadNative(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    // Starts from the defaults of T and not from the field's object, and is later copied over as a
    // whole. Members missing from the stored data are therefore reset, unlike in SafeReadValue: an
    // offset stored with only a left of 5 gives right, top and bottom 0.
    T value;
    SafeBinaryRead::ConversionFunction* converter = nullptr;
    // Zero means that the stored data has no usable property of this name. Nothing was opened
    // then, so the function leaves without EndTransfer and a null field stays null.
    if (transfer.BeginTransfer(command.fieldName, StoredTypeName<T>(), &converter, true) == 0)
        return;
    SerializeTraits<T>::Transfer(value, transfer);
    transfer.EndTransfer();
    if (transfer.DidReadLastProperty())
        AssignNativeValue(command, state, value);
}

// Describes a default local value, so the field's object is neither read nor created. The layout
// is that of the type and does not depend on what the field holds.
template <class T> void DescribeNative(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    T value;
    transfer.BeginTransfer(command.fieldName, StoredTypeName<T>(), &value, command.metaFlags);
    SerializeTraits<T>::Transfer(value, transfer);
    transfer.EndTransfer();
}

// The value goes out of the field's object and back (a null field gets a
// new object), whether or not the remapper writes references back.
template <class T> void RemapNative(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    T value;
    // The store flag is set here alone. The new object is in the field before AssignNativeValue
    // runs, which then finds it there instead of making a second one.
    if (T* native = NativeValueOf<T>(FieldObjectOrNew<T>(command, state, true)))
        value = *native;
    if constexpr (kIsStyle<T>)
    {
        // Pushed flags apply to the references met inside the style. The same test guards the pop,
        // so the stack is level again before the next field.
        if (command.metaFlags != 0)
            transfer.PushMetaFlag(command.metaFlags);
        value.TransferRemap(transfer);
        if (command.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    // Runs even if no reference changed, so a style gets its after-deserialize call on each remap.
    AssignNativeValue(command, state, value);
}

// Unlike the value types, these classes have a remap converter, though only the style hands
// references to the remapper. For curves, gradients and offsets the remap just makes sure that the
// field holds an object.
template <class T> SerializationConverter NativeValueConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedWrite:
        return &WriteNative<T>;
    case kSerializeStreamedRead:
        return &ReadNative<T, Reader>;
    case kSerializeSwappedRead:
        return &ReadNative<T, SwappedReader>;
    case kSerializeSafeRead:
        return &SafeReadNative<T>;
    case kSerializeProxy:
        return &DescribeNative<T>;
    case kSerializeRemap:
        return &RemapNative<T>;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// References to engine objects.

int32_t FieldInstanceID(const SerializationCommand& command, const CommandRunState& state)
{
    // A null field gives ID 0, the same ID that reads back as null. For a wrapper the ID it
    // carries is used, whether or not an object with that ID still exists.
    ScriptingObjectPtr object = FieldObject(command, state);
    return object ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0;
}

// Stores whatever ReferenceForField returns, null included, so an ID that cannot be resolved or is
// of the wrong class clears the field instead of leaving its old object.
void AssignReference(const SerializationCommand& command, CommandRunState& state, int32_t instanceID, uint32_t flags)
{
    StoreFieldObject(command, state, ReferenceForField(instanceID, flags, command.fieldClass));
}

void WriteReference(const SerializationCommand& command, CommandRunState& state)
{
    int32_t instanceID = FieldInstanceID(command, state);
    TransferPPtrInstanceID(instanceID, state.Transfer<Writer>());
}

// The ID is resolved during the read and not later. The transfer's flags go along, since the
// lookup of the wrapper takes them.
template <class ReaderKind> void ReadReference(const SerializationCommand& command, CommandRunState& state)
{
    ReaderKind& transfer = state.Transfer<ReaderKind>();
    int32_t instanceID = 0;
    TransferPPtrInstanceID(instanceID, transfer);
    AssignReference(command, state, instanceID, transfer.GetFlags());
}

// Read by its members whatever the stored reference type is called.
void SafeReadReference(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    InstanceIDReference reference;
    // The type string names no class, because a stored reference to any class has the same
    // members. Whether the object fits the field is settled afterwards by ReferenceForField.
    transfer.TransferWithTypeString(reference, command.fieldName, "PPtr<$>");
    if (transfer.DidReadLastProperty())
        AssignReference(command, state, reference.instanceID, transfer.GetFlags());
}

void DescribeReference(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    // Builds the stored type name from the field's class, for example "PPtr<$GameObject>" for a
    // GameObject field. The class name appears in the type tree only; the streamed bytes hold just
    // the reference.
    QueltStr typeName("PPtr<$");
    typeName += Scripting::GetClassName(command.fieldClass);
    typeName += ">";
    InstanceIDReference reference;
    transfer.TransferWithTypeString(reference, command.fieldName, typeName.c_str(), command.metaFlags);
}

// A reference whose ID no longer resolves becomes null.
void RemapReference(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    int32_t instanceID = FieldInstanceID(command, state);
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(command.metaFlags);
    // The ID is mapped in either mode, so a functor that merely collects references sees it too.
    // The result counts only when the transfer writes back: with ID 40 mapped to 5, the field
    // resolves 5 when writing back and 40 otherwise.
    const int32_t mapped = transfer.GetNewInstanceIDforOldInstanceID(instanceID);
    if (transfer.IsReadingPPtr())
        instanceID = mapped;
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
    // The field is assigned in both modes, so even a remap that changes no ID swaps an outdated
    // wrapper for the current one.
    AssignReference(command, state, instanceID, transfer.GetFlags());
}

// All the transfer kinds named here have a converter, since unlike a plain value a reference also
// matters to the remapper.
SerializationConverter ReferenceConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedWrite:
        return &WriteReference;
    case kSerializeStreamedRead:
        return &ReadReference<Reader>;
    case kSerializeSwappedRead:
        return &ReadReference<SwappedReader>;
    case kSerializeSafeRead:
        return &SafeReadReference;
    case kSerializeProxy:
        return &DescribeReference;
    case kSerializeRemap:
        return &RemapReference;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The layer mask: a 32-bit integer in the streamed kinds, a "BitField"
// where names and versions count.

void WriteMask(const SerializationCommand& command, CommandRunState& state)
{
    state.Transfer<Writer>().TransferBasicData(*static_cast<uint32_t*>(FieldAddressOf(command, state)));
}

// The reader type settles the byte order: stored bytes 00 00 00 01 become 0x01000000 with Reader
// and 1 with SwappedReader on a little-endian machine.
template <class ReaderKind> void ReadMask(const SerializationCommand& command, CommandRunState& state)
{
    state.Transfer<ReaderKind>().TransferBasicData(*static_cast<uint32_t*>(FieldAddressOf(command, state)));
}

SerializationConverter MaskConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedWrite:
        return &WriteMask;
    case kSerializeStreamedRead:
        return &ReadMask<Reader>;
    case kSerializeSwappedRead:
        return &ReadMask<SwappedReader>;
    default:
        // The safe read and the type tree need the structure with its name, version and member, so
        // they use BitField. A remap also lands here and gets null from ValueConverter.
        return ValueConverter<BitField>(kind);
    }
}
} // namespace EngineTypeConversion

// The block copies move sizeof(T) bytes at the field's address. Were an engine type larger than
// the script's struct, a read would run into the next field, and a changed size would also break
// existing data.
static_assert(sizeof(BitField) == 4 && sizeof(ColorRGBA32) == 4 && sizeof(AABB) == 24 && sizeof(Rectf) == 16 &&
                  sizeof(Matrix4x4f) == 64 && sizeof(ColorRGBAf) == 16,
              "script value types are moved in place as the engine types");

SerializationConverter GetEngineTypeFieldConverter(SerializationTransferKind kind, ManagedValueKind value)
{
    using namespace EngineTypeConversion;
    // Each T named here fixes both the memory layout assumed for the field and the stored form. A
    // pair that does not match the managed type would compile and then misread the field.
    switch (value)
    {
    case kManagedValueVector3:
        return ValueConverter<Vector3f>(kind);
    case kManagedValueVector2:
        return ValueConverter<Vector2f>(kind);
    case kManagedValueVector4:
        return ValueConverter<Vector4f>(kind);
    case kManagedValueRect:
        return ValueConverter<Rectf>(kind);
    case kManagedValueQuaternion:
        return ValueConverter<Quaternionf>(kind);
    case kManagedValueMatrix4x4:
        return ValueConverter<Matrix4x4f>(kind);
    case kManagedValueBounds:
        return ValueConverter<AABB>(kind);
    case kManagedValueColor:
        return ValueConverter<ColorRGBAf>(kind);
    case kManagedValueColor32:
        return ValueConverter<ColorRGBA32>(kind);
    case kManagedValueLayerMask:
        return MaskConverter(kind);
    case kManagedValueAnimationCurve:
        return NativeValueConverter<AnimationCurveTpl<float>>(kind);
    case kManagedValueGradient:
        return NativeValueConverter<Gradient>(kind);
    case kManagedValueRectOffset:
        return NativeValueConverter<RectOffset>(kind);
    case kManagedValueGUIStyle:
        return NativeValueConverter<GUIStyle>(kind);
    case kManagedValueObjectReference:
        return ReferenceConverter(kind);
    // Null tells the caller that the value kind is not handled here. Plain value types also give
    // null for a remap, so null alone does not mean that the kind is unknown.
    default:
        return nullptr;
    }
}

void CallGUIStyleAfterDeserialize(ScriptingObjectPtr style)
{
    IIMGUI* gui = GetIIMGUI();
    // The class comes from the GUI interface, which can be absent; the values already written into
    // the style then stay, and only the notification is skipped.
    ScriptingClassPtr styleClass = gui ? gui->GetGUIStyleClass() : nullptr;
    if (style == nullptr || styleClass == nullptr)
        return;
    ScriptingMethodMono method =
        Scripting::FindMethod(styleClass, "InternalOnAfterDeserialize", Scripting::kInstanceOnly);
    // A style class without the method is accepted silently. The lookup is repeated on each call,
    // so nothing is cached that a reload of the assemblies could leave stale.
    if (!method.IsValid())
        return;
    ScriptingMethodCall call(method);
    call.SetTarget(style);
    call.Call();
}

ScriptingObjectPtr NewNativeValueObject(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr object = Scripting::NewManagedObject(klass);
    // Allocation alone runs no constructor. What the constructor sets up is not taken for granted:
    // AssignNativeValue still tests the native pointer before it copies.
    Scripting::RunDefaultConstructorLogged(object);
    return object;
}

ScriptingObjectPtr ReferenceForField(int32_t instanceID, uint32_t transferFlags, ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = InstanceIDToScriptingObject(instanceID, transferFlags);
    // The order matters: the object's class is asked for only once the object is known to exist. A
    // missing field class also rejects the object, since its fit cannot be shown; a game object
    // offered to a Transform field ends as null here.
    if (object == nullptr || klass == nullptr || !Scripting::IsSubclassOf(Scripting::GetObjectClass(object), klass))
        return nullptr;
    return object;
}
