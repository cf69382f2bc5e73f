/*
 * Checks the plain field converters against real managed objects, comparing exact stored bytes,
 * type tree text and the values that arrive after a read. Most cases write an object, then read
 * the bytes into another one through the plain, byte-swapping or tolerant reader; the tolerant one
 * needs a type tree described beforehand. Damaged lengths and counts are fed in by hand, and there
 * the read helpers are expected to return true, where a good stream gives false. Object arrays use
 * a fixture of their own, which puts a small array driver into the command lists. Each test first
 * skips itself when no scripting runtime is present and then loads the test assemblies.
 */
#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
typedef ManagedFieldsTest PlainFieldConvertersTest;

// The double's bytes in the machine's own order, which is what the non-swapping writer produces by
// copying the field.
FieldBytes PlainDoubleBytes(double value)
{
    FieldBytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

FieldBytes PlainConcat(std::initializer_list<FieldBytes> parts)
{
    FieldBytes all;
    for (const FieldBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(PlainFieldConvertersTest, BoolSByteIntDoubleAreWrittenInDeclarationOrderWithPadding)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("Primitives"));
    const FieldBytes bytes = Write(instance);
    // Three values of four bytes each and a double, 20 bytes in all. The sbyte -1 is FF followed
    // by zeros: the padding is not a sign extension.
    const FieldBytes expected = PlainConcat({{0x01, 0, 0, 0}, {0xFF, 0, 0, 0}, {0x07, 0, 0, 0}, PlainDoubleBytes(0.5)});
    EXPECT_EQ(bytes, expected);

    // The copy is given other values than the source first, so a field that the reader skipped
    // would show up as a mismatch.
    ScriptingObjectPtr copy = New(Class("Primitives"));
    Set<uint8_t>(copy, "flag", 0);
    Set<int8_t>(copy, "small", 5);
    Set<int32_t>(copy, "count", 0);
    Set<double>(copy, "half", 2.0);
    uint64_t consumed = 0;
    EXPECT_FALSE(Read<false>(bytes, copy, nullptr, &consumed));
    // Checks that the reader used up all the bytes. Padding that was written but not skipped would
    // leave some over.
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(Get<uint8_t>(copy, "flag"), 1);
    EXPECT_EQ(Get<int8_t>(copy, "small"), -1);
    EXPECT_EQ(Get<int32_t>(copy, "count"), 7);
    EXPECT_EQ(Get<double>(copy, "half"), 0.5);
}

// A bool field takes any non-zero stored byte as true and holds 1, by every
// reader: a managed bool of another byte fails "== true".
TEST_F(PlainFieldConvertersTest, AStoredBoolByteOtherThanZeroOrOneReadsAsOne)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr source = New(Class("Primitives"));
    TypeTree tree;
    Describe(source, tree);
    FieldBytes stored = Write(source);
    for (const uint8_t byte : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x02), uint8_t(0x80), uint8_t(0xFF)})
    {
        SCOPED_TRACE(int(byte));
        // The bool is the first declared field, so its byte is at offset 0; the rest of the stream
        // stays valid.
        stored[0] = byte;
        const uint8_t expected = byte != 0 ? 1 : 0;
        ScriptingObjectPtr plain = New(Class("Primitives"));
        EXPECT_FALSE(Read<false>(stored, plain));
        EXPECT_EQ(Get<uint8_t>(plain, "flag"), expected);
        ScriptingObjectPtr tolerant = New(Class("Primitives"));
        EXPECT_FALSE(ReadTolerantly(tree, stored, tolerant));
        EXPECT_EQ(Get<uint8_t>(tolerant, "flag"), expected);
        // The swapping reader leaves single bytes as they are.
        ScriptingObjectPtr swapped = New(Class("Primitives"));
        // Only the bool is looked at afterwards. The stream is not swapped, so the wider fields
        // come out reversed here: a count of 7 would read as 0x07000000.
        Read<true>(stored, swapped);
        EXPECT_EQ(Get<uint8_t>(swapped, "flag"), expected);
    }
}

