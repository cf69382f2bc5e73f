/*
 * Moves the serialized fields of a managed script object to and from JSON by running a list of
 * commands, each holding a converter function picked here. Two kind builders, one per direction,
 * supply the converters; the command list comes from the script cache or is built for the one
 * call. A converter finds its field through the instance in the run state and moves it through the
 * JSON transfer held there too. Array fields take two steps: a driver binds the array handle, then
 * an element converter works through it. Readers store a field only when its member was present in
 * the text.
 */
#include "Runtime/Json/JsonScriptObjectTransfer.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Json/JsonValueForms.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ArrayFieldConverters.h"
#include "Runtime/Mono/Serialization/ElementKindDispatch.h"
#include "Runtime/Mono/Serialization/EngineTypeConverters.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/InstanceIDReference.h"
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"
#include "Runtime/Mono/Serialization/NativeObjectElements.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

#include <cstring>
#include <type_traits>

namespace
{
typedef JsonDocumentWrite JsonWriter;
typedef JsonDocumentRead JsonReader;

// The instance in the run state is the one the command runs on at that moment: the root, a nested
// object or one array element. Adding the offset to it is what lets one command list serve every
// element of an array.
void* JsonFieldAddress(const SerializationCommand& command, const CommandRunState& state)
{
    return state.instance.FieldAddress(command.fieldOffset);
}

// Only for commands whose field holds a managed reference: the field's memory is read as one
// object pointer. Value fields take the address and copy bytes instead.
ScriptingObjectPtr JsonFieldObject(const SerializationCommand& command, const CommandRunState& state)
{
    return *static_cast<ScriptingObjectPtr*>(JsonFieldAddress(command, state));
}

// Through the collector's barrier: the field may lie in an older generation.
void StoreJsonFieldObject(const SerializationCommand& command, const CommandRunState& state, void* object)
{
    StoreManagedReference(JsonFieldAddress(command, state), object);
}

// A null wrapper gives ID 0 without a call into the scripting layer.
int32_t InstanceIDOfWrapper(ScriptingObjectPtr wrapper)
{
    return wrapper ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

// ---------------------------------------------------------------------------
// Primitives: the field's memory moves through the transfer's own value
// type; bool through the bool transfer.

template <class T> void WriteJsonPrimitive(const SerializationCommand& command, CommandRunState& state)
{
    T value;
    // Exactly sizeof(T) bytes are taken whatever the field is, so T must have the size and layout
    // of the managed type the command was made for.
    std::memcpy(&value, JsonFieldAddress(command, state), sizeof(T));
    state.Transfer<JsonWriter>().Transfer(value, command.fieldName, command.metaFlags);
}

// Works on a local copy and writes back only when the member was present, so an absent member
// leaves the field's bytes untouched.
template <class T> void ReadJsonPrimitive(const SerializationCommand& command, CommandRunState& state)
{
    void* storage = JsonFieldAddress(command, state);
    T value;
    // Starting from the field's own value means that a transfer which sets nothing leads to the
    // old value being stored back, not an uninitialized one.
    std::memcpy(&value, storage, sizeof(T));
    JsonReader& transfer = state.Transfer<JsonReader>();
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    // The answer concerns the last Transfer call, so it has to be asked before anything else goes
    // through the transfer.
    if (transfer.DidReadLastProperty())
        std::memcpy(storage, &value, sizeof(T));
}

void WriteJsonBool(const SerializationCommand& command, CommandRunState& state)
{
    // Compared with zero rather than copied into a bool, since a C++ bool may hold only 0 or 1: a
    // field byte of 2 counts as true.
    bool value = *static_cast<const uint8_t*>(JsonFieldAddress(command, state)) != 0;
    state.Transfer<JsonWriter>().Transfer(value, command.fieldName, command.metaFlags);
}

void ReadJsonBool(const SerializationCommand& command, CommandRunState& state)
{
    uint8_t* storage = static_cast<uint8_t*>(JsonFieldAddress(command, state));
    bool value = *storage != 0;
    JsonReader& transfer = state.Transfer<JsonReader>();
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    // A present member leaves exactly 0 or 1 in the field. If the byte was 2 and the member is
    // absent, it stays 2; if the member reads true, it becomes 1.
    if (transfer.DidReadLastProperty())
        *storage = value ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Strings: UTF-8 up to the first zero; a null field is written as "".

QueltStr TextUpToZero(const QueltStr& text)
{
    // Built from the C string, so the copy stops at the first zero: the five characters 'a', 'b',
    // zero, 'c', 'd' become "ab". Managed strings carry their own length and may hold such zeros.
    return QueltStr(text.c_str());
}

void WriteJsonString(const SerializationCommand& command, CommandRunState& state)
{
    // Null and empty look the same in the text, so reading it back cannot tell which of them the
    // field held.
    QueltStr text =
        TextUpToZero(scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(JsonFieldObject(command, state))));
    state.Transfer<JsonWriter>().Transfer(text, command.fieldName, command.metaFlags);
}

void ReadJsonString(const SerializationCommand& command, CommandRunState& state)
{
    JsonReader& transfer = state.Transfer<JsonReader>();
    // Starts empty, not from the field: if the member is present but the transfer sets no text,
    // the field ends up with the empty string, not its old one.
    QueltStr text;
    transfer.Transfer(text, command.fieldName, command.metaFlags);
    // Managed strings are immutable, so a new one is made and its reference stored, even if the
    // text equals the old one.
    if (transfer.DidReadLastProperty())
        StoreJsonFieldObject(command, state, Scripting::NewManagedString(text.c_str()));
}

// ---------------------------------------------------------------------------
// Engine value structs, read and written in the field's memory as the engine
// type.

template <class T> void WriteJsonValue(const SerializationCommand& command, CommandRunState& state)
{
    T value;
    // The struct's bytes are copied as they are, so the engine type must match the managed struct
    // in size and field order. The cast to void* tells the compiler that copying over a class type
    // is meant.
    std::memcpy(static_cast<void*>(&value), JsonFieldAddress(command, state), sizeof(T));
    state.Transfer<JsonWriter>().Transfer(value, command.fieldName, command.metaFlags);
}

template <class T> void ReadJsonValue(const SerializationCommand& command, CommandRunState& state)
{
    void* storage = JsonFieldAddress(command, state);
    T value;
    // The copy matters for partly given structs: members the text lacks keep the field's values.
    // With (1, 2, 3) in a Vector3f field and only x given as 5, the field becomes (5, 2, 3).
    // ReadJsonNative differs here, as it starts from defaults.
    std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
    JsonReader& transfer = state.Transfer<JsonReader>();
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    if (transfer.DidReadLastProperty())
        std::memcpy(storage, static_cast<const void*>(&value), sizeof(T));
}

// ---------------------------------------------------------------------------
// Classes that own a native value (curve, gradient, offset, style).

template <class T> T* NativeValueOfObject(ScriptingObjectPtr object)
{
    // The result may be null, and the callers here test it before use. T is not checked against
    // the object, so it must be the type that the object's class wraps.
    return static_cast<T*>(Scripting::GetNativeHandlePtr(object));
}

// A null field is written with the value of a new object, which is not kept.
template <class T> void WriteJsonNative(const SerializationCommand& command, CommandRunState& state)
{
    T value;
    ScriptingObjectPtr object = JsonFieldObject(command, state);
    if (object == nullptr)
        object = NewNativeValueObject(command.fieldClass);
    // If there is no native value behind the object, the default-built one is written. The
    // transfer is given a copy, so nothing it does can alter the object.
    if (const T* native = NativeValueOfObject<T>(object))
        value = *native;
    state.Transfer<JsonWriter>().Transfer(value, command.fieldName, command.metaFlags);
}

// Members the text lacks take the defaults of a new value; only a present
// member replaces the field's value (a null field gets a new object).
template <class T> void ReadJsonNative(const SerializationCommand& command, CommandRunState& state)
{
    JsonReader& transfer = state.Transfer<JsonReader>();
    T value;
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    // Returning before the object is looked at means that an absent member neither changes a field
    // nor creates an object for a null one.
    if (!transfer.DidReadLastProperty())
        return;
    ScriptingObjectPtr object = JsonFieldObject(command, state);
    if (object == nullptr)
        object = NewNativeValueObject(command.fieldClass);
    // No object could be made: the field stays null and the value read is dropped.
    if (object == nullptr)
        return;
    // Assigned into the existing native value, so the managed object keeps its identity and other
    // holders of the same object see the new value too.
    if (T* native = NativeValueOfObject<T>(object))
        *native = value;
    // For a field that was null this store is what attaches the new object; otherwise it puts the
    // same reference back.
    StoreJsonFieldObject(command, state, object);
    // The style's own hook runs last, when the native value is in place and the field refers to
    // the object. The other native classes compile to nothing here.
    if constexpr (std::is_same_v<T, GUIStyle>)
        CallGUIStyleAfterDeserialize(object);
}

// ---------------------------------------------------------------------------
// References to engine objects.

void WriteJsonReference(const SerializationCommand& command, CommandRunState& state)
{
    InstanceIDReference reference;
    // Only the ID is given to the transfer; the fields of the referenced object are not walked.
    reference.instanceID = InstanceIDOfWrapper(JsonFieldObject(command, state));
    state.Transfer<JsonWriter>().Transfer(reference, command.fieldName, command.metaFlags);
}

// A reference whose object is not of the field's class (or one derived from
// it) stores null: a wrapper of another class never reaches the field.
void ReadJsonReference(const SerializationCommand& command, CommandRunState& state)
{
    JsonReader& transfer = state.Transfer<JsonReader>();
    InstanceIDReference reference;
    // Seeded with the current ID, so that a transfer which sets nothing resolves the object the
    // field already had rather than ID 0.
    reference.instanceID = InstanceIDOfWrapper(JsonFieldObject(command, state));
    transfer.Transfer(reference, command.fieldName, command.metaFlags);
    if (transfer.DidReadLastProperty())
        StoreJsonFieldObject(command, state,
                             ReferenceForField(reference.instanceID, transfer.GetFlags(), command.fieldClass));
}

// ---------------------------------------------------------------------------
// Arrays and lists of values: copied once into a native array, which the
// transfer moves as one JSON array.

template <class T> struct JsonPlainElements
{
    // Each element kind gives the staging type as Native, a Gather from managed slot to staged
    // value and a Commit back. The templates below call all kinds with the same arguments, which
    // is why some parameters are left unnamed.
    typedef T Native;
    static void Gather(ScriptingArrayPtr array, size_t index, int elementSize, ScriptingClassPtr, Native& out)
    {
        // elementSize is both the stride to the slot and a limit on the copy. The smaller size
        // wins, so neither side is overrun: with sizeof(T) 16 and 12-byte elements, 12 bytes move
        // and the last 4 of out stay as they were.
        std::memcpy(static_cast<void*>(&out), Scripting::GetArrayElementPtr(array, index, size_t(elementSize)),
                    sizeof(T) < size_t(elementSize) ? sizeof(T) : size_t(elementSize));
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int elementSize, ScriptingClassPtr, uint32_t,
                       const Native& value)
    {
        // A plain byte copy with no write barrier, so this kind fits only elements that hold no
        // managed references. Strings and object references have kinds of their own.
        std::memcpy(Scripting::GetArrayElementPtr(array, index, size_t(elementSize)), static_cast<const void*>(&value),
                    sizeof(T) < size_t(elementSize) ? sizeof(T) : size_t(elementSize));
    }
};

// The slots hold references, not characters: the element size is not needed, and each Commit makes
// a new managed string and stores it through the barrier.
struct JsonStringElements
{
    typedef QueltStr Native;
    static void Gather(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, Native& out)
    {
        out = TextUpToZero(scripting_cpp_string_for(
            reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(array, index))));
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, uint32_t, const Native& value)
    {
        StoreManagedReference(Scripting::GetObjectArrayElementPtr(array, index),
                              Scripting::NewManagedString(value.c_str()));
    }
};

// Stages instance IDs in place of object pointers. On Commit the element class acts as the filter:
// an ID whose object is of another class puts null in that slot, and the other slots are not
// affected.
struct JsonReferenceElements
{
    typedef InstanceIDReference Native;
    static void Gather(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr, Native& out)
    {
        out.instanceID = InstanceIDOfWrapper(Scripting::GetArrayElementObject(array, index));
    }
    static void Commit(ScriptingArrayPtr array, size_t index, int, ScriptingClassPtr elementClass,
                       uint32_t transferFlags, const Native& value)
    {
        StoreManagedReference(Scripting::GetObjectArrayElementPtr(array, index),
                              ReferenceForField(value.instanceID, transferFlags, elementClass));
    }
};

// A null element is written as the default value; read into a null slot, it
// gets a new object first.
template <class T> struct JsonNativeElements : NativeObjectElements<T, &NativeValueOfObject<T>>
{
};

// Contiguous native copy of a whole array, so that the transfer never touches managed memory while
// it reads or writes the JSON.
template <class Kind> using JsonStaging = dynamic_array<typename Kind::Native>;

template <class Kind>
void GatherJsonElements(const ManagedArrayHandle& handle, ScriptingClassPtr elementClass, JsonStaging<Kind>& staging)
{
    // Staging stays empty, which the writer then moves as [].
    if (handle.array == nullptr || handle.count <= 0)
        return;
    staging.resize(size_t(handle.count));
    // Taken from the managed class rather than sizeof(Native), as the two may differ. Looked up
    // once, since it holds for the whole array.
    const int elementSize = Scripting::GetArrayElementSize(elementClass);
    for (int32_t i = 0; i < handle.count; ++i)
        Kind::Gather(handle.array, size_t(i), elementSize, elementClass, staging[size_t(i)]);
}

template <class Kind> void WriteJsonElements(const SerializationCommand& command, CommandRunState& state)
{
    JsonStaging<Kind> staging(kMemTempAlloc);
    // state.array must point to a bound handle; WriteJsonArrayDriver sets it before it calls the
    // element converter.
    GatherJsonElements<Kind>(*state.array, command.elementClass, staging);
    state.Transfer<JsonWriter>().Transfer(staging, command.fieldName, command.metaFlags);
}

// A present member leaves exactly the elements read: null, or a value that
// is no array (logged by the reader), leaves none.
template <class Kind> void ReadJsonElements(const SerializationCommand& command, CommandRunState& state)
{
    JsonReader& transfer = state.Transfer<JsonReader>();
    JsonStaging<Kind> staging(kMemTempAlloc);
    transfer.Transfer(staging, command.fieldName, command.metaFlags);
    // The handle is still as the driver passed it, so the driver finds no change and stores
    // nothing.
    if (!transfer.DidReadLastProperty())
        return;
    ManagedArrayHandle& handle = *state.array;
    const int32_t count = int32_t(staging.size());
    // Comes before any Commit, as the slots must exist first. If it fails, no element is written.
    if (!ResizeManagedArrayHandle(handle, command.elementClass, count))
        return;
    const int elementSize = Scripting::GetArrayElementSize(command.elementClass);
    // The array is taken from the handle again, not from a pointer saved earlier, because the
    // resize may have put another array there.
    for (int32_t i = 0; i < count; ++i)
        Kind::Commit(handle.array, size_t(i), elementSize, command.elementClass, transfer.GetFlags(),
                     staging[size_t(i)]);
    // A second pass, so each style's hook runs only after all elements have their values and none
    // sees a half-read array.
    if constexpr (std::is_same_v<Kind, JsonNativeElements<GUIStyle>>)
        for (int32_t i = 0; i < count; ++i)
            CallGUIStyleAfterDeserialize(Scripting::GetArrayElementObject(handle.array, size_t(i)));
}

// The driver: the field's {array, count}, the element converter, and for
// the reader the handle stored back. A null field is written as [].
void WriteJsonArrayDriver(const SerializationCommand& command, CommandRunState& state)
{
    ManagedArrayAccessor accessor;
    accessor.Bind(command, state.instance);
    ManagedArrayHandle handle;
    if (accessor.HasData())
        handle = accessor.Get();
    // Gives the element converters one form of empty: a missing array or a negative count goes on
    // as count 0.
    if (handle.array == nullptr || handle.count < 0)
        handle.count = 0;
    // A copy, because the handle is a local and its address must not stay in the caller's state.
    // The cursor is held by pointer and so still shared: nested commands that the element
    // converter takes are taken from the caller's range too.
    CommandRunState elementState = state;
    elementState.array = &handle;
    command.elementConverter(command, elementState);
}

void ReadJsonArrayDriver(const SerializationCommand& command, CommandRunState& state)
{
    ManagedArrayAccessor accessor;
    accessor.Bind(command, state.instance);
    if (!accessor.HasData())
        return;
    ManagedArrayHandle handle = accessor.Get();
    // Kept to tell afterwards whether the element converter replaced the array or changed its
    // length.
    const ManagedArrayHandle before = handle;
    CommandRunState elementState = state;
    elementState.array = &handle;
    command.elementConverter(command, elementState);
    // Elements are written in place, so reading 3 values into an array of 3 needs no store. A
    // changed count is enough by itself: a list that keeps its array but goes from 3 elements to 2
    // must still learn its new length. A count of -1 is not stored back.
    if (handle.count != -1 && (handle.array != before.array || handle.count != before.count))
        accessor.Set(handle);
}

template <class Kind> SerializationConverter JsonElementConverter(bool write)
{
    return write ? &WriteJsonElements<Kind> : &ReadJsonElements<Kind>;
}

// ---------------------------------------------------------------------------
// Nested objects and object arrays.

// The member pattern around an object that body fills with members.
template <class Body>
void WriteJsonObjectMember(JsonWriter& transfer, const char* name, uint32_t metaFlags, Body&& body)
{
    // body runs inside the member's callback, so whatever it transfers lands under name and not
    // beside it.
    transfer.TransferMember(name, metaFlags,
                            [&]
                            {
                                transfer.GetCurrentNode();
                                body();
                            });
}

// Running a range moves its cursor, so each element needs a fresh one. Both positions go back to
// the start while the rest of the range is kept: with 2 nested commands and 3 elements, the same 2
// commands run three times.
CommandCursor RestartElementCursor(const CommandCursor& elements)
{
    CommandCursor cursor = elements;
    cursor.current = cursor.next = elements.current;
    return cursor;
}

void WriteJsonNested(const SerializationCommand& command, CommandRunState& state)
{
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    // Takes the nested object's commands out of the outer range, so they run here against the
    // nested instance and not again against the outer one.
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    JsonWriter& transfer = state.Transfer<JsonWriter>();
    WriteJsonObjectMember(transfer, command.fieldName, command.metaFlags,
                          [&] { RunCommandRange(cursor, state.transfer, nested); });
}

void ReadJsonNested(const SerializationCommand& command, CommandRunState& state)
{
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    // Taken outside the callback, which is skipped for an absent member. Taken inside, the nested
    // commands would then stay in the outer range and run against the wrong instance.
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    JsonReader& transfer = state.Transfer<JsonReader>();
    // Absent: the nested commands do not run and the object keeps its values.
    transfer.TransferMember(command.fieldName, Scripting::GetClassName(command.fieldClass), command.metaFlags,
                            [&] { RunCommandRange(cursor, state.transfer, nested); });
}

// One JSON object per element, in order; a null class element is replaced
// in the array by a new object first.
void WriteJsonObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    const ManagedArrayHandle handle = *state.array;
    // Null and negative counts both become 0, so the loop needs no further check.
    const int32_t count = handle.array && handle.count > 0 ? handle.count : 0;
    JsonWriter& transfer = state.Transfer<JsonWriter>();
    transfer.TransferMember(command.fieldName, command.metaFlags,
                            [&]
                            {
                                // Set before the loop, so that an array without elements still
                                // comes out as [] and the elements have an array to go into.
                                transfer.GetCurrentNode()->SetArray();
                                for (int32_t i = 0; i < count; ++i)
                                    WriteJsonObjectMember(transfer, "data", 0,
                                                          [&]
                                                          {
                                                              const ScriptingInstanceRef element =
                                                                  GetArrayElementInstance(handle.array, i,
                                                                                          command.elementClass);
                                                              CommandCursor cursor = RestartElementCursor(elements);
                                                              RunCommandRange(cursor, state.transfer, element);
                                                          });
                            });
}

