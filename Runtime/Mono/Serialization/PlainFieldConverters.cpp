// Converters of the plainest managed fields in every transfer kind:
// primitives (and enumerations over byte and int), strings, nested objects,
// object arrays and the serialization callbacks.

#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/StoredBool.h"

#include <cstring>

namespace
{
// The field's storage; null over a template instance without data.
inline void* PlainFieldStorage(const SerializationCommand& command, const CommandRunState& state)
{
    return state.instance.data ? state.instance.FieldAddress(command.fieldOffset) : nullptr;
}

// Reference stores into managed memory go through the collector's barrier.
inline void StorePlainFieldReference(void* slot, ScriptingObjectPtr value)
{
    gMono.mono_gc_wbarrier_generic_store(slot, value);
}

// Unsigned integer of a given byte width. The streamed converters are chosen by width and not by
// type, so int32_t, uint32_t and float all share the four-byte instantiation. The primary template
// has no definition, so a width other than 1, 2, 4 or 8 fails to compile.
template <size_t kSize> struct PlainWidthType;
template <> struct PlainWidthType<1>
{
    typedef uint8_t Type;
};
template <> struct PlainWidthType<2>
{
    typedef uint16_t Type;
};
template <> struct PlainWidthType<4>
{
    typedef uint32_t Type;
};
template <> struct PlainWidthType<8>
{
    typedef uint64_t Type;
};

// The stored type of each primitive value kind.
template <ManagedValueKind kValue> struct PrimitiveForm;
// Ties a value kind to the type that holds it in memory and to the type name given to the
// transfer. SafeReadPrimitive and DescribePrimitive both take the name from here, so the name a
// type tree is built with is also the one a tolerant read passes when it looks the field up.
#define QUELT_PRIMITIVE_FORM(value, type, name)                                                                        \
    template <> struct PrimitiveForm<value>                                                                            \
    {                                                                                                                  \
        typedef type Type;                                                                                             \
        static constexpr const char* kTypeName = name;                                                                 \
    };
// Bool and Byte share uint8_t and "UInt8", and Char and UInt16 share uint16_t and "UInt16". The
// type name alone therefore doesn't tell them apart; code that needs the difference has to test
// the value kind.
QUELT_PRIMITIVE_FORM(kManagedValueBool, uint8_t, "UInt8")
QUELT_PRIMITIVE_FORM(kManagedValueChar, uint16_t, "UInt16")
QUELT_PRIMITIVE_FORM(kManagedValueSByte, int8_t, "SInt8")
QUELT_PRIMITIVE_FORM(kManagedValueByte, uint8_t, "UInt8")
QUELT_PRIMITIVE_FORM(kManagedValueInt16, int16_t, "SInt16")
QUELT_PRIMITIVE_FORM(kManagedValueUInt16, uint16_t, "UInt16")
QUELT_PRIMITIVE_FORM(kManagedValueInt32, int32_t, "int")
QUELT_PRIMITIVE_FORM(kManagedValueUInt32, uint32_t, "unsigned int")
QUELT_PRIMITIVE_FORM(kManagedValueInt64, int64_t, "SInt64")
QUELT_PRIMITIVE_FORM(kManagedValueUInt64, uint64_t, "UInt64")
QUELT_PRIMITIVE_FORM(kManagedValueSingle, float, "float")
QUELT_PRIMITIVE_FORM(kManagedValueDouble, double, "double")
#undef QUELT_PRIMITIVE_FORM

// ---------------------------------------------------------------------------
// Primitives.

template <bool kSwap, size_t kSize, bool kBool = false>
void StreamedReadPrimitive(const SerializationCommand& command, CommandRunState& state)
{
    // The value moves as plain bits: a float is read into a uint32_t, so the swap works on an
    // integer and a byte-reversed pattern is never handled as a floating-point number.
    StreamedBinaryRead<kSwap>& transfer = state.Transfer<StreamedBinaryRead<kSwap>>();
    typename PlainWidthType<kSize>::Type value;
    transfer.GetCachedReader().Read(value);
    if constexpr (kSwap)
        SwapEndianBytes(value);
    // A managed bool holds 0 or 1 only: any other stored byte is true.
    if constexpr (kBool)
        value = StoredByteToBool(value) ? 1 : 0;
    // Copied bytewise because value has the unsigned type of the same width and not necessarily
    // the field's own type; a float field is filled from a uint32_t here.
    std::memcpy(state.instance.FieldAddress(command.fieldOffset), &value, kSize);
    // Values narrower than four bytes are followed by padding: a true bool is stored as 01 00 00
    // 00. StreamedWritePrimitive aligns under the same condition, and the two must agree, or the
    // fields after a narrow one would be read from the wrong position.
    if constexpr (kSize < 4)
        transfer.Align();
}

// Mirror of StreamedReadPrimitive, without a swap or a bool step: the field's bytes go out as they
// are in memory. Signed values are not widened, so an int8_t of -1 is stored as FF 00 00 00, where
// the zeros are padding.
template <size_t kSize> void StreamedWritePrimitive(const SerializationCommand& command, CommandRunState& state)
{
    StreamedBinaryWrite<false>& transfer = state.Transfer<StreamedBinaryWrite<false>>();
    typename PlainWidthType<kSize>::Type value;
    std::memcpy(&value, state.instance.FieldAddress(command.fieldOffset), kSize);
    transfer.GetCachedWriter().Write(value);
    if constexpr (kSize < 4)
        transfer.Align();
}

// Tolerant read of one primitive. The local starts as a copy of the field, so if the transfer
// leaves it alone, because the field is not in the stored data, the same value is written back and
// the field keeps its content.
template <ManagedValueKind kValue> void SafeReadPrimitive(const SerializationCommand& command, CommandRunState& state)
{
    typedef typename PrimitiveForm<kValue>::Type Type;
    Type value;
    void* storage = state.instance.FieldAddress(command.fieldOffset);
    std::memcpy(&value, storage, sizeof(Type));
    state.Transfer<SafeBinaryRead>().TransferWithTypeString(value, command.fieldName, PrimitiveForm<kValue>::kTypeName);
    // Done after the transfer, so it covers a value that was read as well as one that was kept;
    // 0x80 becomes 1 either way.
    if constexpr (kValue == kManagedValueBool)
        value = StoredByteToBool(value) ? 1 : 0;
    std::memcpy(storage, &value, sizeof(Type));
}

// Adds one primitive field to a type tree. Over a template instance there is no storage, so a
// zeroed local is passed as the data and the node gets a null address. Align comes after
// EndTransfer and only for types under four bytes, matching the padding of the streamed
// converters.
template <ManagedValueKind kValue> void DescribePrimitive(const SerializationCommand& command, CommandRunState& state)
{
    typedef typename PrimitiveForm<kValue>::Type Type;
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    Type* storage = static_cast<Type*>(PlainFieldStorage(command, state));
    Type local{};
    transfer.BeginTransfer(command.fieldName, PrimitiveForm<kValue>::kTypeName, storage, command.metaFlags);
    transfer.TransferBasicData(storage ? *storage : local);
    transfer.EndTransfer();
    if constexpr (sizeof(Type) < 4)
        transfer.Align();
}

// ---------------------------------------------------------------------------
// Strings.

template <bool kSwap> void StreamedReadString(const SerializationCommand& command, CommandRunState& state)
{
    // A string is stored as a 32-bit byte count, the bytes without a terminator, and padding: "x"
    // takes 01 00 00 00 'x' 00 00 00.
    StreamedBinaryRead<kSwap>& transfer = state.Transfer<StreamedBinaryRead<kSwap>>();
    CachedReader& reader = transfer.GetCachedReader();
    // The availability check below comes before the sign test on purpose. A length of -1 is asked
    // for as 4294967295 bytes, so the reader sees the failed request and can report the stream as
    // out of bounds; with the sign test first, short-circuiting would skip that call.
    int32_t length = 0;
    reader.Read(length);
    if constexpr (kSwap)
        SwapEndianBytes(length);
    // A negative length is checked as the huge unsigned value it is, so both
    // it and one past the end read as empty before anything is allocated.
    if (!reader.CheckAvailable(uint64_t(uint32_t(length))) || length < 0)
        length = 0;
    QueltStr text;
    // Zero covers a really empty string as well as a rejected length. In both cases no text bytes
    // are consumed, and reading goes on right after the length.
    if (length != 0)
    {
        text.resize(size_t(length));
        reader.Read(&text[0], uint64_t(length));
    }
    transfer.Align();
    // A managed string is made even for length 0, so a field that was null when written comes back
    // as an empty string. The text is passed as a C string, so it ends at the first zero byte.
    StorePlainFieldReference(state.instance.FieldAddress(command.fieldOffset),
                             reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString(text.c_str())));
}

