// The quad kernels: one specialisation per render mode, rotation kind and
// pivot, so that the per-particle loop branches only on the size clamp, the
// sheet and the zero-length guards. Runs inside a geometry job.

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometry.h"

#include <cmath>
#include <cstring>

namespace
{
// A 3x3 matrix by columns.
struct Basis
{
    Vector3f x, y, z;
    Vector3f operator*(const Vector3f& v) const { return x * v.x + y * v.y + z * v.z; }
};

// Takes the three axes and drops the translation, which is what directions and corner offsets
// need.
Basis BasisOf(const Matrix4x4f& m)
{
    return Basis{m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
}

// The product applies b first and then a, since each column of b is carried through a.
Basis Multiply(const Basis& a, const Basis& b)
{
    return Basis{a * b.x, a * b.y, a * b.z};
}

// diag(s) x B: each row of B scaled.
Basis ScaleRows(const Vector3f& s, const Basis& b)
{
    // The lambda receives a column. Scaling the x, y and z of every column by s.x, s.y and s.z
    // amounts to scaling the rows, so the scale acts after B has turned a vector.
    auto row = [&](const Vector3f& c) { return Vector3f(c.x * s.x, c.y * s.y, c.z * s.z); };
    return Basis{row(b.x), row(b.y), row(b.z)};
}

// Ry x Rx x Rz: z applied first, then x, then y.
Basis EulerToBasis(float rx, float ry, float rz)
{
    const float cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry), cz = std::cos(rz),
                sz = std::sin(rz);
    // With rx = ry = 0 the columns become (cz, sz, 0), (-sz, cz, 0) and (0, 0, 1), a
    // counter-clockwise turn about z. The 2D billboard paths rely on this when they pass zeros.
    return Basis{Vector3f(cz * cy + sx * sy * sz, cx * sz, cy * sx * sz - sy * cz),
                 Vector3f(sy * sx * cz - cy * sz, cx * cz, sy * sz + cy * sx * cz), Vector3f(cx * sy, -sx, cx * cy)};
}

// A zero vector comes back as zero instead of a division by zero, so a quad shrunk to a point
// still gets a finite normal.
Vector3f Normalized(const Vector3f& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v / l : Vector3f(0, 0, 0);
}

struct SheetCorners
{
    float uLeft, uRight, vBottom, vTop;
};

// Tiles count from left to right and from the top row down, while v grows upwards. In a 4 x 2
// sheet tile 5 is row 1, column 1: u from 0.25 to 0.5 and v from 0 to 0.5. Nothing wraps, so tile
// 8 gets v from -0.5 to 0.
SheetCorners TileCorners(const ParticleCameraFrame& f, int t)
{
    // Keeps the division below valid when the frame holds a tile count of zero.
    const int tilesX = std::max<int>(f.sheetTilesX, 1);
    const int row = t / tilesX;
    const int column = t - row * tilesX;
    SheetCorners c;
    c.uLeft = float(column) * f.invSheetTilesX;
    c.uRight = c.uLeft + f.invSheetTilesX;
    c.vBottom = (1.0f - f.invSheetTilesY) - float(row) * f.invSheetTilesY;
    c.vTop = c.vBottom + f.invSheetTilesY;
    return c;
}

// Colour, texture coordinates and tangents of one quad's four vertices;
// sheetFrames is null unless a sheet is active. Inlined into every kernel
// so that the plain corners are stored as constants.
__attribute__((always_inline)) inline void WriteQuadAttributes(const ParticleCameraFrame& f, ColorRGBA32 color,
                                                               const float* sheetFrames, size_t i,
                                                               ParticleQuadVertex* v)
{
    // As one word: byte by byte, the four copies get packed into a vector
    // through the stack, a stalled store-to-load forward per particle.
    std::uint32_t word;
    std::memcpy(&word, &color, sizeof word);
    for (int k = 0; k < 4; ++k)
        std::memcpy(static_cast<void*>(&v[k].color), &word, sizeof word);
    if (sheetFrames != nullptr)
    {
        // The stored frame is a fraction of the whole sheet. With 8 tiles, 0.99 gives 7.92: tile
        // 7, blended 0.92 of the way to tile 8.
        const float frame = sheetFrames[i] * f.sheetTileCount;
        const int t = int(frame);
        const float blend = frame - float(t);
        const SheetCorners a = TileCorners(f, t), b = TileCorners(f, t + 1);
        // The corners go top left, top right, bottom right, bottom left, the order in which the
        // billboard kernel writes its positions.
        const float uv[4][2] = {{a.uLeft, a.vTop}, {a.uRight, a.vTop}, {a.uRight, a.vBottom}, {a.uLeft, a.vBottom}};
        const float next[4][2] = {{b.uLeft, b.vTop}, {b.uRight, b.vTop}, {b.uRight, b.vBottom}, {b.uLeft, b.vBottom}};
        for (int k = 0; k < 4; ++k)
        {
            v[k].uv[0] = uv[k][0];
            v[k].uv[1] = uv[k][1];
            // The tangent has no direction in it here: it carries the next tile's coordinates and,
            // in its third component, the blend weight between the two tiles.
            v[k].tangent[0] = next[k][0];
            v[k].tangent[1] = next[k][1];
            v[k].tangent[2] = blend;
            v[k].tangent[3] = 0.0f;
        }
        return;
    }
    static const float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        v[k].uv[0] = kUV[k][0];
        v[k].uv[1] = kUV[k][1];
        // Without a sheet the next tile is the same picture, so the coordinates are repeated and
        // the blend is zero.
        v[k].tangent[0] = kUV[k][0];
        v[k].tangent[1] = kUV[k][1];
        v[k].tangent[2] = 0.0f;
        v[k].tangent[3] = 0.0f;
    }
}

