/*
 * Turns the JSON description of an animation clip into an AnimationClip object made by the
 * builder. The entry point at the end checks the keys, sets the plain options, reads the curves
 * and events into the clip, and then attaches muscle data, either read from stores given in the
 * JSON or compiled from the curves. The helpers before it turn JSON values into floats, vectors
 * and quaternions, carrying along the JSON path of the value so that an error names the exact
 * spot. Bad input ends in FailDescription, and the code relies on that call not returning: the
 * lines after it use the checked pointers and sizes without testing them again.
 */
#include "Tools/GameBuilder/AnimationClipDescription.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Tools/GameBuilder/ClipCurveCompiler.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include "Runtime/Core/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The builder's bounds on one clip.
constexpr size_t kMaxClipCurves = 4096;
// Counted for each curve on its own, because ReadKeys applies it to one "keys" array; the event
// bound below covers a clip's whole list.
constexpr size_t kMaxCurveKeys = 100000;
constexpr size_t kMaxClipEvents = 10000;

// Checks the value and hands the same reference back, so callers may ignore the result and use it
// purely as a guard. The word in `what` completes both messages, as in "expects an array of keys".
// An empty array passes.
const rapidjson::Value& ArrayOf(const rapidjson::Value& value, const std::string& path, size_t most, const char* what)
{
    if (!value.IsArray())
        FailDescription(path, std::string("expects an array of ") + what);
    if (value.Size() > most)
        FailDescription(path, "holds more than " + std::to_string(most) + " " + what);
    return value;
}

