/*
 * Checks the order of the light list, the layer query, the choice of the main directional light
 * and the limits for degenerate volumes. Lights come from the fixture on active game objects,
 * which puts them in the global list as they are made. That list is shared by all rows of a table,
 * so a row that queries it has to take its lights out again.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Lighting/LightForTests.h"

#include <gtest/gtest.h>

namespace
{
class LightManagerTest : public LightTestBase
{
};
} // namespace

TEST_F(LightManagerTest, ListOrderIsTheOrderOfLastEnabling)
{
    Light* a = MakeLight(kLightPoint);
    Light* b = MakeLight(kLightPoint);
    Light* c = MakeLight(kLightSpot);
    // Disabling unlinks the light and enabling appends it, so a, b, c becomes b, c, a.
    a->SetEnabled(false);
    a->SetEnabled(true);
    std::vector<Light*> order;
    for (ListNode<Light>& node : GetLightManager().GetAllLights())
        order.push_back(node.GetData());
    EXPECT_EQ(order, (std::vector<Light*>{b, c, a}));
    // c now lights layer 3 alone and b lights all layers but 3, so a is the one point light left
    // on layer 3.
    c->SetCullingMask(1u << 3);
    b->SetCullingMask(~(1u << 3));
    EXPECT_EQ(GetLightManager().GetLightsOfTypeInLayer(kLightPoint, 3), (std::vector<Light*>{a}));
    EXPECT_EQ(GetLightManager().GetLightsOfTypeInLayer(kLightSpot, 35), (std::vector<Light*>{c})) << "layer & 31";
    EXPECT_TRUE(GetLightManager().GetLightsOfTypeInLayer(kLightDirectional, 3).empty());
}

TEST_F(LightManagerTest, MainDirectionalLight)
{
    const ColorRGBAf white(1, 1, 1, 1);
    const ColorRGBAf dim(0.1f, 0.1f, 0.1f, 1);
    struct LightSpec
    {
        int type;
        ColorRGBAf color;
        float intensity;
        int shadows;
        int renderMode;
    };
    const struct
    {
        const char* name;
        std::vector<LightSpec> lights;
        int expected; // index, -1 none
        // Differs from expected in the last row alone: intensity 0.0005 is under the 0.001 limit
        // that applies to renderable lights.
        int expectedRenderable;
    } cases[] = {
        {"none", {}, -1, -1},
        {"equal: first enabled", {{1, white, 1, 0, 0}, {1, white, 1, 0, 0}}, 0, 0},
        {"brighter wins", {{1, dim, 1, 0, 0}, {1, white, 1, 0, 0}}, 1, 1},
        // 0.1 × 16 = 1.6 beats 1.
        {"shadows times 16", {{1, white, 1, 0, 0}, {1, dim, 1, 1, 0}}, 1, 1},
        {"render mode 2 never", {{1, white, 1, 0, 2}}, -1, -1},
        {"mode 2 skipped", {{1, white, 8, 0, 2}, {1, dim, 1, 0, 0}}, 1, 1},
        {"point lights ignored", {{2, white, 8, 0, 0}, {1, dim, 1, 0, 0}}, 1, 1},
        {"too dim for rendering", {{1, white, 0.0005f, 0, 0}}, 0, -1},
    };
    for (const auto& c : cases)
    {
        std::vector<Light*> made;
        for (const LightSpec& s : c.lights)
        {
            Light* light = MakeLight(s.type);
            light->SetColor(s.color);
            light->SetIntensity(s.intensity);
            light->SetShadows(s.shadows);
            light->SetRenderMode(s.renderMode);
            // Kept in row order, so the expected indices can be turned into pointers.
            made.push_back(light);
        }
        Light* expected = c.expected < 0 ? nullptr : made[size_t(c.expected)];
        Light* renderable = c.expectedRenderable < 0 ? nullptr : made[size_t(c.expectedRenderable)];
        EXPECT_EQ(GetLightManager().FindMainDirectionalLight(false), expected) << c.name;
        EXPECT_EQ(GetLightManager().FindMainDirectionalLight(true), renderable) << c.name;
        // A light left enabled would compete in the next row; the winner of the shadows row, for
        // one, would break the null expected after it.
        for (Light* light : made)
            light->SetEnabled(false);
    }
}

TEST_F(LightManagerTest, RenderabilityOfDegenerateVolumes)
{
    // The point light at 1e-6 passes although a spot light with that range would fail, and the
    // directional light passes with range 0.
    const struct
    {
        int type;
        float range, angle;
        bool valid;
    } cases[] = {
        {kLightSpot, 0.0005f, 30, false}, {kLightSpot, 1, 30, true},        {kLightPoint, 1e-9f, 30, false},
        {kLightPoint, 1e-6f, 30, true},   {kLightDirectional, 0, 30, true},
    };
    for (const auto& c : cases)
    {
        Light* light = MakeLight(c.type);
        light->SetRange(c.range);
        EXPECT_EQ(IsLightValidToRender(*light), c.valid) << c.type << " " << c.range;
    }
}