// Adds to the fixed offset a part that points along e. A sign of -1 lets the opposite corner reuse
// the same e, and a zero e leaves the offset alone.
Vector3f BendNormal(const ParticleCameraFrame& f, const Vector3f& e, float sign)
{
    return f.normalBendOffset + Normalized(e) * (sign * f.normalBendScale);
}

enum KernelMode
{
    kKernelBillboard,
    kKernelStretched,
    kKernelPlane, // horizontal and vertical billboards
};

// For billboards the two uniform kinds have their rotation multiplied into the context's matrix
// beforehand, so the kernel treats them alike. The per-particle kinds read the rotation columns
// inside the loop.
enum RotationKind
{
    kRotation3DUniform,
    kRotation3DPerParticle,
    kRotation2DUniform,
    kRotation2DPerParticle,
    kRotationNone,
};

// Holds references to the caller's data and lives on the stack of BuildParticleQuads, so it must
// not outlast that call. Its matrices have to be final before a kernel starts, because the kernel
// derives its loop constants from them.
struct KernelContext
{
    const ParticleCameraFrame& f;
    const ParticleRenderSettings& s;
    const ParticleArrays& p;
    const ParticleRenderArrays& a;
    Basis m;      // billboards: S x B (times the uniform rotation); others S x cameraToWorld
    Matrix4x4f k; // stretched: inverse of cameraToWorld
    Basis particleToCamera3;
};

