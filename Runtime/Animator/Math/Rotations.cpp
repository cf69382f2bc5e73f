/*
 * Converts quaternions to Euler angles and limit-scaled muscle values, and supplies the steps that
 * build, aim and limit rotations. RotationToMuscle strips the joint's pre- and post-rotation,
 * turns what remains into one angle per lane and divides by the limits. For types other than 3,
 * MuscleToRotation undoes those stages in reverse order, so a change to a stage in one needs its
 * inverse in the other. Nothing here keeps state between calls.
 */
#include "Runtime/Animator/Math/Rotations.h"

#include "Runtime/Animator/Human.h"

namespace animator
{
namespace
{
float Lane(const float4& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : (i == 2 ? v.z : v.w));
}
void SetLane(float4& v, int i, float value)
{
    (i == 0 ? v.x : (i == 1 ? v.y : (i == 2 ? v.z : v.w))) = value;
}

// Lanes of the first, second and third applied axis of a rotation order. p is 1 when i, j, k run
// cyclically (0 1 2, 1 2 0, 2 0 1) and -1 otherwise, which flips the cross terms in QuatToEuler.
struct OrderAxes
{
    int i, j, k;
    float p;
};
constexpr OrderAxes kOrderAxes[6] = {{0, 1, 2, 1.0f},  {0, 2, 1, -1.0f}, {1, 2, 0, 1.0f},
                                     {1, 0, 2, -1.0f}, {2, 0, 1, 1.0f},  {2, 1, 0, -1.0f}};

// Each sign of m scales by its own limit: -0.5 with min -1.2 gives -0.6. A limit of the opposite
// sign lets m through unscaled and a zero limit gives 0. Values beyond 1 are not clamped.
float LimitUnprojectLane(float m, float min, float max)
{
    if (m < 0.0f)
        return min < 0.0f ? -m * min : (min > 0.0f ? m : 0.0f);
    return max > 0.0f ? m * max : (max < 0.0f ? m : 0.0f);
}
// Takes the same cases as LimitUnprojectLane and divides: -0.6 with min -1.2 gives -0.5. A zero
// limit returns 0, which also avoids dividing by it.
float LimitProjectLane(float a, float min, float max)
{
    if (a < 0.0f)
        return min < 0.0f ? -a / min : (min > 0.0f ? a : 0.0f);
    return max > 0.0f ? a / max : (max < 0.0f ? a : 0.0f);
}

const Axes& NodeAxes(const Human& human, int32_t node)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
}
} // namespace

float4 QuatToEuler(const float4& q, int order)
{
    const OrderAxes& o = kOrderAxes[order];
    const float w = q.w, qi = Lane(q, o.i), qj = Lane(q, o.j), qk = Lane(q, o.k);
    // Sine of the middle angle when q has unit length. This and the terms below are quadratic in
    // q, so q and -q give the same angles, while a slightly short q lowers s and can miss the
    // singular branch.
    const float s = 2.0f * w * qj - o.p * (2.0f * qi * qk);
    float first, second, third;
    if (s * s < 0.99999595f)
    {
        first = FastAtan2(2.0f * w * qi + o.p * (2.0f * qj * qk), w * w - qi * qi - qj * qj + qk * qk);
        second = FastAsin(s);
        third = FastAtan2(2.0f * w * qk + o.p * (2.0f * qi * qj), w * w + qi * qi - qj * qj - qk * qk);
    }
    else
    {
        // Within about 0.1 degree of ±90 degrees: the first angle takes the
        // whole rotation about the two aligned axes.
        const float k1 = 2.0f * qi * qk, k2 = 2.0f * w * qj, k3 = 2.0f * qi * qj, k4 = 2.0f * w * qk;
        first = FastAtan2(2.0f * (k1 * k4 + k2 * k3), -k1 * k1 + k2 * k2 - k3 * k3 + k4 * k4);
        second = FastAsin(s);
        third = 0.0f;
    }
    float4 e{0.0f, 0.0f, 0.0f, 0.0f};
    SetLane(e, o.i, first);
    SetLane(e, o.j, second);
    SetLane(e, o.k, third);
    return e;
}

float4 LimitUnproject(const float4& m, const Limit& l)
{
    return {LimitUnprojectLane(m.x, l.m_Min.x, l.m_Max.x), LimitUnprojectLane(m.y, l.m_Min.y, l.m_Max.y),
            LimitUnprojectLane(m.z, l.m_Min.z, l.m_Max.z), 0.0f};
}

float4 LimitProject(const float4& a, const Limit& l)
{
    return {LimitProjectLane(a.x, l.m_Min.x, l.m_Max.x), LimitProjectLane(a.y, l.m_Min.y, l.m_Max.y),
            LimitProjectLane(a.z, l.m_Min.z, l.m_Max.z), 0.0f};
}

