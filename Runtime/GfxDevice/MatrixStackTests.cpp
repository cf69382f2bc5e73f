/*
 * Checks the depth limits of a single stack, then a round trip of the device's matrices through
 * the three global ones. Translations with different x values serve as labels that show which
 * entry came back.
 */
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares bits, without a tolerance: the stack only copies matrices, so even the last bit
    // must survive.
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetTranslate(Vector3f(x, 0, 0));
    return m;
}

TEST(MatrixStackTest, FifteenPushesFitAndTheSixteenthIsRefused)
{
    MatrixStack stack;
    LogCapture log;
    // The stack starts at depth 1, so 15 pushes bring it to 16, the full depth.
    for (int i = 1; i <= 15; ++i)
        stack.Push(Translation(float(i)));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_EQ(log.Count(), 0u);

    stack.Push(Translation(99));
    EXPECT_TRUE(log.Contains("Matrix stack full depth reached"));
    EXPECT_EQ(stack.GetDepth(), 16);

    // The top is the slot the caller works in; one pop uncovers the matrix
    // of the 15th push.
    stack.Pop();
    EXPECT_PRED2(SameMatrix, stack.GetTop(), Translation(15));
    // Runs down to depth 1, where Translation(1) is left and not identity, because the first push
    // wrote over slot 0.
    for (int i = 14; i >= 1; --i)
    {
        stack.Pop();
        EXPECT_PRED2(SameMatrix, stack.GetTop(), Translation(float(i)));
    }
}

TEST(MatrixStackTest, PopOnAFreshStackLogsAndKeepsIdentity)
{
    MatrixStack stack;
    LogCapture log;
    stack.Pop();
    EXPECT_TRUE(log.Contains("Matrix stack empty"));
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_PRED2(SameMatrix, stack.GetTop(), Matrix4x4f::identity);

    // This push overwrites the identity in slot 0, so Reset has to write it again and not just set
    // the depth.
    stack.Push(Translation(3));
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_PRED2(SameMatrix, stack.GetTop(), Matrix4x4f::identity);
}

TEST(MatrixStackTest, PopMatrixRestoresTheDeviceMatricesOfPushMatrix)
{
    RecordingGfxDevice device;
    // The stacks are global, so entries left by other code would upset the depth check at the end.
    ResetMatrixStacks();
    device.SetViewMatrix(Translation(1));
    device.SetWorldMatrix(Translation(2));
    device.SetProjectionMatrix(Translation(3));
    PushDeviceMatrices(device);

    // Other values on the device make sure that a pop that sets nothing would be noticed.
    device.SetViewMatrix(Translation(10));
    device.SetWorldMatrix(Translation(20));
    device.SetProjectionMatrix(Translation(30));
    PopDeviceMatrices(device);

    EXPECT_PRED2(SameMatrix, device.GetViewMatrix(), Translation(1));
    EXPECT_PRED2(SameMatrix, device.GetWorldMatrix(), Translation(2));
    EXPECT_PRED2(SameMatrix, device.GetProjectionMatrix(), Translation(3));
    for (int kind = 0; kind < kMatrixStackCount; ++kind)
        EXPECT_EQ(GetMatrixStack(MatrixStackKind(kind)).GetDepth(), 1);
}
} // namespace
