/*
 * Saves the device's matrices on three global stacks and brings them back, logging instead of
 * changing a stack that is full or down to its last entry.
 */
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0] = Matrix4x4f::identity;
}

void MatrixStack::Push(const Matrix4x4f& m)
{
    if (m_Depth >= kMatrixStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    ++m_Depth;
    // From depth 1, m lands in slot 0 and slot 1 becomes the top without being written; the
    // matching Pop makes slot 0 the top again.
    m_Matrices[m_Depth - 2] = m;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
MatrixStack gMatrixStacks[kMatrixStackCount];
}

MatrixStack& GetMatrixStack(MatrixStackKind kind)
{
    return gMatrixStacks[kind];
}

void ResetMatrixStacks()
{
    for (MatrixStack& stack : gMatrixStacks)
        stack.Reset();
}

void PushDeviceMatrices(GfxDevice& device)
{
    gMatrixStacks[kMatrixStackView].Push(device.GetViewMatrix());
    gMatrixStacks[kMatrixStackWorld].Push(device.GetWorldMatrix());
    gMatrixStacks[kMatrixStackProjection].Push(device.GetProjectionMatrix());
}

void PopDeviceMatrices(GfxDevice& device)
{
    gMatrixStacks[kMatrixStackWorld].Pop();
    gMatrixStacks[kMatrixStackView].Pop();
    gMatrixStacks[kMatrixStackProjection].Pop();
    // The tops are read after the pops, so they are what the matching push stored; after an
    // unmatched pop they are the bottom entries.
    device.SetViewMatrix(gMatrixStacks[kMatrixStackView].GetTop());
    device.SetWorldMatrix(gMatrixStacks[kMatrixStackWorld].GetTop());
    device.SetProjectionMatrix(gMatrixStacks[kMatrixStackProjection].GetTop());
}
