#pragma once
// The clip areas that GUI code opens (groups, scroll views, windows) with the
// GUI matrix: turns the event's screen mouse position into the innermost
// area's coordinates and says whether the mouse lies inside it. One stack per
// display state; main thread only.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <vector>

struct InputEvent;

struct GUIClipRecord
{
    Rectf physicalRect;
    Rectf userRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

class GUIClipStack
{
public:
    GUIClipStack();

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    void Push(InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // Ignored, with its message, when the matrix cannot be inverted.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    void Apply(InputEvent& event, const GUIClipRecord& record);
    void CalculateMouseValues(InputEvent& event);
    // Empties the records without the balance check (a pass that threw).
    void Clear() { m_Records.clear(); }

    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    Vector2f UnclipPoint(const Vector2f& p) const;
    Rectf UnclipRect(const Rectf& r) const;
    Vector2f ClipPoint(const Vector2f& p) const;
    Rectf ClipRect(const Rectf& r) const;
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    int GetEnabled() const { return m_MouseInside; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    size_t GetCount() const { return m_Records.size(); }
    const GUIClipRecord& GetRecord(size_t i) const { return m_Records[i]; }

    // Points per pixel of the display whose GUI runs.
    void SetPixelsPerPoint(float ppp) { m_PixelsPerPoint = ppp > 0 ? ppp : 1.0f; }

private:
    // In a repaint: the viewport and the projection that put clip-local
    // geometry where the record lies on screen.
    void ProgramDevice(const GUIClipRecord& record);

    std::vector<GUIClipRecord> m_Records;
    float m_PixelsPerPoint = 1.0f;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_PreviousAbsoluteMousePosition;
    Rectf m_VisibleRect;
    int m_MouseInside = 0;
};

// The module-wide GUI clip rect and the matrix that maps it onto the inner
// part of the 16 x 16 clip texture (edges at 1/16 and 15/16).
void SetGUIClipTextureRect(const Rectf& rect);
const Rectf& GetGUIClipTextureRect();
const Matrix4x4f& GetGUIClipTextureMatrix();
