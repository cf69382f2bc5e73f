/*
 * Pins down which texts JsonDocumentRead refuses, with what message, and how it turns the rest
 * into native values. JsonReadParsed owns the text, the error and the reader; JsonReadParseError
 * and JsonReadOne build on it to give back an error text or one converted value. Many reads start
 * from a value that differs from the expected one, which tells a member converted to 0 from a
 * member left alone. Small structs with a templated Transfer stand in for engine types, to check
 * member lookup, renames and versions.
 */
#include "Runtime/Json/JsonDocumentRead.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Parses in place from a copy that lives as long as the reader.
class JsonReadParsed
{
public:
    // Copies by iterator, so zero bytes inside the string survive and the tests can put them in
    // the text.
    explicit JsonReadParsed(const std::string& text) : m_Text(text.begin(), text.end())
    {
        // Added before data() is taken, because a push_back may move the buffer while the reader
        // keeps using it.
        m_Text.push_back('\0');
        m_Reader.reset(JsonDocumentRead::ParseJson(m_Text.data(), true, m_Error, &m_Offset));
    }
    // Null when the parse failed, so tests check Ok() before they go through it.
    JsonDocumentRead* operator->() const { return m_Reader.get(); }
    JsonDocumentRead& operator*() const { return *m_Reader; }
    bool Ok() const { return m_Reader != nullptr; }
    std::string Error() const { return m_Error.c_str(); }
    size_t Offset() const { return m_Offset; }

private:
    std::vector<char> m_Text;
    QueltStr m_Error;
    size_t m_Offset = 0;
    // Declared last and therefore destroyed first, while the text that the in-place strings point
    // into is still alive.
    JsonDocumentReadPtr m_Reader;
};

// The marker for success lets a test compare both outcomes as plain text, and no expected error
// reads like it.
std::string JsonReadParseError(const std::string& text)
{
    JsonReadParsed parsed(text);
    return parsed.Ok() ? std::string("(parsed)") : parsed.Error();
}

// Reads {"v": json} into a value that starts as initial.
template <class T> T JsonReadOne(const std::string& json, T initial, uint32_t metaFlags = 0)
{
    JsonReadParsed parsed("{\"v\":" + json + "}");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one. A failed parse therefore goes on, and the check below keeps it away from the
    // null reader.
    EXPECT_TRUE(parsed.Ok()) << json << ": " << parsed.Error();
    T value = initial;
    if (parsed.Ok())
        parsed->Transfer(value, "v", metaFlags);
    return value;
}

// The object counts as the first level, so the loops start at 1: a depth of 3 gives {"a":[[]]}.
// The depth must be at least 2, since 1 leaves the member without a value.
std::string JsonReadNested(int depth)
{
    std::string text = "{\"a\":";
    for (int i = 1; i < depth; ++i)
        text += "[";
    for (int i = 1; i < depth; ++i)
        text += "]";
    return text + "}";
}