TEST_F(PlainFieldConvertersTest, TheTypeTreeNamesWidthsFlagsAndByteOffsets)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("AllPrimitives"));
    TypeTree tree;
    Describe(instance, tree);
    // Builds the text that ends a field's line in the dump: its offset in the object with the top
    // bit set, so offset 0x10 gives "@0x80000010". The offset is asked of the runtime because the
    // runtime decides the object layout.
    auto offsetOf = [&](const char* field)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "@0x%x",
                      uint32_t(Scripting::GetFieldOffset(FieldOf(instance, field))) | 0x80000000u);
        return std::string(text);
    };
    const std::string dump = DumpTypeTree(tree.Root());
    struct Line
    {
        const char* field;
        const char* text;
    };
    // Same type name and width don't mean the same flags: letter and ushortValue are both UInt16
    // of 2 bytes but carry different flag values, since one is a char and the other a number. The
    // two enumerations appear as their underlying types.
    const Line lines[] = {
        {"letter", "  letter UInt16 2 0x2004800 "},
        {"octet", "  octet UInt8 1 0x4800 "},
        {"shortValue", "  shortValue SInt16 2 0x4800 "},
        {"ushortValue", "  ushortValue UInt16 2 0x4800 "},
        {"uintValue", "  uintValue unsigned int 4 0x800 "},
        {"longValue", "  longValue SInt64 8 0x800 "},
        {"ulongValue", "  ulongValue UInt64 8 0x800 "},
        {"single", "  single float 4 0x800 "},
        {"byteEnum", "  byteEnum UInt8 1 0x4800 "},
        {"intEnum", "  intEnum int 4 0x800 "},
        {"text", "  text string -1 0x8800 "},
    };
    // The newline is part of the searched text, so the offset has to match to its last digit and
    // not just as the beginning of a longer one.
    for (const Line& line : lines)
        EXPECT_NE(dump.find(std::string(line.text) + offsetOf(line.field) + "\n"), std::string::npos)
            << line.field << " in\n"
            << dump;
    // A string's own children: an array node with a 32-bit size and one-byte characters, the same
    // layout the streamed string converter uses.
    EXPECT_NE(dump.find("    Array Array -1 0x4801\n      size int 4 0x801\n      data char 1 0x801\n"),
              std::string::npos)
        << dump;

    // The bool has the type name and width of a byte but not the same flags as octet above.
    TypeTree primitives;
    Describe(New(Class("Primitives")), primitives);
    EXPECT_NE(DumpTypeTree(primitives.Root()).find("  flag UInt8 1 0x4900 "), std::string::npos)
        << DumpTypeTree(primitives.Root());
}

