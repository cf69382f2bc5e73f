/*
 * Checks the writer by comparing its rendered text with exact strings, so member order, spacing,
 * escapes and number format are all pinned. The usual path is a fresh JsonDocumentWrite, some
 * Transfer calls on local values, and JsonWriteRender to get a std::string. Small types in the
 * unnamed namespace supply the versioned, empty and 64-bit cases that several tests share. Other
 * tests look behind the text: at node addresses, the meta flag stack, the error log and the
 * allocator that owns the storage.
 */
#include "Runtime/Json/JsonDocumentWrite.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Uses the size and not just c_str(), so a stray zero byte in the output would show up as a
// mismatch instead of cutting the text short.
std::string JsonWriteRender(const JsonDocumentWrite& writer, bool prettyPrint = false)
{
    QueltStr text;
    writer.OutputToString(text, prettyPrint);
    return std::string(text.c_str(), text.size());
}

// A type with a version and one float member.
struct JsonWriteVersioned
{
    float x = 1.0f;
    static const char* GetTypeString() { return "JsonWriteVersioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // SetVersion adds its member straight to the current object, so calling it before x is
        // what puts "serializedVersion" first.
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
    }
};

// A type that moves nothing.
struct JsonWriteEmpty
{
    static const char* GetTypeString() { return "JsonWriteEmpty"; }
    // With no member moved, the "{}" comes from TransferValue, which calls GetCurrentNode before
    // it runs the type's transfer.
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

// A type holding a 64-bit member, for flags set on the enclosing member.
struct JsonWriteWide
{
    // All eight bytes of -1 are ff, so its hex text is the same in either byte order.
    int64_t id = -1;
    static const char* GetTypeString() { return "JsonWriteWide"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(id, "id"); }
};

// Takes the value by copy because Transfer needs an lvalue, which lets the table below pass
// literals.
template <class T> std::string JsonWriteOne(T value, uint32_t metaFlags = 0)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(value, "v", metaFlags);
    return JsonWriteRender(writer);
}

struct JsonWriteNumberCase
{
    const char* what;
    std::function<std::string()> write;
    const char* expected; // the value in {"v":...}
};
} // namespace

