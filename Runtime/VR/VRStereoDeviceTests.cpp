/*
 * Checks the matrices a VR device derives from a camera, with the same steps for the stereo and
 * the split device. The test creates the device, places a camera, begins stereo rendering on it
 * and compares the view, projection and culling results with values worked out from the camera
 * itself. The fixture resets the VR module before and after the test, inside the base fixture's
 * own set-up and tear-down.
 */
#include "Runtime/VR/VRModule.h"

#include "Runtime/Rendering/CameraForTests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace VRStereoDeviceTests
{
class VRStereoDeviceTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        ResetVRModuleForTests();
    }
    void TearDown() override
    {
        ResetVRModuleForTests();
        CameraTestBase::TearDown();
    }
};

// Eye 0 moves by +s/2 and eye 1 by -s/2 along the camera's x translation;
// the projections are the camera's.
TEST_F(VRStereoDeviceTest, EyesAreTheCameraShiftedByHalfTheSeparationEach)
{
    for (VRDeviceType type : {kVRDeviceStereo, kVRDeviceSplit})
    {
        CreateVRDevice(type);
        Camera* camera = MakeCameraObject();
        // Away from the origin the view has a translation of its own, so a shift added to it can
        // be told from one that replaces it: a view x of -1 has to become -0.75 for eye 0 and
        // -1.25 for eye 1.
        camera->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, -3.0f));
        camera->SetStereoSeparation(0.5f);
        IVRDevice& device = *GetIVRDevice();
        device.BeginStereoRendering(*camera);
        const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
        Matrix4x4f left, right, leftProjection, rightProjection;
        device.GetStereoViewMatrix(0, left);
        device.GetStereoViewMatrix(1, right);
        device.GetStereoProjectionMatrix(0, leftProjection);
        device.GetStereoProjectionMatrix(1, rightProjection);
        EXPECT_FLOAT_EQ(left[12], view[12] + 0.25f) << int(type);
        EXPECT_FLOAT_EQ(right[12], view[12] - 0.25f) << int(type);
        for (int i = 0; i < 16; ++i)
        {
            if (i != 12)
            {
                EXPECT_EQ(left[i], view[i]) << i;
                EXPECT_EQ(right[i], view[i]) << i;
            }
            EXPECT_EQ(leftProjection[i], camera->GetProjectionMatrix()[i]) << i;
            EXPECT_EQ(rightProjection[i], camera->GetProjectionMatrix()[i]) << i;
        }

        // One culling pass for both eyes: the view pulled back along z.
        Matrix4x4f cullView, cullProjection;
        float separation = 0.0f;
        device.GetStereoCullingParameters(cullView, cullProjection, separation);
        EXPECT_EQ(separation, -0.5f);
        // The angle is half the field of view in radians, and k is negative: at 60 degrees it is
        // -0.25 / 0.577, about -0.433, so the view's z grows by 0.433.
        const float k = (-0.5f * 0.5f) / std::tan(camera->GetFov() * 0.5f / 360.0f * 2.0f * float(M_PI));
        EXPECT_FLOAT_EQ(cullView[14], view[14] - k);
        Matrix4x4f expected;
        expected.SetPerspective(camera->GetFov(), camera->GetAspect(), camera->GetNear() + k, camera->GetFar() + k);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(cullProjection[i], expected[i]) << i;
        device.EndStereoRendering();
    }
}
} // namespace VRStereoDeviceTests