// Writes four vertices for each particle from first up to end. The template arguments are settled
// at compile time, so code for other modes, such as reads of the 3D rotation columns, is absent
// from a given kernel.
template <KernelMode Mode, RotationKind Rotation, bool Pivot>
void RunKernel(const KernelContext& c, ParticleQuadVertex* out, size_t first, size_t end)
{
    const ParticleCameraFrame& f = c.f;
    const ParticleRenderSettings& s = c.s;
    const ParticleArrays& p = c.p;
    // Loop invariants held locally: the output may alias nothing the
    // compiler can rule out.
    const Matrix4x4f toWorld = f.particleToWorld;
    // The size limits need the camera-space depth alone, so one matrix row does in place of a full
    // transform.
    const Vector4f depthRow = f.particleToCamera.GetRow(2);
    const float minSlope = f.minSizeSlope, minOffset = f.minSizeOffset;
    const float maxSlope = f.maxSizeSlope, maxOffset = f.maxSizeOffset;
    const Vector3f bendOffset = f.normalBendOffset;
    const float bendScale = f.normalBendScale;
    const Vector3f pivot = s.pivot;
    // Billboards: the two diagonals of the quad's axes, and with one
    // rotation for all their directions too.
    constexpr bool kUniform = Rotation == kRotation3DUniform || Rotation == kRotation2DUniform;
    // With x right and y up, y - x points to the top left corner and x + y to the top right. The
    // other two corners are their negatives, so two vectors times h describe the square.
    const Vector3f uniformA = c.m.y - c.m.x, uniformB = c.m.x + c.m.y;
    const Vector3f unitA = Normalized(uniformA), unitB = Normalized(uniformB);
    const Vector3f* positions = p.position.data();
    const float* sizes = c.a.sizes;
    const ColorRGBA32* colors = c.a.colors;
    const float* sheetFrames = f.SheetActive() ? c.a.sheetFrames : nullptr;
    // The output advances from its own start and not from first: particle first lands in out[0] to
    // out[3], whatever its index is.
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f& position = positions[i];
        const Vector3f centre = toWorld.MultiplyPoint3(position);
        const float z = depthRow.x * position.x + depthRow.y * position.y + depthRow.z * position.z + depthRow.w;
        const float size = sizes[i];
        const float lo = z * minSlope + minOffset;
        const float hi = z * maxSlope + maxOffset;
        float h = 0.0f;
        // A negative lower limit leaves h at zero, so the particle collapses to a point. Its four
        // vertices are still written, which keeps the following particles at their places in the
        // buffer.
        if (!(lo < 0.0f))
        {
            // Size 0.01 with limits 0.04 and 1 gives h = 0.02. The upper limit is applied last and
            // so wins: size 1 with limits 0.08 and 0.02 gives h = 0.01. A negative upper limit is
            // ignored.
            h = std::max(lo, size) * 0.5f;
            if (hi >= 0.0f)
                h = std::min(h, hi * 0.5f);
        }
        WriteQuadAttributes(f, colors[i], sheetFrames, i, out);
        if constexpr (Mode == kKernelBillboard)
        {
            Vector3f a = uniformA, b = uniformB;
            Vector3f o(0, 0, 0);
            if constexpr (Rotation == kRotation3DPerParticle || Rotation == kRotation2DPerParticle)
            {
                // The particle's rotation stands on the right, so it turns the quad in its own
                // axes before alignment and scale act on it.
                const Basis m = Rotation == kRotation3DPerParticle
                                    ? Multiply(c.m, EulerToBasis(p.rotationX[i], p.rotationY[i], p.rotationZ[i]))
                                    : Multiply(c.m, EulerToBasis(0.0f, 0.0f, p.rotationZ[i]));
                a = m.y - m.x;
                b = m.x + m.y;
                // The shift is measured in the particle's size before the screen limits, with y
                // reversed: pivot (0, 1, 0) at size 2 moves the quad by -2 along its own y axis.
                if constexpr (Pivot)
                    o = m * Vector3f(pivot.x * size, -pivot.y * size, pivot.z * size);
            }
            else if constexpr (Pivot)
                o = c.m * Vector3f(pivot.x * size, -pivot.y * size, pivot.z * size);
            // M (o.x -+ h, o.y +- h, o.z) for the four corners.
            const Vector3f e0 = o + a * h, e1 = o + b * h, e2 = o - a * h, e3 = o - b * h;
            out[0].position = centre + e0;
            out[1].position = centre + e1;
            out[2].position = centre + e2;
            out[3].position = centre + e3;
            if constexpr (kUniform && !Pivot)
            {
                // The unit diagonals were normalised once before the loop and know nothing of h.
                // The test gives a collapsed quad the same plain offset normal that BendNormal
                // gives for a zero vector.
                const Vector3f na = h > 0.0f ? unitA * bendScale : Vector3f(0, 0, 0);
                const Vector3f nb = h > 0.0f ? unitB * bendScale : Vector3f(0, 0, 0);
                out[0].normal = bendOffset + na;
                out[1].normal = bendOffset + nb;
                out[2].normal = bendOffset - na;
                out[3].normal = bendOffset - nb;
            }
            else
            {
                out[0].normal = BendNormal(f, e0, 1.0f);
                out[1].normal = BendNormal(f, e1, 1.0f);
                out[2].normal = BendNormal(f, e0, -1.0f);
                out[3].normal = BendNormal(f, e1, -1.0f);
            }
        }
        else if constexpr (Mode == kKernelStretched)
        {
            // The streak is laid out in camera space, where the eye is the origin, so head and
            // tail can be treated as rays from the eye.
            const Vector3f q = c.k.MultiplyPoint3(centre);
            const Vector3f u = p.velocity[i] + p.animatedVelocity[i];
            const Vector3f w = c.particleToCamera3 * u - f.cameraVelocity * s.cameraVelocityScale;
            const float w2 = w.x * w.x + w.y * w.y + w.z * w.z;
            // This is a factor on w and not a distance. The streak's length comes to size *
            // lengthScale + |w| * velocityScale; with size 1, scales 2 and 0.5 and |w| = 2.449
            // that is 2 + 1.225. Near zero speed the first term is dropped, as it would divide by
            // almost nothing.
            const float length =
                w2 > 0.00001f ? size * s.lengthScale / std::sqrt(w2) + s.velocityScale : s.velocityScale;
            const Vector3f t = q - w * length;
            // The x and y of the cross product t x q, which is at right angles to the plane
            // through the eye, the head and the tail. Its screen part gives the direction of the
            // streak's width; for a streak that points straight at the eye it is zero and the
            // width vanishes.
            const float gx = t.y * q.z - t.z * q.y, gy = t.z * q.x - t.x * q.z;
            const float g = std::sqrt(gx * gx + gy * gy);
            const Vector3f unitSide = g > 0.0f ? Vector3f(gx / g, gy / g, 0.0f) : Vector3f(0, 0, 0);
            const Vector3f wSide = c.m * (unitSide * h);
            Vector3f offset(0, 0, 0);
            if constexpr (Pivot)
            {
                // The pivot follows the streak: x runs along its width, y along the velocity as
                // seen on the screen and z along the camera's z axis.
                const float d = std::sqrt(w.x * w.x + w.y * w.y);
                const float dx = d > 0.0f ? w.x / d : 0.0f, dy = d > 0.0f ? w.y / d : 0.0f;
                offset = c.m * Vector3f(unitSide.x * s.pivot.x * size + dx * s.pivot.y * size,
                                        unitSide.y * s.pivot.x * size + dy * s.pivot.y * size, s.pivot.z * size);
            }
            const Vector3f tail = f.cameraToWorld.MultiplyPoint3(t);
            // Corners 0 and 3 sit at the head and 1 and 2 at the tail, so u runs from head to tail
            // and v across the width.
            out[0].position = centre + wSide + offset;
            out[1].position = tail + wSide + offset;
            out[2].position = tail - wSide + offset;
            out[3].position = centre - wSide + offset;
            out[0].normal = out[1].normal = BendNormal(f, wSide, 1.0f);
            out[2].normal = out[3].normal = BendNormal(f, wSide, -1.0f);
        }
        else
        {
            const float r = p.rotationZ[i];
            // The eighth of a turn points ea at a corner. Here h is the distance from the centre
            // to the corner, whereas a billboard's h is half its side: at r = 0, ea is 0.7071 h
            // along both quad axes.
            const float angle = r + 0.78539813f;
            const float sa = h * std::sin(angle), ca = h * std::cos(angle);
            const Vector3f ea = c.m * (f.quadRight * ca + f.quadForward * sa);
            const Vector3f eb = c.m * (f.quadForward * ca - f.quadRight * sa);
            Vector3f offset(0, 0, 0);
            if constexpr (Pivot)
            {
                // The pivot in the quad's turned frame: x along its right
                // axis, y (reversed) along its forward axis, z along the
                // camera's z axis.
                const float cr = std::cos(r), sr = std::sin(r);
                const Vector3f right = f.quadRight * cr + f.quadForward * sr;
                const Vector3f forward = f.quadForward * cr - f.quadRight * sr;
                offset = c.m *
                         (right * (s.pivot.x * size) - forward * (s.pivot.y * size) + Vector3f(0, 0, s.pivot.z * size));
            }
            out[0].position = centre + ea + offset;
            out[1].position = centre + eb + offset;
            out[2].position = centre - ea + offset;
            out[3].position = centre - eb + offset;
            out[0].normal = BendNormal(f, ea + offset, 1.0f);
            out[1].normal = BendNormal(f, eb + offset, 1.0f);
            out[2].normal = BendNormal(f, ea + offset, -1.0f);
            out[3].normal = BendNormal(f, eb + offset, -1.0f);
        }
    }
}

