/*
 * Tests the sampling of streamed, dense and constant curves against values worked out separately
 * from it. GeneratedStores parses a JSON fixture into a clip and keeps the same data in a form
 * that its Streamed and Dense methods evaluate in double precision; other tests build small clips
 * by hand whose results can be checked on paper. The tests also look at the read position and
 * cached time in ClipMemory, because results depend on how the walk moved before. The last group
 * feeds in malformed streams and extreme times.
 */
#include "ClipStoresForSampling.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace animator;
using namespace animator::testing;

namespace
{
// The stores the generator wrote, built into a clip.
struct GeneratedStores
{
    AnimationBlobAllocator allocator;
    Clip* clip = nullptr;
    std::vector<StreamFrame> frames;
    // The dense rows in double precision, for Dense(); the clip itself receives the float copies.
    std::vector<std::vector<double>> rows;
    double rate = 0.0, begin = 0.0;
    struct Sample
    {
        float time;
        uint32_t curve;
        double value;
    };
    // Each sample's curve is an index into the whole output, not into one kind of curve.
    std::vector<Sample> expected;

    GeneratedStores()
    {
        rapidjson::Document doc;
        doc.Parse(kClipStoresJson);
        const rapidjson::Value& store = doc["muscleClip"];
        const rapidjson::Value& streamed = store["streamed"];
        for (const rapidjson::Value& f : streamed["frames"].GetArray())
        {
            StreamFrame frame{f["time"].GetFloat(), {}};
            for (const rapidjson::Value& k : f["keys"].GetArray())
                frame.keys.push_back(
                    {k[0].GetUint(), k[1].GetFloat(), k[2].GetFloat(), k[3].GetFloat(), k[4].GetFloat()});
            frames.push_back(frame);
        }
        const rapidjson::Value& dense = store["dense"];
        std::vector<std::vector<float>> fr;
        for (const rapidjson::Value& r : dense["rows"].GetArray())
        {
            std::vector<float> row;
            std::vector<double> drow;
            for (const rapidjson::Value& v : r.GetArray())
            {
                row.push_back(v.GetFloat());
                drow.push_back(v.GetDouble());
            }
            fr.push_back(row);
            rows.push_back(drow);
        }
        rate = dense["sampleRate"].GetDouble();
        begin = dense["beginTime"].GetDouble();
        std::vector<float> constants;
        for (const rapidjson::Value& v : store["constant"].GetArray())
            constants.push_back(v.GetFloat());
        clip = BuildClip(allocator, StreamWords(frames), streamed["curveCount"].GetUint(), fr, float(rate),
                         float(begin), constants);
        for (const rapidjson::Value& e : doc["expected"].GetArray())
            expected.push_back({e[0].GetFloat(), e[1].GetUint(), e[2].GetDouble()});
    }

