// The JSON forms of the engine's value types, written and read through the
// JSON transfers as a script field of that type would be: member names and
// order, partial objects, arrays of the forms and the per-type rules
// (versions, references, gradient repair, curve caches).

#include "Runtime/Json/JsonValueForms.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/InstanceIDReference.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <concepts>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The compact text of one member "v" holding value, without the root's
// braces and the member name: {"v":FORM} gives FORM.
template <class T> std::string WriteValueForm(T value, uint32_t metaFlags = 0)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    // The forms take a non-const reference even when writing, so the by-value parameter is what
    // lets callers pass a temporary such as Vector2f(1.0f, 2.5f).
    writer.Transfer(value, "v", metaFlags);
    QueltStr text;
    writer.OutputToString(text, false);
    const std::string all(text.c_str(), text.size());
    const std::string head = "{\"v\":";
    // The prefix test must stay first: an empty text already fails it, so back() is not reached on
    // an empty string. A mismatch comes back as a readable string, which then fails the caller's
    // comparison and shows the whole text.
    if (all.compare(0, head.size(), head) != 0 || all.back() != '}')
        return "unexpected text " + all;
    // Drops the head and the root's closing brace. For {"v":[]} that is 8 characters less 5 less
    // 1, which leaves the two characters of [].
    return all.substr(head.size(), all.size() - head.size() - 1);
}

// A parsed text and its reader; the text outlives the reader.
struct ParsedValueForm
{
    // Declared before reader because members are destroyed in reverse order: the reader goes
    // first, while the buffer it was parsed from still exists.
    std::string text;
    JsonDocumentReadPtr reader;

    // The form must be one complete JSON value, since it is pasted between the member name and the
    // closing brace; "null" becomes {"v":null}.
    explicit ParsedValueForm(const std::string& form) : text("{\"v\":" + form + "}")
    {
        QueltStr error;
        // Parses the member's own buffer through its non-const data(), not the caller's string,
        // which stays unchanged.
        reader.reset(JsonDocumentRead::ParseJson(text.data(), true, error));
        // A constructor cannot use the ASSERT macros, because they return from the function. The
        // failure is recorded here and users of the struct still have to test reader before
        // calling through it.
        EXPECT_NE(reader, nullptr) << error.c_str() << " in " << text;
    }
};

// value after reading the form into it as member "v".
template <class T> T ReadValueForm(const std::string& form, T value, uint32_t metaFlags = 0)
{
    // The parameter value is both the start state and the result, so a test can see which parts a
    // partial text left untouched. If the parse failed, the start value is returned as it was and
    // the test is already marked as failed.
    ParsedValueForm parsed(form);
    if (parsed.reader)
        parsed.reader->Transfer(value, "v", metaFlags);
    return value;
}

// Gives element i the value i, so a written number tells which storage index a member name maps
// to. Storage runs column by column: row r, column c is index r + 4 * c, so e12 shows 1 + 4 * 2 =
// 9.
Matrix4x4f ValueFormMatrixOfIndices()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    return matrix;
}