// Both members start at 0, so a test that needs to see a member left alone gives it another value
// first. The type string is the key under which the rename table finds this type.
struct JsonReadPair
{
    int a = 0;
    int b = 0;
    static const char* GetTypeString() { return "JsonReadPair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct JsonReadVersioned
{
    int version = 0;
    static const char* GetTypeString() { return "JsonReadVersioned"; }
    // Reads no member and just asks for the version, so it records what the reader reports while
    // it stands on this node.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { version = transfer.GetVersion(); }
};
} // namespace

TEST(JsonDocumentRead, ParseErrorsGiveTheirTexts)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Some cases depend on where the parser stops. In 01 the number ends after the 0, so the 1 is
    // met where a comma or brace is due. The \t in "a\tb" is a raw tab in the JSON text, not an
    // escape, and is refused as a bad escape. The value 1e400 lies beyond the largest double,
    // about 1.8e308.
    const Case cases[] = {
        {"", "The document is empty."},
        {" \t\r\n ", "The document is empty."},
        {"{}{}", "The document root must not follow by other values."},
        {"{} x", "The document root must not follow by other values."},
        {"{\"a\":x}", "Invalid value."},
        {"{\"a\":NaN}", "Invalid value."},
        {"{\"a\":Infinity}", "Invalid value."},
        {"{\"a\":'s'}", "Invalid value."},
        {"{\"a\":[1,]}", "Invalid value."},
        {"{\"a\":/*c*/1}", "Invalid value."},
        {"{\"a\":tru}", "Invalid value."},
        {"{", "Missing a name for object member."},
        {"{\"a\":1,}", "Missing a name for object member."},
        {"{'a':1}", "Missing a name for object member."},
        {"{\"a\" 1}", "Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member."},
        {"{\"a\":01}", "Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u12G4\"}", "Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800\"}", "The surrogate pair in string is invalid."},
        {"{\"a\":\"\\uD800\\u0041\"}", "The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", "Invalid escape character in string."},
        {"{\"a\":\"abc", "Missing a closing quotation mark in string."},
        {"{\"a\":\"a\tb\"}", "Invalid escape character in string."},
        {"{\"a\":1e400}", "Number too big to be stored in double."},
        {"{\"a\":1.}", "Miss fraction part in number."},
        {"{\"a\":1e}", "Miss exponent in number."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string("JSON parse error: ") + c.message, JsonReadParseError(c.text)) << c.text;
}

TEST(JsonDocumentRead, EveryErrorCodeHasItsText)
{
    // The position in this table is the error code, so the order matters as much as the words. It
    // also covers codes that the cases above do not produce, such as the one for invalid encoding.
    const char* const expected[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    for (int code = 0; code < 18; ++code)
        EXPECT_STREQ(expected[code], JsonDocumentRead::GetParseErrorText(code)) << code;
    // The first code past the table and one before it both get the fallback text instead of an
    // index outside the table.
    EXPECT_STREQ("Unknown error.", JsonDocumentRead::GetParseErrorText(18));
    EXPECT_STREQ("Unknown error.", JsonDocumentRead::GetParseErrorText(-1));
}

TEST(JsonDocumentRead, ParseErrorsReportTheirByteOffset)
{
    JsonReadParsed parsed("{\"a\":1 \"b\":2}");
    EXPECT_FALSE(parsed.Ok());
    // Counting from 0, byte 7 is the opening quote of "b", the place where a comma or brace was
    // due.
    EXPECT_EQ(7u, parsed.Offset());
}

TEST(JsonDocumentRead, RootsThatAreNotObjectsAreRefused)
{
    // These are valid JSON, so the message comes without the "JSON parse error: " prefix. An empty
    // array and an array around an object are refused as well.
    for (const char* text : {"[1,2]", "3", "\"text\"", "true", "false", "null", "[]", " [{}] "})
        EXPECT_EQ("JSON must represent an object type.", JsonReadParseError(text)) << text;
    EXPECT_EQ("(parsed)", JsonReadParseError(" {} \n"));
}

TEST(JsonDocumentRead, TheTextEndsAtItsFirstZeroByte)
{
    // The explicit length keeps the zero byte in the string. The brace after it would be an error
    // if it were read.
    EXPECT_EQ("(parsed)", JsonReadParseError(std::string("{}\0{", 4)));
    // The zero comes before the closing quote, so the parser sees a string that is not closed.
    EXPECT_EQ("JSON parse error: Missing a closing quotation mark in string.",
              JsonReadParseError(std::string("{\"a\":\"x\0\"}", 10)));
}

TEST(JsonDocumentRead, NestingIsCappedWithTheTerminationError)
{
    // The cap counts the root object too, so exactly kMaxNestingDepth levels still parse and one
    // more does not.
    EXPECT_EQ("(parsed)", JsonReadParseError(JsonReadNested(JsonDocumentRead::kMaxNestingDepth)));
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.",
              JsonReadParseError(JsonReadNested(JsonDocumentRead::kMaxNestingDepth + 1)));
    // Far past the cap, with and without closing brackets: refused, no
    // deep recursion.
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", JsonReadParseError(JsonReadNested(200000)));
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.",
              JsonReadParseError("{\"a\":" + std::string(200000, '[')));
    // Nesting through object members instead of arrays, to show that both kinds of level count
    // towards the cap.
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", JsonReadParseError(objects));
}

TEST(JsonDocumentRead, ParsingOutOfPlaceLeavesTheTextAlone)
{
    // The doubled backslash puts a JSON escape in the text. Decoding it in place would overwrite
    // these bytes, so the comparison below can tell the two modes apart.
    char text[] = "{\"s\":\"a\\nb\"}";
    const std::string before = text;
    QueltStr error;
    JsonDocumentReadPtr reader(JsonDocumentRead::ParseJson(text, false, error));
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(before, text);
    QueltStr s;
    reader->Transfer(s, "s");
    EXPECT_EQ("a\nb", std::string(s.c_str()));
}

