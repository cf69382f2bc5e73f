// Feeds arbitrary bytes to the JSON reader as a text: parses it in place and,
// when it parses, reads every primitive (plain and under the hex flag), text,
// arrays and nested records into a native record. The record is then written
// back compact and indented; both texts must parse and read back into the
// same record, or the target aborts.
//
// A new value type takes part by adding a member to FuzzRecord, its transfer
// to FuzzRecord::Transfer and its comparison to FuzzRecord::operator==, with
// seeds holding the member's name in Tests/Corpus/JsonDocumentReadFuzz.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Set on each call of LLVMFuzzerTestOneInput before its early return, so a refused input also
// clears what the input before it left here.
bool gLastInputOpened = false;

// Writing a float that is not finite gives null, which reads back as 0. The
// reader parses numbers at normal precision: a double may come back a few
// units in the last place away (a float, being exact in a double, does not).
template <class T> bool SameAfterWriting(T written, T read)
{
    // Arguments are not interchangeable: the written value comes first. An infinite written value
    // accepts a read 0, while a written 0 does not accept a read infinity.
    if constexpr (std::is_floating_point_v<T>)
    {
        // This has to come before the equality test, because a NaN is unequal even to itself and
        // would be reported as a mismatch.
        if (!std::isfinite(written))
            return read == T(0);
        if (written == read)
            return true;
        // The tolerance is relative: a written 1000.0 may come back up to 1e-11 away. Below 1e-290
        // in magnitude the read value is not looked at.
        if constexpr (std::is_same_v<T, double>)
            return std::fabs(written) < 1e-290 || std::fabs(written - read) <= std::fabs(written) * 1e-14;
        // A float that differs at all is a mismatch.
        return false;
    }
    else
        return written == read;
}

template <class T> bool SameElementsAfterWriting(const std::vector<T>& written, const std::vector<T>& read)
{
    // The sizes are compared first because the loop indexes both vectors with the length of the
    // written one.
    if (written.size() != read.size())
        return false;
    for (size_t i = 0; i < written.size(); ++i)
    {
        if (!SameAfterWriting(written[i], read[i]))
            return false;
    }
    return true;
}

// One member for each primitive the transfer takes, plus a text. FuzzRecord uses it plain, under
// the hex flag, skipped and as an array element, so a primitive added here is covered in all four
// places.
struct FuzzPrimitives
{
    bool b = false;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    QueltStr s;

    static const char* GetTypeString() { return "FuzzPrimitives"; }
    // The same function serves the reader and the writer, so a name or flag changed here changes
    // both sides together. The names are the JSON member names that the seeds must hold.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(i8, "i8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(i16, "i16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(i64, "i64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(s, "s");
    }
    // The left side must be the values that were written. Integers and the text match exactly,
    // while f and d follow SameAfterWriting: an infinite f on the left matches 0 on the right, but
    // not the reverse.
    bool operator==(const FuzzPrimitives& o) const
    {
        return b == o.b && i8 == o.i8 && u8 == o.u8 && i16 == o.i16 && u16 == o.u16 && i32 == o.i32 && u32 == o.u32 &&
               i64 == o.i64 && u64 == o.u64 && SameAfterWriting(f, o.f) && SameAfterWriting(d, o.d) && s == o.s;
    }
};

// Float members of the value forms, compared one by one.
bool SameFloatsAfterWriting(const float* written, const float* read, int count)
{
    // The callers pass the address of a first float and the number of floats that follow it in
    // memory, such as 16 for a matrix, so count must match the layout of the type.
    for (int i = 0; i < count; ++i)
    {
        if (!SameAfterWriting(written[i], read[i]))
            return false;
    }
    return true;
}

// The slopes go through the float rule as well, so a key with an infinite slope is expected back
// with a slope of 0.
bool SameKeyAfterWriting(const Keyframe& a, const Keyframe& b)
{
    return SameAfterWriting(a.time, b.time) && SameAfterWriting(a.value, b.value) &&
           SameAfterWriting(a.inSlope, b.inSlope) && SameAfterWriting(a.outSlope, b.outSlope);
}