float4 AxesProjectRotation(const Axes& axes, const float4& q)
{
    return NormalizeQuaternionFast(QuatMul(QuatMul(QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}

float4 AxesUnprojectRotation(const Axes& axes, const float4& q)
{
    return NormalizeQuaternionFast(QuatMul(QuatMul(axes.m_PreQ, q), QuatConj(axes.m_PostQ)));
}

float4 RotationToMuscle(const Axes& axes, const float4& q)
{
    const float4 r = AxesProjectRotation(axes, q);
    float4 angles;
    if (axes.m_Type == 3)
        angles = QuatToEuler(r, 0);
    else
    {
        // A half turn has w 0; a millionth keeps the half-angle tangents finite and the angle
        // close to π.
        const float w = r.w == 0.0f ? 0.000001f : r.w;
        float4 t{r.x / w, r.y / w, r.z / w, 0.0f};
        if (axes.m_Type == 1 || axes.m_Type == 2)
        {
            // Solves the mixing in MuscleToRotation for y and z. For type 1, lanes 1, 0.5, 0 mix
            // to 1, 0.5, -0.5; here d is 2, so y is (0.5 + 0.5) / 2 = 0.5 and z is (-0.5 + 0.5) /
            // 2 = 0.
            const float tx = t.x, y = t.y, z = t.z;
            const float d = tx * tx + 1.0f;
            if (axes.m_Type == 1)
                t = {tx, (y - tx * z) / d, (z + tx * y) / d, 0.0f};
            else
                t = {tx, (y + tx * z) / d, (z - tx * y) / d, 0.0f};
        }
        // Flipped after the unmixing because MuscleToRotation flips before it mixes. Only the sign
        // bit of m_Sgn counts, not its size.
        t = {FlipSign(t.x, axes.m_Sgn.x), FlipSign(t.y, axes.m_Sgn.y), FlipSign(t.z, axes.m_Sgn.z), 0.0f};
        angles = DoubleAtan(t);
    }
    return LimitProject(angles, axes.m_Limit);
}

float4 MuscleToRotation(const Axes& axes, const float4& m)
{
    float4 r;
    if (axes.m_Type == 3)
        r = EulerToQuat(m, 0);
    else
    {
        float4 t = TanHalfAngle4(LimitUnproject(m, axes.m_Limit));
        t = {FlipSign(t.x, axes.m_Sgn.x), FlipSign(t.y, axes.m_Sgn.y), FlipSign(t.z, axes.m_Sgn.z), 0.0f};
        float4 v;
        // The product of a turn about x and a swing about y and z, left unnormalised. Type 1 turns
        // about x first, type 2 swings first, and the remaining types leave out the cross terms.
        if (axes.m_Type == 1)
            v = {t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f};
        else if (axes.m_Type == 2)
            v = {t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f};
        else
            v = {t.x, t.y, t.z, 1.0f};
        r = NormalizeQuaternionFast(v);
    }
    return AxesUnprojectRotation(axes, r);
}

float4 QuatFromAxes(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    // Each branch picks a component whose fourfold square, the sum starting with 1.0f, is at least
    // 1 for a rotation matrix. The other lanes carry the same factor, so normalising removes it
    // without dividing by something near 0.
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = {m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22};
        else
            q = {1.0f + m00 - m11 - m22, m10 + m01, m20 + m02, m21 - m12};
    }
    else if (m11 - m22 >= 0.0f)
        q = {m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20};
    else
        q = {m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01};
    return NormalizeQuaternionFast(q);
}

float4 SkeletonNodeApplyPostQ(const Human& human, int32_t node, const float4& rotation)
{
    return NormalizeQuaternionFast(QuatMul(rotation, NodeAxes(human, node).m_PostQ));
}

float4 SkeletonNodeRemovePostQ(const Human& human, int32_t node, const float4& rotation)
{
    return NormalizeQuaternionFast(QuatMul(rotation, QuatConj(NodeAxes(human, node).m_PostQ)));
}

float4 RotationTowardTarget(const xform& base, const float4& c, const float4& a, const float4& k, const float4& b,
                            const float4& w)
{
    const float4 d = base.t;
    const float4 f = k * Length3(b - c);
    const float4 c1 = c - QuatRotate(a, f) - d;
    const float4 b1 = b - d;
    float4 r = Cross3(c1, b1);
    // The cross product holds the sine and w holds 1 + cosine, both times the two lengths, so
    // normalising gives the half angle. Directions (1, 0, 0) and (0, 3, 0) give z 3 and w 3, a
    // quarter turn.
    r.w = std::sqrt(Dot3(c1, c1) * Dot3(b1, b1)) + Dot3(c1, b1);
    r = NormalizeQuaternionFast(r);
    // w stays unweighted, so a weight scales the tangent of the half angle: 0.5 on a quarter turn
    // gives about 53 degrees, not 45.
    return NormalizeQuaternionFast({r.x * w.x, r.y * w.y, r.z * w.z, r.w});
}

float4 LimitRotationAngle(const float4& v, float maxAngle)
{
    float4 c = NormalizeQuaternionFast(v);
    if (c.w < 0.0f)
        c = -c;
    const float e = std::cos(maxAngle * 0.5f);
    if (c.w < e)
    {
        const float f = (e - c.w) / e;
        return {(1.0f - f) * c.x, (1.0f - f) * c.y, (1.0f - f) * c.z, e + (1.0f - e) * f};
    }
    // Returns v itself rather than c, so its sign and length stay as passed in.
    return v;
}
} // namespace animator
