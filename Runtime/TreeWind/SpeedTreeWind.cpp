/*
 * Eases a tree's wind towards a target and turns it into the 60 floats its shaders read.
 * SetFromWindVector splits a vector into direction and strength, and SetDirectionAndStrength
 * starts transitions at the last time; Advance then moves both along, samples the parameter curves
 * at the resulting strength, grows the phases and writes the values. The order matters: a new
 * target has no effect on the values until the next Advance. AddPhaseDeltas passes the same growth
 * on to phases that a caller keeps for itself.
 */
#include "Runtime/TreeWind/SpeedTreeWind.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Indexed by SpeedTreeWindArrayField, so the order must match that enum; a swapped pair would
// store one curve under the other's name. The ten oscillators are rows of one array, and each has
// its own prefix.
const char* const kArrayFieldPrefixes[kWindFieldCount] = {"m_afGlobalDistance",
                                                          "m_afGlobalDirectionAdherence",
                                                          "m_afFrondRippleDistance",
                                                          "m_afDistance",
                                                          "m_afDirectionAdherence",
                                                          "m_afWhip",
                                                          "m_afRippleDistance",
                                                          "m_afTumbleFlip",
                                                          "m_afTumbleTwist",
                                                          "m_afTumbleDirectionAdherence",
                                                          "m_afTwitchThrow",
                                                          "Oscillation0",
                                                          "Oscillation1",
                                                          "Oscillation2",
                                                          "Oscillation3",
                                                          "Oscillation4",
                                                          "Oscillation5",
                                                          "Oscillation6",
                                                          "Oscillation7",
                                                          "Oscillation8",
                                                          "Oscillation9"};

// The position is the option's number: BRANCH_DIRECTIONAL_1 must stay at 3, BRANCH_DIRECTIONAL_2
// at 9 and ROLLING at 27, as SpeedTreeWindOption says.
const char* const kOptionNames[kWindOptionCount] = {"GLOBAL_WIND",
                                                    "GLOBAL_PRESERVE_SHAPE",
                                                    "BRANCH_SIMPLE_1",
                                                    "BRANCH_DIRECTIONAL_1",
                                                    "BRANCH_DIRECTIONAL_FROND_1",
                                                    "BRANCH_TURBULENCE_1",
                                                    "BRANCH_WHIP_1",
                                                    "BRANCH_OSC_COMPLEX_1",
                                                    "BRANCH_SIMPLE_2",
                                                    "BRANCH_DIRECTIONAL_2",
                                                    "BRANCH_DIRECTIONAL_FROND_2",
                                                    "BRANCH_TURBULENCE_2",
                                                    "BRANCH_WHIP_2",
                                                    "BRANCH_OSC_COMPLEX_2",
                                                    "LEAF_RIPPLE_VERTEX_NORMAL_1",
                                                    "LEAF_RIPPLE_COMPUTED_1",
                                                    "LEAF_TUMBLE_1",
                                                    "LEAF_TWITCH_1",
                                                    "LEAF_OCCLUSION_1",
                                                    "LEAF_RIPPLE_VERTEX_NORMAL_2",
                                                    "LEAF_RIPPLE_COMPUTED_2",
                                                    "LEAF_TUMBLE_2",
                                                    "LEAF_TWITCH_2",
                                                    "LEAF_OCCLUSION_2",
                                                    "FROND_RIPPLE_ONE_SIDED",
                                                    "FROND_RIPPLE_TWO_SIDED",
                                                    "FROND_RIPPLE_ADJUST_LIGHTING",
                                                    "ROLLING"};

// The field names live as long as the process: type trees keep the pointers.
struct FieldNames
{
    // The longest prefixes have 28 characters, so with "_9" and the end mark they need 31 of the
    // 40. A longer prefix would be cut short by snprintf.
    char text[kWindFieldCount][kWindCurvePoints][40];
    // Joins prefix and point number: point 3 of kWindFieldWhip becomes "m_afWhip_3".
    FieldNames()
    {
        for (int f = 0; f < kWindFieldCount; ++f)
            for (int i = 0; i < kWindCurvePoints; ++i)
                std::snprintf(text[f][i], sizeof text[f][i], "%s_%d", kArrayFieldPrefixes[f], i);
    }
};