bool SameStateAfterWriting(const GUIStyleState& a, const GUIStyleState& b)
{
    return a.m_Background == b.m_Background &&
           SameFloatsAfterWriting(a.m_TextColor.GetPtr(), b.m_TextColor.GetPtr(), 4);
}

bool SameOffset(const RectOffset& a, const RectOffset& b)
{
    return a.m_Left == b.m_Left && a.m_Right == b.m_Right && a.m_Top == b.m_Top && a.m_Bottom == b.m_Bottom;
}

bool SameStyleAfterWriting(const GUIStyle& a, const GUIStyle& b)
{
    // The states and the offsets lie one after the other.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // Index 0 is m_Normal and the walk goes on through its neighbours, so the order of the
        // members in GUIStyle and kStateCount have to change together. The same holds below for
        // m_Border and kOffsetCount.
        if (!SameStateAfterWriting((&a.m_Normal)[i], (&b.m_Normal)[i]))
            return false;
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
    {
        if (!SameOffset((&a.m_Border)[i], (&b.m_Border)[i]))
            return false;
    }
    return a.m_Name == b.m_Name && a.m_Font == b.m_Font && a.m_FontSize == b.m_FontSize &&
           a.m_FontStyle == b.m_FontStyle && a.m_Alignment == b.m_Alignment && a.m_WordWrap == b.m_WordWrap &&
           a.m_RichText == b.m_RichText && a.m_TextClipping == b.m_TextClipping &&
           a.m_ImagePosition == b.m_ImagePosition &&
           SameFloatsAfterWriting(&a.m_ContentOffset.x, &b.m_ContentOffset.x, 2) &&
           SameAfterWriting(a.m_FixedWidth, b.m_FixedWidth) && SameAfterWriting(a.m_FixedHeight, b.m_FixedHeight) &&
           a.m_StretchWidth == b.m_StretchWidth && a.m_StretchHeight == b.m_StretchHeight;
}

// Key counts are compared before the loop, so that b.GetKey(i) stays within the keys that were
// read back.
bool SameCurveAfterWriting(const AnimationCurveTpl<float>& a, const AnimationCurveTpl<float>& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity ||
        a.m_PostInfinity != b.m_PostInfinity || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        if (!SameKeyAfterWriting(a.GetKey(i), b.GetKey(i)))
            return false;
    }
    return true;
}

// Walks all kMaxKeys slots and not just the ones in use, so the slots past m_NumColorKeys and
// m_NumAlphaKeys have to survive the round trip too. The comparison is exact.
bool SameGradient(const Gradient& a, const Gradient& b)
{
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        if (a.m_Keys[i] != b.m_Keys[i] || a.m_ColorTimes[i] != b.m_ColorTimes[i] ||
            a.m_AlphaTimes[i] != b.m_AlphaTimes[i])
            return false;
    }
    return a.m_NumColorKeys == b.m_NumColorKeys && a.m_NumAlphaKeys == b.m_NumAlphaKeys;
}

// For element types whose plain equality would be too strict or does not fit. The callback gets
// the written element first and the read one second, which the float rule depends on.
template <class T, class Same> bool SameArraysAfterWriting(const std::vector<T>& a, const std::vector<T>& b, Same same)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!same(a[i], b[i]))
            return false;
    }
    return true;
}

// Every JSON form of the engine's value types, alone and in arrays.
struct FuzzValueForms
{
    Vector2f vector2;
    Vector3f vector3;
    Vector4f vector4;
    Quaternionf rotation;
    Rectf rect;
    ColorRGBAf color;
    ColorRGBA32 color32;
    Matrix4x4f matrix;
    AABB bounds;
    BitField mask;
    // Starts at time 0 and value 0, and keeps that when the text has no such member.
    Keyframe key = Keyframe(0.0f, 0.0f);
    AnimationCurveTpl<float> curve;
    Gradient gradient;
    RectOffset offset;
    PPtr<Object> reference;
    PPtr<Object> hexReference; // under the hex flag
    GUIStyleState state;
    GUIStyle style;
    std::vector<Vector3f> vectors;
    std::vector<ColorRGBA32> colors32;
    std::vector<BitField> masks;
    std::vector<Keyframe> keys;
    std::vector<PPtr<Object>> references;
    std::vector<AnimationCurveTpl<float>> curves;
    std::vector<Gradient> gradients;
    std::vector<GUIStyle> styles;