void StreamedWriteString(const SerializationCommand& command, CommandRunState& state)
{
    StreamedBinaryWrite<false>& transfer = state.Transfer<StreamedBinaryWrite<false>>();
    // The field may hold null; it is written with length 0, just like an empty string, so the
    // stream doesn't keep the difference.
    ScriptingStringPtr string = *static_cast<ScriptingStringPtr*>(state.instance.FieldAddress(command.fieldOffset));
    const QueltStr text = scripting_cpp_string_for(string);
    // Text after an embedded zero is not stored.
    const int32_t length = int32_t(std::strlen(text.c_str()));
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.Write(length);
    if (length > 0)
        writer.Write(text.c_str(), uint64_t(length));
    transfer.Align();
}

void SafeReadString(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    QueltStr text;
    transfer.Transfer(text, command.fieldName);
    // Without this test a field missing from the stored data would be overwritten with the empty
    // local text. With it the field keeps what it had, null included.
    if (transfer.DidReadLastProperty())
        StorePlainFieldReference(state.instance.FieldAddress(command.fieldOffset),
                                 reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString(text.c_str())));
}

// Adds a string field to a type tree. Only the layout matters, so an empty local string is
// transferred to produce the child nodes, while the address recorded for the field is that of its
// real storage, or null over a template.
void DescribeString(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    QueltStr empty;
    transfer.BeginTransfer(command.fieldName, "string", PlainFieldStorage(command, state), command.metaFlags);
    SerializeTraits<QueltStr>::Transfer(empty, transfer);
    transfer.EndTransfer();
}