TEST_F(PlainFieldConvertersTest, EveryPrimitiveRoundTripsAndAByteSwappedCopyReadsTheSame)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr source = New(Class("AllPrimitives"));
    // Also the reference for the other readers: the tolerant one reads these bytes as they are,
    // the swapping one reads a reversed copy.
    FieldBytes bytes = Write(source);
    TypeTree tree;
    Describe(source, tree);

    auto check = [&](ScriptingObjectPtr copy, const char* what)
    {
        EXPECT_EQ(Get<uint16_t>(copy, "letter"), 'A') << what;
        EXPECT_EQ(Get<uint8_t>(copy, "octet"), 200) << what;
        EXPECT_EQ(Get<int16_t>(copy, "shortValue"), -2) << what;
        EXPECT_EQ(Get<uint16_t>(copy, "ushortValue"), 65000) << what;
        EXPECT_EQ(Get<uint32_t>(copy, "uintValue"), 4000000000u) << what;
        EXPECT_EQ(Get<int64_t>(copy, "longValue"), -5000000000) << what;
        EXPECT_EQ(Get<uint64_t>(copy, "ulongValue"), 18000000000000000000ull) << what;
        EXPECT_EQ(Get<float>(copy, "single"), 1.5f) << what;
        EXPECT_EQ(Get<uint8_t>(copy, "byteEnum"), 3) << what;
        EXPECT_EQ(Get<int32_t>(copy, "intEnum"), 2) << what;
        EXPECT_EQ(GetString(copy, "text"), "hello") << what;
    };
    auto blank = [&]
    {
        // Allocated without running the constructor, so the class's initial values are absent and
        // every value checked must have come from the stream.
        ScriptingObjectPtr copy = Scripting::NewManagedObject(Class("AllPrimitives"));
        return copy;
    };

    ScriptingObjectPtr streamed = blank();
    EXPECT_FALSE(Read<false>(bytes, streamed));
    check(streamed, "streamed");

    ScriptingObjectPtr tolerant = blank();
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    check(tolerant, "tolerant");

    FieldBytes swapped = bytes;
    // The tree tells the swapper where each value starts and how wide it is, so an eight-byte
    // value is reversed as one unit and single bytes stay put.
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
    // Makes sure the swap changed something; otherwise the read below would not be testing swapped
    // data at all.
    EXPECT_NE(swapped, bytes);
    ScriptingObjectPtr other = blank();
    uint64_t consumed = 0;
    EXPECT_FALSE(Read<true>(swapped, other, nullptr, &consumed));
    EXPECT_EQ(consumed, swapped.size());
    check(other, "byte-swapped");
}

TEST_F(PlainFieldConvertersTest, ANullStringIsWrittenAsLengthZeroAndReadBackEmpty)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("Strings"));
    // The case depends on the field really being null before the write, not merely empty.
    ASSERT_EQ(Get<ScriptingStringPtr>(instance, "text"), nullptr);
    const FieldBytes bytes = Write(instance);
    // The null string is just its four length bytes. The second string follows at once: length 1,
    // the character and three bytes of padding.
    EXPECT_EQ(bytes, (FieldBytes{0, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0}));

    ScriptingObjectPtr copy = Scripting::NewManagedObject(Class("Strings"));
    Read<false>(bytes, copy);
    // Null is not preserved: a stored length of 0 makes an empty string object.
    ASSERT_NE(Get<ScriptingStringPtr>(copy, "text"), nullptr);
    EXPECT_EQ(GetString(copy, "text"), "");
    EXPECT_EQ(GetString(copy, "other"), "x");
}

TEST_F(PlainFieldConvertersTest, AStringIsWrittenUpToItsFirstZeroCharacter)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // Length 1, the character before the zero and its padding, then the next field's value 6. That
    // 6 stands right after the padding shows that the rest of the string took no room.
    EXPECT_EQ(Write(New(Class("StringWithZero"))), (FieldBytes{1, 0, 0, 0, 'a', 0, 0, 0, 6, 0, 0, 0}));
}

TEST_F(PlainFieldConvertersTest, TolerantReadingLeavesAStringThatIsNotStoredAsItWas)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // This class has only the field other, so the tree made from it has no node named text.
    ScriptingObjectPtr stored = New(Class("OtherOnly"));
    TypeTree tree;
    Describe(stored, tree);
    ScriptingObjectPtr instance = New(Class("Strings"));
    EXPECT_FALSE(ReadTolerantly(tree, Write(stored), instance));
    // The reader must leave the missing field null. Storing an empty string here would mean that a
    // failed lookup was taken for a read.
    EXPECT_EQ(Get<ScriptingStringPtr>(instance, "text"), nullptr);
    EXPECT_EQ(GetString(instance, "other"), "y");
}

