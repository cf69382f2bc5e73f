/*
 * Flattens a clip's key curves into scalar curves, turns their keys into cubic segments and packs
 * those into a stream of words ordered by time. CompileClipCurvesForAnimator drives it: each curve
 * group adds one binding and its scalar curves, and a curve's index in that list is what segments,
 * start and stop values and built-in slots refer to. Segments of all curves meet in one multimap
 * keyed by time, from which the frames are written. The result is built in a blob, validated, and
 * only then put on the clip together with its bindings.
 */
#include "Tools/GameBuilder/ClipCurveCompiler.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Tools/GameBuilder/DescriptionValues.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// The bound on the compiled stream of one clip (words).
constexpr size_t kMaxCompiledClipWords = 4000000;

struct ClipCompileKey
{
    float time;
    float value;
    float inSlope;
    float outSlope;
};

typedef std::vector<ClipCompileKey> ClipCompileCurve;

// The coefficients run from the cubic term down, so c[3] is the value at the segment's start.
struct ClipCompileSegment
{
    uint32_t curve;
    float c[4];
};

// Splits a curve of n components into n scalar curves.
template <class T, class Get>
void ClipCompileSplit(const AnimationCurveTpl<T>& curve, size_t n, Get component, std::vector<ClipCompileCurve>& out)
{
    // Components are the outer loop, so a vector curve becomes three neighbouring curves x, y, z.
    // A curve without keys still adds n empty ones, which keeps later indices in step with the
    // bindings.
    for (size_t c = 0; c < n; ++c)
    {
        ClipCompileCurve scalar;
        for (int k = 0; k < curve.GetKeyCount(); ++k)
        {
            const KeyframeTpl<T>& key = curve.GetKey(k);
            scalar.push_back(
                {key.time, component(key.value, c), component(key.inSlope, c), component(key.outSlope, c)});
        }
        out.push_back(scalar);
    }
}

float ClipCompileVectorComponent(const Vector3f& v, size_t c)
{
    return c == 0 ? v.x : c == 1 ? v.y : v.z;
}

float ClipCompileQuaternionComponent(const Quaternionf& q, size_t c)
{
    return c == 0 ? q.x : c == 1 ? q.y : c == 2 ? q.z : q.w;
}

// The segment a key starts, as ((c0 u + c1) u + c2) u + c3 of the time
// since the key: the Hermite cubic of the key's value and out slope and the
// next key's value and in slope; constant after the last key and for a
// stepped (infinite) slope.
void ClipCompileSegments(const ClipCompileCurve& curve, uint32_t index, float start,
                         std::multimap<float, ClipCompileSegment>& frames)
{
    // An empty curve adds no segment but keeps its index.
    if (curve.empty())
        return;
    // Holds the first value from the clip's start until the first key: with start 0 and a first
    // key of value 2 at 0.5, a constant 2 is inserted at time 0.
    if (curve.front().time > start)
        frames.insert({start, {index, {0.0f, 0.0f, 0.0f, curve.front().value}}});
    for (size_t k = 0; k < curve.size(); ++k)
    {
        const ClipCompileKey& a = curve[k];
        ClipCompileSegment s{index, {0.0f, 0.0f, 0.0f, a.value}};
        if (k + 1 < curve.size() && std::isfinite(a.outSlope) && std::isfinite(curve[k + 1].inSlope))
        {
            const ClipCompileKey& b = curve[k + 1];
            // For values 1 and 5, dt 2 and both slopes 0, rise is 2 and the coefficients are -1,
            // 3, 0, 1; at u = 2 that gives -8 + 12 + 0 + 1 = 5, the next key's value.
            const double dt = double(b.time) - double(a.time);
            const double p0 = a.value, p1 = b.value, m0 = a.outSlope, m1 = b.inSlope;
            const double rise = (p1 - p0) / dt;
            s.c[0] = float((m0 + m1 - 2.0 * rise) / (dt * dt));
            s.c[1] = float((3.0 * rise - 2.0 * m0 - m1) / dt);
            s.c[2] = float(m0);
        }
        frames.insert({a.time, s});
    }
}