// Turns the run-time pivot flag into a template argument, so the choice is made once per call and
// not once per particle.
template <KernelMode Mode, RotationKind Rotation>
void RunWithPivot(bool pivot, const KernelContext& c, ParticleQuadVertex* out, size_t first, size_t end)
{
    if (pivot)
        RunKernel<Mode, Rotation, true>(c, out, first, end);
    else
        RunKernel<Mode, Rotation, false>(c, out, first, end);
}
} // namespace

// Picks the kernel for the render mode and prepares its matrices. The output pointer stands for
// particle first, so a caller that splits the particles into ranges must pass each range its own
// place in the buffer. The arrays must already hold prepared sizes and colours.
void BuildParticleQuads(const ParticleCameraFrame& frame, const ParticleRenderSettings& settings,
                        const ParticleArrays& particles, const ParticleRenderArrays& arrays, void* output, size_t first,
                        size_t end)
{
    // A range beyond the particles or beyond the prepared arrays is refused as a whole, with
    // nothing written. Past this check first is a valid index, which the uniform rotation cases
    // below depend on.
    if (output == nullptr || first >= end || end > particles.array_size() || end > arrays.count)
        return;
    ParticleQuadVertex* out = static_cast<ParticleQuadVertex*>(output);
    const Vector3f& pv = settings.pivot;
    // Compares the squared length, so a pivot shorter than about 0.0032 counts as none and takes
    // the cheaper kernel.
    const bool pivot = pv.x * pv.x + pv.y * pv.y + pv.z * pv.z > 0.00001f;
    const Vector3f scale(frame.particleScale.x, frame.particleScale.z, frame.particleScale.y);
    KernelContext c{frame, settings, particles, arrays, Basis{}, Matrix4x4f::identity, BasisOf(frame.particleToCamera)};
    switch (settings.renderMode)
    {
    case kParticleRenderBillboard:
    {
        Basis b = BasisOf(frame.cameraToWorld);
        // Alignment 1 uses the world axes and 2 the system's rotation; other values keep the
        // camera's axes.
        if (settings.renderAlignment == 1)
            b = Basis{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        else if (settings.renderAlignment == 2)
            b = BasisOf(frame.systemRotation);
        c.m = ScaleRows(scale, b);
        // The flag alone is not enough: the x and y columns are indexed below, so they must not be
        // empty either.
        if (particles.uses3DRotation && !particles.rotationX.empty())
        {
            if (frame.uniformRotation)
            {
                // All particles share one rotation here, so the first of the range stands for the
                // rest and the sines and cosines are worked out once.
                c.m = Multiply(c.m, EulerToBasis(particles.rotationX[first], particles.rotationY[first],
                                                 particles.rotationZ[first]));
                RunWithPivot<kKernelBillboard, kRotation3DUniform>(pivot, c, out, first, end);
            }
            else
                RunWithPivot<kKernelBillboard, kRotation3DPerParticle>(pivot, c, out, first, end);
        }
        else if (frame.uniformRotation)
        {
            c.m = Multiply(c.m, EulerToBasis(0.0f, 0.0f, particles.rotationZ[first]));
            RunWithPivot<kKernelBillboard, kRotation2DUniform>(pivot, c, out, first, end);
        }
        else
            RunWithPivot<kKernelBillboard, kRotation2DPerParticle>(pivot, c, out, first, end);
        break;
    }
    case kParticleRenderStretched:
        c.m = ScaleRows(scale, BasisOf(frame.cameraToWorld));
        // Only the stretched kernel reads k, so the other modes leave it as identity and skip the
        // inversion.
        Matrix4x4f::Invert_Full(frame.cameraToWorld, c.k);
        RunWithPivot<kKernelStretched, kRotationNone>(pivot, c, out, first, end);
        break;
    // The two modes differ in the frame's quadRight and quadForward, not in the kernel.
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        c.m = ScaleRows(scale, BasisOf(frame.cameraToWorld));
        RunWithPivot<kKernelPlane, kRotation2DPerParticle>(pivot, c, out, first, end);
        break;
    // Other render modes leave the output untouched.
    default:
        break;
    }
}

// Fills an index buffer that quads of any content can share. The indices are 16 bits wide, so they
// stay distinct up to 98,304 indices, which is 16,384 quads.
void WriteQuadIndices(uint16_t* out, uint32_t indexCount)
{
    if (out == nullptr)
        return;
    // Six indices stand for four vertices, so 60 indices cover 40 vertices. The mask drops an
    // incomplete quad: 64 gives 42, then 40. The product is taken in 64 bits so that a large count
    // cannot overflow.
    const uint32_t end = (uint32_t(uint64_t(indexCount) * 2 / 3)) & ~3u;
    for (uint32_t q = 0; q < end; q += 4, out += 6)
    {
        // Both triangles share the diagonal from corner 0 to corner 2 and run the same way round.
        out[0] = uint16_t(q);
        out[1] = uint16_t(q + 1);
        out[2] = uint16_t(q + 2);
        out[3] = uint16_t(q);
        out[4] = uint16_t(q + 2);
        out[5] = uint16_t(q + 3);
    }
}