// Lengths that no stream of this size can hold read as empty strings and mark
// the stream corrupted, before anything is allocated for them.
TEST_F(PlainFieldConvertersTest, StringLengthsPastTheDataReadAsEmpty)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Case
    {
        const char* name;
        int32_t length;
    };
    // Four bytes of text follow the length; the second string's length is
    // never reached.
    const Case cases[] = {{"minus one", -1}, {"2^31 - 1", INT_MAX}, {"one past the end", 5}};
    for (const Case& c : cases)
    {
        FieldBytes bytes(4);
        std::memcpy(bytes.data(), &c.length, 4);
        bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
        ScriptingObjectPtr instance = New(Class("Strings"));
        LogCapture log;
        // The read must report the bad stream and still finish, leaving an empty string and not
        // null.
        EXPECT_TRUE(Read<false>(bytes, instance)) << c.name;
        ASSERT_NE(Get<ScriptingStringPtr>(instance, "text"), nullptr) << c.name;
        EXPECT_EQ(GetString(instance, "text"), "") << c.name;

        // The same through the byte-swapping reader.
        int32_t swappedLength = int32_t(__builtin_bswap32(uint32_t(c.length)));
        // Only the length is reversed; the text bytes are single and stay as they are. The
        // swapping reader turns the length back, so it meets the same bad value: 5 is stored as 00
        // 00 00 05.
        std::memcpy(bytes.data(), &swappedLength, 4);
        EXPECT_TRUE(Read<true>(bytes, instance)) << c.name;
        EXPECT_EQ(GetString(instance, "text"), "") << c.name;
    }
}

TEST_F(PlainFieldConvertersTest, ANullNestedObjectIsWrittenAsAFreshlyConstructedOne)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("WithNested"));
    ASSERT_EQ(Get<ScriptingObjectPtr>(instance, "holder"), nullptr);
    const FieldBytes bytes = Write(instance);
    // The new holder's fields come first: inner 5, then the label's length 4 and "made", which
    // needs no padding as it fills four bytes. The last four bytes are the owner's tail, 3.
    EXPECT_EQ(bytes, (FieldBytes{5, 0, 0, 0, 4, 0, 0, 0, 'm', 'a', 'd', 'e', 3, 0, 0, 0}));
    ScriptingObjectPtr holder = Get<ScriptingObjectPtr>(instance, "holder");
    ASSERT_NE(holder, nullptr) << "the field keeps the new object";
    EXPECT_EQ(Get<int32_t>(holder, "inner"), 5);

    TypeTree tree;
    // Uses a new object whose holder is still null, as the write above has filled in the first
    // one.
    Describe(New(Class("WithNested")), tree);
    const std::string dump = DumpTypeTree(tree.Root());
    EXPECT_NE(dump.find("  holder Holder -1 0x8800\n    inner int 4 0x800"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    label string -1 0x8800"), std::string::npos) << dump;

    FieldBytes changed = bytes;
    // Changes the low byte of inner to a value the constructor doesn't give, so 42 in the copy can
    // only have been read.
    changed[0] = 42;
    // Allocated without a constructor, so holder is null and the read has to make the object
    // before it can fill it.
    ScriptingObjectPtr copy = Scripting::NewManagedObject(Class("WithNested"));
    EXPECT_FALSE(Read<false>(changed, copy));
    EXPECT_EQ(Get<int32_t>(Get<ScriptingObjectPtr>(copy, "holder"), "inner"), 42);
    EXPECT_EQ(GetString(Get<ScriptingObjectPtr>(copy, "holder"), "label"), "made");
    EXPECT_EQ(Get<int32_t>(copy, "tail"), 3);
}

TEST_F(PlainFieldConvertersTest, ANestedStructIsReadInPlace)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    // Native counterpart of the managed struct, used to copy both floats in or out of the field at
    // once.
    struct Pt
    {
        float x, y;
    };
    ScriptingObjectPtr instance = New(Class("WithStruct"));
    Set<int32_t>(instance, "a", 1);
    Set<Pt>(instance, "p", Pt{2.0f, 3.0f});
    Set<int32_t>(instance, "b", 4);
    const FieldBytes bytes = Write(instance);
    // Four values of four bytes: a, the struct's x and y, then b. The struct adds no header or
    // padding of its own.
    FieldBytes expected(16);
    const int32_t one = 1, four = 4;
    const float two = 2.0f, three = 3.0f;
    std::memcpy(&expected[0], &one, 4);
    std::memcpy(&expected[4], &two, 4);
    std::memcpy(&expected[8], &three, 4);
    std::memcpy(&expected[12], &four, 4);
    EXPECT_EQ(bytes, expected);

    ScriptingObjectPtr copy = New(Class("WithStruct"));
    EXPECT_FALSE(Read<false>(bytes, copy));
    const Pt p = Get<Pt>(copy, "p");
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 3.0f);
    // The field after the struct shows that the reader went on at the right place.
    EXPECT_EQ(Get<int32_t>(copy, "b"), 4);

    TypeTree tree;
    Describe(instance, tree);
    ScriptingObjectPtr tolerant = Scripting::NewManagedObject(Class("WithStruct"));
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    EXPECT_EQ(Get<Pt>(tolerant, "p").y, 3.0f);
}