// Absent: unchanged. Null: empty. An array: exactly as many elements, each
// read from the JSON element at its position. Anything else: logged, and
// the array is left as it was.
void ReadJsonObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    // A reference to the driver's handle, unlike the copy in the writer: the driver has to see a
    // resize to store it in the field.
    ManagedArrayHandle& handle = *state.array;
    JsonReader& transfer = state.Transfer<JsonReader>();
    const char* elementName = command.elementTypeName ? command.elementTypeName : "Generic Mono";
    transfer.TransferMember(command.fieldName, "Array", command.metaFlags,
                            [&]
                            {
                                const JsonNode* node = transfer.GetCurrentNode();
                                if (node->IsNull())
                                {
                                    // Nothing follows that depends on the result, so it is not
                                    // tested. The driver stores the handle if it changed.
                                    ResizeManagedArrayHandle(handle, command.elementClass, 0);
                                    return;
                                }
                                // Here a value of the wrong type keeps the old elements, whereas
                                // ReadJsonElements empties the array in the same case.
                                if (!node->IsArray())
                                {
                                    JsonDocumentRead::LogUnexpectedNodeType();
                                    return;
                                }
                                const int32_t count = int32_t(node->Size());
                                // The array gets its final length before any element is read, so
                                // that slot i exists when JSON element i is run into it.
                                if (!ResizeManagedArrayHandle(handle, command.elementClass, count))
                                    return;
                                // The loop points the transfer at each element in turn, so its
                                // node is put back at the end together with this name; otherwise
                                // the transfer would go on from the last element.
                                const char* typeName = transfer.GetTypeName();
                                for (int32_t i = 0; i < count; ++i)
                                {
                                    // Matched by position, each element read as an object of its class.
                                    transfer.SetCurrentNode(&(*node)[rapidjson::SizeType(i)]);
                                    transfer.SetTypeName(elementName);
                                    // The nested commands run on the slot's own element, so a
                                    // member missing from the JSON element leaves that field as it
                                    // was after the resize.
                                    const ScriptingInstanceRef element =
                                        GetArrayElementInstance(handle.array, i, command.elementClass);
                                    CommandCursor cursor = RestartElementCursor(elements);
                                    RunCommandRange(cursor, state.transfer, element);
                                }
                                transfer.SetCurrentNode(node);
                                transfer.SetTypeName(typeName);
                            });
}