    // The streamed value by the stores' rule, in double precision.
    double Streamed(uint32_t curve, double t) const
    {
        // Stays null unless the curve has a key at or before t, so callers ask only for times the
        // curve's keys cover.
        const StreamKey* last = nullptr;
        double at = 0.0;
        for (const StreamFrame& f : frames)
        {
            // A frame exactly at t still counts, matching the >= comparison in AdvanceStream.
            if (f.time > t)
                break;
            for (const StreamKey& k : f.keys)
                if (k.curve == curve)
                {
                    last = &k;
                    at = f.time;
                }
        }
        const double u = t - at;
        return ((last->a * u + last->b) * u + last->c) * u + last->d;
    }
    // The same rule as FindDenseRows, for ordinary times. At v = -0.5 the rows are 0 and 1 with
    // fraction -0.5; at v = -1.5 both rows clamp to 0. The conversion to int has no guard for huge
    // values, so the tests with such times compare with the end rows directly.
    double Dense(uint32_t k, double t) const
    {
        const double v = (t - begin) * rate;
        const double n = std::trunc(v);
        const double f = v - n;
        const int last = int(rows.size()) - 1;
        const int i0 = std::clamp(int(n), 0, last), i1 = std::clamp(int(n) + 1, 0, last);
        return rows[i0][k] + (rows[i1][k] - rows[i0][k]) * f;
    }
};

// Leaves room for the float arithmetic of the sampling beside the double-precision references.
constexpr double kTolerance = 2e-5;

TEST(ClipSampling, GeneratedStoresMatchTheGeneratorsSamples)
{
    GeneratedStores g;
    CountingAllocator heap;
    const uint32_t total = ClipCurveCount(*g.clip);
    ClipMemory* walk = CreateClipMemory(total, *g.clip, heap);
    ClipOutput* out = CreateClipOutput(*g.clip, heap);
    ASSERT_EQ(out->m_Count, total);
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(g.expected.empty());
    // Times rise through the expected list: one forward walk.
    for (const GeneratedStores::Sample& s : g.expected)
    {
        EvaluateClip(*g.clip, s.time, *walk, *out);
        EXPECT_NEAR(out->m_Values[s.curve], s.value, kTolerance) << "t " << s.time << " curve " << s.curve;
        // One curve alone from a fresh memory gives the same value.
        ClipMemory* fresh = CreateClipMemory(total, *g.clip, heap);
        // The fresh memory has to walk from the first frame to the sampled time, so this also
        // shows that the result does not depend on the steps the long walk took.
        EXPECT_NEAR(EvaluateClipCurve(*g.clip, s.time, *fresh, int32_t(s.curve)), s.value, kTolerance);
        DestroyClipMemory(fresh, heap);
    }
    DestroyClipMemory(walk, heap);
    DestroyClipOutput(out, heap);
    // Held() back at 0 shows that the records were returned to the allocator, the one made in each
    // round of the loop included.
    EXPECT_EQ(heap.Held(), 0u);
}

TEST(ClipSampling, ForwardWalkContinuesAndAnEarlierTimeRestarts)
{
    GeneratedStores g;
    CountingAllocator heap;
    const uint32_t total = ClipCurveCount(*g.clip);
    const uint32_t s = g.clip->m_StreamedClip.curveCount;
    ClipMemory* m = CreateClipMemory(total, *g.clip, heap);
    ClipOutput* out = CreateClipOutput(*g.clip, heap);
    EXPECT_EQ(m->m_CachedTime, -std::numeric_limits<float>::infinity());

    EvaluateClip(*g.clip, 0.5f, *m, *out);
    const uint32_t at05 = m->m_ReadPosition;
    EvaluateClip(*g.clip, 0.7f, *m, *out);
    const uint32_t at07 = m->m_ReadPosition;
    // Equality is allowed because no frame need lie between 0.5 and 0.7.
    EXPECT_GE(at07, at05);
    for (uint32_t c = 0; c < s; ++c)
        EXPECT_NEAR(out->m_Values[c], g.Streamed(c, 0.7f), kTolerance) << c;

    // Twice at the same time reads nothing the second time.
    EvaluateClip(*g.clip, 0.7f, *m, *out);
    EXPECT_EQ(m->m_ReadPosition, at07);

    // Two steps back in a row: 0.5 is below the cached 0.7 and 0.2 is below 0.5, so the stream is
    // restarted both times.
    EvaluateClip(*g.clip, 0.5f, *m, *out);
    EvaluateClip(*g.clip, 0.2f, *m, *out);
    // Position alone shows the restart: a walk that had merely stayed put would still be at or
    // past at05.
    EXPECT_LT(m->m_ReadPosition, at05);
    EXPECT_EQ(m->m_CachedTime, 0.2f);
    for (uint32_t c = 0; c < s; ++c)
        EXPECT_NEAR(out->m_Values[c], g.Streamed(c, 0.2f), kTolerance) << c;
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
}

// p0 at t0 to p1 at t1 with slopes m0, m1: the segment's cubic as stored.
StreamKey HermiteKey(uint32_t curve, double t0, double t1, double p0, double p1, double m0, double m1)
{
    // From 1 to 5 over one second with flat ends this gives a = -8, b = 12, c = 0 and d = 1, hence
    // -1 + 3 + 1 = 3 halfway.
    const double dt = t1 - t0;
    const double a = (2 * p0 + m0 * dt - 2 * p1 + m1 * dt) / (dt * dt * dt);
    const double b = (-3 * p0 - 2 * m0 * dt + 3 * p1 - m1 * dt) / (dt * dt);
    return {curve, float(a), float(b), float(m0), float(p0)};
}

// Computes the same segment by another route, the four Hermite basis functions over s from 0 to 1,
// so a mistake in HermiteKey's coefficients would not cancel out. Slopes are per second and are
// scaled by dt here. Halfway between 1 and 5 with flat ends, h00 and h01 are both 0.5 and the
// result is 3.
double HermiteBasis(double t0, double t1, double p0, double p1, double m0, double m1, double t)
{
    const double dt = t1 - t0, s = (t - t0) / dt;
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * p0 + h10 * dt * m0 + h01 * p1 + h11 * dt * m1;
}

TEST(ClipSampling, StreamedHermiteSegmentsFollowTheBasisFunctions)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    // Curve 0: 1 at t=1 to 5 at t=2, flat ends, so 3 at t=1.5; then on to
    // -2 at t=3. Curve 1: a sloped segment over [0, 2]. A sentinel frame
    // at t=10 lies past every sampled time.
    const std::vector<StreamFrame> frames = {
        {0.0f, {{0, 0, 0, 0, 1}, HermiteKey(1, 0, 2, -1, 0.5, 2, -3)}},
        {1.0f, {HermiteKey(0, 1, 2, 1, 5, 0, 0)}},
        {2.0f, {HermiteKey(0, 2, 3, 5, -2, 0, 1.5), {1, 0, 0, 0, 0.5f}}},
        {10.0f, {{0, 0, 0, 0, -2}, {1, 0, 0, 0, 0.5f}}},
    };
    Clip* clip = BuildClip(blob, StreamWords(frames), 2);
    ClipMemory* m = CreateClipMemory(2, *clip, heap);
    ClipOutput* out = CreateClipOutput(*clip, heap);
    // Each record is one block, its array right after it.
    EXPECT_EQ(heap.Held(), 2u);
    // The create functions place the array at record + 1, and the destroy functions free just the
    // record, so the two must stay in one block.
    EXPECT_EQ(static_cast<void*>(m->m_Cache), static_cast<void*>(m + 1));
    EXPECT_EQ(static_cast<void*>(out->m_Values), static_cast<void*>(out + 1));
    EvaluateClip(*clip, 1.5f, *m, *out);
    EXPECT_NEAR(out->m_Values[0], 3.0, 1e-6);
    struct Case
    {
        float t;
        int curve;
        double expected;
    };
    // The order of the times matters. After the sample at 1.5, 0.25 forces a restart, the next
    // ones walk forward to 2.6, the repeated 2.6 reads nothing new, and 0.8 restarts once more.
    // Curve 0 is flat at 1 before t = 1, and curve 1 is flat at 0.5 from t = 2.
    const Case cases[] = {
        {0.25f, 1, HermiteBasis(0, 2, -1, 0.5, 2, -3, 0.25)},
        {0.5f, 0, 1.0},
        {1.25f, 0, HermiteBasis(1, 2, 1, 5, 0, 0, 1.25)},
        {1.9f, 1, HermiteBasis(0, 2, -1, 0.5, 2, -3, 1.9)},
        {2.6f, 0, HermiteBasis(2, 3, 5, -2, 0, 1.5, 2.6)},
        {2.6f, 1, 0.5},
        {0.8f, 0, 1.0},
    };
    for (const Case& c : cases)
    {
        EvaluateClip(*clip, c.t, *m, *out);
        EXPECT_NEAR(out->m_Values[c.curve], c.expected, 1e-5) << "t " << c.t;
        // The memory already stands at this time, so the walk returns at once and the value comes
        // from the keys EvaluateClip cached.
        EXPECT_NEAR(EvaluateClipCurve(*clip, c.t, *m, c.curve), c.expected, 1e-5) << "t " << c.t;
    }
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
    EXPECT_EQ(heap.Held(), 0u);
}