// Filled on the first call, so the names are ready even if they are asked for while other statics
// are still being set up.
const FieldNames& Names()
{
    static const FieldNames names;
    return names;
}

// The sample position on a 10-point curve at strength s in [0, 1].
struct CurvePosition
{
    int i;
    int j;
    float f;
};

// Ten points make nine steps: s 0.5 gives 4.5, so i is 4, j is 5 and f is 0.5. The caller must
// rule out NaN first, since converting it to int is undefined.
CurvePosition PositionAt(float s)
{
    CurvePosition p;
    p.i = int(s * 9.0f);
    p.j = p.i + 1;
    p.f = s * 9.0f - float(p.i);
    // At s 1, i is 9 and j would be 10, one past the end, so both are set to the last point.
    if (p.j >= kWindCurvePoints)
    {
        p.i = p.j = kWindCurvePoints - 1;
        p.f = 0.0f;
    }
    else if (p.i < 0)
    {
        p.i = p.j = 0;
        p.f = 0.0f;
    }
    return p;
}

float Sample(const float (&curve)[kWindCurvePoints], const CurvePosition& p)
{
    return (1.0f - p.f) * curve[p.i] + p.f * curve[p.j];
}

// Used where a sum or blend of directions may cancel out, so the result is either a unit vector or
// zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A NaN length fails the test too: no direction rather than NaN.
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

// Progress through [start, end] at t, in 0..1; a ratio that is not a number
// counts as 0.
double Progress(double t, double start, double end)
{
    const double ratio = (t - start) / (end - start);
    // Written as a negated test so that NaN, as from 0 / 0, ends up here as well.
    if (!(ratio > 0.0))
        return 0.0;
    return ratio < 1.0 ? ratio : 1.0;
}

void SetVector(float* values, int vector, float x, float y, float z, float w)
{
    float* v = values + vector * 4;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}
} // namespace

// The indices are not checked: field must be below kWindFieldCount and index below
// kWindCurvePoints.
const char* SpeedTreeWindFieldName(SpeedTreeWindArrayField field, int index)
{
    return Names().text[field][index];
}

const char* SpeedTreeWindOptionName(int index)
{
    return kOptionNames[index];
}

void SpeedTreeWind::SetBranchAnchor(const Vector3f& anchor)
{
    m_afBranchWindAnchor[0] = anchor.x;
    m_afBranchWindAnchor[1] = anchor.y;
    m_afBranchWindAnchor[2] = anchor.z;
}

Vector3f SpeedTreeWind::GetBranchAnchor() const
{
    return Vector3f(m_afBranchWindAnchor[0], m_afBranchWindAnchor[1], m_afBranchWindAnchor[2]);
}

void SpeedTreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength)
{
    // Asking for the same target again leaves a running transition alone; otherwise a caller that
    // sets the wind every frame would restart it each time and it would never arrive.
    if (direction != m_vTargetDirection)
    {
        m_vDirectionAtStart = m_vCurrentDirection;
        m_vTargetDirection = direction;
        // Opposite directions cancel out and leave a zero middle. The blend then keeps the old
        // direction through the first half and takes the new one in the second, instead of turning
        // through a side direction.
        m_vMiddleDirection = NormalizedOrZero((m_vCurrentDirection + direction) * 0.5f);
        // 0 for the same direction, 1 for the opposite one.
        const float c = 1.0f - (Dot(m_vCurrentDirection, direction) + 1.0f) * 0.5f;
        const float response = m_sParams.m_fDirectionResponse;
        // Before the first Advance the last time is -1, so a transition set up then counts from -1
        // and can be over by the first Advance.
        m_dDirectionStart = m_dLastTime;
        // Between half the response and all of it: with a response of 2.5, a quarter turn has c
        // 0.5 and takes 0.625 + 1.25 = 1.875 seconds, a full reversal 2.5.
        m_dDirectionEnd = m_dLastTime + double((1.0f - c) * (response * 0.5f) + response * c);
    }
    if (strength != m_fTargetStrength)
    {
        m_fStrengthAtStart = m_fCurrentStrength;
        const float a = std::fabs(strength - m_fCurrentStrength);
        const float response = m_sParams.m_fStrengthResponse;
        m_dStrengthStart = m_dLastTime;
        // The same formula, but a is not limited to 1: with a response of 5, a change of 0.2 takes
        // 3 seconds, one of 1 takes 5 and one of 3 takes 10.
        m_dStrengthEnd = m_dLastTime + double((1.0f - a) * (response * 0.5f) + response * a);
        m_fTargetStrength = strength;
    }
}

