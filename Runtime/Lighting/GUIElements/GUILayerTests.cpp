/*
 * Checks which element GUILayer::HitTest picks by depth, ID, layer and screen edge. The fixture
 * sets up a 640 by 480 screen and a camera with a GUILayer on the same game object, which is where
 * HitTest looks for its camera. Elements that cover the screen overlap at each tested point, so
 * only the selection rules decide.
 */
#include "Runtime/Lighting/GUIElements/GUILayer.h"

#include "Runtime/Lighting/GUIElements/GUITexture.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Rendering/CameraForTests.h"

#include <gtest/gtest.h>

namespace
{
class GUILayerTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        m_Screen.width = 640;
        m_Screen.height = 480;
        GetGUIElementRegistry().Clear();
        m_Camera = MakeCameraObject();
        m_Layer = Produce<GUILayer>();
        m_Camera->GetGameObject().AddComponentInternal(m_Layer);
    }
    void TearDown() override
    {
        CameraTestBase::TearDown();
        GetGUIElementRegistry().Clear();
    }
    // A full-screen element at local depth z.
    GUITexture& Element(float z, int layer = 0)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Gui", "Transform", "GUITexture", nullptr);
        m_GameObjects.push_back(&go);
        go.GetComponent<Transform>().SetLocalPosition(Vector3f(0.5f, 0.5f, z));
        go.SetLayer(layer);
        // HitTest does not apply pending changes itself, so the new element would not be found
        // without this.
        GetGUIElementRegistry().ApplyPending();
        return *go.QueryComponent<GUITexture>();
    }
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};
} // namespace

TEST_F(GUILayerTest, TheHighestDepthWinsAndAtEqualDepthTheElementDrawnLast)
{
    GUITexture& low = Element(1.0f);
    GUITexture& a = Element(2.0f);
    GUITexture& b = Element(2.0f);
    // Equal depths draw in ascending ID order: the higher ID is on top.
    GUITexture& top = a.GetInstanceID() > b.GetInstanceID() ? a : b;
    GUITexture& under = &top == &a ? b : a;
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), &top);
    // At 0.5 the former winner is even below the element at 1, so the other one at 2 takes over.
    top.GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), &under);
    (void)low;
}

TEST_F(GUILayerTest, LayerTwoAndPointsOnTheCamerasFarEdgesHitNothing)
{
    Element(0.0f, 2);
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), nullptr);
    // This element lies below the one on layer 2 and is still returned, so the layer filter works
    // before depths are compared.
    GUITexture& plain = Element(-1.0f);
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), &plain);
    // 640 / 640 is a viewport coordinate of exactly 1, which is outside, while 0 on the opposite
    // edges is inside.
    EXPECT_EQ(m_Layer->HitTest(Vector3f(640, 240, 0)), nullptr);
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 480, 0)), nullptr);
    EXPECT_EQ(m_Layer->HitTest(Vector3f(0, 0, 0)), &plain);
    // Disabled but not yet applied: still hit.
    plain.SetEnabled(false);
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), &plain);
    GetGUIElementRegistry().ApplyPending();
    EXPECT_EQ(m_Layer->HitTest(Vector3f(320, 240, 0)), nullptr);
}