// Sets both slopes explicitly, so the expected texts do not depend on what the two-argument
// constructor gives them.
Keyframe ValueFormKey(float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// One row of the write table. The value is built inside a callable, so constructing and writing it
// happens while the test runs and not when the table is initialised at program start.
struct WrittenValueFormCase
{
    // Also the source of the test's name: the generator below keeps its letters and digits, so two
    // rows must still differ once spaces and punctuation are gone.
    const char* what;
    std::function<std::string()> write;
    const char* expected;
};

class JsonValueFormWriteTest : public ::testing::TestWithParam<WrittenValueFormCase>
{
};

// Compares the complete text, so a changed order, an extra member or a different number format
// fails as surely as a wrong value.
TEST_P(JsonValueFormWriteTest, GivesTheFormsMembersInOrder)
{
    EXPECT_EQ(GetParam().write(), GetParam().expected);
}

// The float values are sums of powers of two, such as 2.5 and 0.25, so their decimal text is exact
// and the expected strings hold no rounding.
const WrittenValueFormCase kWrittenValueFormCases[] = {
    {"Vector2f", [] { return WriteValueForm(Vector2f(1.0f, 2.5f)); }, R"({"x":1.0,"y":2.5})"},
    {"Vector3f", [] { return WriteValueForm(Vector3f(1.0f, 2.5f, -3.0f)); }, R"({"x":1.0,"y":2.5,"z":-3.0})"},
    {"Vector4f", [] { return WriteValueForm(Vector4f(1.0f, 2.0f, 3.0f, 4.0f)); },
     R"({"x":1.0,"y":2.0,"z":3.0,"w":4.0})"},
    {"Quaternionf", [] { return WriteValueForm(Quaternionf(0.0f, 0.5f, 0.0f, 1.0f)); },
     R"({"x":0.0,"y":0.5,"z":0.0,"w":1.0})"},
    {"Rectf", [] { return WriteValueForm(Rectf(1.0f, 2.0f, 3.0f, 4.5f)); },
     R"({"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.5})"},
    {"ColorRGBAf", [] { return WriteValueForm(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.0f)); },
     R"({"r":1.0,"g":0.5,"b":0.25,"a":0.0})"},
    {"ColorRGBA32", [] { return WriteValueForm(ColorRGBA32(255, 0, 128, 255)); }, R"({"r":255,"g":0,"b":128,"a":255})"},
    {"Matrix4x4f row by row", [] { return WriteValueForm(ValueFormMatrixOfIndices()); },
     R"({"e00":0.0,"e01":4.0,"e02":8.0,"e03":12.0,"e10":1.0,"e11":5.0,"e12":9.0,"e13":13.0,)"
     R"("e20":2.0,"e21":6.0,"e22":10.0,"e23":14.0,"e30":3.0,"e31":7.0,"e32":11.0,"e33":15.0})"},
    {"AABB", [] { return WriteValueForm(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f))); },
     R"({"m_Center":{"x":1.0,"y":2.0,"z":3.0},"m_Extent":{"x":0.5,"y":0.5,"z":0.5}})"},
    {"BitField", [] { return WriteValueForm(BitField(0xFFFFFFFFu)); },
     R"({"serializedVersion":"2","m_Bits":4294967295})"},
    {"Keyframe", [] { return WriteValueForm(ValueFormKey(1.0f, 2.0f, 0.5f, -0.5f)); },
     R"({"time":1.0,"value":2.0,"inSlope":0.5,"outSlope":-0.5})"},
    {"RectOffset",
     [] {
         // The braces fill left, right, top, bottom in that order; the negative right offset shows
         // that the members are written as signed numbers.
         return WriteValueForm(RectOffset{1, -2, 3, 4});
     },
     R"({"m_Left":1,"m_Right":-2,"m_Top":3,"m_Bottom":4})"},
    {"PPtr", [] { return WriteValueForm(PPtr<Object>(1234)); }, R"({"m_FileID":1234,"m_PathID":0})"},
    {"PPtr under the hex flag", [] { return WriteValueForm(PPtr<Object>(1234), kJsonHex64Flag); },
     R"({"m_FileID":1234,"m_PathID":"0000000000000000"})"},
    {"null PPtr", [] { return WriteValueForm(PPtr<Object>()); }, R"({"m_FileID":0,"m_PathID":0})"},
    {"InstanceIDReference", [] { return WriteValueForm(InstanceIDReference{-56}); },
     R"({"m_FileID":-56,"m_PathID":0})"},
    {"GUIStyleState",
     []
     {
         // The background is a plain instance ID in the struct but is written as
         // {"instanceID":77}, unlike the m_FileID and m_PathID pair of the reference rows above.
         GUIStyleState state;
         state.m_Background = 77;
         state.m_TextColor = ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f);
         return WriteValueForm(state);
     },
     R"({"m_Background":{"instanceID":77},"m_TextColor":{"r":0.5,"g":0.0,"b":1.0,"a":1.0}})"},
    {"AnimationCurve",
     []
     {
         // Nothing but the key is set, so the trailing 2, 2 and 4 are the default infinity modes
         // and rotation order of a new curve, the same as in the row without keys.
         AnimationCurveTpl<float> curve;
         curve.AddKey(ValueFormKey(0.0f, 1.0f, 0.0f, 2.0f));
         return WriteValueForm(curve);
     },
     R"({"serializedVersion":"2","m_Curve":[{"time":0.0,"value":1.0,"inSlope":0.0,"outSlope":2.0}],)"
     R"("m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4})"},
    {"AnimationCurve without keys", [] { return WriteValueForm(AnimationCurveTpl<float>()); },
     R"({"serializedVersion":"2","m_Curve":[],"m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4})"},
    {"Gradient, all eight slots whatever the counts",
     []
     {
         // A new gradient has two white keys at times 0 and 65535 and both counts at 2. Slots 6
         // and 7 lie beyond those counts, so the values set below appear in the text just because
         // the writer ignores the counts.
         Gradient gradient;
         gradient.m_Keys[7] = ColorRGBA32(1, 2, 3, 4);
         gradient.m_ColorTimes[7] = 100;
         gradient.m_AlphaTimes[6] = 200;
         return WriteValueForm(gradient);
     },
     R"({"key0":{"r":255,"g":255,"b":255,"a":255},"key1":{"r":255,"g":255,"b":255,"a":255},)"
     R"("key2":{"r":0,"g":0,"b":0,"a":0},"key3":{"r":0,"g":0,"b":0,"a":0},"key4":{"r":0,"g":0,"b":0,"a":0},)"
     R"("key5":{"r":0,"g":0,"b":0,"a":0},"key6":{"r":0,"g":0,"b":0,"a":0},"key7":{"r":1,"g":2,"b":3,"a":4},)"
     R"("ctime0":0,"ctime1":65535,"ctime2":0,"ctime3":0,"ctime4":0,"ctime5":0,"ctime6":0,"ctime7":100,)"
     R"("atime0":0,"atime1":65535,"atime2":0,"atime3":0,"atime4":0,"atime5":0,"atime6":200,"atime7":0,)"
     R"("m_NumColorKeys":2,"m_NumAlphaKeys":2})"},
    {"array of ColorRGBA32",
     [] {
         // The two elements differ in each channel, so swapped or repeated elements would show up
         // in the text.
         return WriteValueForm(dynamic_array<ColorRGBA32>{ColorRGBA32(255, 0, 128, 255), ColorRGBA32(1, 2, 3, 4)});
     },
     R"([{"r":255,"g":0,"b":128,"a":255},{"r":1,"g":2,"b":3,"a":4}])"},
    {"array of Vector2f",
     [] {
         return WriteValueForm(std::vector<Vector2f>{Vector2f(1.0f, 2.0f), Vector2f(-1.0f, 0.5f)});
     },
     R"([{"x":1.0,"y":2.0},{"x":-1.0,"y":0.5}])"},
    {"array of BitField",
     [] {
         // Each element carries its own serializedVersion; the reader depends on that, because it
         // decides element by element whether to widen a mask.
         return WriteValueForm(std::vector<BitField>{BitField(1u), BitField(0u)});
     },
     R"([{"serializedVersion":"2","m_Bits":1},{"serializedVersion":"2","m_Bits":0}])"},
    {"array of PPtr",
     [] {
         // A null reference inside an array is still written as a full object with zeros, so the
         // element count and positions survive.
         return WriteValueForm(std::vector<PPtr<Object>>{PPtr<Object>(5), PPtr<Object>()});
     },
     R"([{"m_FileID":5,"m_PathID":0},{"m_FileID":0,"m_PathID":0}])"},
    {"empty array of Rectf", [] { return WriteValueForm(std::vector<Rectf>()); }, "[]"},
};