TEST(JsonDocumentRead, ANullTextIsAnEmptyDocument)
{
    QueltStr error;
    // A null pointer must be answered before the text is touched, and the message is the one for
    // an empty text.
    EXPECT_EQ(nullptr, JsonDocumentRead::ParseJson(nullptr, true, error));
    EXPECT_EQ("JSON parse error: The document is empty.", std::string(error.c_str()));
}

TEST(JsonDocumentRead, ReaderStartsAtTheRootWithJsonFlags)
{
    JsonReadParsed parsed("{}");
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(kJsonTransferInstructionFlags, parsed->GetFlags());
    EXPECT_EQ(BuildTargetSelection(5, 0), parsed->GetBuildingTarget());
    EXPECT_EQ(&parsed->GetDocument(), parsed->GetCurrentNode());
    EXPECT_EQ(nullptr, parsed->GetTypeName());
    EXPECT_EQ(0u, parsed->GetMetaFlags());
    // Stays 0 until SetVersion is called, and is separate from the version that GetVersion finds
    // in the node.
    EXPECT_EQ(0, parsed->GetRecordedVersion());
    int untouched = 7;
    parsed->Transfer(untouched, "a");
    // A missing member leaves the value alone and clears the flag, which tells a caller that 7 did
    // not come from the text.
    EXPECT_EQ(7, untouched);
    EXPECT_FALSE(parsed->DidReadLastProperty());
}

TEST(JsonDocumentRead, MembersAreFoundByExactNameAndTheFirstWins)
{
    // The second "a" checks that a duplicate does not replace the first, "ab" that a prefix is not
    // a match, and "A" that case counts.
    JsonReadParsed parsed("{\"a\":1,\"a\":2,\"ab\":3,\"A\":4}");
    ASSERT_TRUE(parsed.Ok());
    int a = 0, ab = 0, upper = 0, missing = 9;
    parsed->Transfer(a, "a");
    parsed->Transfer(ab, "ab");
    parsed->Transfer(upper, "A");
    parsed->Transfer(missing, "b");
    EXPECT_EQ(1, a);
    EXPECT_EQ(3, ab);
    EXPECT_EQ(4, upper);
    EXPECT_EQ(9, missing);
}

TEST(JsonDocumentRead, DidReadFlagFollowsEachMember)
{
    JsonReadParsed parsed("{\"a\":1,\"p\":{\"a\":2}}");
    ASSERT_TRUE(parsed.Ok());
    int value = 0;
    parsed->Transfer(value, "a");
    EXPECT_TRUE(parsed->DidReadLastProperty());
    parsed->Transfer(value, "nothing");
    EXPECT_FALSE(parsed->DidReadLastProperty());
    // A type whose last member is missing still counts as read.
    JsonReadPair pair;
    // Inside p the last lookup, for b, fails and clears the flag. It has to be set again once the
    // whole of p is done.
    parsed->Transfer(pair, "p");
    EXPECT_TRUE(parsed->DidReadLastProperty());
    EXPECT_EQ(2, pair.a);
    parsed->Transfer(value, "a", kJsonSkipMemberFlag);
    // The text does hold "a", so the flag is false here because of the skip and not because of a
    // missing member.
    EXPECT_FALSE(parsed->DidReadLastProperty());
}

TEST(JsonDocumentRead, SkippedMembersKeepTheirValues)
{
    // The text offers 1, so the 5 shows that the flag kept the reader from storing it.
    EXPECT_EQ(5, JsonReadOne<int>("1", 5, kJsonSkipMemberFlag));
}

TEST(JsonDocumentRead, ConversionsIntoIntegers)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    // Fractions are cut towards zero, so -2.9 gives -2. Numbers out of range stop at the nearest
    // limit, so 3000000000 gives 2147483647. A string counts up to its first character that is not
    // a digit, so "12abc" gives 12. The kinds without a number give 0.
    const Case cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"\"42\"", 42},
        {"true", 0},
        {"false", 0},
        {"null", 0},
        {"{}", 0},
        {"[]", 0},
        {"\"12abc\"", 12},
        {"\"abc\"", 0},
        {"\" -7\"", -7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"1e10", 2147483647},
        {"-1e10", std::numeric_limits<int32_t>::min()},
        {"3000000000", 2147483647},
        {"-3000000000", std::numeric_limits<int32_t>::min()},
        {"18446744073709551615", 2147483647},
        {"1e300", 2147483647},
        {"-0.5", 0},
    };
    // Starting from 77 shows that true, null, {} and [] really store 0 and do not leave the value
    // alone.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JsonReadOne<int32_t>(c.json, 77)) << c.json;
}

