/*
 * Tests the converters that move a script object's array and List fields in and out of serialized
 * data, one named field at a time. Command fills in the command for a field, and Run passes it to
 * its driver together with a holder object and a transfer. Write, Read, BuildTree and SafeRead
 * each put one kind of transfer around Run, so that bytes from the writer or spelled out by hand
 * can be fed to a reader. The outcome is compared as bytes, as the text of the managed Describe,
 * or by looking into the holder's raw slots.
 */
#include "Runtime/Mono/Serialization/ArrayFieldConverters.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kArrayFieldsNamespace = "ScriptingTests.ArrayFields";

// The helpers keep no results between calls: what a test changes lives in its own holder objects,
// byte arrays and type trees, so the order of the tests does not matter to them.
class ArrayFieldsTest : public ScriptBehaviourTest
{
protected:
    static MonoClass* Holder() { return TestClass("Holder", kArrayFieldsNamespace); }

    // The array and list fields that Describe prints are null on a new holder, so any other text
    // after a read was put there by that read.
    static MonoObject* NewHolder()
    {
        MonoObject* holder = Scripting::NewManagedObject(Holder());
        Scripting::RunDefaultConstructorLogged(holder);
        return holder;
    }
    static MonoObject* CallHolder(const char* method, MonoObject* argument = nullptr)
    {
        // The parameter count is left open with -1 because the same helper calls methods without
        // arguments, such as "Filled", and with one, such as "Describe".
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(Holder(), method, -1));
        // A null argument means that no argument is added at all, not that null is passed to the
        // method.
        if (argument)
            invoker.Arguments().AddObject(argument);
        MonoException* exception = nullptr;
        MonoObject* result = invoker.Invoke(&exception);
        // A managed exception fails the test without stopping it, and names the method that threw.
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    static std::string Describe(MonoObject* holder) { return TestString(CallHolder("Describe", holder)); }