// Script components move their managed fields after their engine fields,
// through the list cached on their script cache.
TEST_F(PlainFieldConvertersTest, AScriptComponentStoresItsFieldsAfterItsEngineFields)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* script = CreateMonoScriptForClass(Class("Primitives"));
    m_Objects.push_back(script);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(script));
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    // 11 is not the value the class starts with, so finding it in the copy proves that the field
    // was stored and read.
    Set<int32_t>(behaviour->GetInstance(), "count", 11);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*behaviour);
    const FieldBytes fields = PlainConcat({{0x01, 0, 0, 0}, {0xFF, 0, 0, 0}, {11, 0, 0, 0}, PlainDoubleBytes(0.5)});
    ASSERT_GE(bytes.size(), fields.size());
    // Only the end of the data is compared, because what the engine fields before it hold is not
    // this test's subject.
    EXPECT_EQ(FieldBytes(bytes.end() - fields.size(), bytes.end()), fields);
    ASSERT_NE(behaviour->GetScriptCache(), nullptr);
    EXPECT_NE(behaviour->GetScriptCache()->m_SerializationCache.load(), nullptr) << "the lists are cached";

    MonoBehaviour* copy = Make<MonoBehaviour>();
    ReadObjectBytes(bytes, *copy);
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_EQ(Get<int32_t>(copy->GetInstance(), "count"), 11);

    TypeTree tree;
    // Describes the component through its own transfer method, so the managed fields should appear
    // in the same tree as the engine fields.
    ProxyTransfer proxy(tree, 0, behaviour, int(sizeof(MonoBehaviour)));
    behaviour->VirtualRedirectTransfer(proxy);
    const std::string dump = DumpTypeTree(tree.Root());
    char countLine[64];
    std::snprintf(countLine, sizeof(countLine), "  count int 4 0x800 @0x%x\n",
                  uint32_t(Scripting::GetFieldOffset(FieldOf(behaviour->GetInstance(), "count"))) | 0x80000000u);
    EXPECT_NE(dump.find(countLine), std::string::npos) << dump;

    // Changed after the tree was made: the tree holds the layout and not the values, so it still
    // fits the new bytes, and 12 can't come from the earlier write.
    Set<int32_t>(behaviour->GetInstance(), "count", 12);
    MonoBehaviour* tolerant = Make<MonoBehaviour>();
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, WriteObjectBytes(*behaviour), *tolerant).corrupted);
    ASSERT_NE(tolerant->GetInstance(), nullptr);
    EXPECT_EQ(Get<int32_t>(tolerant->GetInstance(), "count"), 12);
}

// ---------------------------------------------------------------------------
// Object arrays, through a plain array driver of the tests' own: the field's
// array and length in, the array out when the element converter replaced it.

