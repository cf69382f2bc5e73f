#include "Runtime/Mono/Serialization/ManagedFieldsForTests.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
typedef ManagedFieldsTest PlainFieldConvertersTest;

FieldBytes DoubleBytes(double value)
{
    FieldBytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

FieldBytes Concat(std::initializer_list<FieldBytes> parts)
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
    const FieldBytes expected =
        Concat({{0x01, 0, 0, 0}, {0xFF, 0, 0, 0}, {0x07, 0, 0, 0}, DoubleBytes(0.5)});
    EXPECT_EQ(bytes, expected);

    ScriptingObjectPtr copy = New(Class("Primitives"));
    Set<uint8_t>(copy, "flag", 0);
    Set<int8_t>(copy, "small", 5);
    Set<int32_t>(copy, "count", 0);
    Set<double>(copy, "half", 2.0);
    uint64_t consumed = 0;
    EXPECT_FALSE(Read<false>(bytes, copy, nullptr, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(Get<uint8_t>(copy, "flag"), 1);
    EXPECT_EQ(Get<int8_t>(copy, "small"), -1);
    EXPECT_EQ(Get<int32_t>(copy, "count"), 7);
    EXPECT_EQ(Get<double>(copy, "half"), 0.5);
}

TEST_F(PlainFieldConvertersTest, TheTypeTreeNamesWidthsFlagsAndByteOffsets)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr instance = New(Class("AllPrimitives"));
    TypeTree tree;
    Describe(instance, tree);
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
    for (const Line& line : lines)
        EXPECT_NE(dump.find(std::string(line.text) + offsetOf(line.field) + "\n"), std::string::npos)
            << line.field << " in\n"
            << dump;
    EXPECT_NE(dump.find("    Array Array -1 0x4801\n      size int 4 0x801\n      data char 1 0x801\n"),
              std::string::npos)
        << dump;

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
    TypeTreeByteSwapper(swapped).SwapChildren(tree.Root());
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
    ASSERT_EQ(Get<ScriptingStringPtr>(instance, "text"), nullptr);
    const FieldBytes bytes = Write(instance);
    EXPECT_EQ(bytes, (FieldBytes{0, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0}));

    ScriptingObjectPtr copy = Scripting::NewManagedObject(Class("Strings"));
    Read<false>(bytes, copy);
    ASSERT_NE(Get<ScriptingStringPtr>(copy, "text"), nullptr);
    EXPECT_EQ(GetString(copy, "text"), "");
    EXPECT_EQ(GetString(copy, "other"), "x");
}

TEST_F(PlainFieldConvertersTest, AStringIsWrittenUpToItsFirstZeroCharacter)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    EXPECT_EQ(Write(New(Class("StringWithZero"))), (FieldBytes{1, 0, 0, 0, 'a', 0, 0, 0, 6, 0, 0, 0}));
}

TEST_F(PlainFieldConvertersTest, TolerantReadingLeavesAStringThatIsNotStoredAsItWas)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    ScriptingObjectPtr stored = New(Class("OtherOnly"));
    TypeTree tree;
    Describe(stored, tree);
    ScriptingObjectPtr instance = New(Class("Strings"));
    EXPECT_FALSE(ReadTolerantly(tree, Write(stored), instance));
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
        EXPECT_TRUE(Read<false>(bytes, instance)) << c.name;
        ASSERT_NE(Get<ScriptingStringPtr>(instance, "text"), nullptr) << c.name;
        EXPECT_EQ(GetString(instance, "text"), "") << c.name;

        // The same through the byte-swapping reader.
        int32_t swappedLength = int32_t(__builtin_bswap32(uint32_t(c.length)));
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
    EXPECT_EQ(bytes, (FieldBytes{5, 0, 0, 0, 4, 0, 0, 0, 'm', 'a', 'd', 'e', 3, 0, 0, 0}));
    ScriptingObjectPtr holder = Get<ScriptingObjectPtr>(instance, "holder");
    ASSERT_NE(holder, nullptr) << "the field keeps the new object";
    EXPECT_EQ(Get<int32_t>(holder, "inner"), 5);

    TypeTree tree;
    Describe(New(Class("WithNested")), tree);
    const std::string dump = DumpTypeTree(tree.Root());
    EXPECT_NE(dump.find("  holder Holder -1 0x8800\n    inner int 4 0x800"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    label string -1 0x8800"), std::string::npos) << dump;

    FieldBytes changed = bytes;
    changed[0] = 42;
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
    struct Pt
    {
        float x, y;
    };
    ScriptingObjectPtr instance = New(Class("WithStruct"));
    Set<int32_t>(instance, "a", 1);
    Set<Pt>(instance, "p", Pt{2.0f, 3.0f});
    Set<int32_t>(instance, "b", 4);
    const FieldBytes bytes = Write(instance);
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
    EXPECT_EQ(Get<int32_t>(copy, "b"), 4);

    TypeTree tree;
    Describe(instance, tree);
    ScriptingObjectPtr tolerant = Scripting::NewManagedObject(Class("WithStruct"));
    EXPECT_FALSE(ReadTolerantly(tree, bytes, tolerant));
    EXPECT_EQ(Get<Pt>(tolerant, "p").y, 3.0f);
}
} // namespace