TEST(JsonDocumentRead, ConversionsIntoNarrowAndUnsignedIntegersKeepLowBits)
{
    EXPECT_EQ(65535, JsonReadOne<uint16_t>("-1", 1));
    // 70000 - 65536 = 4464: an integer that does not fit keeps its low 16 bits and is not clamped.
    // In the same way 300 gives 44 in uint8_t and 200 gives -56 in int8_t.
    EXPECT_EQ(4464, JsonReadOne<uint16_t>("70000", 1));
    EXPECT_EQ(4464, JsonReadOne<uint16_t>("\"70000\"", 1));
    EXPECT_EQ(65535, JsonReadOne<uint16_t>("-1.5", 1));
    EXPECT_EQ(44, JsonReadOne<uint8_t>("300", 1));
    EXPECT_EQ(0, JsonReadOne<uint8_t>("-1e30", 1));
    EXPECT_EQ(255, JsonReadOne<uint8_t>("1e30", 1));
    EXPECT_EQ(-56, JsonReadOne<int8_t>("200", 1));
    // A double is clamped to 32 bits before it is narrowed. The largest int32_t ends in eight one
    // bits, which is -1 as int8_t, while 10000000000 itself ends in eight zero bits and would give
    // 0.
    EXPECT_EQ(-1, JsonReadOne<int8_t>("1e10", 1));
    EXPECT_EQ(-2, JsonReadOne<int8_t>("-2.9", 1));
    EXPECT_EQ(-32768, JsonReadOne<int16_t>("32768", 1));
    EXPECT_EQ(0, JsonReadOne<int16_t>("null", 1));
    EXPECT_EQ(4294967295u, JsonReadOne<uint32_t>("-1", 1));
    EXPECT_EQ(4294967295u, JsonReadOne<uint32_t>("4294967295", 1));
    // An integer one past the range wraps to 0, while the double 1e30 on the next line stops at
    // the maximum.
    EXPECT_EQ(0u, JsonReadOne<uint32_t>("4294967296", 1));
    EXPECT_EQ(4294967295u, JsonReadOne<uint32_t>("1e30", 1));
    EXPECT_EQ(0u, JsonReadOne<uint32_t>("-1e30", 1));
    EXPECT_EQ(2u, JsonReadOne<uint32_t>("2.9", 1));
    EXPECT_EQ(4294967295u, JsonReadOne<uint32_t>("\"-1\"", 1));
    EXPECT_EQ(0u, JsonReadOne<uint32_t>("true", 1));
}

TEST(JsonDocumentRead, ConversionsIntoSixtyFourBitIntegers)
{
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(kMax, JsonReadOne<int64_t>("9223372036854775807", 1));
    EXPECT_EQ(kMin, JsonReadOne<int64_t>("-9223372036854775808", 1));
    // Clamped to the signed maximum. Keeping the bits would give -1.
    EXPECT_EQ(kMax, JsonReadOne<int64_t>("18446744073709551615", 1));
    EXPECT_EQ(kMax, JsonReadOne<int64_t>("1e30", 1));
    EXPECT_EQ(kMin, JsonReadOne<int64_t>("-1e30", 1));
    EXPECT_EQ(-2, JsonReadOne<int64_t>("-2.5", 1));
    // Unlike the 32-bit integers, a plain 64-bit member takes no number from a string, so "5"
    // gives 0 and not 5.
    EXPECT_EQ(0, JsonReadOne<int64_t>("\"5\"", 1));
    EXPECT_EQ(0, JsonReadOne<int64_t>("true", 1));
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), JsonReadOne<uint64_t>("18446744073709551615", 1));
    // A negative integer keeps its bits in the unsigned type, so -1 becomes the largest value.
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), JsonReadOne<uint64_t>("-1", 1));
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), JsonReadOne<uint64_t>("1e30", 1));
    EXPECT_EQ(3u, JsonReadOne<uint64_t>("3.7", 1));
}