// The last argument builds the test names. GoogleTest accepts letters and digits there but no
// spaces, so "null PPtr" becomes "nullPPtr".
INSTANTIATE_TEST_SUITE_P(Forms, JsonValueFormWriteTest, ::testing::ValuesIn(kWrittenValueFormCases),
                         [](const ::testing::TestParamInfo<WrittenValueFormCase>& info)
                         {
                             std::string name;
                             // Inside the loop the cast to unsigned char is needed because isalnum
                             // is undefined for negative values other than EOF, which a signed
                             // char could hold.
                             for (const char* c = info.param.what; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Parses the written text again to get the member names in document order, then spot-checks a few
// values in the raw text. Adding, removing or moving a style member means changing the expected
// list here too.
TEST(JsonValueFormWrite, GUIStyleWritesItsTwentySixMembersInStoredOrder)
{
    GUIStyle style;
    style.m_Name = "Box";
    style.m_Font = 12;
    style.m_Hover.m_Background = 3;
    style.m_Padding.m_Top = 7;
    // ParsedValueForm copies this string into its own buffer, so it is still the writer's output
    // when the searches below run.
    const std::string text = WriteValueForm(style);
    ParsedValueForm parsed(text);
    ASSERT_NE(parsed.reader, nullptr);
    const JsonNode& form = parsed.reader->GetDocument()["v"];
    // A vector and not a set, because the order of the names is part of what is checked.
    std::vector<std::string> names;
    for (auto it = form.MemberBegin(); it != form.MemberEnd(); ++it)
        names.emplace_back(it->name.GetString(), it->name.GetStringLength());
    const std::vector<std::string> expected = {
        "m_Name",         "m_Normal",       "m_Hover",         "m_Active",        "m_Focused",    "m_OnNormal",
        "m_OnHover",      "m_OnActive",     "m_OnFocused",     "m_Border",        "m_Margin",     "m_Padding",
        "m_Overflow",     "m_Font",         "m_FontSize",      "m_FontStyle",     "m_Alignment",  "m_WordWrap",
        "m_RichText",     "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight",
        "m_StretchWidth", "m_StretchHeight"};
    EXPECT_EQ(names, expected);
    EXPECT_NE(text.find(R"("m_Name":"Box")"), std::string::npos) << text;
    // The match stops at the comma after the background: the text colour follows it within the
    // same object and is of no interest here.
    EXPECT_NE(text.find(R"("m_Hover":{"m_Background":{"instanceID":3},)"), std::string::npos) << text;
    // Including the three zeros shows that the change to the top offset did not spill into its
    // neighbours.
    EXPECT_NE(text.find(R"("m_Padding":{"m_Left":0,"m_Right":0,"m_Top":7,"m_Bottom":0})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("m_Font":{"instanceID":12},"m_FontSize":0)"), std::string::npos) << text;
    // Nothing above sets rich text, so this checks that a new style has it switched on.
    EXPECT_NE(text.find(R"("m_RichText":true,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("m_ContentOffset":{"x":0.0,"y":0.0})"), std::string::npos) << text;
}

// Uses a writer directly, because WriteValueForm expects a member "v" and would report the empty
// root as unexpected text. A small value and a large class are both tried, so neither its name nor
// an empty object may remain.
TEST(JsonValueFormWrite, MemberUnderTheSkipFlagIsAbsent)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    Vector3f skipped(1.0f, 2.0f, 3.0f);
    GUIStyle style;
    writer.Transfer(skipped, "v", kJsonSkipMemberFlag);
    writer.Transfer(style, "s", kJsonSkipMemberFlag);
    QueltStr text;
    writer.OutputToString(text, false);
    EXPECT_EQ(text, "{}");
}

// ---- Reading ----

TEST(JsonValueFormRead, PartialObjectsChangeOnlyTheMembersTheyName)
{
    // The start values are all different and nonzero, so a member that was reset or mixed up with
    // another would be seen.
    EXPECT_EQ(ReadValueForm(R"({"y":7})", Vector3f(1.0f, 2.0f, 3.0f)), Vector3f(1.0f, 7.0f, 3.0f));
    EXPECT_EQ(ReadValueForm(R"({})", Vector3f(1.0f, 2.0f, 3.0f)), Vector3f(1.0f, 2.0f, 3.0f));
    // The unknown member "q" is ignored and does not disturb the one that follows the type's
    // names.
    EXPECT_EQ(ReadValueForm(R"({"w":9,"q":1})", Quaternionf(1.0f, 2.0f, 3.0f, 4.0f)),
              Quaternionf(1.0f, 2.0f, 3.0f, 9.0f));
    // The rule holds at depth: the centre is given but names just y, so its x and z stay 5 and 7,
    // and the extent that the text lacks stays whole.
    const AABB box = ReadValueForm(R"({"m_Center":{"y":1},"m_Other":{"x":5}})",
                                   AABB(Vector3f(5.0f, 6.0f, 7.0f), Vector3f(8.0f, 9.0f, 10.0f)));
    EXPECT_EQ(box, AABB(Vector3f(5.0f, 1.0f, 7.0f), Vector3f(8.0f, 9.0f, 10.0f)));
    // Members are found by name, so "a" may come before "g", and a number held in a string is
    // converted: "0.25" gives 0.25.
    const ColorRGBAf color = ReadValueForm(R"({"a":0.5,"g":"0.25"})", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(color, ColorRGBAf(1.0f, 0.25f, 1.0f, 0.5f));
    const RectOffset offset = ReadValueForm(R"({"m_Bottom":-4})", RectOffset{1, 2, 3, 4});
    EXPECT_EQ(offset.m_Left, 1);
    EXPECT_EQ(offset.m_Bottom, -4);
    const Keyframe key = ReadValueForm(R"({"outSlope":3})", ValueFormKey(1.0f, 2.0f, 0.5f, 0.5f));
    EXPECT_EQ(key.time, 1.0f);
    EXPECT_EQ(key.inSlope, 0.5f);
    EXPECT_EQ(key.outSlope, 3.0f);
}

TEST(JsonValueFormRead, ArraysInPlaceOfTheObjectAreReadByPosition)
{
    EXPECT_EQ(ReadValueForm("[1,2,3]", Vector3f()), Vector3f(1.0f, 2.0f, 3.0f));
    // An array that is too short behaves like an object with missing members: y and z keep 8 and
    // 9.
    EXPECT_EQ(ReadValueForm("[1]", Vector3f(7.0f, 8.0f, 9.0f)), Vector3f(1.0f, 8.0f, 9.0f));
    // Elements beyond the type's last member are ignored, so three of the five numbers have no
    // effect.
    EXPECT_EQ(ReadValueForm("[1,2,3,4,5]", Vector2f()), Vector2f(1.0f, 2.0f));
    // Positions nest: element 0 is the centre and element 1 the extent, and each is itself read by
    // position.
    EXPECT_EQ(ReadValueForm("[[1,2,3],[4,5,6]]", AABB()), AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
}

TEST(JsonValueFormRead, MembersOfOtherJsonTypesConvertOrGiveZero)
{
    // A member that is present but has no numeric meaning is written as zero, unlike a missing
    // one: true and null both replace the 9, while the string "1.5" converts.
    EXPECT_EQ(ReadValueForm(R"({"x":"1.5","y":true,"z":null})", Vector3f(9.0f, 9.0f, 9.0f)),
              Vector3f(1.5f, 0.0f, 0.0f));
    // A byte keeps the low 8 bits of a larger number.
    EXPECT_EQ(ReadValueForm(R"({"r":261,"g":"7","b":-1,"a":2.9})", ColorRGBA32()), ColorRGBA32(5, 7, 255, 2));
}

// The version is written for a rectangle but does not steer the read: an absent, a current and an
// unknown version give the same result.
TEST(JsonValueFormRead, RectfReadsTheSameWithAndWithoutItsVersion)
{
    const Rectf expected(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(ReadValueForm(R"({"x":1,"y":2,"width":3,"height":4})", Rectf()), expected);
    EXPECT_EQ(ReadValueForm(R"({"serializedVersion":"2","x":1,"y":2,"width":3,"height":4})", Rectf()), expected);
    EXPECT_EQ(ReadValueForm(R"({"serializedVersion":"7","x":1,"y":2,"width":3,"height":4})", Rectf()), expected);
}

TEST(JsonValueFormRead, MatrixMembersNameRowThenColumn)
{
    // Starts from a matrix that does not hold the indices and goes through text, so each element
    // must come back by its own name.
    const Matrix4x4f matrix = ReadValueForm(WriteValueForm(ValueFormMatrixOfIndices()), Matrix4x4f());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], float(i)) << "element " << i;
    // The round trip alone would pass if writer and reader shared the same transposed naming.
    // These two names pin it down: e01 is row 0, column 1, index 0 + 4 * 1 = 4, and e12 is index 1
    // + 4 * 2 = 9.
    const Matrix4x4f one = ReadValueForm(R"({"e01":4,"e12":9})", Matrix4x4f());
    EXPECT_EQ(one[4], 4.0f);
    EXPECT_EQ(one.Get(0, 1), 4.0f);
    EXPECT_EQ(one[9], 9.0f);
    EXPECT_EQ(one.Get(1, 2), 9.0f);
}

// The mask starts as before, is read from form, and must then equal after.
struct BitFieldFormCase
{
    const char* form;
    uint32_t before;
    uint32_t after;
};

// Bit 5 is the value 32. Without a version, or with version 1, 32 becomes 32 | 0xFFFF0000 =
// 0xFFFF0020 and 33 becomes 0xFFFF0021, while 31 has the bit clear and stays 31. From version 2 on
// the mask is taken as it stands.
TEST(JsonValueFormRead, BitFieldOfVersionOneWithBitFiveGetsTheUpperSixteenBits)
{
    // The version may be a string or a number, and a missing one counts as version 1. The last two
    // rows start with bit 5 already set: widening applies to a mask that was read, not to one that
    // was kept.
    const BitFieldFormCase cases[] = {
        {R"({"m_Bits":32})", 0, 0xFFFF0020u},
        {R"({"serializedVersion":"1","m_Bits":32})", 0, 0xFFFF0020u},
        {R"({"serializedVersion":1,"m_Bits":33})", 0, 0xFFFF0021u},
        {R"({"serializedVersion":"2","m_Bits":32})", 0, 32u},
        {R"({"serializedVersion":2,"m_Bits":32})", 0, 32u},
        {R"({"serializedVersion":"3","m_Bits":32})", 0, 32u},
        {R"({"m_Bits":31})", 0, 31u},
        {R"({"m_Bits":4294967295})", 0, 0xFFFFFFFFu},
        {R"({"serializedVersion":"2","m_Bits":4294967295})", 0, 0xFFFFFFFFu},
        // Members after "m_Bits" and its position in the object do not matter.
        {R"({"m_Bits":32,"serializedVersion":"2"})", 0, 32u},
        // A mask the text does not hold keeps its value.
        {R"({})", 0x20u, 0x20u},
        {R"({"serializedVersion":"2"})", 0x20u, 0x20u},
    };
    for (const BitFieldFormCase& c : cases)
        EXPECT_EQ(ReadValueForm(c.form, BitField(c.before)).m_Bits, c.after) << c.form;
}

// Versioned and unversioned elements alternate on purpose. If the version 2 of element 1 carried
// over, element 2 would come out as 32 instead of 0xFFFF0020.
TEST(JsonValueFormRead, BitFieldVersionIsLookedUpForEachElementOfAnArray)
{
    const std::vector<BitField> fields = ReadValueForm(
        R"([{"m_Bits":32},{"serializedVersion":"2","m_Bits":32},{"m_Bits":32},{"serializedVersion":"2","m_Bits":33}])",
        std::vector<BitField>());
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].m_Bits, 0xFFFF0020u);
    EXPECT_EQ(fields[1].m_Bits, 32u);
    EXPECT_EQ(fields[2].m_Bits, 0xFFFF0020u);
    EXPECT_EQ(fields[3].m_Bits, 33u);
}

// Shared by the two tests of reference forms: before is the ID held at the start and after the one
// expected once form has been read.
struct ReferenceFormCase
{
    const char* form;
    int32_t before;
    int32_t after;
};

TEST(JsonValueFormRead, PersistentReferenceTakesTheInstanceIDFromFileID)
{
    // The path is ignored in the instance form, whatever its value or type. A present but null
    // m_FileID means no object and gives 0, whereas an absent one keeps the old ID. In [42,0] the
    // first position is the file ID.
    const ReferenceFormCase cases[] = {
        {R"({"m_FileID":1234})", 0, 1234},
        {R"({"m_FileID":1234,"m_PathID":0})", 0, 1234},
        {R"({"m_FileID":1234,"m_PathID":987654321})", 0, 1234},
        {R"({"m_FileID":-20,"m_PathID":"0000000000000000"})", 5, -20},
        {R"({"m_FileID":"77"})", 5, 77},
        {R"({"m_FileID":0,"m_PathID":0})", 5, 0},
        {R"({"m_FileID":null})", 5, 0},
        // Without "m_FileID" the reference stays.
        {R"({"m_PathID":1234})", 99, 99},
        {R"({})", 99, 99},
        {"[]", 99, 99},
        {"[42,0]", 99, 42},
    };
    // Both reference types share one form, so each row is run through both and a change to one
    // alone would fail.
    for (const ReferenceFormCase& c : cases)
    {
        EXPECT_EQ(ReadValueForm(c.form, PPtr<Object>(c.before)).GetInstanceID(), c.after) << c.form;
        EXPECT_EQ(ReadValueForm(c.form, InstanceIDReference{c.before}).instanceID, c.after) << c.form;
    }
}

TEST(JsonValueFormRead, PersistentReferenceRoundTripsUnderTheHexFlag)
{
    // The flag turns m_PathID into a string of sixteen hex digits, and reading under the same flag
    // must not let that string affect the ID.
    const std::string text = WriteValueForm(PPtr<Object>(-77), kJsonHex64Flag);
    EXPECT_EQ(ReadValueForm(text, PPtr<Object>(), kJsonHex64Flag).GetInstanceID(), -77);
    // A path that is not sixteen hex digits is no reason to drop the ID.
    EXPECT_EQ(ReadValueForm(R"({"m_FileID":3,"m_PathID":"12"})", PPtr<Object>(), kJsonHex64Flag).GetInstanceID(), 3);
}

// Objects of file 3 by local identifier: instance ID n is identifier 100 n.
class ValueFormFileLocalReferences : public NullPersistentManager
{
public:
    // Maps an instance ID to a pair that cannot be mistaken for the plain form: 12 becomes file 3,
    // identifier 1200. The cast comes before the multiplication, so large IDs are multiplied in 64
    // bits.
    void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) override
    {
        out.localSerializedFileIndex = 3;
        out.localIdentifierInFile = int64_t(instanceID) * 100;
    }
    // The inverse of the mapping above: 1200 / 100 gives 12 again. A pair from another file index
    // gives 0, no object.
    void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID) override
    {
        outInstanceID = identifier.localSerializedFileIndex == 3 ? int(identifier.localIdentifierInFile / 100) : 0;
    }
};