void ClipCompileWord(std::vector<uint32_t>& words, float value)
{
    // Keeps the float's bit pattern rather than converting its value: 1.0f becomes 0x3F800000, not
    // 1.
    uint32_t w;
    std::memcpy(&w, &value, 4);
    words.push_back(w);
}

// Sizes an offset-pointer array and its count together in the allocator and returns its first
// element for the caller to fill. A size of zero is not treated as a failed allocation.
template <class T>
T* ClipCompileStore(OffsetPtr<T>& array, uint32_t& count, AnimationAllocator& allocator, size_t n,
                    const std::string& path)
{
    OffsetPtrArrayRef<T, uint32_t> entries(array, count, &allocator);
    entries.Resize(n);
    if (n != 0 && entries.Failed())
        FailDescription(path, "out of memory for the compiled clip");
    return entries.begin();
}

GenericBinding ClipCompileTransformBinding(const QueltStr& path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = ComputeStringCRC32(path.c_str());
    b.attribute = attribute;
    b.classID = 4;
    b.customType = customType;
    return b;
}
} // namespace

void CompileClipCurvesForAnimator(AnimationClip& clip, const std::string& path)
{
    // The two lists grow in step but not one to one: a position, Euler or scale binding stands for
    // three curves, a rotation for four, a float for one. A binding holds no curve index, so the
    // order of both lists is what ties them together.
    std::vector<ClipCompileCurve> curves;
    std::vector<GenericBinding> bindings;
    // (built-in curve, clip curve): built-in animator curves (root motion,
    // muscles) go to their slot of the human curve table.
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    // The animator's own transform's position and rotation curves are also
    // its motion curves (MotionT.x-z, MotionQ.x-w): root motion follows them.
    for (const Vector3Curve& c : clip.GetPositionCurves())
    {
        // Slots are recorded before the split, while curves.size() is still the index the x curve
        // will get.
        if (c.path.empty())
            for (uint32_t i = 0; i < 3; ++i)
                slots.emplace_back(i, uint32_t(curves.size()) + i);
        bindings.push_back(ClipCompileTransformBinding(c.path, animator::kBindPosition));
        ClipCompileSplit(c.curve, 3, ClipCompileVectorComponent, curves);
    }
    for (const QuaternionCurve& c : clip.GetRotationCurves())
    {
        // Slots 3 to 6 follow the three position slots. With one root position curve before it, a
        // root rotation takes curves 3 to 6 too.
        if (c.path.empty())
            for (uint32_t i = 0; i < 4; ++i)
                slots.emplace_back(3 + i, uint32_t(curves.size()) + i);
        bindings.push_back(ClipCompileTransformBinding(c.path, animator::kBindRotation));
        ClipCompileSplit(c.curve, 4, ClipCompileQuaternionComponent, curves);
    }
    for (const Vector3Curve& c : clip.GetEulerCurves())
    {
        // The custom type carries the Euler order, offset by 10.
        bindings.push_back(
            ClipCompileTransformBinding(c.path, animator::kBindEuler, uint8_t(10 + math::kOrderDefault)));
        ClipCompileSplit(c.curve, 3, ClipCompileVectorComponent, curves);
    }
    for (const Vector3Curve& c : clip.GetScaleCurves())
    {
        bindings.push_back(ClipCompileTransformBinding(c.path, animator::kBindScale));
        ClipCompileSplit(c.curve, 3, ClipCompileVectorComponent, curves);
    }
    for (const FloatCurve& c : clip.GetFloatCurves())
    {
        GenericBinding b;
        MakeGenericBinding(c.path.c_str(), c.classID, c.script.GetInstanceID(), c.attribute.c_str(), false, b);
        ClipCompileSplit(
            c.curve, 1, [](float v, size_t) { return v; }, curves);
        // Here the split has already run, so the curve just added is the last one, at size() - 1.
        if (IsAnimatorCurveBinding(b))
            slots.emplace_back(b.attribute, uint32_t(curves.size() - 1));
        bindings.push_back(b);
    }

    const std::pair<float, float> range = clip.GetRange();
    std::multimap<float, ClipCompileSegment> segments;
    for (size_t i = 0; i < curves.size(); ++i)
        ClipCompileSegments(curves[i], uint32_t(i), range.first, segments);
    // A frame is 2 words, a key 5: bound the stream before it is built.
    if (segments.size() * 7 > kMaxCompiledClipWords)
        FailDescription(path, "the curves compile to more than " + std::to_string(kMaxCompiledClipWords) +
                                  " words of streamed keys");
    // A frame is its time, its key count, then five words per key: curve index and four
    // coefficients. The bound of 7 words per segment covers the worst case, where every segment
    // has a frame to itself.
    std::vector<uint32_t> words;
    for (auto it = segments.begin(); it != segments.end();)
    {
        // All segments with exactly the same time share one frame; the inner loop leaves the
        // iterator at the next time.
        const auto last = segments.upper_bound(it->first);
        std::vector<ClipCompileSegment> keys;
        for (; it != last; ++it)
            keys.push_back(it->second);
        // Keys in a frame go by curve index; the stable sort keeps insertion order among those of
        // the same curve.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const ClipCompileSegment& a, const ClipCompileSegment& b) { return a.curve < b.curve; });
        ClipCompileWord(words, std::prev(last)->first);
        words.push_back(uint32_t(keys.size()));
        for (const ClipCompileSegment& k : keys)
        {
            words.push_back(k.curve);
            for (float c : k.c)
                ClipCompileWord(words, c);
        }
    }

    AnimationBlobAllocator blob;
    AnimationAllocator& allocator = blob;
    animator::ClipMuscleConstant* constant = NewBlobBlock<animator::ClipMuscleConstant>(&allocator);
    animator::Clip* data = NewBlobBlock<animator::Clip>(&allocator);
    if (constant == nullptr || data == nullptr)
        FailDescription(path, "out of memory for the compiled clip");
    constant->m_Clip = data;
    constant->m_StartTime = range.first;
    constant->m_StopTime = range.second;
    constant->m_LoopTime = clip.GetWrapMode() == kWrapModeLoop;
    data->m_StreamedClip.curveCount = uint32_t(curves.size());
    uint32_t* stored =
        ClipCompileStore(data->m_StreamedClip.data, data->m_StreamedClip.dataSize, allocator, words.size(), path);
    std::copy(words.begin(), words.end(), stored);
    animator::ValueDelta* deltas =
        ClipCompileStore(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount, allocator, curves.size(), path);
    // A curve without keys has no first or last value, so its delta is not written.
    for (size_t i = 0; i < curves.size(); ++i)
        if (!curves[i].empty())
            deltas[i] = {curves[i].front().value, curves[i].back().value};
    // Slots at or past the end of the index table are skipped, so the write stays inside it.
    for (const std::pair<uint32_t, uint32_t>& slot : slots)
        if (slot.first < uint32_t(animator::kGenericCurveCount))
            constant->m_IndexArray[slot.first] = int32_t(slot.second);
    // Checked while the clip is still unchanged; its muscle clip and bindings are replaced only
    // below.
    const QueltStr problem = animator::ValidateClipMuscleConstant(*constant);
    if (!problem.empty())
        FailDescription(path, std::string("the compiled clip can not be used: ") + problem.c_str());
    clip.SetMuscleClip(constant);
    dynamic_array<GenericBinding>& out = clip.GetBindingConstant().genericBindings;
    // Bindings from an earlier compile would otherwise stay in front and shift the pairing with
    // the curves.
    out.clear();
    for (const GenericBinding& b : bindings)
        out.push_back(b);
}