TEST(JsonDocumentRead, HexSixtyFourBitMembersNeedExactlySixteenDigits)
{
    EXPECT_EQ(-1, JsonReadOne<int64_t>("\"ffffffffffffffff\"", 5, kJsonHex64Flag));
    EXPECT_EQ(-1, JsonReadOne<int64_t>("\"FFFFFFFFFFFFFFFF\"", 5, kJsonHex64Flag));
    // The digits are pairs, one per byte, with the lowest byte first. A leading 01 is therefore 1,
    // and 0102030405060708 reads as 0x0807060504030201.
    EXPECT_EQ(1u, JsonReadOne<uint64_t>("\"0100000000000000\"", 5, kJsonHex64Flag));
    EXPECT_EQ(0x0807060504030201u, JsonReadOne<uint64_t>("\"0102030405060708\"", 5, kJsonHex64Flag));
    // Four, none and seventeen digits, a letter that is not hex, a space among the digits, and
    // values that are not strings. Each leaves the 5 in place, where a read without the flag would
    // store a number or 0.
    for (const char* bad : {"\"ffff\"", "\"\"", "\"01000000000000000\"", "\"zz00000000000000\"", "\"01000000000000 0\"",
                            "7", "null", "true", "{}", "[\"0100000000000000\"]"})
    {
        EXPECT_EQ(5, JsonReadOne<int64_t>(bad, 5, kJsonHex64Flag)) << bad;
        EXPECT_EQ(5u, JsonReadOne<uint64_t>(bad, 5, kJsonHex64Flag)) << bad;
    }
    // A zero byte escaped inside the digits ends the text early.
    EXPECT_EQ(5, JsonReadOne<int64_t>("\"01000000\\u00000000000\"", 5, kJsonHex64Flag));
}

TEST(JsonDocumentRead, ConversionsIntoBool)
{
    struct Case
    {
        const char* json;
        bool expected;
    };
    // From a string, just the word true in some mix of case counts, so "yes" and "1" are false. A
    // number is true when it is not zero, and 0.25 shows that it is not cut to an integer first.
    const Case cases[] = {
        {"true", true},   {"false", false}, {"\"TRUE\"", true}, {"\"True\"", true}, {"\"yes\"", false},
        {"\"1\"", false}, {"0.0", false},   {"2", true},        {"-1", true},       {"0", false},
        {"0.25", true},   {"null", false},  {"{}", false},      {"[1]", false},     {"18446744073709551615", true},
    };
    for (const Case& c : cases)
    {
        // Read from both starting values, since a read that left the value alone would pass one of
        // the two by chance.
        EXPECT_EQ(c.expected, JsonReadOne<bool>(c.json, false)) << c.json;
        EXPECT_EQ(c.expected, JsonReadOne<bool>(c.json, true)) << c.json;
    }
}

TEST(JsonDocumentRead, ConversionsIntoFloatsAndDoubles)
{
    EXPECT_EQ(1.5f, JsonReadOne<float>("\"1.5\"", 9.0f));
    // A number inside a string is read without its exponent, so "1e3" stops at the e and gives 1.
    // The JSON number on the next line gives 1000.
    EXPECT_EQ(1.0f, JsonReadOne<float>("\"1e3\"", 9.0f));
    EXPECT_EQ(1000.0f, JsonReadOne<float>("1e3", 9.0f));
    EXPECT_EQ(0.1f, JsonReadOne<float>("0.10000000149011612", 9.0f));
    EXPECT_EQ(2.0f, JsonReadOne<float>("2", 9.0f));
    // This is 2^53 + 1, the first positive integer that a double cannot hold. The result must
    // equal a direct conversion from the integer.
    EXPECT_EQ(float(9007199254740993LL), JsonReadOne<float>("9007199254740993", 9.0f));
    EXPECT_EQ(0.0f, JsonReadOne<float>("true", 9.0f));
    EXPECT_EQ(0.0f, JsonReadOne<float>("\"x\"", 9.0f));
    EXPECT_EQ(0.0f, JsonReadOne<float>("null", 9.0f));
    EXPECT_EQ(0.1, JsonReadOne<double>("0.1", 9.0));
    EXPECT_EQ(-3.0, JsonReadOne<double>("-3", 9.0));
    EXPECT_EQ(2.5, JsonReadOne<double>("\"2.5\"", 9.0));
    EXPECT_EQ(1e300, JsonReadOne<double>("1e300", 9.0));
    EXPECT_EQ(0.0, JsonReadOne<double>("[]", 9.0));
}