// ---------------------------------------------------------------------------
// Serialization callbacks.

void CallJsonSerializationCallback(const SerializationCommand& command, CommandRunState& state)
{
    // Without an object there is nothing to call the method on, so the callback is skipped.
    if (state.instance.data == nullptr)
        return;
    ScriptingMethodCall call(command.callbackMethod);
    call.SetTarget(static_cast<ScriptingObjectPtr>(state.instance.data));
    call.Call();
}

void JsonBeforeSerializeCallback(const SerializationCommand& command, CommandRunState& state)
{
    // Tests the opposite flag: only commands marked for after reading are left out while writing.
    // A callback with neither flag therefore runs in both directions.
    if (command.afterDeserialize == 0)
        CallJsonSerializationCallback(command, state);
}

void JsonAfterDeserializeCallback(const SerializationCommand& command, CommandRunState& state)
{
    if (command.beforeSerialize == 0)
        CallJsonSerializationCallback(command, state);
}

// ---------------------------------------------------------------------------
// Selection.

SerializationConverter JsonFieldConverter(ManagedValueKind value, bool write)
{
// Expands to a return, so no case needs a break. A template argument list with a comma in it would
// be split by the preprocessor and needs a typedef first.
#define QUELT_JSON_PAIR(Write, Read) return write ? static_cast<SerializationConverter>(Write) : (Read)
    switch (value)
    {
    case kManagedValueBool:
        QUELT_JSON_PAIR(&WriteJsonBool, &ReadJsonBool);
    // A char moves as its 16-bit code unit, so 'A' goes through as the uint16_t 65 and not as
    // text.
    case kManagedValueChar:
    case kManagedValueUInt16:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<uint16_t>, &ReadJsonPrimitive<uint16_t>);
    case kManagedValueSByte:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<int8_t>, &ReadJsonPrimitive<int8_t>);
    case kManagedValueByte:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<uint8_t>, &ReadJsonPrimitive<uint8_t>);
    case kManagedValueInt16:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<int16_t>, &ReadJsonPrimitive<int16_t>);
    case kManagedValueInt32:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<int32_t>, &ReadJsonPrimitive<int32_t>);
    case kManagedValueUInt32:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<uint32_t>, &ReadJsonPrimitive<uint32_t>);
    case kManagedValueInt64:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<int64_t>, &ReadJsonPrimitive<int64_t>);
    case kManagedValueUInt64:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<uint64_t>, &ReadJsonPrimitive<uint64_t>);
    case kManagedValueSingle:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<float>, &ReadJsonPrimitive<float>);
    case kManagedValueDouble:
        QUELT_JSON_PAIR(&WriteJsonPrimitive<double>, &ReadJsonPrimitive<double>);
    case kManagedValueString:
        QUELT_JSON_PAIR(&WriteJsonString, &ReadJsonString);
    case kManagedValueVector3:
        QUELT_JSON_PAIR(&WriteJsonValue<Vector3f>, &ReadJsonValue<Vector3f>);
    case kManagedValueVector2:
        QUELT_JSON_PAIR(&WriteJsonValue<Vector2f>, &ReadJsonValue<Vector2f>);
    case kManagedValueVector4:
        QUELT_JSON_PAIR(&WriteJsonValue<Vector4f>, &ReadJsonValue<Vector4f>);
    case kManagedValueRect:
        QUELT_JSON_PAIR(&WriteJsonValue<Rectf>, &ReadJsonValue<Rectf>);
    case kManagedValueQuaternion:
        QUELT_JSON_PAIR(&WriteJsonValue<Quaternionf>, &ReadJsonValue<Quaternionf>);
    case kManagedValueMatrix4x4:
        QUELT_JSON_PAIR(&WriteJsonValue<Matrix4x4f>, &ReadJsonValue<Matrix4x4f>);
    case kManagedValueBounds:
        QUELT_JSON_PAIR(&WriteJsonValue<AABB>, &ReadJsonValue<AABB>);
    case kManagedValueColor:
        QUELT_JSON_PAIR(&WriteJsonValue<ColorRGBAf>, &ReadJsonValue<ColorRGBAf>);
    case kManagedValueColor32:
        QUELT_JSON_PAIR(&WriteJsonValue<ColorRGBA32>, &ReadJsonValue<ColorRGBA32>);
    // Goes through BitField and the struct path rather than a plain integer, so the JSON form is
    // the one BitField's own transfer gives it.
    case kManagedValueLayerMask:
        QUELT_JSON_PAIR(&WriteJsonValue<BitField>, &ReadJsonValue<BitField>);
    // From here to the style, the field holds a reference to an object with a native value behind
    // it, so the bytes of the field are not the value and must not be copied.
    case kManagedValueAnimationCurve:
        QUELT_JSON_PAIR(&WriteJsonNative<AnimationCurveTpl<float>>, &ReadJsonNative<AnimationCurveTpl<float>>);
    case kManagedValueGradient:
        QUELT_JSON_PAIR(&WriteJsonNative<Gradient>, &ReadJsonNative<Gradient>);
    case kManagedValueRectOffset:
        QUELT_JSON_PAIR(&WriteJsonNative<RectOffset>, &ReadJsonNative<RectOffset>);
    case kManagedValueGUIStyle:
        QUELT_JSON_PAIR(&WriteJsonNative<GUIStyle>, &ReadJsonNative<GUIStyle>);
    case kManagedValueObjectReference:
        QUELT_JSON_PAIR(&WriteJsonReference, &ReadJsonReference);
    default:
        // Null means that no single converter handles the kind.
        return nullptr;
    }