// The length must match exactly, neither shorter nor longer, so callers can index the result up to
// `count` without another check. Elements are converted under their own element path, so a bad
// third number is reported at index 2.
std::vector<float> KeyNumbers(const rapidjson::Value& value, const std::string& path, size_t count)
{
    if (!value.IsArray() || value.Size() != count)
        FailDescription(path, "expects " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        out.push_back(DescriptionFloat(value[i], DescriptionElementPath(path, i)));
    return out;
}

// A key's value or slope of n components (1: a bare number); zeros when
// the member is absent and not required.
std::vector<float> Components(const rapidjson::Value& key, const char* name, const std::string& path, size_t n,
                              bool required)
{
    const rapidjson::Value* value = DescriptionMember(key, name);
    const std::string at = path + "." + name;
    if (value == nullptr)
    {
        if (required)
            FailDescription(path, std::string("a key expects \"") + name + "\"");
        return std::vector<float>(n, 0.0f);
    }
    // A single component is written as a bare number, not as an array of one, so it bypasses the
    // length check in KeyNumbers.
    if (n == 1)
        return {DescriptionFloat(*value, at)};
    return KeyNumbers(*value, at, n);
}

// Lets ReadKeys build its key type from a flat list of numbers. The specializations index without
// looking at the size, so the component count passed to ReadKeys has to fit T: 1 for float, 3 for
// Vector3f, 4 for Quaternionf.
template <class T> T FromComponents(const std::vector<float>& c);
template <> float FromComponents<float>(const std::vector<float>& c)
{
    return c[0];
}
template <> Vector3f FromComponents<Vector3f>(const std::vector<float>& c)
{
    return Vector3f(c[0], c[1], c[2]);
}
template <> Quaternionf FromComponents<Quaternionf>(const std::vector<float>& c)
{
    return Quaternionf(c[0], c[1], c[2], c[3]);
}

// Appends the keys to `out` in file order. `n` and `rotation` are not derived from T, so the
// caller must keep them in step: ReadCurve passes 4 and true for quaternions, 3 or 1 and false for
// the others. An empty "keys" array is accepted and leaves the curve without keys.
template <class T>
void ReadKeys(const rapidjson::Value& curve, const std::string& path, size_t n, bool rotation,
              AnimationCurveTpl<T>& out)
{
    const rapidjson::Value* keys = DescriptionMember(curve, "keys");
    if (keys == nullptr)
        FailDescription(path, "a curve expects \"keys\"");
    const std::string keysPath = path + ".keys";
    ArrayOf(*keys, keysPath, kMaxCurveKeys, "keys");
    // Starting below any finite time lets the first key sit anywhere, negative times included.
    float last = -INFINITY;
    for (rapidjson::SizeType i = 0; i < keys->Size(); ++i)
    {
        const rapidjson::Value& key = (*keys)[i];
        const std::string at = DescriptionElementPath(keysPath, i);
        if (rotation)
            CheckKeys(key, at, {"time", "value", "euler", "inSlope", "outSlope"}, "a rotation key");
        else
            CheckKeys(key, at, {"time", "value", "inSlope", "outSlope"}, "a key");
        KeyframeTpl<T> k;
        k.time = Components(key, "time", at, 1, true)[0];
        // Written as a negated comparison so that a NaN time fails as well. Equal times are
        // refused too: with 0, 0.5, 0.5 the third key fails, because 0.5 is not greater than 0.5.
        if (!(k.time > last))
            FailDescription(at + ".time", "key times rise from key to key");
        last = k.time;
        // Decided at compile time, because the quaternion made from Euler angles can't be assigned
        // to a float or vector key.
        if constexpr (std::is_same_v<T, Quaternionf>)
        {
            const rapidjson::Value* euler = DescriptionMember(key, "euler");
            // The two presence tests are equal when both members are given or both are missing, so
            // this one comparison rejects both cases and leaves exactly one source for the value.
            if ((euler != nullptr) == (DescriptionMember(key, "value") != nullptr))
                FailDescription(at, "a rotation key expects either \"value\" (x, y, z, w) or \"euler\" (degrees)");
            if (euler != nullptr)
            {
                const std::vector<float> d = KeyNumbers(*euler, at + ".euler", 3);
                // The JSON gives degrees and the conversion is fed radians: 90 becomes about
                // 1.5708.
                const float toRadians = kPI / 180.0f;
                k.value = EulerToQuaternion(Vector3f(d[0] * toRadians, d[1] * toRadians, d[2] * toRadians));
            }
            else
                k.value = FromComponents<T>(Components(key, "value", at, n, true));
        }
        else
            k.value = FromComponents<T>(Components(key, "value", at, n, true));
        // Slopes have as many components as the stored value, so a rotation key needs four numbers
        // here even when its value was given as three Euler angles. A missing slope becomes zero,
        // which makes the curve flat on that side of the key.
        k.inSlope = FromComponents<T>(Components(key, "inSlope", at, n, false));
        k.outSlope = FromComponents<T>(Components(key, "outSlope", at, n, false));
        out.AddKey(k);
    }
}

// Maps the exact, case-sensitive name to its number. The numbers are not consecutive (PingPong is
// 4, ClampForever is 8), so a position in the table can't stand in for the code.
int32_t WrapModeCode(const rapidjson::Value& value, const std::string& path)
{
    static const std::pair<const char*, int32_t> kModes[] = {
        {"Default", 0}, {"Once", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}};
    const std::string text = NameText(value, path, "wrap mode");
    for (const auto& mode : kModes)
        if (text == mode.first)
            return mode.second;
    FailDescription(path, "unknown wrap mode " + DescriptionQuoted(text) +
                              " (expected: Default, Once, Loop, PingPong, ClampForever)");
}

// Picks the record type and the target list from "type", fills a local record, and adds it to the
// clip once its keys have been read. The lists are changed directly, so the caller has to report
// the change with CurvesChanged afterwards.
void ReadCurve(AnimationClip& clip, const rapidjson::Value& curve, const std::string& path)
{
    CheckKeys(curve, path, {"path", "type", "attribute", "classID", "keys"}, "a curve");
    const rapidjson::Value* type = DescriptionMember(curve, "type");
    if (type == nullptr)
        FailDescription(path, "a curve expects \"type\": position, rotation, euler, scale or float");
    const std::string kind = NameText(*type, path + ".type", "curve type");
    const rapidjson::Value* pathValue = DescriptionMember(curve, "path");
    const QueltStr transformPath(pathValue ? NameText(*pathValue, path + ".path", "transform path").c_str() : "");
    // The key check above admits both members for any curve type, so the other types have to turn
    // them away here. It also runs before the type name itself is checked, so an unknown type
    // carrying an attribute gets this message first.
    if (kind != "float" && (DescriptionMember(curve, "attribute") || DescriptionMember(curve, "classID")))
        FailDescription(path, "only a float curve names an attribute and a class ID");
    if (kind == "rotation")
    {
        QuaternionCurve record;
        record.path = transformPath;
        ReadKeys(curve, path, 4, true, record.curve);
        clip.GetRotationCurves().push_back(record);
    }
    else if (kind == "position" || kind == "euler" || kind == "scale")
    {
        Vector3Curve record;
        record.path = transformPath;
        // Values of an "euler" curve are stored as written; the conversion from degrees applies to
        // the "euler" member of a rotation key.
        ReadKeys(curve, path, 3, false, record.curve);
        (kind == "position" ? clip.GetPositionCurves()
         : kind == "euler"  ? clip.GetEulerCurves()
                            : clip.GetScaleCurves())
            .push_back(record);
    }
    else if (kind == "float")
    {
        FloatCurve record;
        record.path = transformPath;
        const rapidjson::Value* attribute = DescriptionMember(curve, "attribute");
        const rapidjson::Value* classID = DescriptionMember(curve, "classID");
        if (attribute == nullptr || classID == nullptr || !classID->IsInt())
            FailDescription(path, "a float curve expects \"attribute\" and an integer \"classID\"");
        record.attribute = NameText(*attribute, path + ".attribute", "attribute").c_str();
        record.classID = classID->GetInt();
        ReadKeys(curve, path, 1, false, record.curve);
        clip.GetFloatCurves().push_back(record);
    }
    else
        FailDescription(path + ".type", "unknown curve type " + DescriptionQuoted(kind) +
                                            " (expected: position, rotation, euler, scale, float)");
}

// The bounds on the compiled stores of one clip.
constexpr size_t kMaxStoreValues = 1000000;

// Reads a required count: a missing member fails just like a negative, fractional or too large
// one.
uint32_t Count(const rapidjson::Value& json, const char* key, const std::string& path, uint32_t most)
{
    const rapidjson::Value* value = DescriptionMember(json, key);
    if (value == nullptr || !value->IsUint() || value->GetUint() > most)
        FailDescription(path + "." + key, "expects a count up to " + std::to_string(most));
    return value->GetUint();
}

// Sizes one store of the clip through its pointer and count together and returns the start for the
// caller to fill. A size of zero is not treated as a failed allocation, so an empty store is
// allowed; the caller's copy then has nothing to write. No JSON path is passed in, so the error is
// reported at the root, "$".
template <class T> T* FillStore(OffsetPtr<T>& array, uint32_t& count, AnimationAllocator& allocator, size_t n)
{
    OffsetPtrArrayRef<T, uint32_t> entries(array, count, &allocator);
    entries.Resize(n);
    if (n != 0 && entries.Failed())
        FailDescription("$", "out of memory for the muscle clip");
    return entries.begin();
}

// Copies the bit pattern rather than converting the number, so 1.0f becomes 0x3F800000 and not 1.
// This lets floats share one word array with integers.
void BitsOf(float value, uint32_t& word)
{
    std::memcpy(&word, &value, 4);
}

// The compiled stores of a clip: streamed frames of (curve, c0..c3) keys,
// dense rows, constants, timing and the human curve slots they drive.
void ReadMuscleClip(AnimationClip& clip, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"startTime", "stopTime", "loopTime", "streamed", "dense", "constant", "slots"},
              "a muscle clip");
    // The two blocks below and the arrays sized by FillStore come from this one allocator.
    AnimationBlobAllocator allocator;
    animator::ClipMuscleConstant* constant = NewBlobBlock<animator::ClipMuscleConstant>(&allocator);
    animator::Clip* data = NewBlobBlock<animator::Clip>(&allocator);
    if (constant == nullptr || data == nullptr)
        FailDescription(path, "out of memory for the muscle clip");
    constant->m_Clip = data;
    if (const rapidjson::Value* start = DescriptionMember(json, "startTime"))
        constant->m_StartTime = DescriptionFloat(*start, path + ".startTime");
    if (const rapidjson::Value* stop = DescriptionMember(json, "stopTime"))
        constant->m_StopTime = DescriptionFloat(*stop, path + ".stopTime");
    if (const rapidjson::Value* loop = DescriptionMember(json, "loopTime"))
    {
        if (!loop->IsBool())
            FailDescription(path + ".loopTime", "expects true or false");
        constant->m_LoopTime = loop->GetBool();
    }
    if (const rapidjson::Value* streamed = DescriptionMember(json, "streamed"))
    {
        const std::string at = path + ".streamed";
        CheckKeys(*streamed, at, {"curveCount", "frames"}, "streamed curves");
        data->m_StreamedClip.curveCount = Count(*streamed, "curveCount", at, 100000);
        const rapidjson::Value* frames = DescriptionMember(*streamed, "frames");
        if (frames == nullptr)
            FailDescription(at, "streamed curves expect \"frames\"");
        ArrayOf(*frames, at + ".frames", kMaxStoreValues, "frames");
        // Frames are packed one after another: the time's bits, the number of keys, then five
        // words for each key, its curve index and four coefficient bit patterns. A frame with two
        // keys takes 2 + 2 * 5 = 12 words.
        std::vector<uint32_t> words;
        for (rapidjson::SizeType f = 0; f < frames->Size(); ++f)
        {
            const std::string framePath = DescriptionElementPath(at + ".frames", f);
            const rapidjson::Value& frame = (*frames)[f];
            CheckKeys(frame, framePath, {"time", "keys"}, "a frame");
            words.emplace_back();
            BitsOf(Components(frame, "time", framePath, 1, true)[0], words.back());
            const rapidjson::Value* keys = DescriptionMember(frame, "keys");
            if (keys == nullptr)
                FailDescription(framePath, "a frame expects \"keys\"");
            ArrayOf(*keys, framePath + ".keys", kMaxStoreValues, "keys");
            words.push_back(keys->Size());
            for (rapidjson::SizeType k = 0; k < keys->Size(); ++k)
            {
                const std::string keyPath = DescriptionElementPath(framePath + ".keys", k);
                const std::vector<float> v = KeyNumbers((*keys)[k], keyPath, 5);
                // The index arrives as a float along with the coefficients, so it must be proved
                // whole and non-negative before the cast. The negated test also catches NaN, and
                // the upper limit keeps the value within the range of uint32_t, outside which the
                // conversion is undefined.
                if (!(v[0] >= 0.0f) || v[0] != std::floor(v[0]) || v[0] > 4e9f)
                    FailDescription(keyPath, "a key starts with its curve index");
                words.push_back(uint32_t(v[0]));
                for (int c = 1; c < 5; ++c)
                {
                    words.emplace_back();
                    BitsOf(v[size_t(c)], words.back());
                }
            }
            // Tested after each frame rather than at the end, so the list can overshoot the limit
            // by no more than one frame before reading stops.
            if (words.size() > kMaxStoreValues)
                FailDescription(at, "the streamed curves hold more than " + std::to_string(kMaxStoreValues) + " words");
        }
        uint32_t* stored = FillStore(data->m_StreamedClip.data, data->m_StreamedClip.dataSize, allocator, words.size());
        std::copy(words.begin(), words.end(), stored);
    }
    if (const rapidjson::Value* dense = DescriptionMember(json, "dense"))
    {
        const std::string at = path + ".dense";
        CheckKeys(*dense, at, {"sampleRate", "beginTime", "curveCount", "rows"}, "dense curves");
        animator::DenseClip& d = data->m_DenseClip;
        d.m_CurveCount = Count(*dense, "curveCount", at, 100000);
        d.m_SampleRate = Components(*dense, "sampleRate", at, 1, true)[0];
        // Optional, unlike the sample rate: a missing begin time reads as 0.
        d.m_BeginTime = Components(*dense, "beginTime", at, 1, false)[0];
        const rapidjson::Value* rows = DescriptionMember(*dense, "rows");
        if (rows == nullptr)
            FailDescription(at, "dense curves expect \"rows\"");
        ArrayOf(*rows, at + ".rows", kMaxStoreValues, "rows");
        // Widened before multiplying, since the separate limits still allow 1,000,000 rows of
        // 100,000 curves, a product that does not fit in 32 bits.
        if (size_t(rows->Size()) * d.m_CurveCount > kMaxStoreValues)
            FailDescription(at, "the dense curves hold more than " + std::to_string(kMaxStoreValues) + " samples");
        d.m_FrameCount = int32_t(rows->Size());
        // Samples lie row by row: curve c of row r is at r * curveCount + c. With three curves,
        // curve 1 of row 2 is sample 7.
        float* samples =
            FillStore(d.m_SampleArray, d.m_SampleArraySize, allocator, size_t(rows->Size()) * d.m_CurveCount);
        for (rapidjson::SizeType r = 0; r < rows->Size(); ++r)
        {
            // Requiring exactly one number for each curve keeps the copy below inside its own row
            // of the array.
            const std::vector<float> row =
                KeyNumbers((*rows)[r], DescriptionElementPath(at + ".rows", r), d.m_CurveCount);
            std::copy(row.begin(), row.end(), samples + size_t(r) * d.m_CurveCount);
        }
    }
    if (const rapidjson::Value* values = DescriptionMember(json, "constant"))
    {
        const std::string at = path + ".constant";
        // Has to come before the next line, which asks the value for its array size. That size is
        // then passed as the expected count, so KeyNumbers serves here just to convert the
        // elements.
        ArrayOf(*values, at, kMaxStoreValues, "constants");
        const std::vector<float> v = KeyNumbers(*values, at, values->Size());
        float* stored = FillStore(data->m_ConstantClip.data, data->m_ConstantClip.dataSize, allocator, v.size());
        std::copy(v.begin(), v.end(), stored);
    }
    if (const rapidjson::Value* slots = DescriptionMember(json, "slots"))
    {
        if (!slots->IsObject())
            FailDescription(path + ".slots", "expects an object of generic curve names and curve indices");
        for (auto it = slots->MemberBegin(); it != slots->MemberEnd(); ++it)
        {
            const std::string name = it->name.GetString();
            const std::string at = path + ".slots." + name;
            // Slots are looked up by the CRC32 of the name's bytes, so the spelling and case must
            // match exactly. A negative result means that no slot has this hash. If a name is
            // listed twice, the later index overwrites the earlier one.
            const int32_t slot = animator::FindMuscleCurveSlot(ComputeCRC32(name.data(), name.size()));
            if (slot < 0)
                FailDescription(at, "no generic curve is named " + DescriptionQuoted(name));
            if (!it->value.IsInt())
                FailDescription(at, "expects a curve index");
            constant->m_IndexArray[size_t(slot)] = it->value.GetInt();
        }
    }
    // Checks the stores, timing and slots as a whole, so it must follow the last assignment above.
    // It comes before the clip receives the data, so a rejected muscle clip is never set.
    const QueltStr problem = animator::ValidateClipMuscleConstant(*constant);
    if (!problem.empty())
        FailDescription(path, std::string("the muscle clip can not be used: ") + problem.c_str());
    clip.SetMuscleClip(constant);
}