TEST(JsonDocumentRead, ConversionsIntoText)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {"1.5", "1.500000"},
        {"7", "7"},
        {"-3", "-3"},
        {"4294967295", "4294967295"},
        {"-2147483649", "-2147483649"},
        {"18446744073709551615", "18446744073709551615"},
        {"true", "true"},
        {"false", "false"},
        {"null", ""},
        {"{}", ""},
        {"[\"a\"]", ""},
        {"\"plain\"", "plain"},
        {"\"a\\u0000b\"", "a"},
        {"\"\\u00e9\"", "\xc3\xa9"},
        {"\"\\uD83D\\uDE00\"", "\xf0\x9f\x98\x80"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
    };
    for (const Case& c : cases)
    {
        // Starts from "old" to show that null, {} and arrays empty the text and do not keep it.
        const QueltStr text = JsonReadOne<QueltStr>(c.json, QueltStr("old"));
        // Built with size(), so a wrong length or bytes behind a zero would show up in the
        // comparison.
        EXPECT_EQ(std::string(c.expected), std::string(text.c_str(), text.size())) << c.json;
        const std::string temp = JsonReadOne<std::string>(c.json, "old");
        EXPECT_EQ(std::string(c.expected), temp) << c.json;
    }
    // A huge double stays within the buffer.
    const std::string big = JsonReadOne<std::string>("1e308", "");
    // With six decimals 1e308 takes 309 digits, a point and 6 more, 316 characters in all.
    // Checking both ends shows that the text was not cut short.
    EXPECT_EQ(0u, big.find("1000000000"));
    EXPECT_EQ(".000000", big.substr(big.size() - 7));
}

TEST(JsonDocumentRead, TypesReadTheirMembersAndLeaveMissingOnes)
{
    JsonReadParsed parsed("{\"p\":{\"b\":5,\"extra\":1},\"q\":7,\"r\":{}}");
    ASSERT_TRUE(parsed.Ok());
    JsonReadPair p, q, r;
    // The 11 marks a member that was not written. In p the missing a keeps it, q is a number and
    // touches neither member, and r is an empty object.
    p.a = q.a = r.a = 11;
    parsed->Transfer(p, "p");
    parsed->Transfer(q, "q");
    parsed->Transfer(r, "r");
    EXPECT_EQ(11, p.a);
    EXPECT_EQ(5, p.b);
    EXPECT_EQ(11, q.a);
    EXPECT_EQ(0, q.b);
    EXPECT_EQ(11, r.a);
}

TEST(JsonDocumentRead, ArraysStandInForTypesByPosition)
{
    // Elements go to the members in the order of their transfer calls. A short array leaves the
    // later members alone, so [1] over (9, 9, 9) gives (1, 9, 9), and elements beyond the last
    // member are ignored.
    JsonReadParsed parsed("{\"v\":[1,2,3],\"w\":[1],\"u\":[4,5,6,7],\"p\":[8]}");
    ASSERT_TRUE(parsed.Ok());
    Vector3f v(0, 0, 0), w(9, 9, 9), u(0, 0, 0);
    parsed->Transfer(v, "v");
    parsed->Transfer(w, "w");
    parsed->Transfer(u, "u");
    EXPECT_EQ(Vector3f(1, 2, 3), v);
    EXPECT_EQ(Vector3f(1, 9, 9), w);
    EXPECT_EQ(Vector3f(4, 5, 6), u);
    // Each read of the member counts its elements afresh.
    parsed->Transfer(v, "u");
    EXPECT_EQ(Vector3f(4, 5, 6), v);
    JsonReadPair p;
    p.b = 3;
    parsed->Transfer(p, "p");
    EXPECT_EQ(8, p.a);
    EXPECT_EQ(3, p.b);
}

TEST(JsonDocumentRead, VectorsOfArraysKeepAPositionPerElement)
{
    // Arrays and an object are mixed on purpose. The third element has to start again at x, so [7]
    // gives (7, 0, 0) even though the first element used up three positions.
    JsonReadParsed parsed("{\"list\":[[1,2,3],{\"y\":5},[7]]}");
    ASSERT_TRUE(parsed.Ok());
    std::vector<Vector3f> list;
    parsed->Transfer(list, "list");
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(Vector3f(1, 2, 3), list[0]);
    EXPECT_EQ(Vector3f(0, 5, 0), list[1]);
    EXPECT_EQ(Vector3f(7, 0, 0), list[2]);
}