void SpeedTreeWind::SetFromWindVector(const Vector3f& wind)
{
    const float length = Magnitude(wind);
    // So short a vector has no usable direction. Keeping the old target lets the wind die down
    // without turning, and avoids dividing by zero.
    if (std::fabs(length) <= 1e-6f)
        SetDirectionAndStrength(m_vTargetDirection, 0.0f);
    else
        SetDirectionAndStrength(wind / length, length);
}

// Exact comparison works for the strength because Advance ends with weights of exactly 0 and 1,
// which leave the target itself.
bool SpeedTreeWind::IsInTransition() const
{
    return m_vCurrentDirection != m_vTargetDirection || m_fCurrentStrength != m_fTargetStrength;
}

// The shader values and their stamp do not change here; the new parameters show from the next
// enabled Advance. A transition under way keeps the end time worked out from the old response.
void SpeedTreeWind::CopyParameters(const SpeedTreeWind& other)
{
    m_sParams = other.m_sParams;
    std::memcpy(m_afBranchWindAnchor, other.m_afBranchWindAnchor, sizeof m_afBranchWindAnchor);
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::memcpy(m_abOptions, other.m_abOptions, sizeof m_abOptions);
}

// The growth is that of the last enabled Advance and stays until the next one, so a caller must
// add it once per Advance; a second call would make its phases run ahead of this block's.
void SpeedTreeWind::AddPhaseDeltas(float* phases) const
{
    // The deltas read first: the phases may not overlap them, and the sums
    // go in without a loop.
    float deltas[kWindOscillators];
    std::memcpy(deltas, m_afPhaseDeltas, sizeof deltas);
#pragma GCC unroll 10
    for (int k = 0; k < kWindOscillators; ++k)
        phases[k] += deltas[k];
}