TEST(JsonValueFormBothWays, ReferencesForASerializedFileCarryTheFileLocalPair)
{
    ValueFormFileLocalReferences manager;
    SetPersistentManager(&manager);
    // This flag makes a reference go through the persistent manager; without it the same PPtr
    // would be written as 12 and 0.
    JsonDocumentWrite writer(kJsonTransferInstructionFlags | kReadWriteFromSerializedFile);
    PPtr<Object> written(12);
    writer.Transfer(written, "v");
    QueltStr text;
    writer.OutputToString(text, false);
    // 3 is the manager's file index and 1200 is 12 * 100, so the text proves that the manager was
    // asked.
    EXPECT_EQ(text, R"({"v":{"m_FileID":3,"m_PathID":1200}})");

    // ParseJson needs a modifiable buffer, and this copy has to stay alive as long as the reader
    // does.
    std::string readable(text.c_str(), text.size());
    QueltStr error;
    JsonDocumentReadPtr reader(JsonDocumentRead::ParseJson(readable.data(), true, error));
    ASSERT_NE(reader, nullptr) << error.c_str();
    // Must be set before the transfer. Without the flag the reader would take m_FileID as an
    // instance ID and return 3 instead of 12.
    reader->SetFlags(kJsonTransferInstructionFlags | kReadWriteFromSerializedFile);
    PPtr<Object> read;
    reader->Transfer(read, "v");
    SetPersistentManager(nullptr);
    EXPECT_EQ(read.GetInstanceID(), 12);
}