TEST(JsonDocumentRead, ArrayReads)
{
    JsonReadParsed parsed("{\"ints\":[1,2.5,\"3\",true],\"none\":null,\"obj\":{\"a\":1},\"num\":4,"
                          "\"words\":[\"a\",1,null],\"ids\":[\"0100000000000000\",\"bad\"],"
                          "\"pairs\":[{\"a\":1},{\"b\":2}],\"flags\":[true,0,\"TRUE\"]}");
    ASSERT_TRUE(parsed.Ok());
    // In place before the reads, because the test counts the messages they log.
    LogCapture log;
    // The vectors start with contents, which shows whether a read replaces, empties or keeps them.
    std::vector<int> ints = {9};
    dynamic_array<int> none(kMemTempAlloc);
    none.push_back(1);
    std::vector<int> obj = {5, 6}, num = {7};
    std::vector<QueltStr> words;
    std::vector<uint64_t> ids;
    std::vector<JsonReadPair> pairs;
    std::vector<bool> flags;
    std::vector<int> absent = {3};
    parsed->Transfer(ints, "ints");
    parsed->Transfer(none, "none");
    parsed->Transfer(obj, "obj");
    parsed->Transfer(num, "num");
    parsed->Transfer(words, "words");
    parsed->Transfer(ids, "ids", kJsonHex64Flag);
    parsed->Transfer(pairs, "pairs");
    parsed->Transfer(flags, "flags");
    parsed->Transfer(absent, "absent");
    // Each element converts like a single value: 2.5 is cut to 2, "3" becomes 3 and true becomes
    // 0. The old 9 is gone.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), ints);
    // A null empties the array without a message, unlike the object and the number that follow,
    // which leave theirs alone.
    EXPECT_TRUE(none.empty());
    EXPECT_EQ((std::vector<int>{5, 6}), obj);
    EXPECT_EQ((std::vector<int>{7}), num);
    ASSERT_EQ(3u, words.size());
    EXPECT_EQ("a", std::string(words[0].c_str()));
    EXPECT_EQ("1", std::string(words[1].c_str()));
    EXPECT_EQ("", std::string(words[2].c_str()));
    // The bad text leaves its element untouched, and an element starts at 0.
    EXPECT_EQ((std::vector<uint64_t>{1, 0}), ids);
    ASSERT_EQ(2u, pairs.size());
    EXPECT_EQ(1, pairs[0].a);
    EXPECT_EQ(0, pairs[0].b);
    EXPECT_EQ(2, pairs[1].b);
    EXPECT_EQ((std::vector<bool>{true, false, true}), flags);
    EXPECT_EQ((std::vector<int>{3}), absent);
    // The two messages come from "obj" and "num". Neither the null nor the absent member adds one.
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("Unexpected node type."));
}

TEST(JsonDocumentRead, RenamedFieldsAreFoundUnderTheirOldNames)
{
    AllowNameConversions renames(true);
    // The arguments are the type name, the old name and the new name, so a rename applies just to
    // the type it names.
    renames.Add("JsonReadPair", "oldB", "b");
    renames.Add("JsonReadPair", "aOld", "a");
    renames.Add("JsonReadPair", "aOlder", "a");
    JsonReadParsed parsed("{\"p\":{\"oldB\":2,\"aOlder\":3,\"aOld\":4},\"q\":{\"b\":5,\"oldB\":6},"
                          "\"oldB\":7,\"r\":{\"oldB\":8}}");
    ASSERT_TRUE(parsed.Ok());
    parsed->SetAllowNameConversions(&renames);
    JsonReadPair p, q;
    parsed->Transfer(p, "p");
    parsed->Transfer(q, "q");
    EXPECT_EQ(2, p.b);
    // In the text aOlder comes first with 3, but aOld was added to the table first, so its 4 is
    // taken.
    EXPECT_EQ(4, p.a); // the table's first old name that the object holds
    EXPECT_EQ(5, q.b); // the new name wins
    // The root has no type name unless one is set.
    int b = 0;
    parsed->Transfer(b, "b");
    EXPECT_EQ(0, b);
    // With the type name set, the rename for b applies at the root too and finds the 7 under oldB.
    parsed->SetTypeName("JsonReadPair");
    parsed->Transfer(b, "b");
    EXPECT_EQ(7, b);
    // Without a table nothing is renamed.
    parsed->SetAllowNameConversions(nullptr);
    JsonReadPair r;
    parsed->Transfer(r, "r");
    EXPECT_EQ(0, r.b);
}