void ObjectArrayTestDriver(const SerializationCommand& command, CommandRunState& state)
{
    // In a type-tree build the instance may have no data; the slot is then null, and the driver
    // neither loads nor stores anything.
    void* slot = state.instance.data ? state.instance.FieldAddress(command.fieldOffset) : nullptr;
    ScriptingArrayPtr array = slot ? *static_cast<ScriptingArrayPtr*>(slot) : nullptr;
    // A null array gets the count -1, which differs from any valid stored count. That is why
    // reading a count of 0 into a null field makes an empty array.
    ManagedArrayHandle handle{array, array ? int32_t(Scripting::GetArrayLength(array)) : -1};
    // The handle lives on this function's stack, so the previous one is put back before returning;
    // the state must not keep a pointer to it, and an enclosing array needs its own handle again.
    ManagedArrayHandle* outer = state.array;
    state.array = &handle;
    command.elementConverter(command, state);
    state.array = outer;
    // Stores only when the converter put another array into the handle. Elements read into the old
    // array are already where they belong.
    if (slot && handle.array != array)
        gMono.mono_gc_wbarrier_generic_store(slot, reinterpret_cast<ScriptingObjectPtr>(handle.array));
}

// Fixture that builds command lists with the tests' array driver and runs them directly on an
// object, without a component around it. Each helper asks for the list of its own transfer kind,
// since the converters in a list fit only one kind.
class ObjectArrayConvertersTest : public ManagedFieldsTest
{
protected:
    static SerializationCommandList ListWithTestDriver(ScriptingClassPtr klass, SerializationTransferKind kind)
    {
        // The builder state keeps a pointer to the entry, so the table is static and outlives the
        // call. The entry is filled anew from the standard builder each time, and then only its
        // array driver is exchanged.
        static SerializationKindBuilder builders[kSerializeTransferKindCount];
        builders[kind] = GetSerializationKindBuilder(kind);
        builders[kind].arrayDriver = &ObjectArrayTestDriver;
        SerializationCommandList list;
        SerializationBuilderState state;
        state.klass = klass;
        state.kind = &builders[kind];
        BuildSerializationCommands(state, list, false);
        return list;
    }
    static ScriptingInstanceRef Root(ScriptingObjectPtr instance)
    {
        // The leading 1 marks the instance as an object and not as a struct stored in place.
        return ScriptingInstanceRef{1, instance, gMono.mono_object_get_class(instance)};
    }
    static FieldBytes WriteArrays(ScriptingObjectPtr instance)
    {
        const SerializationCommandList list =
            ListWithTestDriver(gMono.mono_object_get_class(instance), kSerializeStreamedWrite);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter backEnd(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        RunSerializationCommands(list.commands, &writer, Root(instance));
        // Finishing comes before the bytes are copied out, because the cached writer may still
        // hold data that has not reached the array.
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        return FieldBytes(data.begin(), data.end());
    }
    template <bool kSwap> static bool ReadArrays(const FieldBytes& bytes, ScriptingObjectPtr instance)
    {
        const SerializationCommandList list = ListWithTestDriver(
            gMono.mono_object_get_class(instance), kSwap ? kSerializeSwappedRead : kSerializeStreamedRead);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, data.size());
        RunSerializationCommands(list.commands, &reader, Root(instance));
        cache.FinishReading();
        // True when some read asked for more than the data held, which is how the tests detect a
        // rejected count.
        return cache.IsOutOfBounds();
    }
    static void DescribeArrays(ScriptingObjectPtr instance, TypeTree& tree)
    {
        const SerializationCommandList list =
            ListWithTestDriver(gMono.mono_object_get_class(instance), kSerializeProxy);
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        // The root node is opened by hand, as no engine object does it here. ReadArraysTolerantly
        // looks for the same name and type, so the two must be changed together.
        proxy.BeginTransfer("Base", "WithObjectArray", nullptr, 0);
        RunSerializationCommands(list.commands, &proxy, Root(instance));
        proxy.EndTransfer();
    }
    static bool ReadArraysTolerantly(const TypeTree& tree, const FieldBytes& bytes, ScriptingObjectPtr instance)
    {
        const SerializationCommandList list =
            ListWithTestDriver(gMono.mono_object_get_class(instance), kSerializeSafeRead);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(data.size()), 0, kMemTempAlloc).StartReading(backEnd, 0, data.size());
        // The commands run only inside an opened root. If the root isn't found the object stays
        // untouched, and the caller's value checks fail.
        if (reader.BeginTransfer("Base", "WithObjectArray", nullptr, true) != 0)
        {
            RunSerializationCommands(list.commands, &reader, Root(instance));
            reader.EndTransfer();
        }
        reader.GetCachedReader().FinishReading();
        return reader.IsCorrupted();
    }
    static ScriptingArrayPtr Items(ScriptingObjectPtr instance) { return Get<ScriptingArrayPtr>(instance, "items"); }
    static int32_t ItemId(ScriptingObjectPtr instance, size_t i)
    {
        ScriptingObjectPtr item = Scripting::GetArrayElementObject(Items(instance), i);
        // A null element gives -999, an id the tests don't use, so it fails a comparison and
        // doesn't crash the run.
        return item ? Get<int32_t>(item, "id") : -999;
    }
    static void SetItems(ScriptingObjectPtr instance, int count, bool leaveLastNull)
    {
        // The array is made by managed code of the test class. Its elements get the ids 10, 11, 12
        // and so on, and the last slot can be left null on request.
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(Class("WithObjectArray"), "MakeItems", 2));
        invoker.Arguments().AddInt(count);
        invoker.Arguments().AddBoolean(leaveLastNull);
        MonoException* exception = nullptr;
        gMono.mono_field_set_value(instance, FieldOf(instance, "items"), invoker.Invoke(&exception));
    }
};