#undef QUELT_JSON_PAIR
}

// The JSON element kinds, for ElementConverterForValue. As the single
// fields, but bool elements move as bytes (0 and 1).
struct JsonElementKinds
{
    typedef JsonPlainElements<uint8_t> Bool;
    // Scalar and Value are the same here, as both are staged by byte copy; the seeding and
    // presence checks of the single-field readers are done once for the whole array.
    template <class T> using Scalar = JsonPlainElements<T>;
    template <class T> using Value = JsonPlainElements<T>;
    typedef JsonStringElements String;
    typedef JsonPlainElements<Matrix4x4f> Matrix;
    typedef JsonNativeElements<AnimationCurveTpl<float>> Curve;
    typedef JsonNativeElements<Gradient> GradientKind;
    typedef JsonNativeElements<RectOffset> RectOffsetKind;
    typedef JsonNativeElements<GUIStyle> Style;
    typedef JsonReferenceElements Reference;
    // Called with the kind chosen for the value, this ties the choice back to the write or read
    // template for that kind.
    template <class Kind> static SerializationConverter Converter(bool write)
    {
        return JsonElementConverter<Kind>(write);
    }
};

SerializationConverter JsonElementConverterFor(ManagedValueKind value, bool write)
{
    return ElementConverterForValue<JsonElementKinds>(value, write);
}