    static MonoClassField* Field(const char* name) { return Scripting::FindFieldByName(Holder(), name); }
    // Returns a reference to the pointer stored inside the object, so a test can compare object
    // identity and can also overwrite the field. It fits fields of a reference type only, since
    // the slot is read as a pointer.
    static void*& FieldSlot(MonoObject* holder, const char* name)
    {
        return *reinterpret_cast<void**>(reinterpret_cast<char*>(holder) + Scripting::GetFieldOffset(Field(name)));
    }
    static ScriptingArrayPtr ArrayOf(MonoObject* holder, const char* name)
    {
        return static_cast<ScriptingArrayPtr>(FieldSlot(holder, name));
    }
    // A List's item array and count.
    static ScriptingArrayPtr ListItems(MonoObject* list)
    {
        // The length of _items is the list's capacity. Elements behind the count are leftovers and
        // not part of the list's value.
        MonoClassField* items = Scripting::FindFieldByName(Scripting::GetObjectClass(list), "_items");
        return *reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<char*>(list) + Scripting::GetFieldOffset(items));
    }
    static int32_t ListCount(MonoObject* list)
    {
        // The number of items in use, which may be smaller than the length of _items: a list of
        // three in an array of eight has 3 here.
        MonoClassField* size = Scripting::FindFieldByName(Scripting::GetObjectClass(list), "_size");
        return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + Scripting::GetFieldOffset(size));
    }
    // A raw pointer to the first element with a stride of 4 bytes. It belongs to this one array,
    // so it has to be fetched again after a read that may have replaced the array.
    static int32_t* IntElements(ScriptingArrayPtr array)
    {
        return static_cast<int32_t*>(Scripting::GetArrayElementPtr(array, 0, 4));
    }

    // The command of an array field as the list builders prepare it.
    static SerializationCommand Command(const char* name, SerializationTransferKind kind, bool* hasConverter = nullptr)
    {
        SerializationCommand command;
        command.field = Field(name);
        EXPECT_NE(command.field, nullptr) << name;
        command.fieldName = Scripting::GetFieldName(command.field);
        command.fieldClass = Scripting::GetFieldClass(command.field);
        command.typeName = Scripting::GetClassName(command.fieldClass);
        command.typeCode = Scripting::GetTypeCode(Scripting::GetFieldType(command.field));
        command.fieldOffset = Scripting::GetFieldOffset(command.field);
        command.metaFlags = kScriptFieldMetaFlag;
        // int[] and List<int> both give int here, so what follows does not depend on which of the
        // two the field is.
        command.elementClass = GetArrayOrListElementClass(command.fieldClass);
        command.elementTypeCode = Scripting::GetTypeCode(Scripting::GetClassType(command.elementClass));
        // Two converters take part: the driver, chosen by the transfer kind alone, is what Run
        // calls for the field, and the element converter picked below depends on the field as
        // well.
        command.converter = GetArrayDriver(kind);
        ManagedFieldCandidate candidate;
        candidate.field = command.field;
        candidate.fieldClass = command.fieldClass;
        candidate.typeCode = command.typeCode;
        candidate.name = command.fieldName;
        candidate.depth = 1;
        candidate.coreClasses = &GetCoreScriptingClasses();
        // pickElement needs somewhere to put this flag; its value is not looked at here.
        bool references = false;
        command.elementConverter = GetSerializationKindBuilder(kind).pickElement(candidate, command, references);
        // A field without an element converter is a failure unless the caller passed hasConverter.
        // Then it is an ordinary answer, which the tests for unsupported element kinds ask for.
        if (hasConverter)
            *hasConverter = command.elementConverter != nullptr;
        else
            EXPECT_NE(command.elementConverter, nullptr) << name;
        return command;
    }

    // Runs the fields in the order given, which is also their order in the stream. The kind has to
    // fit the type of the transfer: the converters are chosen by kind and only meet the transfer
    // through the state.
    template <class TransferFunction>
    static void Run(const std::vector<const char*>& fields, SerializationTransferKind kind, TransferFunction& transfer,
                    MonoObject* holder)
    {
        for (const char* name : fields)
        {
            SerializationCommand command = Command(name, kind);
            // Command has already recorded the failure. Skipping the field keeps the driver from
            // running without an element converter.
            if (command.elementConverter == nullptr)
                continue;
            CommandCursor cursor;
            // The cursor describes a list of exactly one command: next and end both point one past
            // it, so there is nothing to go on to.
            cursor.current = &command;
            cursor.next = &command + 1;
            cursor.end = &command + 1;
            CommandRunState state;
            // The instance is the managed object itself, so the field offset counts from the start
            // of the object, just as in FieldSlot.
            state.instance.isObject = 1;
            state.instance.data = holder;
            state.instance.klass = Holder();
            state.cursor = &cursor;
            state.transfer = &transfer;
            command.converter(command, state);
        }
    }

    // Gives the bare field data, one field after another, with no names or header in between. A
    // reader without a type tree must therefore be given the same fields in the same order.
    static dynamic_array<uint8_t> Write(MonoObject* holder, const std::vector<const char*>& fields)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter backEnd(bytes);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.StartWriting(backEnd);
        Run(fields, kSerializeStreamedWrite, writer, holder);
        // The cached writer has to finish before the bytes are handed back, while its back end is
        // still alive.
        cache.FinishWriting();
        return bytes;
    }
    // Whether the reader went out of bounds.
    template <bool kSwap>
    static bool Read(MonoObject* holder, dynamic_array<uint8_t>& bytes, const std::vector<const char*>& fields)
    {
        // kSwap selects the reader's type here and the converter kind below. The two must agree,
        // so both hang on the one template argument.
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cache = reader.Init(0);
        MemoryCacheReader backEnd(bytes);
        cache.StartReading(backEnd, 0, bytes.size());
        Run(fields, kSwap ? kSerializeSwappedRead : kSerializeStreamedRead, reader, holder);
        cache.FinishReading();
        return cache.IsOutOfBounds();
    }
    // Describes the fields under a root node "Base" of type "Holder". The holder may be null, as
    // several tests show: the layout comes from the field's class and not from a value.
    static void BuildTree(TypeTree& tree, MonoObject* holder, const std::vector<const char*>& fields)
    {
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.BeginTransfer("Base", "Holder", nullptr, 0);
        Run(fields, kSerializeProxy, proxy, holder);
        proxy.EndTransfer();
    }
    static bool SafeRead(const TypeTree& tree, dynamic_array<uint8_t>& bytes, MonoObject* holder,
                         const std::vector<const char*>& fields, uint32_t flags = 0)
    {
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int64_t(bytes.size()), flags, kMemDefault);
        MemoryCacheReader backEnd(bytes);
        cache.StartReading(backEnd, 0, bytes.size());
        SafeBinaryRead::ConversionFunction* converter = nullptr;
        // The names must match the root that BuildTree made. The fields are visited, and the
        // transfer ended, only if the reader found that root.
        if (reader.BeginTransfer("Base", "Holder", &converter, true) > 0)
        {
            Run(fields, kSerializeSafeRead, reader, holder);
            reader.EndTransfer();
        }
        cache.FinishReading();
        // Damage shows up in either of two places: the cached reader ran past its data, or the
        // tolerant reader itself marked the data corrupted.
        return cache.IsOutOfBounds() || reader.IsCorrupted();
    }

    static std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes)
    {
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static dynamic_array<uint8_t> Data(const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> data;
        data.assign(bytes.begin(), bytes.end());
        return data;
    }
    // Copies the value as it lies in memory, so the bytes are little endian on a little-endian
    // host.
    static std::vector<uint8_t> Le32(int32_t value)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }
    static std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // The order is the one in which Describe prints the fields, so position n of this list is part
    // n of the text between the bars. Fields that hold object references are not among them.
    static const std::vector<const char*>& AllValueFields()
    {
        static const std::vector<const char*> fields = {
            "ints",   "bools",  "sbytes",  "bytes",   "chars",     "shorts",   "ushorts", "uints",     "longs",
            "ulongs", "floats", "doubles", "strings", "byteEnums", "intEnums", "intList", "stringList"};
        return fields;
    }
};