// Only "time" and "function" are required. A missing "float" is stored as 0, while a missing
// "string" or "int" leaves the event's own initial value. Times are not compared between events,
// so their order in the file is kept.
AnimationEvent ReadEvent(const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"time", "function", "string", "float", "int"}, "an event");
    AnimationEvent event;
    event.time = Components(json, "time", path, 1, true)[0];
    const rapidjson::Value* function = DescriptionMember(json, "function");
    if (function == nullptr)
        FailDescription(path, "an event expects \"function\"");
    event.functionName = NameText(*function, path + ".function", "function name").c_str();
    if (const rapidjson::Value* text = DescriptionMember(json, "string"))
        event.data = NameText(*text, path + ".string", "string parameter").c_str();
    event.floatParameter = Components(json, "float", path, 1, false)[0];
    if (const rapidjson::Value* integer = DescriptionMember(json, "int"))
    {
        if (!integer->IsInt())
            FailDescription(path + ".int", "expects an integer");
        event.intParameter = integer->GetInt();
    }
    return event;
}
} // namespace

// Creates the clip first and fills it in place, so the returned reference is the builder's own
// object. "name" and "class" are accepted as keys but not read here. The legacy flag is set early
// because the choice of muscle data at the end depends on it.
Object& WriteDescriptionAnimationClip(GameBuilder& builder, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path,
              {"name", "class", "legacy", "compressed", "wrapMode", "frameRate", "curves", "events", "muscleClip"},
              "an animation clip");
    AnimationClip& clip = builder.CreateObject<AnimationClip>();
    if (const rapidjson::Value* legacy = DescriptionMember(json, "legacy"))
    {
        if (!legacy->IsBool())
            FailDescription(path + ".legacy", "expects true or false");
        clip.SetLegacy(legacy->GetBool());
    }
    if (const rapidjson::Value* compressed = DescriptionMember(json, "compressed"))
    {
        if (!compressed->IsBool())
            FailDescription(path + ".compressed", "expects true or false");
        clip.SetCompressed(compressed->GetBool());
    }
    if (const rapidjson::Value* mode = DescriptionMember(json, "wrapMode"))
        clip.SetWrapMode(WrapModeCode(*mode, path + ".wrapMode"));
    if (const rapidjson::Value* rate = DescriptionMember(json, "frameRate"))
    {
        const float fps = DescriptionFloat(*rate, path + ".frameRate");
        // The negated comparison turns away NaN together with zero, negative rates and rates below
        // 0.00001.
        if (!(fps >= 0.00001f))
            FailDescription(path + ".frameRate", "expects a frame rate above 0");
        clip.SetSampleRate(fps);
    }
    if (const rapidjson::Value* curves = DescriptionMember(json, "curves"))
    {
        ArrayOf(*curves, path + ".curves", kMaxClipCurves, "curves");
        for (rapidjson::SizeType i = 0; i < curves->Size(); ++i)
            ReadCurve(clip, (*curves)[i], DescriptionElementPath(path + ".curves", i));
    }
    if (const rapidjson::Value* events = DescriptionMember(json, "events"))
    {
        ArrayOf(*events, path + ".events", kMaxClipEvents, "events");
        std::vector<AnimationEvent> list;
        for (rapidjson::SizeType i = 0; i < events->Size(); ++i)
            list.push_back(ReadEvent((*events)[i], DescriptionElementPath(path + ".events", i)));
        // Events are collected first and handed over in one call; an empty "events" array still
        // sets an empty list, whereas a missing member makes no call.
        clip.SetEvents(list.data(), list.size());
    }
    // Called once after the last curve has been added, and also when there were no curves. What
    // follows has three outcomes: a given "muscleClip" is used even for a legacy clip and its
    // curves are not compiled; without one, a non-legacy clip has its curves compiled; a legacy
    // clip without one gets no muscle data.
    clip.CurvesChanged();
    // After the change marks: they drop muscle data.
    if (const rapidjson::Value* muscle = DescriptionMember(json, "muscleClip"))
        ReadMuscleClip(clip, *muscle, path + ".muscleClip");
    else if (!clip.IsLegacy())
        CompileClipCurvesForAnimator(clip, path);
    return clip;
}