// ---------------------------------------------------------------------------
// Nested objects.

void RunNestedStreamed(const SerializationCommand& command, CommandRunState& state)
{
    // A nested object has no header or null marker in the stream: its fields simply lie inline,
    // which is why reading, swapped reading and writing can share this function. A null reference
    // is replaced by a constructed object in GetNestedInstance, so even a write can change the
    // owner.
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    RunCommandRange(cursor, state.transfer, nested);
}

void SafeReadNested(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    // The instance and the nested commands are both taken before the lookup that may return early.
    // A null reference field thus gets its new object even when the stored data doesn't have the
    // field, and the shared cursor is treated alike on both paths.
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    if (transfer.BeginTransfer(command.fieldName, Scripting::GetClassName(command.fieldClass), nullptr, true) == 0)
        return;
    RunCommandRange(cursor, state.transfer, nested);
    // Reached only when BeginTransfer found the field; a failed begin opens nothing that would
    // have to be ended.
    transfer.EndTransfer();
}

// Adds a nested object to a type tree, with its class name as the type name and its own fields as
// children. Over a template owner the nested instance is a template too, so the tree can be built
// without a live object.
void DescribeNested(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    SerializationConverter record = command.converter;
    transfer.BeginTransfer(command.fieldName, Scripting::GetClassName(command.fieldClass), &record, command.metaFlags);
    RunCommandRange(cursor, state.transfer, nested);
    transfer.EndTransfer();
}