// The background is read through "instanceID" alone, so the persistent name m_FileID counts as an
// unknown member and the result is 0. Compare the persistent form, where an object without its ID
// member keeps the old reference.
TEST(JsonValueFormRead, StyleStateBackgroundUsesTheInstanceForm)
{
    GUIStyleState state;
    state.m_Background = 55;
    state.m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    const ReferenceFormCase cases[] = {
        {R"({"m_Background":{"instanceID":8}})", 55, 8},
        {R"({"m_Background":{"instanceID":"9"}})", 55, 9},
        // Present without "instanceID": no object.
        {R"({"m_Background":{}})", 55, 0},
        {R"({"m_Background":{"m_FileID":8}})", 55, 0},
        {R"({"m_Background":null})", 55, 0},
        // Absent: kept.
        {R"({"m_TextColor":{"r":1}})", 55, 55},
    };
    for (const ReferenceFormCase& c : cases)
    {
        // ReadValueForm works on a copy, so state changes just here, and each row starts from its
        // own ID.
        state.m_Background = c.before;
        EXPECT_EQ(ReadValueForm(c.form, state).m_Background, c.after) << c.form;
    }
    // The colour is read member by member as well: red changes while green, blue and alpha keep
    // the start values.
    EXPECT_EQ(ReadValueForm(R"({"m_TextColor":{"r":1}})", state).m_TextColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
}

// With fewer than two keys on one side, that side's count becomes 2, its times become 0 and 65535,
// and slot 1 takes over slot 0's part: the RGB for colour keys, the alpha for alpha keys. The
// other side must not change.
TEST(JsonValueFormRead, GradientWithFewerThanTwoKeysIsRepaired)
{
    Gradient gradient;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // Gives each channel of each slot its own value, for example 11, 12, 13, 14 in slot 1, so
        // a copied channel can be traced to its source. The largest value, 74, fits a byte.
        gradient.m_Keys[i] =
            ColorRGBA32(uint8_t(10 * i + 1), uint8_t(10 * i + 2), uint8_t(10 * i + 3), uint8_t(10 * i + 4));
        gradient.m_ColorTimes[i] = uint16_t(100 + i);
        gradient.m_AlphaTimes[i] = uint16_t(200 + i);
    }
    // The counts differ from each other and from 2, so a repair applied to the wrong side would
    // show.
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 6;

    const Gradient colors = ReadValueForm(R"({"m_NumColorKeys":1})", gradient);
    EXPECT_EQ(colors.m_NumColorKeys, 2);
    EXPECT_EQ(colors.m_Keys[1], ColorRGBA32(1, 2, 3, 14)); // key 0's colour, its own alpha
    EXPECT_EQ(colors.m_ColorTimes[0], 0);
    EXPECT_EQ(colors.m_ColorTimes[1], 65535);
    // Colours and alphas share the key slots but have separate counts and times, so repairing the
    // colours leaves the alpha count at 6 and its time at 200 + 1.
    EXPECT_EQ(colors.m_NumAlphaKeys, 6);
    EXPECT_EQ(colors.m_AlphaTimes[1], 201);
    // The repair touches slots 0 and 1; the later slots keep their contents although the count no
    // longer covers them.
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(colors.m_Keys[i], gradient.m_Keys[i]) << i;
        EXPECT_EQ(colors.m_ColorTimes[i], gradient.m_ColorTimes[i]) << i;
    }

    // The text also sets key 0's alpha to 99, and key 1 ends up with 99 too. So the repair runs
    // after the members have been read and copies the new value, not the old 4.
    const Gradient alphas = ReadValueForm(R"({"m_NumAlphaKeys":0,"key0":{"a":99}})", gradient);
    EXPECT_EQ(alphas.m_NumAlphaKeys, 2);
    EXPECT_EQ(alphas.m_Keys[0], ColorRGBA32(1, 2, 3, 99));
    EXPECT_EQ(alphas.m_Keys[1], ColorRGBA32(11, 12, 13, 99));
    EXPECT_EQ(alphas.m_AlphaTimes[0], 0);
    EXPECT_EQ(alphas.m_AlphaTimes[1], 65535);
    EXPECT_EQ(alphas.m_NumColorKeys, 5);
    EXPECT_EQ(alphas.m_ColorTimes[1], 101);

    // Two or more keys are left as they are.
    const Gradient kept = ReadValueForm(R"({"m_NumColorKeys":2,"ctime1":7})", gradient);
    // A repair would have put 65535 here, so the 7 shows that a count of exactly 2 does not
    // trigger it.
    EXPECT_EQ(kept.m_ColorTimes[1], 7);
    EXPECT_EQ(kept.m_Keys[1], gradient.m_Keys[1]);
}