TEST(JsonDocumentWrite, PrimitiveMembersRenderByTheirKindAndLayout)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Floats are widened to double before printing, so 0.1f shows the digits of its nearest
    // double, 0.10000000149011612. The powers of ten sit on both sides of RapidJSON's switch to
    // exponents: 1e20 and 0.000001 are spelled out, 1e21 and 1e-7 are not. The 8 and 16-bit
    // integers go through the 32-bit writes, and their limits show that sign and range survive.
    const std::vector<JsonWriteNumberCase> cases = {
        {"float 0.1 keeps its exact value", [] { return JsonWriteOne(0.1f); }, "0.10000000149011612"},
        {"float 1", [] { return JsonWriteOne(1.0f); }, "1.0"},
        {"float 1e-5 below 0.0001", [] { return JsonWriteOne(1e-5f); }, "0.000009999999747378752"},
        {"double 1e20 spelled out", [] { return JsonWriteOne(1e20); }, "100000000000000000000.0"},
        {"double 1e21 with exponent", [] { return JsonWriteOne(1e21); }, "1e21"},
        {"double 1e-7 with exponent", [] { return JsonWriteOne(1e-7); }, "1e-7"},
        {"double 0.000001 spelled out", [] { return JsonWriteOne(0.000001); }, "0.000001"},
        {"double 1.5e-7", [] { return JsonWriteOne(1.5e-7); }, "1.5e-7"},
        {"double 1e300", [] { return JsonWriteOne(1e300); }, "1e300"},
        {"double 123.456", [] { return JsonWriteOne(123.456); }, "123.456"},
        {"double 100", [] { return JsonWriteOne(100.0); }, "100.0"},
        {"double -2.5", [] { return JsonWriteOne(-2.5); }, "-2.5"},
        {"double negative zero", [] { return JsonWriteOne(-0.0); }, "0.0"},
        {"float negative zero", [] { return JsonWriteOne(-0.0f); }, "0.0"},
        {"double NaN", [nan] { return JsonWriteOne(nan); }, "null"},
        {"double infinity", [inf] { return JsonWriteOne(inf); }, "null"},
        {"float minus infinity", [] { return JsonWriteOne(-std::numeric_limits<float>::infinity()); }, "null"},
        {"UInt8 200", [] { return JsonWriteOne(uint8_t(200)); }, "200"},
        {"SInt8 -3", [] { return JsonWriteOne(int8_t(-3)); }, "-3"},
        {"SInt16 -32768", [] { return JsonWriteOne(int16_t(-32768)); }, "-32768"},
        {"UInt16 65535", [] { return JsonWriteOne(uint16_t(65535)); }, "65535"},
        {"int -5", [] { return JsonWriteOne(int32_t(-5)); }, "-5"},
        {"unsigned int 4000000000", [] { return JsonWriteOne(uint32_t(4000000000u)); }, "4000000000"},
        {"SInt64 -1", [] { return JsonWriteOne(int64_t(-1)); }, "-1"},
        {"SInt64 -1 as hex", [] { return JsonWriteOne(int64_t(-1), kJsonHex64Flag); }, "\"ffffffffffffffff\""},
        {"UInt64 1 as hex, low byte first", [] { return JsonWriteOne(uint64_t(1), kJsonHex64Flag); },
         "\"0100000000000000\""},
        {"SInt64 minimum", [] { return JsonWriteOne(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808"},
        {"UInt64 maximum", [] { return JsonWriteOne(std::numeric_limits<uint64_t>::max()); }, "18446744073709551615"},
        {"bool true", [] { return JsonWriteOne(true); }, "true"},
        {"bool false", [] { return JsonWriteOne(false); }, "false"},
    };
    // Each write() call makes its own writer, so no case can affect another; the label names the
    // row that failed.
    for (const JsonWriteNumberCase& c : cases)
        EXPECT_EQ(std::string("{\"v\":") + c.expected + "}", c.write()) << c.what;
}

TEST(JsonDocumentWrite, BoolWithAnyNonZeroByteIsTrue)
{
    bool value;
    const unsigned char two = 2;
    // Puts the byte 2 into a bool, a value normal assignment cannot produce. WriteBasic copies the
    // byte out and compares it with zero, so this must still give true.
    std::memcpy(&value, &two, 1);
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // TransferBasicData gets the variable by reference; JsonWriteOne would copy the bool first,
    // and the copy might not keep the odd byte.
    writer.TransferMember("v", 0, [&] { writer.TransferBasicData(value); });
    EXPECT_EQ("{\"v\":true}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, HexFlagOfAnEnclosingMemberReachesNestedIntegers)
{
    JsonWriteWide wide;
    // The hex digits follow memory order: 1 becomes 0100000000000000 and -2, whose lowest byte is
    // fe, becomes feffffffffffffff.
    std::vector<int64_t> ids = {1, -2};
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // The flag is given for "w" only. The nested "id" pushes 0, which is ORed with the entry below
    // it, so the integer inside still sees the flag.
    writer.Transfer(wide, "w", kJsonHex64Flag);
    writer.Transfer(ids, "ids", kJsonHex64Flag);
    // Same object again without the flag: the earlier pops must have brought the stack back to 0
    // for the id to print as -1.
    writer.Transfer(wide, "plain");
    EXPECT_EQ("{\"w\":{\"id\":\"ffffffffffffffff\"},\"ids\":[\"0100000000000000\",\"feffffffffffffff\"],"
              "\"plain\":{\"id\":-1}}",
              JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, StringsAreEscapedAndOtherBytesCopied)
{
    // The literal is split after \x01 because the following d would otherwise be read as another
    // hex digit of the escape.
    QueltStr text("q\"b\\n\nt\tc\x01"
                  "d\x1f"
                  "r\r"
                  "f\f"
                  "b\b/\xc3\xa9");
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(text, "s");
    EXPECT_EQ("{\"s\":\"q\\\"b\\\\n\\nt\\tc\\u0001d\\u001Fr\\rf\\fb\\b/\xc3\xa9\"}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, StringsEndAtTheirFirstZeroByte)
{
    QueltStr text("ab", 2);
    // The string now holds a zero byte with "cd" after it, five bytes in all, of which the output
    // may show two.
    text.push_back('\0');
    text += "cd";
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(text, "s");
    // Repeats the check for an array element, which reaches TransferString through TransferArray
    // and a nested Transfer.
    std::vector<QueltStr> list = {text};
    writer.Transfer(list, "l");
    EXPECT_EQ("{\"s\":\"ab\",\"l\":[\"ab\"]}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, MemberNamesAreCopiedAndEscaped)
{
    char name[] = "a\"b";
    int value = 1;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(value, name);
    // Changing the buffer between transfer and rendering proves that AppendToNode copied the name;
    // a stored pointer would print z instead of a.
    name[0] = 'z';
    EXPECT_EQ("{\"a\\\"b\":1}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, MembersKeepTransferOrderAndDuplicateNames)
{
    int a = 1, b = 2, again = 3;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(b, "b");
    writer.Transfer(a, "a");
    // A second "b" is appended as a further member; it neither replaces the first value nor raises
    // an error. Putting b before a also rules out sorting by name.
    writer.Transfer(again, "b");
    EXPECT_EQ("{\"b\":2,\"a\":1,\"b\":3}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, SkipFlagLeavesMembersAndArrayElementsOut)
{
    int hidden = 1, shown = 2;
    std::vector<int> values = {1, 2};
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // The additional bit shows that the skip flag is tested with a mask and still works when other
    // flags are set.
    writer.Transfer(hidden, "hidden", kJsonSkipMemberFlag | 0x800);
    writer.Transfer(shown, "shown");
    // Here the member itself has no flags and the skip flag goes to TransferArray, which makes the
    // node an array and returns before the elements. The result is "kept":[] and not a missing
    // member.
    writer.TransferMember("kept", 0, [&] { writer.TransferArray(values, kJsonSkipMemberFlag); });
    EXPECT_EQ("{\"shown\":2,\"kept\":[]}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, VersionComesFirstAsText)
{
    JsonWriteVersioned versioned;
    JsonWriteEmpty empty;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(versioned, "t");
    writer.Transfer(empty, "e");
    // The version is quoted text while x is a number.
    EXPECT_EQ("{\"t\":{\"serializedVersion\":\"2\",\"x\":1.0},\"e\":{}}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, RootVersionOnAnEmptyDocument)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // Called outside any member, so the current node is still the root that the constructor set.
    // The sign comes through the %d formatting.
    writer.SetVersion(-12);
    EXPECT_EQ("{\"serializedVersion\":\"-12\"}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, ArraysOfPrimitivesStringsAndTypes)
{
    std::vector<int8_t> small = {-1, 2};
    dynamic_array<float> floats(kMemTempAlloc);
    floats.push_back(0.5f);
    floats.push_back(-0.0f);
    std::vector<double> none;
    std::vector<std::string> words = {"x", ""};
    std::vector<JsonWriteVersioned> objects(2);
    objects[1].x = 2.5f;
    // Iterating this vector yields proxies by value, not references, so it takes the branch of
    // TransferArray that copies each element into a plain bool.
    std::vector<bool> flags = {true, false};
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(small, "small");
    writer.Transfer(floats, "floats");
    writer.Transfer(none, "none");
    writer.Transfer(words, "words");
    writer.Transfer(objects, "objects");
    writer.Transfer(flags, "flags");
    // An empty array still appears as [], an empty string element as "", and the negative zero in
    // floats as 0.0. Each element of objects carries its own serializedVersion.
    EXPECT_EQ("{\"small\":[-1,2],\"floats\":[0.5,0.0],\"none\":[],\"words\":[\"x\",\"\"],"
              "\"objects\":[{\"serializedVersion\":\"2\",\"x\":1.0},{\"serializedVersion\":\"2\",\"x\":2.5}],"
              "\"flags\":[true,false]}",
              JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, IndentedOutputHasFourSpacesAndLineFeeds)
{
    int a = 1;
    // A local struct cannot have a member template, so it has no Transfer; the lambda below builds
    // its object by hand.
    struct
    {
        float x = 1.0f;
    } v;
    std::vector<int> e;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(a, "a");
    writer.TransferMember("v", 0,
                          [&]
                          {
                              // The current node is null when the body starts. This call makes it
                              // an empty object, which the next Transfer then uses as parent.
                              writer.GetCurrentNode();
                              writer.Transfer(v.x, "x");
                          });
    writer.Transfer(e, "e");
    EXPECT_EQ("{\n"
              "    \"a\": 1,\n"
              "    \"v\": {\n"
              "        \"x\": 1.0\n"
              "    },\n"
              "    \"e\": []\n"
              "}",
              JsonWriteRender(writer, true));
    // The compact text after an indented one shows that the layout belongs to the rendering call
    // and leaves no trace in the document.
    EXPECT_EQ("{\"a\":1,\"v\":{\"x\":1.0},\"e\":[]}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, RenderingTwiceGivesTheSameTextAndReplacesTheTarget)
{
    double d = 0.25;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.Transfer(d, "d");
    // Starts with other text, so an OutputToString that appended would fail the last check.
    QueltStr text("old contents");
    writer.OutputToString(text, true);
    const QueltStr first = text;
    // Renders over the result of the first call; the target must be replaced here too for both
    // strings to be equal.
    writer.OutputToString(text, true);
    EXPECT_EQ(first, text);
    EXPECT_EQ("{\n    \"d\": 0.25\n}", std::string(text.c_str()));
}

TEST(JsonDocumentWrite, MembersAddedToANumberAreDroppedWithAnError)
{
    int x = 5, after = 6;
    LogCapture log;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    writer.TransferMember("bad", 0,
                          [&]
                          {
                              // Makes a number the current node, so the Transfer that follows
                              // takes it as parent. AppendToNode finds neither object nor array,
                              // logs the error and sets the child to null.
                              writer.WriteInt32(1);
                              writer.Transfer(x, "x");
                          });
    // Each TransferMember puts its parent back as the current node, even after the dropped child,
    // so this member lands in the root.
    writer.Transfer(after, "after");
    EXPECT_EQ("{\"bad\":1,\"after\":6}", JsonWriteRender(writer));
    // One dropped member gives one entry: the number node itself is added to the root without a
    // message.
    ASSERT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Unexpected node type."));
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
}

TEST(JsonDocumentWrite, PoolNodesKeepTheirAddressesWhileThePoolGrows)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // The first node of the first block. The 1000 that follow bring the total to 1001 nodes, or 8
    // blocks of 128, so the block list grows while this pointer is held.
    JsonNode* held = writer.NewNode();
    held->SetInt(42);
    std::vector<JsonNode*> more;
    for (int i = 0; i < 1000; ++i)
    {
        more.push_back(writer.NewNode());
        more.back()->SetInt(i);
    }
    EXPECT_EQ(42, held->GetInt());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i, more[size_t(i)]->GetInt());
    // A node made by hand can be attached later. The other 1000 were not appended, so they are
    // missing from the text and are destroyed with the writer.
    writer.AppendToNode(*writer.GetCurrentNode(), "held", *held);
    EXPECT_EQ("{\"held\":42}", JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, ConstructionKeepsFlagsAndName)
{
    JsonDocumentWrite named(0x4001, "config");
    EXPECT_EQ(0x4001u, named.GetFlags());
    EXPECT_EQ("config", std::string(named.GetName().c_str()));
    // The base entry is 0 before any push.
    EXPECT_EQ(0u, named.GetMetaFlags());
    named.PushMetaFlag(0x10);
    // This entry is stored as 0x20 | 0x10 = 0x30. The entry below keeps its own 0x10, which is why
    // a single pop is enough to restore it.
    named.PushMetaFlag(0x20);
    EXPECT_EQ(0x30u, named.GetMetaFlags());
    named.PopMetaFlag();
    EXPECT_EQ(0x10u, named.GetMetaFlags());
    // The name defaults to null, which the constructor leaves as an empty string.
    JsonDocumentWrite unnamed(kJsonTransferInstructionFlags);
    EXPECT_TRUE(unnamed.GetName().empty());
}

TEST(JsonDocumentWrite, ManyNestedMembersRenderInOrder)
{
    // Enough members to outgrow the first pool block and the member arrays.
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    std::string expected = "{";
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("m" + std::to_string(i));
    for (int i = 0; i < 300; ++i)
    {
        // Each round takes four pool nodes: the object, its id and a key for each of the two
        // names. 300 rounds make 1200 nodes, which need 10 blocks.
        JsonWriteWide wide;
        wide.id = i;
        writer.Transfer(wide, names[size_t(i)].c_str());
        // A comma goes before every member except the first.
        expected += (i ? ",\"" : "\"") + names[size_t(i)] + "\":{\"id\":" + std::to_string(i) + "}";
    }
    expected += "}";
    EXPECT_EQ(expected, JsonWriteRender(writer));
}

TEST(JsonDocumentWrite, EmptyDocumentIsAnEmptyObjectInBothModes)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // Nothing has been transferred, so the braces come from the root that the constructor makes an
    // object. The indented form adds no line break inside an empty object.
    EXPECT_EQ("{}", JsonWriteRender(writer));
    EXPECT_EQ("{}", JsonWriteRender(writer, true));
    JsonWriteEmpty empty;
    writer.Transfer(empty, "e");
    EXPECT_EQ("{\n    \"e\": {}\n}", JsonWriteRender(writer, true));
}

TEST(JsonDocumentWrite, DocumentStorageIsTempAllocAlignedTo16)
{
    // In such a build the owner of a pointer cannot be told apart by label, so the comparisons
    // below would have no meaning.
    if (IsSystemAllocatorBuild())
        GTEST_SKIP() << "every label goes to the system allocator";
    AllocatorBase* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    JsonAllocator allocator;
    void* block = allocator.Malloc(24);
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(block));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    // Growing from 24 to 4096 bytes may move the block, so both the owner and the alignment are
    // checked again.
    block = allocator.Realloc(block, 24, 4096);
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(block));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    // Size zero must give null for both Realloc and Malloc.
    EXPECT_EQ(nullptr, allocator.Realloc(block, 4096, 0));
    EXPECT_EQ(nullptr, allocator.Malloc(0));

    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // RapidJSON keeps short strings inside the value itself. These 50 characters are too many for
    // that, so GetString below points to separately allocated storage.
    QueltStr text("a string long enough to be stored outside its node");
    writer.Transfer(text, "s");
    const JsonNode& member = writer.GetDocument().MemberBegin()->value;
    // Three kinds of storage are checked in turn: the root's member array, the string's characters
    // and a block of the node pool.
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(&*writer.GetDocument().MemberBegin()));
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(member.GetString()));
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(writer.NewNode()));
}

TEST(JsonDocumentWrite, TextsAroundTheOutputsGrowthPointsComeOutWhole)
{
    // The output grows while a run of characters is written: plain and
    // escaped texts of lengths at and around the first sizes of its buffer,
    // and one member per length so that the growth falls between runs too.
    const size_t lengths[] = {0, 1, 4084, 4085, 4086, 4095, 4096, 4097, 8191, 8192, 20000, 70001};
    // A newline is written as two characters, so the same lengths give texts twice as long: 4096
    // newlines become 8192 bytes.
    for (const char fill : {'a', '\n'})
        for (size_t length : lengths)
        {
            SCOPED_TRACE(testing::Message() << "length " << length << (fill == 'a' ? " plain" : " escaped"));
            const std::string body(length, fill);
            std::string escaped;
            for (char c : body)
                escaped += c == '\n' ? "\\n" : std::string(1, c);
            JsonDocumentWrite writer(kJsonTransferInstructionFlags);
            QueltStr text(body.c_str(), body.size());
            writer.Transfer(text, "s");
            std::string expected = "{\"s\":\"" + escaped + "\"";
            for (int i = 0; i < 40; ++i)
            {
                // Lengths below 40 divide to zero and give 40 empty strings; 4096 gives pieces of
                // 102 characters.
                QueltStr piece(body.c_str(), body.size() / 40);
                writer.Transfer(piece, "p");
                // The factor 2 counts escaped characters, so 102 newlines match 204 characters of
                // the expected text and no escape is cut in half.
                expected += ",\"p\":\"" + escaped.substr(0, (body.size() / 40) * (fill == 'a' ? 1 : 2)) + "\"";
            }
            expected += "}";
            EXPECT_EQ(expected, JsonWriteRender(writer));
            const std::string pretty = JsonWriteRender(writer, true);
            // The 12 characters before the text are the brace, the line feed, four spaces, "s"
            // with its quotes, the colon, a space and the opening quote.
            EXPECT_EQ(pretty.substr(0, 12 + escaped.size()), "{\n    \"s\": \"" + escaped);
            EXPECT_EQ(pretty.substr(pretty.size() - 2), "\n}");
        }
}