// The direction is a template argument because the builder stores a bare function pointer, and its
// parameters do not carry the direction.
template <bool kWrite>
SerializationConverter PickJsonFieldConverter(const ManagedFieldCandidate& candidate, SerializationCommand& command,
                                              bool& holdsReferences)
{
    const ManagedValueKind value =
        ClassifyManagedValue(candidate.typeCode, candidate.fieldClass, candidate.field, command.metaFlags);
    // Set whether or not a converter is found, so the caller gets a defined answer in both cases.
    holdsReferences = ManagedValueHoldsReferences(value);
    return value == kManagedValueNone ? nullptr : JsonFieldConverter(value, kWrite);
}

template <bool kWrite>
SerializationConverter PickJsonArrayElementConverter(const ManagedFieldCandidate& candidate,
                                                     SerializationCommand& command, bool& holdsReferences)
{
    // Classifies the element, not the field: for an int[] the candidate's type code describes the
    // array and the command's the int. The command's element type must therefore be filled in
    // before this is called.
    const ManagedValueKind value =
        ClassifyManagedValue(command.elementTypeCode, command.elementClass, candidate.field, command.metaFlags);
    holdsReferences = ManagedValueHoldsReferences(value);
    return value == kManagedValueNone ? nullptr : JsonElementConverterFor(value, kWrite);
}