TEST_F(ObjectArrayConvertersTest, ElementsAreWrittenAfterTheirCountAndNullClassElementsAreReplaced)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("WithObjectArray"));
    SetItems(instance, 3, true);
    const FieldBytes bytes = WriteArrays(instance);
    // items: 3, 10, 11, 0 (the new element); points: null, 0; tail 8.
    EXPECT_EQ(bytes, (FieldBytes{3, 0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}));
    // Writing changes the source: the object made for the null slot is stored into the array, with
    // the id 0 that was also written.
    EXPECT_EQ(ItemId(instance, 2), 0) << "the null element became a new object";
}

TEST_F(ObjectArrayConvertersTest, ReadingAnotherCountMakesANewArrayOfNewElements)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr source = New(Class("WithObjectArray"));
    SetItems(source, 3, false);
    const FieldBytes bytes = WriteArrays(source);

    ScriptingObjectPtr shorter = New(Class("WithObjectArray"));
    // Two elements against three stored ones, so the array can't be reused and must be replaced.
    SetItems(shorter, 2, false);
    EXPECT_FALSE(ReadArrays<false>(bytes, shorter));
    ASSERT_EQ(Scripting::GetArrayLengthSafe(Items(shorter)), 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ItemId(shorter, i), int32_t(10 + i));
    ASSERT_NE(Get<ScriptingArrayPtr>(shorter, "points"), nullptr) << "a stored count of 0 gives a new empty array";
    // The source's points were null and were written as count 0, which comes back as an empty
    // array.
    EXPECT_EQ(Scripting::GetArrayLength(Get<ScriptingArrayPtr>(shorter, "points")), 0);
    EXPECT_EQ(Get<int32_t>(shorter, "tail"), 8);

    ScriptingObjectPtr swapped = New(Class("WithObjectArray"));
    FieldBytes other = bytes;
    // Works without a type tree because all values in this stream are four bytes wide: the two
    // counts, the three ids and the tail. A narrower or wider field would need its own step.
    for (size_t i = 0; i + 4 <= other.size(); i += 4)
        std::reverse(other.begin() + long(i), other.begin() + long(i) + 4);
    EXPECT_FALSE(ReadArrays<true>(other, swapped));
    ASSERT_EQ(Scripting::GetArrayLengthSafe(Items(swapped)), 3);
    EXPECT_EQ(ItemId(swapped, 2), 12);
}

