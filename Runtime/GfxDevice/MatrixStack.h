#pragma once
// The three matrix stacks behind the scripts' GL.PushMatrix and GL.PopMatrix:
// view, world and projection. A stack holds at most 16 entries and starts
// with one identity entry; overflow and underflow log and change nothing.
// Main thread only.

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstdint>

class GfxDevice;

const int kMatrixStackDepth = 16;

class MatrixStack
{
public:
    MatrixStack() { Reset(); }

    void Reset();
    // Stores m under the new top, so that the top (what the caller goes on
    // changing on the device) stays the last entry.
    void Push(const Matrix4x4f& m);
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMatrixStackDepth];
    int32_t m_Depth;
};

enum MatrixStackKind
{
    kMatrixStackView = 0,
    kMatrixStackWorld = 1,
    kMatrixStackProjection = 2,
    kMatrixStackCount = 3,
};

MatrixStack& GetMatrixStack(MatrixStackKind kind);
// Every stack back to its start.
void ResetMatrixStacks();

// GL.PushMatrix: the device's view, world and projection matrices onto
// their stacks.
void PushDeviceMatrices(GfxDevice& device);
// GL.PopMatrix: pops the world, view and projection stacks, then sets the
// device's view, world and projection matrices from the tops.
void PopDeviceMatrices(GfxDevice& device);