template <bool kWrite> SerializationKindBuilder MakeJsonKindBuilder()
{
    SerializationKindBuilder builder;
    // Each direction needs its own key, because command lists are kept by key and hold converters
    // of one direction only.
    builder.key = TransferKindKey{kWrite ? uint8_t(kTransferKeyJsonWrite) : uint8_t(kTransferKeyJsonRead), 0};
    builder.pickField = &PickJsonFieldConverter<kWrite>;
    builder.pickElement = &PickJsonArrayElementConverter<kWrite>;
    builder.arrayDriver = kWrite ? &WriteJsonArrayDriver : &ReadJsonArrayDriver;
    builder.nestedObject = kWrite ? &WriteJsonNested : &ReadJsonNested;
    builder.objectElement = kWrite ? &WriteJsonObjectElements : &ReadJsonObjectElements;
    builder.callback = kWrite ? &JsonBeforeSerializeCallback : &JsonAfterDeserializeCallback;
    return builder;
}

// transfer loses its type here and the converters cast it back, so it must be a JsonDocumentWrite
// for the write kind and a JsonDocumentRead for the read kind. A null instance or class transfers
// nothing.
void TransferJsonScriptingObject(void* transfer, const SerializationKindBuilder& kind, ScriptingObjectPtr instance,
                                 ScriptingClassPtr klass, MonoScriptCache* cache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    uint8_t depthReported = 0;
    const dynamic_array<SerializationCommand>* commands =
        GetCachedSerializationCommands(cache, kind.key, depthReported);
    // Declared outside the if because commands may point into it until the run has finished.
    SerializationCommandList temporary;
    if (commands == nullptr)
    {
        SerializationBuilderState state;
        state.klass = klass;
        state.depth = 0;
        state.kind = &kind;
        BuildSerializationCommands(state, temporary, false);
        commands = &temporary.commands;
    }
    // Field offsets of the top-level commands count from this instance, so klass must be the class
    // that the command list was built for.
    ScriptingInstanceRef root;
    root.isObject = 1;
    root.data = instance;
    root.klass = klass;
    RunSerializationCommands(*commands, transfer, root);
}