TEST(ClipSampling, DenseRowsBlendBetweenFramesAndClampAtTheEnds)
{
    GeneratedStores g;
    CountingAllocator heap;
    const uint32_t s = g.clip->m_StreamedClip.curveCount;
    const uint32_t d = g.clip->m_DenseClip.m_CurveCount;
    ASSERT_GT(d, 0u);
    ClipMemory* m = CreateClipMemory(ClipCurveCount(*g.clip), *g.clip, heap);
    ClipOutput* out = CreateClipOutput(*g.clip, heap);
    // Rounding to float may put this time just before or just after the last row. Either way the
    // blend gives the last row within the tolerance.
    const double lastRowTime = g.begin + (g.rows.size() - 1) / g.rate;
    // 0.5 lies between rows; 4 past the last row; 0 within one frame before
    // the first (extrapolated from rows 0 and 1); -0.2 more than a frame
    // before it.
    for (float t : {0.5f, 4.0f, 0.0f, float(lastRowTime), -0.2f, 0.08f})
    {
        EvaluateClip(*g.clip, t, *m, *out);
        for (uint32_t k = 0; k < d; ++k)
        {
            // Dense curves follow the streamed ones in the output, hence s + k.
            EXPECT_NEAR(out->m_Values[s + k], g.Dense(k, t), kTolerance) << "t " << t << " k " << k;
            EXPECT_NEAR(EvaluateClipCurve(*g.clip, t, *m, int32_t(s + k)), g.Dense(k, t), kTolerance);
        }
    }
    EvaluateClip(*g.clip, 4.0f, *m, *out);
    // Compared with the stored row itself, not with Dense(): past the end both rows are the last
    // one, so the fraction drops out.
    EXPECT_FLOAT_EQ(out->m_Values[s], float(g.rows.back()[0]));
    EvaluateClip(*g.clip, -0.2f, *m, *out);
    EXPECT_FLOAT_EQ(out->m_Values[s], float(g.rows.front()[0]));
    EvaluateClip(*g.clip, 0.0f, *m, *out);
    // The position in rows, negative here because time 0 lies before the first row; it is also the
    // fraction, as its whole part is 0.
    const double v = (0.0 - g.begin) * g.rate;
    EXPECT_NEAR(out->m_Values[s], g.rows[0][0] + (g.rows[1][0] - g.rows[0][0]) * v, kTolerance);
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
}