// Only the written values are cleared: m_afPhases keeps its numbers, so when the wind is enabled
// again the oscillators go on from where they stood.
void SpeedTreeWind::WriteNeutralValues()
{
    // Read before the memset wipes it: the anchor's length is the one value that outlasts the
    // neutral block.
    const float anchorW = m_afShaderValues[kWindBranchAnchor * 4 + 3];
    std::memset(m_afShaderValues, 0, sizeof m_afShaderValues);
    SetVector(m_afShaderValues, kWindVector, 1, 0, 0, 0);
    // The ones here are factors, in the places Advance uses: the inverse height and the exponent.
    // The ripples keep a leeward scalar of 1 and the frond ripple a lighting scalar of 1.
    SetVector(m_afShaderValues, kWindGlobal, 0, 0, 1, 1);
    SetVector(m_afShaderValues, kWindLeaf1Ripple, 0, 0, 1, 0);
    SetVector(m_afShaderValues, kWindLeaf2Ripple, 0, 0, 1, 0);
    SetVector(m_afShaderValues, kWindFrondRipple, 0, 0, 0, 1);
    m_afShaderValues[kWindBranchAnchor * 4 + 3] = anchorW;
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    // Shared by every block and counted from 1, which leaves 0 to blocks never written. Relaxed
    // order is enough because the numbers only have to be unique.
    static std::atomic<uint64_t> stamps{0};
    // Both ways write the values.
    m_uShaderValuesStamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    // The first call adds no growth; otherwise a tree first seen at 100 seconds would start with
    // 101 seconds of phase.
    const double dt = m_dLastTime == -1.0 ? 0.0 : time - m_dLastTime;
    // Set before the early return, so that time spent disabled is not added to the phases in one
    // leap later on.
    m_dLastTime = time;
    if (!enabled)
    {
        WriteNeutralValues();
        return;
    }

    // Direction: eased half smooth step, half linear, through the middle
    // direction.
    const double g = m_dDirectionEnd == m_dDirectionStart ? 1.0 : Progress(time, m_dDirectionStart, m_dDirectionEnd);
    // At g 0.25 the smooth step is 0.15625, so h is 0.078125 + 0.125 = 0.203125, and the blend
    // below is 0.40625 of the way to the middle direction.
    const double h = 0.5 * (3.0 - 2.0 * g) * g * g + 0.5 * g;
    Vector3f blended;
    if (h < 0.5)
        blended = Lerp(m_vDirectionAtStart, m_vMiddleDirection, float(2.0 * h));
    else
        blended = Lerp(m_vMiddleDirection, m_vTargetDirection, float(2.0 * h - 1.0));
    // A blend of two unit vectors is shorter than 1 unless they are equal, so its length is
    // restored here.
    m_vCurrentDirection = NormalizedOrZero(blended);

    // Strength on the smooth step. A transition of zero length ends at once,
    // as a direction's does (else a zero response would never blow).
    const double c = m_dStrengthEnd == m_dStrengthStart ? 1.0 : Progress(time, m_dStrengthStart, m_dStrengthEnd);
    const float d = float((3.0 - 2.0 * c) * c * c);
    // A quarter of the way through in time, d is 0.15625, so a rise from 0 to 2 has reached
    // 0.3125.
    m_fCurrentStrength = (1.0f - d) * m_fStrengthAtStart + d * m_fTargetStrength;

    // Effective strength in 0..1; NaN counts as calm so the curve index stays
    // in range.
    float s = m_fCurrentStrength;
    // Only the copy is limited. m_fCurrentStrength may stay above 1, as when zones add up, and its
    // easing and comparison with the target need the full number.
    if (!(s > 0.0f))
        s = 0.0f;
    else if (s > 1.0f)
        s = 1.0f;
    const CurvePosition p = PositionAt(s);
    const SParams& w = m_sParams;

    for (int k = 0; k < kWindOscillators; ++k)
    {
        // The curves give a speed, not a position: a rate of 5 over 0.1 seconds adds 0.5. Adding
        // up growth keeps the phase continuous when the strength changes, and the delta is kept
        // for AddPhaseDeltas.
        m_afPhaseDeltas[k] = float(double(Sample(w.m_afOscillation[k], p)) * dt);
        m_afPhases[k] += m_afPhaseDeltas[k];
    }

    const Vector3f dir = m_vCurrentDirection;
    // The offset tilts the direction upwards: (1, 0, 0) with an offset of 1 becomes about (0.707,
    // 0.707, 0). If the two cancel out, only the branch anchor is left below.
    const Vector3f up = NormalizedOrZero(Vector3f(dir.x, dir.y + w.m_fAnchorOffset, dir.z));
    const Vector3f anchor = up * m_fMaxBranchLevel1Length * w.m_fAnchorDistanceScale + GetBranchAnchor();
    const float anchorLength = Magnitude(anchor);

    float* v = m_afShaderValues;
    SetVector(v, kWindVector, dir.x, dir.y, dir.z, s);
    // The shader gets the inverse height, 0.02 for the default of 50; a height of 0 would divide
    // by zero and gives 1 instead.
    SetVector(v, kWindGlobal, m_afPhases[0], Sample(w.m_afGlobalDistance, p),
              w.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / w.m_fGlobalHeight, w.m_fGlobalHeightExponent);
    // Phases 1 and 2 stand in x and z. Their places here and in the calls below must agree with
    // kWindPhaseSlots, through which a sheet's phases are placed.
    SetVector(v, kWindBranch, m_afPhases[1], Sample(w.BranchLevel1.m_afDistance, p), m_afPhases[2],
              Sample(w.BranchLevel2.m_afDistance, p));
    SetVector(v, kWindBranchTwitch, w.BranchLevel1.m_fTwitch, w.BranchLevel1.m_fTwitchFreqScale,
              w.BranchLevel2.m_fTwitch, w.BranchLevel2.m_fTwitchFreqScale);
    SetVector(v, kWindBranchWhip, Sample(w.BranchLevel1.m_afWhip, p), Sample(w.BranchLevel2.m_afWhip, p), 0, 0);
    // The anchor is stored as a unit direction with its length in w. Without a length only the
    // direction is cleared, and w keeps the last length written.
    if (anchorLength != 0.0f)
        SetVector(v, kWindBranchAnchor, anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength,
                  anchorLength);
    else
    {
        v[kWindBranchAnchor * 4 + 0] = 0.0f;
        v[kWindBranchAnchor * 4 + 1] = 0.0f;
        v[kWindBranchAnchor * 4 + 2] = 0.0f;
    }
    float adherence1 = Sample(w.BranchLevel1.m_afDirectionAdherence, p);
    // With the directional option on, the adherence is scaled by the branch length; level 2 uses
    // the level 1 length as well, as the block stores no other.
    if (m_abOptions[kWindOptionBranchDirectional1])
        adherence1 *= m_fMaxBranchLevel1Length;
    float adherence2 = Sample(w.BranchLevel2.m_afDirectionAdherence, p);
    if (m_abOptions[kWindOptionBranchDirectional2])
        adherence2 *= m_fMaxBranchLevel1Length;
    SetVector(v, kWindBranchAdherences, Sample(w.m_afGlobalDirectionAdherence, p), adherence1, adherence2, 0);
    SetVector(v, kWindTurbulences, w.BranchLevel1.m_fTurbulence, w.BranchLevel2.m_fTurbulence, 0, 0);

    const SWindGroup* groups[2] = {&w.LeafGroup1, &w.LeafGroup2};
    for (int g2 = 0; g2 < 2; ++g2)
    {
        const SWindGroup& group = *groups[g2];
        // Each leaf group has three oscillators, for ripple, tumble and twitch: 3 to 5 for the
        // first group and 6 to 8 for the second.
        const int first = g2 == 0 ? 3 : 6;
        // The twitch rate divides: a rate below 2^-23 gives no twitch.
        const float twitchRate = Sample(w.m_afOscillation[first + 2], p);
        // A faster twitch gets a smaller value: with a sharpness of 20, a rate of 5 gives 10 * 20
        // / 5 = 40 and a rate of 10 gives 20.
        const float twitch = twitchRate < 1.1920929e-7f ? 0.0f : 10.0f * group.m_fTwitchSharpness / twitchRate;
        // The tumble and twitch vectors are reached as ripple + 1 and ripple + 2, so the enum must
        // keep each group's three vectors together in this order.
        const int ripple = g2 == 0 ? kWindLeaf1Ripple : kWindLeaf2Ripple;
        SetVector(v, ripple, m_afPhases[first], Sample(group.m_afRippleDistance, p), group.m_fLeewardScalar, 0);
        SetVector(v, ripple + 1, m_afPhases[first + 1], Sample(group.m_afTumbleFlip, p),
                  Sample(group.m_afTumbleTwist, p), Sample(group.m_afTumbleDirectionAdherence, p));
        // The phase stands in z here, not in x as in the two vectors before, which is why the
        // twitch entries of kWindPhaseSlots add 2.
        SetVector(v, ripple + 2, Sample(group.m_afTwitchThrow, p), twitch, m_afPhases[first + 2], 0);
    }
    SetVector(v, kWindFrondRipple, m_afPhases[9], Sample(w.m_afFrondRippleDistance, p), w.m_fFrondRippleTile,
              w.m_fFrondRippleLightingScalar);
}