// Pins the exact bytes, because a round trip alone would not notice a writer and a reader that
// were wrong in the same way.
TEST_F(ArrayFieldsTest, StreamedWriteStoresCountElementsAndPadding)
{
    MonoObject* holder = CallHolder("Filled");
    const std::vector<uint8_t> expected = Cat({
        // ints: count 3, 1, -2, 0x7fffffff
        {3, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
        // bools: count 3, the bytes, one byte of padding
        {3, 0, 0, 0, 1, 0, 1, 0},
        // shortEnums holds null: the count 0 alone
        {0, 0, 0, 0},
        // strings: "ab", null as "", "héllo" in UTF-8, ""; each padded to 4
        {4, 0, 0, 0, 2,   0,    0,    0,   'a', 'b', 0, 0, 0, 0, 0, 0,
         6, 0, 0, 0, 'h', 0xC3, 0xA9, 'l', 'l', 'o', 0, 0, 0, 0, 0, 0},
        // intList: its count, not its capacity
        {3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0},
    });
    MonoObject* withNull = holder;
    // Clearing the slot gives a null array between two filled ones. It must add its four-byte
    // count and nothing else, or the strings behind it would shift.
    FieldSlot(withNull, "intEnums") = nullptr;
    EXPECT_EQ(Bytes(Write(withNull, {"ints", "bools", "intEnums", "strings", "intList"})), expected);
    // The writer leaves a null field null.
    EXPECT_EQ(FieldSlot(withNull, "intEnums"), nullptr);
}

TEST_F(ArrayFieldsTest, EveryElementKindReadsBackWhatWasWritten)
{
    MonoObject* source = CallHolder("Filled");
    // The same bytes feed both readers below, so the two must agree on the layout and not only
    // each with itself.
    dynamic_array<uint8_t> bytes = Write(source, AllValueFields());
    // A null string element is written as the empty string.
    std::string described = Describe(source);
    // The searched text is 9 characters long, the same 9 that are replaced. Were it not found,
    // replace would throw on the position npos rather than let the comparison go on with unchanged
    // text.
    described.replace(described.find("[ab,null,"), 9, "[ab,,");
    MonoObject* native = NewHolder();
    EXPECT_FALSE(Read<false>(native, bytes, AllValueFields()));
    EXPECT_EQ(Describe(native), described);

    // Through a type tree, by the tolerant reader.
    TypeTree tree;
    BuildTree(tree, source, AllValueFields());
    MonoObject* tolerant = NewHolder();
    EXPECT_FALSE(SafeRead(tree, bytes, tolerant, AllValueFields()));
    EXPECT_EQ(Describe(tolerant), described);
}

// Bool elements take any non-zero stored byte as true and hold 1; byte
// elements keep their bytes.
TEST_F(ArrayFieldsTest, StoredBoolBytesReadAsZeroOrOneByEveryReader)
{
    // A count of 5, five bytes and three bytes of padding, 12 in all. The same bytes are read once
    // as bools and once as bytes: 0x80 becomes True in the one and stays 128 in the other.
    const std::vector<uint8_t> stored = Cat({{5, 0, 0, 0, 0x00, 0x01, 0x02, 0x80, 0xFF, 0, 0, 0}});
    MonoObject* source = NewHolder();
    TypeTree tree;
    // The bools of this source are null. The tree still gets the element's node, as it depends on
    // the field's type only.
    BuildTree(tree, source, {"bools"});
    const struct
    {
        const char* name;
        const char* field;
        const char* described;
    } cases[] = {
        {"bools", "bools", "null|[False,True,True,True,True]|"},
        {"bytes", "bytes", "[0,1,2,128,255]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bytes = Data(stored);
        MonoObject* streamed = NewHolder();
        EXPECT_FALSE(Read<false>(streamed, bytes, {c.field}));
        EXPECT_NE(Describe(streamed).find(c.described), std::string::npos) << Describe(streamed);
    }
    dynamic_array<uint8_t> bytes = Data(stored);
    MonoObject* tolerant = NewHolder();
    EXPECT_FALSE(SafeRead(tree, bytes, tolerant, {"bools"}));
    EXPECT_NE(Describe(tolerant).find("[False,True,True,True,True]"), std::string::npos) << Describe(tolerant);
    // The managed side sees true as true: the bytes it holds are 0 and 1.
    ScriptingArrayPtr array = ArrayOf(tolerant, "bools");
    ASSERT_NE(array, nullptr);
    // Text alone cannot show this, since a byte of 0x80 might also print as True. The raw elements
    // must be 0 for the first and exactly 1 for the other four.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(*static_cast<uint8_t*>(Scripting::GetArrayElementPtr(array, i, 1)), i == 0 ? 0 : 1) << i;
}

TEST_F(ArrayFieldsTest, TheByteSwappingReaderReversesCountsAndValuesButNotBytes)
{
    // Counts and string lengths are swapped like any other number, while bytes and characters keep
    // their order. Each field still ends on a multiple of four: three shorts take 6 bytes and 2 of
    // padding. The double 0.5 is 0x3FE0000000000000, swapped as one unit of eight bytes.
    const std::vector<uint8_t> bigEndian = {
        0, 0, 0, 2, 0,    0,    0,    1,    0xFF, 0xFF, 0xFF, 0xFE, // ints: 1, -2
        0, 0, 0, 3, 0,    1,    0xFF, 0xFD, 0,    4,    0,    0,    // shorts: 1, -3, 4, padding
        0, 0, 0, 2, 1,    2,    0,    0,                            // bytes: 1, 2, padding
        0, 0, 0, 1, 0,    0,    0,    2,    'h',  'i',  0,    0,    // strings: "hi"
        0, 0, 0, 1, 0x3F, 0xE0, 0,    0,    0,    0,    0,    0,    // doubles: 0.5
    };
    dynamic_array<uint8_t> bytes = Data(bigEndian);
    MonoObject* holder = NewHolder();
    EXPECT_FALSE(Read<true>(holder, bytes, {"ints", "shorts", "bytes", "strings", "doubles"}));
    EXPECT_EQ(Describe(holder), "[1,-2]|null|null|[1,2]|null|[1,-3,4]|null|null|null|null|null|[0.5]|[hi]|null|null|"
                                "null|null");
}

TEST_F(ArrayFieldsTest, AListOfThreeInABackingArrayOfEightWritesThreeAndReadsBackInPlace)
{
    MonoObject* source = CallHolder("ListOfThreeInEight");
    MonoObject* sourceList = static_cast<MonoObject*>(FieldSlot(source, "intList"));
    // The case only means something if capacity and count differ, so both are checked before
    // anything is written.
    ASSERT_EQ(Scripting::GetArrayLength(ListItems(sourceList)), 8);
    ASSERT_EQ(ListCount(sourceList), 3);

    dynamic_array<uint8_t> three = Write(source, {"intList"});
    EXPECT_EQ(Bytes(three), Cat({Le32(3), Le32(10), Le32(20), Le32(30)}));

    // Three back into the same list: its backing array stays, with what lies
    // behind the count untouched.
    ScriptingArrayPtr backing = ListItems(sourceList);
    // Index 5 lies behind the count of 3 but inside the capacity of 8. The mark there shows
    // whether a read touches or replaces the backing array.
    IntElements(backing)[5] = 55;
    // Index 0 is cleared so that finding 10 there afterwards proves that the read wrote it.
    IntElements(backing)[0] = 0;
    EXPECT_FALSE(Read<false>(source, three, {"intList"}));
    EXPECT_EQ(FieldSlot(source, "intList"), sourceList);
    EXPECT_EQ(ListItems(sourceList), backing);
    EXPECT_EQ(ListCount(sourceList), 3);
    EXPECT_EQ(IntElements(backing)[0], 10);
    EXPECT_EQ(IntElements(backing)[5], 55);

    // Five: a backing array of exactly five.
    dynamic_array<uint8_t> five = Data(Cat({Le32(5), Le32(1), Le32(2), Le32(3), Le32(4), Le32(5)}));
    // Five items would fit into the capacity of eight, yet the differing count brings a new
    // backing array. The list object itself stays, so other references to it see the new items.
    EXPECT_FALSE(Read<false>(source, five, {"intList"}));
    EXPECT_EQ(FieldSlot(source, "intList"), sourceList);
    ASSERT_NE(ListItems(sourceList), backing);
    EXPECT_EQ(Scripting::GetArrayLength(ListItems(sourceList)), 5);
    EXPECT_EQ(ListCount(sourceList), 5);
    EXPECT_EQ(IntElements(ListItems(sourceList))[4], 5);
    EXPECT_NE(Describe(source).find("|[1,2,3,4,5]|"), std::string::npos);

    // The tolerant reader commits the same way.
    MonoObject* tolerant = CallHolder("ListOfThreeInEight");
    MonoObject* tolerantList = static_cast<MonoObject*>(FieldSlot(tolerant, "intList"));
    ScriptingArrayPtr tolerantBacking = ListItems(tolerantList);
    TypeTree tree;
    // No holder is needed for the tree, and the bytes below are made by hand, so this part does
    // not depend on the writer.
    BuildTree(tree, nullptr, {"intList"});
    dynamic_array<uint8_t> threeAgain = Data(Cat({Le32(3), Le32(1), Le32(2), Le32(3)}));
    EXPECT_FALSE(SafeRead(tree, threeAgain, tolerant, {"intList"}));
    EXPECT_EQ(ListItems(tolerantList), tolerantBacking);
    EXPECT_EQ(ListCount(tolerantList), 3);
    EXPECT_EQ(IntElements(tolerantBacking)[2], 3);
    dynamic_array<uint8_t> fiveAgain = Data(Cat({Le32(5), Le32(1), Le32(2), Le32(3), Le32(4), Le32(5)}));
    EXPECT_FALSE(SafeRead(tree, fiveAgain, tolerant, {"intList"}));
    EXPECT_EQ(Scripting::GetArrayLength(ListItems(tolerantList)), 5);
    EXPECT_EQ(ListCount(tolerantList), 5);
}

TEST_F(ArrayFieldsTest, NullFieldsWriteACountOfZeroAndReadBackEmpty)
{
    MonoObject* holder = NewHolder();
    dynamic_array<uint8_t> bytes = Write(holder, {"ints", "intList", "strings"});
    // Three fields with a count of 0 each, four bytes apiece, make 12 zero bytes. Writing must not
    // create the missing objects, which the next two checks confirm.
    EXPECT_EQ(Bytes(bytes), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(FieldSlot(holder, "ints"), nullptr);
    EXPECT_EQ(FieldSlot(holder, "intList"), nullptr);

    // Null does not survive a round trip: the stored count of 0 cannot be told from that of an
    // empty array, so the reader makes an empty array or list.
    EXPECT_FALSE(Read<false>(holder, bytes, {"ints", "intList", "strings"}));
    ASSERT_NE(ArrayOf(holder, "ints"), nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(ArrayOf(holder, "ints")), 0);
    ASSERT_NE(ArrayOf(holder, "strings"), nullptr);
    MonoObject* list = static_cast<MonoObject*>(FieldSlot(holder, "intList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListCount(list), 0);
    // Only the three fields that were read turn from null into []; the others must stay as they
    // were.
    EXPECT_EQ(Describe(holder), "[]|null|null|null|null|null|null|null|null|null|null|null|[]|null|null|[]|null");
}

TEST_F(ArrayFieldsTest, AnUnchangedCountKeepsTheArrayAndADifferentOneReplacesIt)
{
    MonoObject* holder = CallHolder("Filled");
    ScriptingArrayPtr ints = ArrayOf(holder, "ints");
    // Three elements meet an array of three, so the values go into the existing array, and other
    // references to that array see them.
    dynamic_array<uint8_t> same = Data(Cat({Le32(3), Le32(4), Le32(5), Le32(6)}));
    EXPECT_FALSE(Read<false>(holder, same, {"ints"}));
    EXPECT_EQ(ArrayOf(holder, "ints"), ints);
    EXPECT_EQ(IntElements(ints)[2], 6);

    dynamic_array<uint8_t> fewer = Data(Cat({Le32(1), Le32(9)}));
    EXPECT_FALSE(Read<false>(holder, fewer, {"ints"}));
    // A count of 1 against a length of 3 gives a new array, as the length of a managed array is
    // fixed. The old pointer serves for comparison only.
    EXPECT_NE(ArrayOf(holder, "ints"), ints);
    EXPECT_EQ(Scripting::GetArrayLength(ArrayOf(holder, "ints")), 1);
}

// Counts from damaged data: the field reads as empty, the reader reports the
// corruption, and nothing near the claimed size is allocated.
TEST_F(ArrayFieldsTest, BadStoredCountsReadAsEmptyAndMarkCorruption)
{
    // elementBytes is the least an element takes in the stream. For strings that is the 4-byte
    // length, so three strings claim at least 12 bytes.
    struct Case
    {
        const char* field;
        int32_t count;
        uint32_t elementBytes;
    };
    // Two elements' worth of bytes follow each count.
    const Case cases[] = {
        {"ints", -1, 4},
        {"ints", 0x7fffffff, 4},
        {"ints", 3, 4},
        {"bools", -1, 1},
        {"bools", 0x7fffffff, 1},
        {"bools", 9, 1},
        {"strings", -1, 4},
        {"strings", 0x7fffffff, 4},
        {"strings", 3, 4},
        {"intList", -1, 4},
        {"intList", 3, 4},
        {"intList", 0x7fffffff, 4},
        {"doubles", 0x7fffffff, 8},
        {"doubles", 3, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.count));
        // Elements of 4 bytes get 8 bytes behind the count and those of 8 bytes get 16, so a count
        // of 3 is one too many. One-byte elements get 8 bytes, which is why their smallest bad
        // count is 9. For 0x7fffffff the size itself is the trap: times 4 it is 0x1FFFFFFFC, which
        // cut to 32 bits would read as -4.
        std::vector<uint8_t> stored = Le32(c.count);
        // The "one past the end" cases claim one element more than follows.
        stored.resize(4 + 2 * c.elementBytes * (c.elementBytes == 1 ? 4 : 1), 0);
        dynamic_array<uint8_t> bytes = Data(stored);
        // The holder starts out filled, so an empty field afterwards shows that the old elements
        // were dropped and not merely left alone.
        MonoObject* holder = CallHolder("Filled");
        LogCapture log;
        EXPECT_TRUE(Read<false>(holder, bytes, {c.field}));
        MonoObject* value = static_cast<MonoObject*>(FieldSlot(holder, c.field));
        ASSERT_NE(value, nullptr);
        // A list has to be asked for its count; its object is not an array, so the array length
        // cannot be taken from it.
        if (std::string(c.field) == "intList")
            EXPECT_EQ(ListCount(value), 0);
        else
            EXPECT_EQ(Scripting::GetArrayLength(reinterpret_cast<ScriptingArrayPtr>(value)), 0);
        EXPECT_GT(log.Count(), 0u);
    }
}

TEST_F(ArrayFieldsTest, AStringLengthPastTheEndReadsAsAnEmptyElement)
{
    // The array's own count of 1 is valid and only the string's length is bad; 5 is one more than
    // the four bytes that follow.
    for (int32_t length : {-1, 0x7fffffff, 5})
    {
        SCOPED_TRACE(length);
        dynamic_array<uint8_t> bytes = Data(Cat({Le32(1), Le32(length), {'a', 'b', 'c', 'd'}}));
        MonoObject* holder = NewHolder();
        LogCapture log;
        EXPECT_TRUE(Read<false>(holder, bytes, {"strings"}));
        ScriptingArrayPtr strings = ArrayOf(holder, "strings");
        ASSERT_NE(strings, nullptr);
        // The damage stays within the element: the array keeps its length of 1 and the element is
        // an empty string, not null.
        ASSERT_EQ(Scripting::GetArrayLength(strings), 1);
        EXPECT_EQ(TestString(Scripting::GetArrayElementObject(strings, 0)), "");
    }
}

TEST_F(ArrayFieldsTest, TheTolerantReaderChecksStoredCountsToo)
{
    MonoObject* source = CallHolder("Filled");
    TypeTree tree;
    BuildTree(tree, source, {"ints"});
    // The smallest bad count here is 4, one more than the three ints that follow. The tree
    // describes the data correctly, so the count alone is at fault.
    for (int32_t count : {-1, 0x7fffffff, 4})
    {
        SCOPED_TRACE(count);
        dynamic_array<uint8_t> bytes = Data(Cat({Le32(count), Le32(1), Le32(2), Le32(3)}));
        MonoObject* holder = CallHolder("Filled");
        LogCapture log;
        EXPECT_TRUE(SafeRead(tree, bytes, holder, {"ints"}));
        ASSERT_NE(ArrayOf(holder, "ints"), nullptr);
        EXPECT_EQ(Scripting::GetArrayLength(ArrayOf(holder, "ints")), 0);
    }
}

TEST_F(ArrayFieldsTest, TheTolerantReaderLeavesAMissingFieldAndEmptiesOneWithoutArray)
{
    MonoObject* source = CallHolder("Filled");
    TypeTree tree;
    // The tree knows only "ints", so the three fields asked for below have no counterpart in the
    // stored data.
    BuildTree(tree, source, {"ints"});
    dynamic_array<uint8_t> bytes = Write(source, {"ints"});
    MonoObject* holder = CallHolder("Filled");
    EXPECT_FALSE(SafeRead(tree, bytes, holder, {"floats", "strings", "intList"}));
    // Both holders were filled alike, so equal text means that the missing fields kept their
    // values. A missing field does not count as corruption either.
    EXPECT_EQ(Describe(holder), Describe(source));

    // A stored "ints" that holds a plain int and no "Array".
    TypeTree plain;
    {
        // Built by hand, since BuildTree would describe "ints" as an array. The name matches the
        // field but the node has no "Array" child to read elements from.
        ProxyTransfer proxy(plain, 0, nullptr, 0);
        proxy.BeginTransfer("Base", "Holder", nullptr, 0);
        int32_t value = 5;
        proxy.Transfer(value, "ints");
        proxy.EndTransfer();
    }
    dynamic_array<uint8_t> five = Data(Le32(5));
    // Unlike a missing field, this one is emptied: its name was found, but no elements were. The
    // reader still does not report corruption.
    EXPECT_FALSE(SafeRead(plain, five, holder, {"ints"}));
    ASSERT_NE(ArrayOf(holder, "ints"), nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(ArrayOf(holder, "ints")), 0);
}

TEST_F(ArrayFieldsTest, TypeTreesNameElementsAndFlagAlignment)
{
    TypeTree tree;
    BuildTree(tree, nullptr, {"ints", "bytes", "bools", "sbytes", "chars", "strings", "cameras"});
    // One expected node, listed in depth-first order, with level as its depth below the root. A
    // byteSize of -1 stands at the nodes whose size is not fixed.
    struct Node
    {
        const char* name;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
        int level;
    };
    // The alignment flag sits in different places: bytes and bools have it on the field and on its
    // Array node, sbytes and chars on the field alone. In strings it is the Array inside each
    // element that has it, as each string is padded by itself.
    std::vector<Node> expected = {
        {"Base", "Holder", -1, 0, 0},
        {"ints", "vector", -1, 0x800, 1},
        {"Array", "Array", -1, 0, 2},
        {"size", "int", 4, 0, 3},
        {"data", "int", 4, 0, 3},
        {"bytes", "vector", -1, 0x800 | kAlignAfterFlag | kChildAlignsFlag, 1},
        {"Array", "Array", -1, kAlignAfterFlag, 2},
        {"size", "int", 4, 0, 3},
        {"data", "UInt8", 1, 0, 3},
        {"bools", "vector", -1, 0x900 | kAlignAfterFlag | kChildAlignsFlag, 1},
        {"Array", "Array", -1, kAlignAfterFlag, 2},
        {"size", "int", 4, 0, 3},
        {"data", "UInt8", 1, 0, 3},
        {"sbytes", "vector", -1, 0x800 | kAlignAfterFlag, 1},
        {"Array", "Array", -1, 0, 2},
        {"size", "int", 4, 0, 3},
        {"data", "SInt8", 1, 0, 3},
        {"chars", "vector", -1, 0x2000800 | kAlignAfterFlag, 1},
        {"Array", "Array", -1, 0, 2},
        {"size", "int", 4, 0, 3},
        {"data", "UInt16", 2, 0, 3},
        {"strings", "vector", -1, 0x800, 1},
        {"Array", "Array", -1, 0, 2},
        {"size", "int", 4, 0, 3},
        {"data", "string", -1, 0, 3},
        {"Array", "Array", -1, 1 | kAlignAfterFlag, 4},
        {"size", "int", 4, 1, 5},
        {"data", "char", 1, 1, 5},
        {"cameras", "vector", -1, 0x800, 1},
        {"Array", "Array", -1, 0, 2},
        {"size", "int", 4, 0, 3},
        {"data", "PPtr<$Camera>", 12, 0, 3},
        {"m_FileID", "int", 4, 1, 4},
        {"m_PathID", "SInt64", 8, 1, 4},
    };
    // The loop indexes both lists with the same i, so a differing node count has to end the test
    // here.
    ASSERT_EQ(tree.m_Nodes.size(), expected.size());
    // Nodes inside a field inherit its meta flags.
    uint32_t fieldFlags = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // A node at level 1 starts a new field and sets the flags that the nodes below it inherit,
        // less the two alignment flags. For chars 0x2000800 is passed on, so its "data" node,
        // listed with 0, is expected to have 0x2000800.
        if (expected[i].level == 1)
            fieldFlags = expected[i].metaFlags & ~uint32_t(kAlignAfterFlag | kChildAlignsFlag);
        else if (expected[i].level > 1)
            expected[i].metaFlags |= fieldFlags;
        SCOPED_TRACE(i);
        const TypeTreeNode& node = tree.GetNode(TypeTreeIterator(&tree, int(i)));
        TypeTreeIterator it(&tree, int(i));
        EXPECT_STREQ(it.Name(), expected[i].name);
        EXPECT_STREQ(it.Type(), expected[i].type);
        EXPECT_EQ(node.m_ByteSize, expected[i].byteSize);
        // kChildAlignsFlag is masked out on both sides, so the table entries that carry it do not
        // test it.
        EXPECT_EQ(node.m_MetaFlag & ~uint32_t(kChildAlignsFlag), expected[i].metaFlags & ~uint32_t(kChildAlignsFlag));
        EXPECT_EQ(node.m_Level, expected[i].level);
    }
}

TEST_F(ArrayFieldsTest, EnumElementsOverByteAndIntAreStoredOthersAreNot)
{
    bool has = false;
    SerializationCommand bytes = Command("byteEnums", kSerializeProxy, &has);
    EXPECT_TRUE(has);
    (void)bytes;
    LogCapture log;
    // An enum over short has no element converter and leaves a message naming the element type,
    // the field and the class.
    Command("shortEnums", kSerializeStreamedRead, &has);
    EXPECT_FALSE(has);
    EXPECT_TRUE(log.Contains("Unsupported enum type 'ScriptingTests.ArrayFields.ShortEnum[]' used for field "
                             "'shortEnums' in class 'Holder'"))
        << (log.Entries().empty() ? "" : log.Entries()[0].text);
    // Arrays of arrays and lists of lists have no element kind.
    log.Clear();
    // The log was cleared just before, so the count checked at the end covers these two fields
    // alone: nested collections are passed over silently, unlike the enum.
    Command("jagged", kSerializeStreamedRead, &has);
    EXPECT_FALSE(has);
    Command("listOfLists", kSerializeStreamedRead, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ArrayFieldsTest, ReferenceElementsTakeOnlyWrappersOfTheirClass)
{
    Quelt::GameObject& go = MakeObject("A", {});
    // The wrapper is fetched before the read, so the comparison below asks for this very object
    // and not just for some wrapper of the same transform.
    ScriptingObjectPtr transform = Scripting::ScriptingWrapperFor(&go.GetComponent<Transform>());
    ASSERT_NE(transform, nullptr);
    // Two stored references: the transform, then none.
    const std::vector<uint8_t> stored =
        Cat({Le32(2), Le32(go.GetComponent<Transform>().GetInstanceID()), Le32(0), Le32(0), Le32(0), Le32(0), Le32(0)});
    MonoObject* holder = NewHolder();
    // The data is 28 bytes: the count of 2, then two references of 12 bytes, each a 4-byte file ID
    // and an 8-byte path ID. The first file ID holds the transform's instance ID, and the second
    // reference is all zero.
    dynamic_array<uint8_t> bytes = Data(stored);
    EXPECT_FALSE(Read<false>(holder, bytes, {"components"}));
    ScriptingArrayPtr components = ArrayOf(holder, "components");
    ASSERT_NE(components, nullptr);
    ASSERT_EQ(Scripting::GetArrayLength(components), 2);
    EXPECT_EQ(Scripting::GetArrayElementObject(components, 0), transform);
    EXPECT_EQ(Scripting::GetArrayElementObject(components, 1), nullptr);
    // Written back, the same pair.
    EXPECT_EQ(Bytes(Write(holder, {"components"})), stored);

    // A stored transform does not go into a Camera array.
    dynamic_array<uint8_t> again = Data(stored);
    // The wrong class is no corruption: the array gets its two elements, and the one that does not
    // fit becomes null.
    EXPECT_FALSE(Read<false>(holder, again, {"cameras"}));
    ScriptingArrayPtr cameras = ArrayOf(holder, "cameras");
    ASSERT_NE(cameras, nullptr);
    ASSERT_EQ(Scripting::GetArrayLength(cameras), 2);
    EXPECT_EQ(Scripting::GetArrayElementObject(cameras, 0), nullptr);
    EXPECT_EQ(Scripting::GetArrayElementObject(cameras, 1), nullptr);
}

TEST_F(ArrayFieldsTest, ARemappingPassThatWritesBackGivesANullReferenceArrayAnEmptyOne)
{
    MonoObject* holder = NewHolder();
    // With false as the second argument the pass only looks at references, so it must leave the
    // null field as it is.
    RemapPPtrTransfer visiting(0, false);
    Run({"cameras"}, kSerializeRemap, visiting, holder);
    EXPECT_EQ(FieldSlot(holder, "cameras"), nullptr);
    // With true the pass writes references back, and then a null array or list field is replaced
    // by an empty one.
    RemapPPtrTransfer writing(0, true);
    Run({"cameras", "cameraList"}, kSerializeRemap, writing, holder);
    ASSERT_NE(ArrayOf(holder, "cameras"), nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(ArrayOf(holder, "cameras")), 0);
    MonoObject* list = static_cast<MonoObject*>(FieldSlot(holder, "cameraList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListCount(list), 0);
}

TEST_F(ArrayFieldsTest, TheCoreLibraryListLayoutIsFoundByName)
{
    EXPECT_TRUE(FindManagedListLayout());
    // The element class found through the list must be the same class object as the element class
    // of int[]. The two are compared by pointer, and the condition only keeps a null class away
    // from Mono.
    EXPECT_EQ(GetArrayOrListElementClass(Scripting::GetFieldClass(Field("intList"))),
              Scripting::GetFieldClass(Field("ints"))
                  ? gMono.mono_class_get_element_class(Scripting::GetFieldClass(Field("ints")))
                  : nullptr);
}
} // namespace