void RemapNested(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    const ScriptingInstanceRef nested = GetNestedInstance(command, state.instance);
    CommandCursor cursor = TakeNestedCommands(command, *state.cursor);
    // The flags stay pushed while the nested commands run, so references found inside the object
    // are visited under the flags of the field that holds it. Push and pop test the same unchanged
    // value and so stay balanced.
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(command.metaFlags);
    RunCommandRange(cursor, state.transfer, nested);
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
}

// ---------------------------------------------------------------------------
// Object arrays (element converters; the array driver supplies the handle).

CommandCursor FreshElementCursor(const CommandCursor& elements)
{
    CommandCursor cursor = elements;
    // Both positions go back to the first command of the range. Every element thus runs the same
    // commands from the start, on a copy, and the range passed in stays usable for the next
    // element.
    cursor.current = cursor.next = elements.current;
    return cursor;
}

// Runs the element commands over the first count elements. The array is taken from the handle and
// not from the field, because a read may just have put a new array there that the field doesn't
// hold yet. count must not exceed that array's length.
void RunEachObjectElement(const SerializationCommand& command, CommandRunState& state, const CommandCursor& elements,
                          int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptingInstanceRef element = GetArrayElementInstance(state.array->array, i, command.elementClass);
        CommandCursor cursor = FreshElementCursor(elements);
        RunCommandRange(cursor, state.transfer, element);
    }
}

// A new array of count elements, kept as the one to store back.
bool ReplaceObjectArray(const SerializationCommand& command, ManagedArrayHandle& handle, int32_t count)
{
    // Only the handle changes here; storing the array into the field is left to the array driver.
    // Reference slots of a new array start as null, so the old elements are not carried over:
    // GetArrayElementInstance makes an object for each slot as it is visited.
    ScriptingArrayPtr array = Scripting::NewManagedArray(
        command.elementClass, Scripting::GetArrayElementSize(command.elementClass), size_t(count));
    // A failed allocation keeps the field as it was.
    if (array == nullptr)
        return false;
    handle.array = array;
    handle.count = count;
    return true;
}

// Reads a 32-bit count and then the fields of each element, one element after another with nothing
// between them. The swapped variant swaps the count itself; the elements' values are swapped by
// their own converters.
template <bool kSwap> void StreamedReadObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    StreamedBinaryRead<kSwap>& transfer = state.Transfer<StreamedBinaryRead<kSwap>>();
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    CachedReader& reader = transfer.GetCachedReader();
    int32_t count = 0;
    reader.Read(count);
    if constexpr (kSwap)
        SwapEndianBytes(count);
    // Every stored element takes at least one byte, as for any array.
    if (!reader.CheckAvailable(uint64_t(uint32_t(count))) || count < 0)
        count = 0;
    ManagedArrayHandle& handle = *state.array;
    // With an equal count the present array is kept and its elements are overwritten in place,
    // objects included. A driver that gives -1 for a null field, as the tests' driver does, makes
    // a stored count of 0 differ, so the field gets an empty array and not null.
    if (count != handle.count && !ReplaceObjectArray(command, handle, count))
        return;
    RunEachObjectElement(command, state, elements, count);
}

void StreamedWriteObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    StreamedBinaryWrite<false>& transfer = state.Transfer<StreamedBinaryWrite<false>>();
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    // A null array has no usable count, so it is written as 0 and can't be told from an empty one
    // when read back.
    const int32_t count = state.array->array && state.array->count > 0 ? state.array->count : 0;
    transfer.GetCachedWriter().Write(count);
    RunEachObjectElement(command, state, elements, count);
}