    // A text without a matrix member leaves this identity in place, and it is then written and
    // compared like a matrix that was read.
    FuzzValueForms() { matrix.SetIdentity(); }

    static const char* GetTypeString() { return "FuzzValueForms"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector2, "vector2");
        transfer.Transfer(vector3, "vector3");
        transfer.Transfer(vector4, "vector4");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(color, "color");
        transfer.Transfer(color32, "color32");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(key, "key");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(reference, "reference");
        // The same type as the member before it, so a reference is exercised both with and without
        // the hex flag.
        transfer.Transfer(hexReference, "hexReference", kJsonHex64Flag);
        transfer.Transfer(state, "state");
        transfer.Transfer(style, "style");
        transfer.Transfer(vectors, "vectors");
        transfer.Transfer(colors32, "colors32");
        transfer.Transfer(masks, "masks");
        transfer.Transfer(keys, "keys");
        transfer.Transfer(references, "references");
        transfer.Transfer(curves, "curves");
        transfer.Transfer(gradients, "gradients");
        transfer.Transfer(styles, "styles");
    }
    // A member that is transferred but not compared here would lose its value in the round trip
    // unnoticed, so both lists must grow together.
    bool operator==(const FuzzValueForms& o) const
    {
        // Shared by the two halves of the bounds and by the elements of the vector array.
        const auto sameVector3 = [](const Vector3f& a, const Vector3f& b)
        { return SameFloatsAfterWriting(a.GetPtr(), b.GetPtr(), 3); };
        return SameFloatsAfterWriting(&vector2.x, &o.vector2.x, 2) &&
               SameFloatsAfterWriting(vector3.GetPtr(), o.vector3.GetPtr(), 3) &&
               SameFloatsAfterWriting(vector4.GetPtr(), o.vector4.GetPtr(), 4) &&
               SameFloatsAfterWriting(rotation.GetPtr(), o.rotation.GetPtr(), 4) &&
               SameFloatsAfterWriting(&rect.x, &o.rect.x, 4) &&
               SameFloatsAfterWriting(color.GetPtr(), o.color.GetPtr(), 4) && color32 == o.color32 &&
               SameFloatsAfterWriting(matrix.GetPtr(), o.matrix.GetPtr(), 16) &&
               sameVector3(bounds.m_Center, o.bounds.m_Center) && sameVector3(bounds.m_Extent, o.bounds.m_Extent) &&
               mask.m_Bits == o.mask.m_Bits && SameKeyAfterWriting(key, o.key) &&
               SameCurveAfterWriting(curve, o.curve) && SameGradient(gradient, o.gradient) &&
               SameOffset(offset, o.offset) && reference == o.reference && hexReference == o.hexReference &&
               SameStateAfterWriting(state, o.state) && SameStyleAfterWriting(style, o.style) &&
               SameArraysAfterWriting(vectors, o.vectors, sameVector3) && colors32 == o.colors32 &&
               SameArraysAfterWriting(masks, o.masks,
                                      [](const BitField& a, const BitField& b) { return a.m_Bits == b.m_Bits; }) &&
               SameArraysAfterWriting(keys, o.keys, SameKeyAfterWriting) && references == o.references &&
               SameArraysAfterWriting(curves, o.curves, SameCurveAfterWriting) &&
               SameArraysAfterWriting(gradients, o.gradients, SameGradient) &&
               SameArraysAfterWriting(styles, o.styles, SameStyleAfterWriting);
    }
};