TEST(JsonValueFormRead, GradientCountsBeyondTheEightSlotsAreCut)
{
    // 9 is the first count past the last slot and 200 lies far beyond it; both end at kMaxKeys, so
    // loops bounded by the counts stay inside the arrays.
    const Gradient gradient = ReadValueForm(R"({"m_NumColorKeys":200,"m_NumAlphaKeys":9})", Gradient());
    EXPECT_EQ(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    EXPECT_EQ(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
}

TEST(JsonValueFormRead, CurveKeysFollowTheArrayAndTheCacheIsResetAlways)
{
    AnimationCurveTpl<float> twoKeys;
    twoKeys.AddKey(ValueFormKey(0.0f, 0.0f, 1.0f, 1.0f));
    twoKeys.AddKey(ValueFormKey(1.0f, 1.0f, 1.0f, 1.0f));
    // Differs from the default clamp mode, so a read that reset the mode instead of keeping it
    // would be noticed.
    twoKeys.SetPreInfinityInternal(kInternalRepeat);

    struct CurveCase
    {
        const char* form;
        int keys;
        int preInfinity;
    };
    // A null array empties the curve, while a missing one leaves both keys. The third row changes
    // just the mode, from repeat to the value 0, ping-pong, and the fourth shrinks the curve to
    // one key.
    const CurveCase cases[] = {
        {R"({"m_Curve":null})", 0, kInternalRepeat},
        {R"({})", 2, kInternalRepeat},
        {R"({"m_PreInfinity":0})", 2, kInternalPingPong},
        {R"({"m_Curve":[{"time":0.25}]})", 1, kInternalRepeat},
    };
    for (const CurveCase& c : cases)
    {
        // A new copy for each row, so the keys or mode read by one row do not reach the next.
        AnimationCurveTpl<float> curve = twoKeys;
        // Fills the cache, whose time is infinity while it holds nothing.
        curve.Evaluate(0.5f);
        // Guards the check after the read: if Evaluate had not filled the cache, finding infinity
        // there later would prove nothing about the reset.
        ASSERT_NE(curve.m_Cache.time, std::numeric_limits<float>::infinity());
        // Reads straight into curve and not through ReadValueForm, whose by-value passing would
        // put copies between the filled cache and the check.
        ParsedValueForm parsed(c.form);
        ASSERT_NE(parsed.reader, nullptr);
        parsed.reader->Transfer(curve, "v");
        // Holds for {} as well: the cache is dropped even when the text changed nothing in the
        // curve.
        EXPECT_EQ(curve.m_Cache.time, std::numeric_limits<float>::infinity()) << c.form;
        EXPECT_EQ(curve.GetKeyCount(), c.keys) << c.form;
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.preInfinity) << c.form;
    }

    const AnimationCurveTpl<float> read = ReadValueForm(
        R"({"m_Curve":[{"time":1,"value":2,"inSlope":3,"outSlope":4},{"value":5}],"m_PostInfinity":1,"m_RotationOrder":2})",
        AnimationCurveTpl<float>());
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetKey(0).time, 1.0f);
    EXPECT_EQ(read.GetKey(0).outSlope, 4.0f);
    // A member that an element lacks stays as the resize made it: zero.
    EXPECT_EQ(read.GetKey(1).time, 0.0f);
    EXPECT_EQ(read.GetKey(1).value, 5.0f);
    EXPECT_EQ(read.GetKey(1).inSlope, 0.0f);
    // The text lacks this member, so the new curve's clamp mode stays, while 1 is read as repeat
    // and 2 as the YZX order.
    EXPECT_EQ(read.GetPreInfinityInternal(), kInternalClamp);
    EXPECT_EQ(read.GetPostInfinityInternal(), kInternalRepeat);
    EXPECT_EQ(read.GetRotationOrder(), math::kOrderYZX);
}