// Tolerant read through three levels: the field, its "Array" node and one "data" node per element.
// Each level that was opened is closed again on the way out, in reverse order, so the reader
// stands right for the next field.
void SafeReadObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    SafeBinaryRead& transfer = state.Transfer<SafeBinaryRead>();
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    const char* elementName = command.elementTypeName ? command.elementTypeName : "Generic Mono";
    if (transfer.BeginTransfer(command.fieldName, elementName, nullptr, true) == 0)
        return;
    ManagedArrayHandle& handle = *state.array;
    // Goes in as the present length, with a null array's negative count raised to 0, and comes
    // back by reference as the stored number of elements.
    int32_t count = handle.count > 0 ? handle.count : 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        // If the new array can't be allocated, only the elements are skipped; the calls that close
        // the array and the field still run.
        if (count == handle.count || ReplaceObjectArray(command, handle, count))
        {
            for (int32_t i = 0; i < count; ++i)
            {
                SafeBinaryRead::ConversionFunction* converter = nullptr;
                const int found = transfer.BeginTransfer("data", elementName, &converter, true);
                // An element that isn't found was not opened, so EndTransfer must not follow. Its
                // slot is left alone, which in a new array of class elements means it stays null.
                if (found == 0)
                    continue;
                const ScriptingInstanceRef element = GetArrayElementInstance(handle.array, i, command.elementClass);
                CommandCursor cursor = FreshElementCursor(elements);
                RunCommandRange(cursor, state.transfer, element);
                transfer.EndTransfer();
            }
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

// Describes the array by one element, whatever its real length: the size is passed as 0 and the
// element commands run once over an instance without data. An empty or null array therefore gives
// the same layout as a filled one.
void DescribeObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    ProxyTransfer& transfer = state.Transfer<ProxyTransfer>();
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    // The handle is optional here because no element is visited; an empty one takes its place.
    ManagedArrayHandle record = state.array ? *state.array : ManagedArrayHandle();
    const char* elementName = command.elementTypeName ? command.elementTypeName : "Generic Mono";
    transfer.BeginTransfer(command.fieldName, elementName, &record, command.metaFlags);
    int32_t size = 0;
    transfer.BeginArrayTransfer("Array", "Array", size, 0);
    ScriptingInstanceRef element;
    transfer.BeginTransfer("data", "Generic Mono", &element, 0);
    CommandCursor cursor = FreshElementCursor(elements);
    RunCommandRange(cursor, state.transfer, element);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

void RemapObjectElements(const SerializationCommand& command, CommandRunState& state)
{
    RemapPPtrTransfer& transfer = state.Transfer<RemapPPtrTransfer>();
    const CommandCursor elements = TakeNestedCommands(command, *state.cursor);
    // As for a nested object, the field's flags cover the references inside all the elements, and
    // the pop below repeats the same test.
    if (command.metaFlags != 0)
        transfer.PushMetaFlag(command.metaFlags);
    const int32_t count = state.array->array && state.array->count > 0 ? state.array->count : 0;
    RunEachObjectElement(command, state, elements, count);
    if (command.metaFlags != 0)
        transfer.PopMetaFlag();
}

// ---------------------------------------------------------------------------
// Serialization callbacks.

void CallSerializationCallback(const SerializationCommand& command, CommandRunState& state)
{
    // An instance without data, as in a type-tree build, has no object to call the method on.
    if (state.instance.data == nullptr)
        return;
    ScriptingMethodCall call(command.callbackMethod);
    // The data pointer is used as the object itself, so such a command must run over a class
    // instance and not over a struct stored inside its owner.
    call.SetTarget(static_cast<ScriptingObjectPtr>(state.instance.data));
    call.Call();
}

void AfterDeserializeCallback(const SerializationCommand& command, CommandRunState& state)
{
    // A command's flags tell which moment it belongs to. Reads pass over those marked for before
    // serialization and call the rest; BeforeSerializeCallback does the reverse for writes.
    if (command.beforeSerialize == 0)
        CallSerializationCallback(command, state);
}

void BeforeSerializeCallback(const SerializationCommand& command, CommandRunState& state)
{
    if (command.afterDeserialize == 0)
        CallSerializationCallback(command, state);
}

void RemapCallback(const SerializationCommand& command, CommandRunState& state)
{
    // A remap can both collect and replace references. Callbacks not marked for after
    // deserialization run on every remap; the marked ones run only when the transfer reports that
    // it is reading references back, since otherwise the fields have not received new values.
    if (command.afterDeserialize == 0 || state.Transfer<RemapPPtrTransfer>().IsReadingPPtr())
        CallSerializationCallback(command, state);
}

// A type-tree build calls no callback: no command has both flags clear.
void DescribeCallback(const SerializationCommand& command, CommandRunState& state)
{
    if (command.beforeSerialize == 0 && command.afterDeserialize == 0)
        CallSerializationCallback(command, state);
}

// ---------------------------------------------------------------------------
// Tables.

template <ManagedValueKind kValue> SerializationConverter StreamedPrimitive(SerializationTransferKind kind)
{
    // The streamed converters need only the width, plus whether the value is a bool; the tolerant
    // and describing ones need the kind itself for its type name. Without the bool flag, Bool and
    // Byte would share one reader and a stored 2 would stay 2 in a bool.
    constexpr size_t kSize = sizeof(typename PrimitiveForm<kValue>::Type);
    constexpr bool kBool = kValue == kManagedValueBool;
    switch (kind)
    {
    case kSerializeStreamedRead:
        return &StreamedReadPrimitive<false, kSize, kBool>;
    case kSerializeSwappedRead:
        return &StreamedReadPrimitive<true, kSize, kBool>;
    case kSerializeStreamedWrite:
        return &StreamedWritePrimitive<kSize>;
    case kSerializeSafeRead:
        return &SafeReadPrimitive<kValue>;
    case kSerializeProxy:
        return &DescribePrimitive<kValue>;
    default:
        return nullptr;
    }
}
} // namespace