TEST_F(ObjectArrayConvertersTest, StructElementsAreReadInPlace)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Pt
    {
        float x, y;
    };
    // Built by hand: no items, then two points, their four floats and the tail, 28 bytes in all.
    FieldBytes bytes = {0, 0, 0, 0, 2, 0, 0, 0};
    const float values[] = {1.0f, 2.0f, 3.0f, 4.0f};
    bytes.resize(8 + sizeof(values));
    std::memcpy(&bytes[8], values, sizeof(values));
    bytes.insert(bytes.end(), {9, 0, 0, 0});
    ScriptingObjectPtr instance = New(Class("WithObjectArray"));
    EXPECT_FALSE(ReadArrays<false>(bytes, instance));
    ScriptingArrayPtr points = Get<ScriptingArrayPtr>(instance, "points");
    ASSERT_EQ(Scripting::GetArrayLengthSafe(points), 2);
    // The elements lie one after another without gaps, so a pointer to the first can be indexed
    // like a native array; stored[1].y is the fourth float, 4.
    const Pt* stored = static_cast<const Pt*>(Scripting::GetArrayElementPtr(points, 0, sizeof(Pt)));
    EXPECT_EQ(stored[0].x, 1.0f);
    EXPECT_EQ(stored[1].y, 4.0f);
    EXPECT_EQ(Get<int32_t>(instance, "tail"), 9);
}

TEST_F(ObjectArrayConvertersTest, TheTypeTreeNamesTheElementClassAndGenericMonoElements)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("WithObjectArray"));
    SetItems(instance, 2, false);
    TypeTree tree;
    DescribeArrays(instance, tree);
    const std::string dump = DumpTypeTree(tree.Root());
    // Two items still give a single data node, since the tree describes one element and not the
    // content. The node's size 4 is that of its only field, id.
    EXPECT_NE(dump.find("  items I -1 0x800\n    Array Array -1 0x800\n      size int 4 0x800\n"
                        "      data Generic Mono 4 0x800\n        id int 4 0x800\n"),
              std::string::npos)
        << dump;
    // The points array is null in this object and is described all the same.
    EXPECT_NE(dump.find("  points Pt -1 0x800\n"), std::string::npos) << dump;

    ScriptingObjectPtr copy = New(Class("WithObjectArray"));
    // Reading back through this tree shows that the tolerant reader accepts element nodes named
    // "Generic Mono".
    EXPECT_FALSE(ReadArraysTolerantly(tree, WriteArrays(instance), copy));
    ASSERT_EQ(Scripting::GetArrayLengthSafe(Items(copy)), 2);
    EXPECT_EQ(ItemId(copy, 1), 11);
    EXPECT_EQ(Get<int32_t>(copy, "tail"), 8);
}

// Counts that the bytes left cannot hold read as empty arrays and mark the
// stream corrupted, before any managed array is made for them.
TEST_F(ObjectArrayConvertersTest, ElementCountsPastTheDataReadAsEmpty)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    struct Case
    {
        const char* name;
        int32_t count;
    };
    // Four bytes follow the count and an element is taken to need at least one, so 5 is the first
    // count that can't fit. The other two cover a negative and a very large count.
    const Case cases[] = {{"minus one", -1}, {"2^31 - 1", INT_MAX}, {"one past the end", 5}};
    for (const Case& c : cases)
    {
        FieldBytes bytes(4);
        std::memcpy(bytes.data(), &c.count, 4);
        bytes.insert(bytes.end(), {1, 0, 0, 0});
        ScriptingObjectPtr instance = New(Class("WithObjectArray"));
        // The bad count must be reported, while the read still ends normally and leaves no
        // elements behind.
        EXPECT_TRUE(ReadArrays<false>(bytes, instance)) << c.name;
        EXPECT_EQ(Scripting::GetArrayLengthSafe(Items(instance)), 0) << c.name;
    }
}
} // namespace