// An object in place of the key array is an error that leaves the curve alone, in contrast to
// null, which empties it without being an object or an array.
TEST(JsonValueFormRead, CurveKeysOfAnotherJsonTypeAreLoggedAndKept)
{
    AnimationCurveTpl<float> curve;
    curve.AddKey(ValueFormKey(0.0f, 3.0f, 0.0f, 0.0f));
    // Has to exist before the read, since the message is logged during it.
    LogCapture log;
    const AnimationCurveTpl<float> read = ReadValueForm(R"({"m_Curve":{"time":1}})", curve);
    EXPECT_TRUE(log.Contains("Unexpected node type.")) << log.Count();
    ASSERT_EQ(read.GetKeyCount(), 1);
    EXPECT_EQ(read.GetKey(0).value, 3.0f);
}

TEST(JsonValueFormRead, StyleReadLeavesWhatTheTextLacks)
{
    // The fields set here are partly named by the text and partly not, so one read shows both
    // replacement and keeping, down into the nested state and offset.
    GUIStyle style;
    style.m_Name = "Before";
    style.m_Font = 4;
    style.m_FixedWidth = 10.0f;
    style.m_Normal.m_Background = 6;
    style.m_Margin = RectOffset{1, 2, 3, 4};
    // Two cases are easy to miss: the empty object for m_Font is present without an ID and so
    // clears the font to 0, and the string "TRUE" is accepted as a bool.
    const GUIStyle read = ReadValueForm(
        R"({"m_Name":"Box","m_Normal":{"m_TextColor":{"g":1}},"m_Margin":{"m_Top":9},"m_Font":{},"m_WordWrap":"TRUE"})",
        style);
    EXPECT_EQ(read.m_Name, "Box");
    EXPECT_EQ(read.m_Normal.m_Background, 6);
    // Green comes from the text; the zeros and the alpha of 1 are the state's default colour.
    EXPECT_EQ(read.m_Normal.m_TextColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(read.m_Margin.m_Left, 1);
    EXPECT_EQ(read.m_Margin.m_Top, 9);
    EXPECT_EQ(read.m_Font, 0);
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_EQ(read.m_FixedWidth, 10.0f);
    EXPECT_TRUE(read.m_RichText);
}

TEST(JsonValueFormRead, ArraysOfFormsResizeToTheTextAndNullEmptiesThem)
{
    // Five elements shrink to three. The first is read by name and the second by position, and the
    // third starts from the old 7, 7, 7, 7.
    const std::vector<ColorRGBA32> colors = ReadValueForm(R"([{"r":255,"g":0,"b":128,"a":255},[1,2,3,4],{"g":9}])",
                                                          std::vector<ColorRGBA32>(5, ColorRGBA32(7, 7, 7, 7)));
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(1, 2, 3, 4));
    // An element that is kept from before keeps what the text lacks.
    EXPECT_EQ(colors[2], ColorRGBA32(7, 9, 7, 7));

    // Growing from empty is the opposite case: the new elements start at zero, so the members
    // their objects lack come out as 0.
    const dynamic_array<Vector3f> grown = ReadValueForm(R"([{"x":1},{"y":2}])", dynamic_array<Vector3f>());
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(grown[0], Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(grown[1], Vector3f(0.0f, 2.0f, 0.0f));

    EXPECT_TRUE(ReadValueForm("null", std::vector<Rectf>(3)).empty());

    LogCapture log;
    // A plain object is neither an array nor null, so the vector keeps its two elements and the
    // mismatch is logged.
    EXPECT_EQ(ReadValueForm(R"({"x":1})", std::vector<Vector2f>(2)).size(), 2u);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
}

// ---- Both ways ----

// The value read back equals the value written, and writes the same text.
template <class T> void ExpectValueFormRoundTrip(const T& value, const T& start)
{
    const std::string text = WriteValueForm(value);
    // The read begins from start and not from value, so a member the form forgot would keep
    // start's content instead of passing unnoticed.
    const T read = ReadValueForm(text, start);
    // Types without operator== are covered by the text comparison below, which can also catch what
    // == overlooks, such as a lost sign of zero.
    if constexpr (std::equality_comparable<T>)
    {
        EXPECT_TRUE(read == value) << text;
    }
    EXPECT_EQ(WriteValueForm(read), text);
}

TEST(JsonValueFormBothWays, EveryFormReadsBackWhatWasWritten)
{
    // 0.1f has no exact decimal form, so this also checks that enough digits are written to get
    // the same float back.
    ExpectValueFormRoundTrip(Vector2f(0.1f, -3.5f), Vector2f());
    ExpectValueFormRoundTrip(Vector3f(1.0f, 2.5f, -3.0f), Vector3f());
    ExpectValueFormRoundTrip(Vector4f(1e-7f, 3e30f, -0.0f, 7.0f), Vector4f());
    ExpectValueFormRoundTrip(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), Quaternionf());
    ExpectValueFormRoundTrip(Rectf(-1.0f, 2.0f, 0.3f, 400.0f), Rectf());
    ExpectValueFormRoundTrip(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), ColorRGBAf());
    ExpectValueFormRoundTrip(ColorRGBA32(255, 0, 128, 255), ColorRGBA32());
    ExpectValueFormRoundTrip(ValueFormMatrixOfIndices(), Matrix4x4f());
    ExpectValueFormRoundTrip(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)), AABB());
    ExpectValueFormRoundTrip(PPtr<Object>(1234), PPtr<Object>());
    // Starts from a nonzero reference, so the test does not rely on the ID being empty before the
    // read.
    ExpectValueFormRoundTrip(PPtr<Object>(-8), PPtr<Object>(3));
    ExpectValueFormRoundTrip(std::vector<ColorRGBA32>{ColorRGBA32(255, 0, 128, 255)}, std::vector<ColorRGBA32>());
    // Starts with five elements, so the read has to shrink the vector to match.
    ExpectValueFormRoundTrip(std::vector<Vector4f>{Vector4f(1.0f, 2.0f, 3.0f, 4.0f)}, std::vector<Vector4f>(5));

    // Version 2 is written, so a mask with bit 5 comes back unchanged.
    for (uint32_t bits : {0u, 0x20u, 0xFFFFFFFFu, 0x12345678u})
        EXPECT_EQ(ReadValueForm(WriteValueForm(BitField(bits)), BitField()).m_Bits, bits);

    AnimationCurveTpl<float> curve;
    curve.AddKey(ValueFormKey(0.0f, 1.0f, 0.1f, 0.2f));
    curve.AddKey(ValueFormKey(2.0f, -1.0f, 0.3f, 0.4f));
    curve.SetPostInfinityInternal(kInternalPingPong);
    curve.SetRotationOrder(math::kOrderXYZ);
    // The curve's text includes its keys, modes and rotation order, so comparing texts covers the
    // settings made above.
    ExpectValueFormRoundTrip(curve, AnimationCurveTpl<float>());

    Gradient gradient;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // The largest index is 7, so the channels stay within a byte: 14, 255 and 21 at most.
        gradient.m_Keys[i] = ColorRGBA32(uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), uint8_t(3 * i));
        // The last time is 7 * 8000 = 56000, which still fits 16 bits.
        gradient.m_ColorTimes[i] = uint16_t(i * 8000);
        gradient.m_AlphaTimes[i] = uint16_t(65535 - i);
    }
    // Both counts lie within 2 to 8, so neither the repair nor the cut applies and the slots must
    // come back unchanged, including alpha times beyond the third.
    gradient.m_NumColorKeys = 8;
    gradient.m_NumAlphaKeys = 3;
    const Gradient readGradient = ReadValueForm(WriteValueForm(gradient), Gradient());
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(readGradient.m_Keys[i], gradient.m_Keys[i]) << i;
        EXPECT_EQ(readGradient.m_ColorTimes[i], gradient.m_ColorTimes[i]) << i;
        EXPECT_EQ(readGradient.m_AlphaTimes[i], gradient.m_AlphaTimes[i]) << i;
    }
    EXPECT_EQ(readGradient.m_NumColorKeys, 8);
    EXPECT_EQ(readGradient.m_NumAlphaKeys, 3);

    GUIStyle style;
    // The quotes have to be escaped on writing and restored on reading.
    style.m_Name = "Fancy \"label\"";
    // Each state gets its own background and red value, so two states swapped by name would
    // differ; the red steps of 0.125 are exact in binary.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        style.GetState(i).m_Background = 100 + i;
        style.GetState(i).m_TextColor = ColorRGBAf(0.125f * float(i), 0.5f, 1.0f, 0.25f);
    }
    // Index i gives left i, right -i, top 2i and bottom 3i, so neither the offsets nor their sides
    // can be exchanged unnoticed, apart from index 0, where all are zero.
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.GetOffset(i) = RectOffset{i, -i, 2 * i, 3 * i};
    style.m_Font = 42;
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    // The opposite of a new style's value, so the read has to change it.
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 3;
    style.m_ContentOffset = Vector2f(1.5f, -2.5f);
    style.m_FixedWidth = 64.0f;
    style.m_FixedHeight = 32.0f;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    const GUIStyle readStyle = ReadValueForm(WriteValueForm(style), GUIStyle());
    // Equal texts cover the members both passes write; the field checks below then confirm that
    // the values really reached the intended fields.
    EXPECT_EQ(WriteValueForm(readStyle), WriteValueForm(style));
    EXPECT_EQ(readStyle.m_Name, style.m_Name);
    // The last state has index 7, so its background is 100 + 7.
    EXPECT_EQ(readStyle.m_OnFocused.m_Background, 107);
    // The overflow is the offset at index 3, so its bottom is 3 * 3 = 9.
    EXPECT_EQ(readStyle.m_Overflow.m_Bottom, 9);
    EXPECT_FALSE(readStyle.m_RichText);
    EXPECT_TRUE(readStyle.m_StretchHeight);
}
} // namespace