// Picks a converter in two steps: the value kind selects the template arguments, then the transfer
// kind selects the function. Null means there is nothing to run for that pair; a remap gets null
// for primitives and strings, as they hold no object references.
SerializationConverter GetPrimitiveFieldConverter(SerializationTransferKind kind, ManagedValueKind value)
{
    switch (value)
    {
    case kManagedValueBool:
        return StreamedPrimitive<kManagedValueBool>(kind);
    case kManagedValueChar:
        return StreamedPrimitive<kManagedValueChar>(kind);
    case kManagedValueSByte:
        return StreamedPrimitive<kManagedValueSByte>(kind);
    case kManagedValueByte:
        return StreamedPrimitive<kManagedValueByte>(kind);
    case kManagedValueInt16:
        return StreamedPrimitive<kManagedValueInt16>(kind);
    case kManagedValueUInt16:
        return StreamedPrimitive<kManagedValueUInt16>(kind);
    case kManagedValueInt32:
        return StreamedPrimitive<kManagedValueInt32>(kind);
    case kManagedValueUInt32:
        return StreamedPrimitive<kManagedValueUInt32>(kind);
    case kManagedValueInt64:
        return StreamedPrimitive<kManagedValueInt64>(kind);
    case kManagedValueUInt64:
        return StreamedPrimitive<kManagedValueUInt64>(kind);
    case kManagedValueSingle:
        return StreamedPrimitive<kManagedValueSingle>(kind);
    case kManagedValueDouble:
        return StreamedPrimitive<kManagedValueDouble>(kind);
    case kManagedValueString:
        switch (kind)
        {
        case kSerializeStreamedRead:
            return &StreamedReadString<false>;
        case kSerializeSwappedRead:
            return &StreamedReadString<true>;
        case kSerializeStreamedWrite:
            return &StreamedWriteString;
        case kSerializeSafeRead:
            return &SafeReadString;
        case kSerializeProxy:
            return &DescribeString;
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

// The three streamed kinds share one function because a nested object stores nothing of its own
// that would need swapping. A remap has its own entry here, unlike for primitives, since
// references can lie inside the object.
SerializationConverter GetNestedObjectConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedRead:
    case kSerializeSwappedRead:
    case kSerializeStreamedWrite:
        return &RunNestedStreamed;
    case kSerializeSafeRead:
        return &SafeReadNested;
    case kSerializeProxy:
        return &DescribeNested;
    case kSerializeRemap:
        return &RemapNested;
    default:
        return nullptr;
    }
}

SerializationConverter GetObjectElementConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    // Plain and swapped reads need separate instantiations here, as the element count is itself a
    // stored integer.
    case kSerializeStreamedRead:
        return &StreamedReadObjectElements<false>;
    case kSerializeSwappedRead:
        return &StreamedReadObjectElements<true>;
    case kSerializeStreamedWrite:
        return &StreamedWriteObjectElements;
    case kSerializeSafeRead:
        return &SafeReadObjectElements;
    case kSerializeProxy:
        return &DescribeObjectElements;
    case kSerializeRemap:
        return &RemapObjectElements;
    default:
        return nullptr;
    }
}