TEST(ClipSampling, ConstantsOnlyFillTheOutputAtAnyTime)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    Clip* clip = BuildClip(blob, {}, 0, {}, 0.0f, 0.0f, {0.25f, -7.0f, 3.5f});
    ClipMemory* m = CreateClipMemory(3, *clip, heap);
    // With no streamed curves the record has no array behind it and the pointer keeps its null
    // default.
    EXPECT_EQ(m->m_Cache, nullptr);
    EXPECT_EQ(m->m_ConstantCount, 3u);
    ClipOutput* out = CreateClipOutput(*clip, heap);
    // The constants are copied without looking at the time, so negative and very large times give
    // the same three values.
    for (float t : {-5.0f, 0.0f, 1e9f})
    {
        EvaluateClip(*clip, t, *m, *out);
        EXPECT_EQ(out->m_Values[0], 0.25f);
        EXPECT_EQ(out->m_Values[1], -7.0f);
        EXPECT_EQ(out->m_Values[2], 3.5f);
        EXPECT_EQ(EvaluateClipCurve(*clip, t, *m, 1), -7.0f);
    }
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
    // Both destroy functions accept null and do nothing.
    DestroyClipMemory(nullptr, heap);
    DestroyClipOutput(nullptr, heap);
    ClipOutput* empty = CreateClipOutputOfSize(0, heap);
    EXPECT_EQ(empty->m_Values, nullptr);
    DestroyClipOutput(empty, heap);
    EXPECT_EQ(heap.Held(), 0u);
}

TEST(BadClipSampling, AStreamWithoutALaterFrameStopsAtTheWordCount)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    // The second frame's key has c = 2 and d = 4, so from t = 1 on the curve is 4 + 2 * (t - 1):
    // 12 at t = 5 and 14 at t = 6.
    const std::vector<StreamFrame> frames = {{0.0f, {{0, 0, 0, 1, 0}}}, {1.0f, {{0, 0, 0, 2, 4}}}};
    const std::vector<uint32_t> words = StreamWords(frames);
    Clip* clip = BuildClip(blob, words, 1);
    ClipMemory* m = CreateClipMemory(1, *clip, heap);
    // Past the last frame: the walk ends at the word count and the last
    // frame's cubic goes on.
    EXPECT_FLOAT_EQ(EvaluateClipCurve(*clip, 5.0f, *m, 0), 4.0f + 2.0f * 4.0f);
    EXPECT_EQ(m->m_ReadPosition, words.size());
    // A later time starts from a read position already at the end, where fewer than two words
    // remain, so the loop is not entered and the cached key is used again.
    EXPECT_FLOAT_EQ(EvaluateClipCurve(*clip, 6.0f, *m, 0), 4.0f + 2.0f * 5.0f);
    EXPECT_EQ(m->m_ReadPosition, words.size());
    DestroyClipMemory(m, heap);
}