void GenerateJsonCommands(const SerializationKindBuilder& kind, ScriptingClassPtr klass, SerializationCommandSet& set,
                          uint8_t& depthReported)
{
    SerializationCommandList list;
    // The flag goes in with the caller's value and is ORed back at the end, so one variable passed
    // through several calls stays set once the depth limit has been reported.
    list.depthLimitReported = depthReported;
    if (klass != nullptr)
    {
        SerializationBuilderState state;
        state.klass = klass;
        state.depth = 0;
        state.kind = &kind;
        BuildSerializationCommands(state, list, false);
    }
    // Also reached for a null class: the set then gets an empty list under the key.
    // TransferJsonScriptingObject looks lists up by the same kind.key.
    AddCommandListToSet(set, kind.key, list);
    depthReported |= list.depthLimitReported;
}
} // namespace

const SerializationKindBuilder& GetJsonWriteKindBuilder()
{
    // Built on first use, which C++ guarantees to happen once even with several threads. It lives
    // until the program ends, so the builder states may keep its address.
    static const SerializationKindBuilder kBuilder = MakeJsonKindBuilder<true>();
    return kBuilder;
}

const SerializationKindBuilder& GetJsonReadKindBuilder()
{
    static const SerializationKindBuilder kBuilder = MakeJsonKindBuilder<false>();
    return kBuilder;
}

// The typed overloads are where transfer and kind are paired, which keeps the untyped pointer
// passed on in step with the converters that cast it back.
void TransferScriptingObject(JsonDocumentWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferJsonScriptingObject(&transfer, GetJsonWriteKindBuilder(), instance, klass, cache);
}

void TransferScriptingObject(JsonDocumentRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferJsonScriptingObject(&transfer, GetJsonReadKindBuilder(), instance, klass, cache);
}

void GenerateJSONWriteCommands(ScriptingClassPtr klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    GenerateJsonCommands(GetJsonWriteKindBuilder(), klass, set, depthReported);
}

void GenerateJSONReadCommands(ScriptingClassPtr klass, SerializationCommandSet& set, uint8_t& depthReported)
{
    GenerateJsonCommands(GetJsonReadKindBuilder(), klass, set, depthReported);
}