// All three reading kinds call back after the fields are filled and the writing kind before they
// are stored. Which commands really call is decided at run time from each command's flags.
SerializationConverter GetSerializationCallbackConverter(SerializationTransferKind kind)
{
    switch (kind)
    {
    case kSerializeStreamedRead:
    case kSerializeSwappedRead:
    case kSerializeSafeRead:
        return &AfterDeserializeCallback;
    case kSerializeStreamedWrite:
        return &BeforeSerializeCallback;
    case kSerializeRemap:
        return &RemapCallback;
    case kSerializeProxy:
        return &DescribeCallback;
    default:
        return nullptr;
    }
}

ScriptingInstanceRef GetNestedInstance(const SerializationCommand& command, const ScriptingInstanceRef& owner)
{
    ScriptingInstanceRef nested;
    nested.klass = command.fieldClass;
    if (owner.data == nullptr)
    {
        // A template for type-tree builds: nothing is stored anywhere.
        nested.isObject = 1;
        // A value type keeps null data, and its fields are then described without addresses. A
        // class gets a blank object that no field refers to and whose constructor is not run here.
        if (command.typeCode != kManagedTypeValueType)
            nested.data = Scripting::NewManagedObject(command.fieldClass);
        return nested;
    }
    void* storage = owner.FieldAddress(command.fieldOffset);
    if (command.typeCode == kManagedTypeValueType)
    {
        // A struct lies inside its owner, so the instance points straight at the field's bytes and
        // reads land in place, with nothing to store back.
        nested.isObject = 0;
        nested.data = storage;
        return nested;
    }
    ScriptingObjectPtr object = *static_cast<ScriptingObjectPtr*>(storage);
    // A null reference is filled in rather than skipped, because the stream has no way to say null
    // and the nested commands need an object. If allocation fails, the field stays null and the
    // returned instance has no data.
    if (object == nullptr)
    {
        object = Scripting::NewManagedObject(command.fieldClass);
        if (object != nullptr)
        {
            // Allocation alone doesn't run the constructor. Running it gives the new object its
            // default field values, and those are what a write stores for a field that was null.
            Scripting::RunDefaultConstructorLogged(object);
            StorePlainFieldReference(storage, object);
        }
    }
    nested.isObject = 1;
    nested.data = object;
    return nested;
}

ScriptingInstanceRef GetArrayElementInstance(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass)
{
    ScriptingInstanceRef element;
    element.klass = elementClass;
    // Without an array the result carries the class but no data, like a template instance.
    if (array == nullptr)
        return element;
    if (Scripting::IsValueType(elementClass))
    {
        // Struct elements lie side by side in the array, so the address is the index times the
        // element size from the first one: with eight-byte elements, index 1 starts at byte 8.
        element.isObject = 0;
        element.data =
            Scripting::GetArrayElementPtr(array, size_t(index), size_t(Scripting::GetArrayElementSize(elementClass)));
        return element;
    }
    void* slot = Scripting::GetObjectArrayElementPtr(array, size_t(index));
    ScriptingObjectPtr object = *static_cast<ScriptingObjectPtr*>(slot);
    // Same rule as for a nested field, applied to the array slot: the new object is put into the
    // array itself, so writing an array with null elements also fills them.
    if (object == nullptr)
    {
        object = Scripting::NewManagedObject(elementClass);
        if (object != nullptr)
        {
            Scripting::RunDefaultConstructorLogged(object);
            StorePlainFieldReference(slot, object);
        }
    }
    element.isObject = 1;
    element.data = object;
    return element;
}