struct FuzzRecord
{
    FuzzPrimitives plain;
    FuzzPrimitives hex; // read and written under the hex flag
    // Transferred under the skip flag, so a read leaves it at its defaults whatever the text
    // holds. It is compared all the same, which shows up a read that fills it.
    FuzzPrimitives skipped;
    std::vector<int32_t> ints;
    std::vector<uint16_t> shorts;
    std::vector<int64_t> longs;
    std::vector<uint64_t> hexLongs;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<QueltStr> texts;
    std::vector<FuzzPrimitives> records;
    FuzzValueForms forms;
    // Filled by ReadRecord and not by Transfer, and left out of operator==, so a version in the
    // input does not have to survive the round trip.
    int version = 0;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(plain, "plain");
        transfer.Transfer(hex, "hex", kJsonHex64Flag);
        transfer.Transfer(skipped, "skipped", kJsonSkipMemberFlag);
        transfer.Transfer(ints, "ints");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(longs, "longs");
        transfer.Transfer(hexLongs, "hexLongs", kJsonHex64Flag);
        transfer.Transfer(floats, "floats");
        transfer.Transfer(doubles, "doubles");
        transfer.Transfer(texts, "texts");
        transfer.Transfer(records, "records");
        transfer.Transfer(forms, "forms");
        // The root's own primitives too, so that a flat text reaches them.
        plain.Transfer(transfer);
    }
    bool operator==(const FuzzRecord& o) const
    {
        return plain == o.plain && hex == o.hex && skipped == o.skipped && ints == o.ints && shorts == o.shorts &&
               longs == o.longs && hexLongs == o.hexLongs && SameElementsAfterWriting(floats, o.floats) &&
               SameElementsAfterWriting(doubles, o.doubles) && texts == o.texts && records == o.records &&
               forms == o.forms;
    }
};

// Parses a zero-terminated copy of the bytes; null when it does not parse.
JsonDocumentRead* ParseCopy(const char* data, size_t size, std::vector<char>& text)
{
    // An in-place parse writes into its text, so the const input is copied. The buffer belongs to
    // the caller and must outlive the returned reader, whose strings may point into it.
    text.assign(data, data + size);
    // ParseJson gets no length and stops at the first zero byte, so this one bounds the text. A
    // zero inside the input ends it sooner.
    text.push_back('\0');
    QueltStr error;
    size_t offset = 0;
    JsonDocumentRead* reader = JsonDocumentRead::ParseJson(text.data(), true, error, &offset);
    // A refusal must carry a message and an offset within the text. An offset equal to size is
    // allowed, since the error may lie at the terminator: "{" is 1 byte long and fails at offset
    // 1.
    if (reader == nullptr && (error.empty() || offset > size))
        abort();
    // The caller owns the reader and hands it to JsonDocumentRead::Destroy.
    return reader;
}

void ReadRecord(JsonDocumentRead& reader, FuzzRecord& record)
{
    record.Transfer(reader);
    // Asked once the transfer is over and the reader stands at the root again, so this is the
    // version of the root object.
    record.version = reader.GetVersion();
}

// The written text parses and reads back into the same record.
void CheckRoundTrip(const FuzzRecord& record, bool prettyPrint)
{
    // Transfer takes its members by non-const reference, so the writer works on a copy. The
    // caller's record stays as it was for the second pass.
    FuzzRecord source = record;
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    source.Transfer(writer);
    QueltStr written;
    writer.OutputToString(written, prettyPrint);
    std::vector<char> text;
    JsonDocumentRead* reader = ParseCopy(written.data(), written.size(), text);
    // Text from the writer has to parse, so a null reader is a failure here, unlike for the
    // fuzzer's own input.
    if (reader == nullptr)
        abort();
    FuzzRecord again;
    ReadRecord(*reader, again);
    // The reader goes before the comparison, so the record must hold its values itself and not
    // through the document.
    JsonDocumentRead::Destroy(reader);
    // The written record stands on the left, as the float rule requires.
    if (!(source == again))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls this once before the first input, so memory is ready before the first reader
    // is created.
    InitializeMainThreadMemory();
    return 0;
}

// For the regression runner: whether the last input parsed as a document.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

// Refused input is an ordinary result and returns 0. Failures show as an abort in ParseCopy or
// CheckRoundTrip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text;
    JsonDocumentRead* reader = ParseCopy(reinterpret_cast<const char*>(data), size, text);
    gLastInputOpened = reader != nullptr;
    if (reader == nullptr)
        return 0;
    FuzzRecord record;
    ReadRecord(*reader, record);
    JsonDocumentRead::Destroy(reader);
    // The writer's text is strict JSON whatever was read.
    CheckRoundTrip(record, false);
    // The same record goes through the indented form, so a fault in the white space alone shows up
    // as a failure of this second pass.
    CheckRoundTrip(record, true);
    return 0;
}
