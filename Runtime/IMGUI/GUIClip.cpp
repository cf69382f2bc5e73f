/*
 * Keeps a stack of nested clip areas for a GUI pass and rewrites the event's mouse position and
 * delta as the innermost area or the matrix changes. BeginOnGUI saves the screen mouse and pushes
 * a root record, and EndOnGUI puts the screen values back. In between, Push, Pop and SetMatrix end
 * in Apply, which starts again from the saved screen mouse, so errors do not add up. In a repaint
 * Apply also programs the device and the module-wide clip texture rect.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <limits>

namespace
{
Rectf gClipTextureRect;
Matrix4x4f gClipTextureMatrix = Matrix4x4f().SetIdentity();

Vector2f Project(const Matrix4x4f& m, const Vector2f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(Vector3f(p.x, p.y, 0.0f), out);
    return Vector2f(out.x, out.y);
}

// The left and top edges belong to the rect, the right and bottom ones do not, so adjoining areas
// never both hold the mouse and a zero-width area holds nothing.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}
} // namespace

void SetGUIClipTextureRect(const Rectf& rect)
{
    gClipTextureRect = rect;
    const float inf = std::numeric_limits<float>::infinity();
    // The inner part is 14/16 = 0.875 of the texture. For x 10 and width 100, sx is 0.00875 and
    // the offset -0.025, so 10 maps to 0.0625 and 110 to 0.9375. An empty side gets an infinite
    // scale instead of a division by zero.
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : inf;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : inf;
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 0.0625f - sx * rect.x;
    m.Get(1, 3) = 0.0625f - sy * rect.y;
    m.Get(2, 3) = 1.0f;
    gClipTextureMatrix = m;
    // The device's built-in matrix of that name.
    if (IsGfxDeviceCreated())
        SetBuiltinMatrixByName("_GUIClipTextureMatrix", m);
}

const Rectf& GetGUIClipTextureRect()
{
    return gClipTextureRect;
}

const Matrix4x4f& GetGUIClipTextureMatrix()
{
    return gClipTextureMatrix;
}

GUIClipStack::GUIClipStack()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

void GUIClipStack::BeginOnGUI(InputEvent& event)
{
    // Saved before Apply overwrites the event with local values; later recalculations start from
    // these two points.
    m_AbsoluteMousePosition = Vector2f(event.m_MousePosition[0], event.m_MousePosition[1]);
    m_PreviousAbsoluteMousePosition =
        Vector2f(event.m_MousePosition[0] - event.m_Delta[0], event.m_MousePosition[1] - event.m_Delta[1]);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Records.clear();
    GUIClipRecord root;
    // The root's corner and its scroll offset cancel out (-10000 + 10000), so local coordinates
    // directly under it equal the screen's while the matrix is the identity.
    root.physicalRect = root.userRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    m_Records.push_back(root);
    Apply(event, m_Records.back());
}

// A balanced pass ends with just the root. Surplus records are reported and the event is still
// restored, but with no record left the method returns early and the event keeps its local values.
void GUIClipStack::EndOnGUI(InputEvent& event)
{
    if (m_Records.size() != 1 && event.m_Type != InputEvent::kIgnore && event.m_Type != InputEvent::kUsed)
    {
        if (m_Records.size() > 1)
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        else
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
    }
    if (!m_Records.empty())
        m_Records.pop_back();
    event.m_Delta[0] = m_AbsoluteMousePosition.x - m_PreviousAbsoluteMousePosition.x;
    event.m_Delta[1] = m_AbsoluteMousePosition.y - m_PreviousAbsoluteMousePosition.y;
    event.m_MousePosition[0] = m_AbsoluteMousePosition.x;
    event.m_MousePosition[1] = m_AbsoluteMousePosition.y;
}

// Opens an area given in the parent's local coordinates, clipped to the parent. scrollOffset is
// input and output: it takes up what is cut off at the left and top, so the content stays in place
// while its area shrinks.
void GUIClipStack::Push(InputEvent& event, const Rectf& r, Vector2f& scrollOffset, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Records.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Records.back();
    const Rectf& pr = parent.physicalRect;
    float left = r.x + pr.x + parent.scrollOffset.x;
    float right = left + r.width;
    float top = r.y + pr.y + parent.scrollOffset.y;
    float bottom = top + r.height;
    // With the parent at x 100 and r.x -50, left is 50: the offset takes -50 and left becomes 100.
    // A width of 30 had put right at 80, so right is raised to 100 below and the width is 0, not
    // negative.
    if (left < pr.x)
    {
        scrollOffset.x += left - pr.x;
        left = pr.x;
    }
    if (top < pr.y)
    {
        scrollOffset.y += top - pr.y;
        top = pr.y;
    }
    right = std::min(right, pr.x + pr.width);
    bottom = std::min(bottom, pr.y + pr.height);
    if (left >= right)
        right = left;
    if (top >= bottom)
        bottom = top;
    const float width = right - left;
    const float height = bottom - top;

    GUIClipRecord record;
    record.userRect = r;
    if (!resetOffset)
    {
        record.physicalRect = Rectf(left, top, width, height);
        record.scrollOffset = scrollOffset;
        record.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    }
    else
    {
        // Scales the area about its own centre by the inverse of the matrix's scale: at scale 2,
        // 100 to 300 becomes 150 to 250. The small term keeps a zero diagonal from dividing by
        // zero.
        const float kx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f);
        const float ky = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        const float l2 = (1.0f - kx) * width * 0.5f + left;
        const float t2 = (1.0f - ky) * height * 0.5f + top;
        record.physicalRect = Rectf(l2, t2, width * kx, height * ky);
        scrollOffset = Vector2f(kx * m_Matrix.Get(0, 3), ky * m_Matrix.Get(1, 3));
        record.scrollOffset = scrollOffset;
        record.renderOffset = Vector2f(scrollOffset.x + l2 + renderOffset.x, scrollOffset.y + t2 + renderOffset.y);
    }
    record.globalScrollOffset = Vector2f(record.scrollOffset.x + parent.globalScrollOffset.x,
                                         record.scrollOffset.y + parent.globalScrollOffset.y);
    m_Records.push_back(record);
    Apply(event, m_Records.back());
}

// The root stays, as removing it is left to EndOnGUI. Applying the uncovered record gives the
// event its parent's mouse coordinates again.
void GUIClipStack::Pop(InputEvent& event)
{
    if (m_Records.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Records.pop_back();
    Apply(event, m_Records.back());
}

void GUIClipStack::Reapply(InputEvent& event)
{
    if (!m_Records.empty())
        Apply(event, m_Records.back());
}

void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverted before anything is stored, so the matrix and its inverse change together or not at
    // all.
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert_Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Records.empty())
        Apply(event, m_Records.back());
}

// Takes the screen mouse through the inverse matrix, then subtracts the area's scroll offset and
// corner. With the corner at 100, an offset of -50 and the mouse at 110, local x is 110 + 50 - 100
// = 60.
void GUIClipStack::CalculateMouseValues(InputEvent& event)
{
    if (m_Records.empty())
        return;
    const GUIClipRecord& t = m_Records.back();
    const Vector2f m = Project(m_InverseMatrix, m_AbsoluteMousePosition);
    event.m_MousePosition[0] = m.x - t.scrollOffset.x - t.physicalRect.x;
    event.m_MousePosition[1] = m.y - t.scrollOffset.y - t.physicalRect.y;
    m_MouseInside = Contains(t.physicalRect, m) ? -1 : 0;
    // A scroll wheel event keeps the delta it came with. For other types both ends of the move are
    // converted, so at scale 2 a move of 10 reads as 5.
    if (event.m_Type != InputEvent::kScrollWheel)
    {
        const Vector2f n = Project(m_InverseMatrix, m_PreviousAbsoluteMousePosition);
        event.m_Delta[0] = event.m_MousePosition[0] - (n.x - t.scrollOffset.x - t.physicalRect.x);
        event.m_Delta[1] = event.m_MousePosition[1] - (n.y - t.scrollOffset.y - t.physicalRect.y);
    }
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipRecord& t)
{
    CalculateMouseValues(event);
    m_VisibleRect = Rectf(-t.scrollOffset.x, -t.scrollOffset.y, t.physicalRect.width, t.physicalRect.height);
    if (event.m_Type != InputEvent::kRepaint)
        return;
    ProgramDevice(t);
    SetGUIClipTextureRect(m_VisibleRect);
}

// Uses the whole target as viewport and places the area by projection alone. The area's size
// cancels out: at x 100, 200 wide on a target of 640, local 0 goes to 0.3125 * 100 = 31.25 of the
// ortho width 200, which is clip x -0.6875.
void GUIClipStack::ProgramDevice(const GUIClipRecord& t)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    float W = 0, H = 0;
    RenderTexture* active = RenderTexture::GetActive(0);
    if (active != nullptr)
    {
        W = float(active->GetWidth());
        H = float(active->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        W = float(screen->GetWidth());
        H = float(screen->GetHeight());
    }
    if (W <= 0 || H <= 0)
        return;
    const Rectf& r = t.physicalRect;
    const float sx = std::max(r.width, 0.0f) / W;
    const float sy = std::max(r.height, 0.0f) / H;
    const Vector3f p = m_Matrix.MultiplyPoint3(Vector3f(r.x - t.renderOffset.x, r.y - t.renderOffset.y, 0));
    Matrix4x4f v;
    v.SetIdentity();
    v.Get(0, 0) = sx;
    v.Get(1, 1) = sy;
    v.Get(0, 3) = sx * p.x;
    v.Get(1, 3) = sy * p.y;
    device.SetViewport(RectT<int>(0, 0, int(W), int(H)));
    // The local point that shows at the area's corner. As the ortho origin it makes scrolled
    // content start at that corner.
    const Vector3f q = m_Matrix.MultiplyPoint3(Vector3f(-t.scrollOffset.x, -t.scrollOffset.y, 0));
    Matrix4x4f n;
    MultiplyMatrices4x4(v, m_Matrix, n);
    const float left = q.x * sx;
    const float top = q.y * sy;
    Matrix4x4f ortho;
    // Bottom is the larger y, which makes y run down. A value of 2 for m_PixelsPerPoint halves the
    // extent, so a local unit covers twice as many pixels.
    ortho.SetOrtho(left, left + r.width / m_PixelsPerPoint, top + r.height / m_PixelsPerPoint, top, -1.0f, 100.0f);
    Matrix4x4f projection;
    MultiplyMatrices4x4(ortho, n, projection);
    // The projection runs y down: its half-texel step is the flipped one.
    ApplyHalfTexelOffset(true, projection, active == nullptr);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

Rectf GUIClipStack::GetTopRect() const
{
    return m_Records.empty() ? Rectf() : m_Records.back().userRect;
}

Rectf GUIClipStack::GetTopmostRect() const
{
    return m_Records.empty() ? Rectf() : m_Records.back().physicalRect;
}

// The matrix applies to the point before the offsets are added, so the offsets are not scaled. An
// empty stack gives a default point.
Vector2f GUIClipStack::UnclipPoint(const Vector2f& p) const
{
    if (m_Records.empty())
        return Vector2f();
    const GUIClipRecord& t = m_Records.back();
    const Vector2f m = Project(m_Matrix, p);
    return Vector2f(m.x + t.scrollOffset.x + t.physicalRect.x, m.y + t.scrollOffset.y + t.physicalRect.y);
}

Rectf GUIClipStack::UnclipRect(const Rectf& r) const
{
    if (m_Records.empty())
        return Rectf();
    const GUIClipRecord& t = m_Records.back();
    return Rectf(r.x + t.scrollOffset.x + t.physicalRect.x, r.y + t.scrollOffset.y + t.physicalRect.y, r.width,
                 r.height);
}

Vector2f GUIClipStack::ClipPoint(const Vector2f& p) const
{
    if (m_Records.empty())
        return Vector2f();
    const GUIClipRecord& t = m_Records.back();
    const Vector2f m = Project(m_InverseMatrix, p);
    return Vector2f(m.x - t.scrollOffset.x - t.physicalRect.x, m.y - t.scrollOffset.y - t.physicalRect.y);
}

// Ignores the matrix and uses the scroll offsets summed over the nested areas: x 110 with a sum of
// -50 and a corner at 100 gives 60.
Rectf GUIClipStack::ClipRect(const Rectf& r) const
{
    if (m_Records.empty())
        return Rectf();
    const GUIClipRecord& t = m_Records.back();
    return Rectf(r.x - t.globalScrollOffset.x - t.physicalRect.x, r.y - t.globalScrollOffset.y - t.physicalRect.y,
                 r.width, r.height);
}