TEST(JsonDocumentRead, VersionComesFromTheNodeBeingRead)
{
    JsonReadParsed parsed("{\"text\":{\"serializedVersion\":\"2\"},\"number\":{\"serializedVersion\":3},"
                          "\"none\":{},\"array\":[1],\"odd\":{\"serializedVersion\":true}}");
    ASSERT_TRUE(parsed.Ok());
    struct Case
    {
        const char* member;
        int version;
    };
    // The version may be text or a number. A node without one, arrays included, counts as version
    // 1, while an entry that gives no number, like true, gives 0.
    for (const Case& c : {Case{"text", 2}, Case{"number", 3}, Case{"none", 1}, Case{"array", 1}, Case{"odd", 0}})
    {
        JsonReadVersioned v;
        parsed->Transfer(v, c.member);
        EXPECT_EQ(c.version, v.version) << c.member;
    }
    EXPECT_EQ(1, parsed->GetVersion());
    // SetVersion changes just the recorded value. GetVersion goes on answering from the node,
    // which still has no entry.
    parsed->SetVersion(4);
    EXPECT_EQ(4, parsed->GetRecordedVersion());
    EXPECT_EQ(1, parsed->GetVersion());
}

TEST(JsonDocumentRead, ArrayElementsHaveVersionsOfTheirOwn)
{
    JsonReadParsed parsed("{\"list\":[{\"serializedVersion\":\"2\"},{},{\"serializedVersion\":3}]}");
    ASSERT_TRUE(parsed.Ok());
    std::vector<JsonReadVersioned> list;
    // The flag gives the list a meta flag that is not 0, so the check at the end shows that it was
    // taken off again.
    parsed->Transfer(list, "list", kJsonHex64Flag);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(2, list[0].version);
    // The element without an entry falls back to 1 and does not inherit the 2 of the element
    // before it.
    EXPECT_EQ(1, list[1].version);
    EXPECT_EQ(3, list[2].version);
    // The array member's own entry is untouched by its elements.
    EXPECT_EQ(0u, parsed->GetMetaFlags());
}

TEST(JsonDocumentRead, MetaFlagsCombineWithTheEnclosingEntries)
{
    JsonReadParsed parsed("{}");
    ASSERT_TRUE(parsed.Ok());
    // The entries combine by OR: 0x10 and 0x1 give 0x11. A pop takes away the innermost entry and
    // brings back the combination from before it.
    parsed->PushMetaFlag(0x10);
    parsed->PushMetaFlag(0x1);
    EXPECT_EQ(0x11u, parsed->GetMetaFlags());
    parsed->PopMetaFlag();
    EXPECT_EQ(0x10u, parsed->GetMetaFlags());
    parsed->PopMetaFlag();
    EXPECT_EQ(0u, parsed->GetMetaFlags());
}

TEST(JsonDocumentRead, ManyMembersAndElementsReadBack)
{
    std::string text = "{";
    // Gives {"m0":[0,0],"m1":[1,-1],...}, with the comma in front of each member but the first.
    // The number in the name is also the value, so a lookup that lands on the wrong member shows.
    for (int i = 0; i < 2000; ++i)
        text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":[" + std::to_string(i) + "," + std::to_string(-i) + "]";
    text += "}";
    JsonReadParsed parsed(text);
    ASSERT_TRUE(parsed.Ok());
    // A step of 97 samples 21 members from 0 to 1940, spread over the whole object.
    for (int i = 0; i < 2000; i += 97)
    {
        std::vector<int> values;
        parsed->Transfer(values, ("m" + std::to_string(i)).c_str());
        ASSERT_EQ((std::vector<int>{i, -i}), values) << i;
    }
}

TEST(JsonDocumentRead, ReaderAndDocumentAreTempAlloc)
{
    // With one allocator behind all labels, the comparisons below could not tell a temporary
    // allocation from another.
    if (IsSystemAllocatorBuild())
        GTEST_SKIP() << "every label goes to the system allocator";
    AllocatorBase* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    JsonReadParsed parsed("{\"a\":[1,2],\"b\":{\"c\":\"text\"}}");
    ASSERT_TRUE(parsed.Ok());
    // Dereferencing the helper gives the reader itself, so this is the address of the reader and
    // not of the helper on the stack.
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(&*parsed));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&*parsed) % 16);
    const JsonDocument& document = parsed->GetDocument();
    // The reader's own allocation says nothing about where the document keeps its nodes, so the
    // storage of the members and of the array elements is checked as well.
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(&*document.MemberBegin()));
    EXPECT_EQ(temp, GetMemoryManager().GetAllocatorContainingPtr(&document["a"][0]));
}