TEST(BadClipSampling, TruncatedFramesAndKeysOfMissingCurvesAreNotRead)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    // Curve 7 does not exist in a two-curve clip; the third frame claims
    // more keys than the words hold.
    std::vector<uint32_t> words = StreamWords({{0.0f, {{0, 0, 0, 0, 1}, {7, 9, 9, 9, 9}, {1, 0, 0, 0, 2}}},
                                               {1.0f, {{1, 0, 0, 0, 3}}},
                                               {2.0f, {{0, 0, 0, 0, 5}}}});
    // The last frame's single key takes the final five words, so the word before them is its key
    // count. At 1000 the frame claims 5000 words of keys where 5 are left.
    words[words.size() - 5 - 1] = 1000;
    Clip* clip = BuildClip(blob, words, 2);
    ClipMemory* m = CreateClipMemory(2, *clip, heap);
    ClipOutput* out = CreateClipOutput(*clip, heap);
    EvaluateClip(*clip, 1.5f, *m, *out);
    EXPECT_EQ(out->m_Values[0], 1.0f);
    // Getting 3 here needs the key of curve 7 to be stepped over by its full five words; otherwise
    // the second frame would be read from the wrong place.
    EXPECT_EQ(out->m_Values[1], 3.0f);
    EvaluateClip(*clip, 3.0f, *m, *out);
    EXPECT_EQ(out->m_Values[0], 1.0f) << "the truncated frame is not read";
    // The walk jumps to the word count instead of staying at the bad frame, so later times do not
    // try it again.
    EXPECT_EQ(m->m_ReadPosition, words.size());
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
}

TEST(BadClipSampling, NaNAndHugeTimesSampleCleanlyAndTheWalkRecovers)
{
    GeneratedStores g;
    CountingAllocator heap;
    const uint32_t s = g.clip->m_StreamedClip.curveCount;
    const uint32_t total = ClipCurveCount(*g.clip);
    ClipMemory* m = CreateClipMemory(total, *g.clip, heap);
    ClipOutput* out = CreateClipOutput(*g.clip, heap);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EvaluateClip(*g.clip, 1.0f, *m, *out);
    // The NaN rewinds the stream, reads no frame and is then stored as the cached time. The next
    // call compares with that NaN and rewinds again.
    EvaluateClip(*g.clip, nan, *m, *out);
    EXPECT_TRUE(std::isnan(out->m_Values[0]));
    // After a NaN, an earlier time still samples from the first frame.
    EvaluateClip(*g.clip, 0.2f, *m, *out);
    for (uint32_t c = 0; c < s; ++c)
        EXPECT_NEAR(out->m_Values[c], g.Streamed(c, 0.2f), kTolerance);
    // At infinite times the dense curve is what gets checked: its row index is clamped before the
    // conversion to an integer, giving the last row here and the first row for -inf.
    EvaluateClip(*g.clip, inf, *m, *out);
    EXPECT_FLOAT_EQ(out->m_Values[s], float(g.rows.back()[0]));
    EvaluateClip(*g.clip, -inf, *m, *out);
    EXPECT_FLOAT_EQ(out->m_Values[s], float(g.rows.front()[0]));
    EvaluateClip(*g.clip, 3e9f, *m, *out);
    EXPECT_FLOAT_EQ(out->m_Values[s], float(g.rows.back()[0]));
    // total is one past the last valid index, so it falls through the three ranges to the final
    // return of 0.
    EXPECT_EQ(EvaluateClipCurve(*g.clip, 0.5f, *m, int32_t(total)), 0.0f);
    EXPECT_EQ(EvaluateClipCurve(*g.clip, 0.5f, *m, -1), 0.0f);
    // An output shorter than the clip is filled only as far as it goes.
    ClipOutput* small = CreateClipOutputOfSize(2, heap);
    // Two values are fewer than the clip's curves, so the streamed loop stops at the output's
    // count and the later ranges start at or past it and write nothing.
    EvaluateClip(*g.clip, 0.5f, *m, *small);
    EXPECT_NEAR(small->m_Values[1], g.Streamed(1, 0.5f), kTolerance);
    DestroyClipOutput(small, heap);
    DestroyClipMemory(m, heap);
    DestroyClipOutput(out, heap);
}
} // namespace
