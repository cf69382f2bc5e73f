// The GI debug view's selection over a scene mapping: its instance list,
// skips and automatic cycle.

#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace GIDebugVisualisationTests
{
class GIDebugView : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Settings = Make<LightmapSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        ProducedObjectsTestBase::TearDown();
    }
    // One renderer record per entry: the system index each renderer is in.
    void Map(const std::vector<int>& systemOfRenderer, int systemCount)
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int s = 0; s < systemCount; ++s)
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128(uint64_t(s + 1), 7);
            system.rendererIndex = 0;
            mapping.GetSystems().push_back(system);
        }
        for (size_t i = 0; i < systemOfRenderer.size(); ++i)
        {
            EnlightenRendererInformation record;
            Object* renderer = Make<Texture2D>();
            m_Renderers.push_back(renderer->GetInstanceID());
            record.renderer = PPtr<Object>(renderer->GetInstanceID());
            record.systemId = systemOfRenderer[i];
            mapping.GetRenderers().push_back(record);
        }
        mapping.RebuildRendererIndex();
    }
    LightmapSettings* m_Settings = nullptr;
    std::vector<int> m_Renderers;
    GIDebugVisualisation m_State;
};

TEST_F(GIDebugView, TheStateExistsFromStartUpAndIsTheModulesDebugView)
{
    ASSERT_TRUE(HasGIDebugVisualisation());
    ASSERT_TRUE(HasEnlightenRuntimeManager());
    EXPECT_EQ(GetEnlightenRuntimeManager()->GetDebugVisualisation(), GetGIDebugVisualisation());
    EXPECT_EQ(GetGIDebugVisualisation()->GetTexType(), 3);
}

TEST_F(GIDebugView, AnEmptyMappingSelectsNothing)
{
    m_State.SetCycleMode(true);
    EXPECT_TRUE(m_State.GetCycleMode());
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
    m_State.CycleSkipInstances(1);
    m_State.CycleSkipSystems(-1);
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
}

TEST_F(GIDebugView, SkippingInstancesWrapsBothWays)
{
    Map({0, 0, 1}, 2);
    m_State.SetCycleMode(true);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[0]);
    m_State.CycleSkipInstances(-1);
    EXPECT_EQ(m_State.GetIndex(), 2);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[2]);
    EXPECT_EQ(m_State.GetSystemHash(), Hash128(2, 7));
    m_State.CycleSkipInstances(7);
    EXPECT_EQ(m_State.GetIndex(), 0);
    // Turning the cycle off clears the selection.
    m_State.SetCycleMode(false);
    EXPECT_EQ(m_State.GetSelectedRenderer(), 0);
    EXPECT_EQ(m_State.GetIndex(), 0);
}

TEST_F(GIDebugView, SkippingSystemsPassesRenderersOfTheSameSystem)
{
    Map({0, 0, 1, 1}, 2);
    m_State.SetCycleMode(true);
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 2);
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 0);
    m_State.CycleSkipSystems(-1);
    EXPECT_EQ(m_State.GetIndex(), 3);
    // A huge count from a script ends where stepping one by one would: the
    // walk alternates between indices 3 and 1 from here, and an even count
    // comes back to 3.
    m_State.CycleSkipSystems(-2147483647 - 1);
    EXPECT_EQ(m_State.GetIndex(), 3);
    m_State.CycleSkipSystems(-2147483647);
    EXPECT_EQ(m_State.GetIndex(), 1);
}

TEST_F(GIDebugView, OneSharedSystemStopsAfterALapAndKeepsTheSelection)
{
    Map({0, 0, 0}, 1);
    m_State.SetCycleMode(true);
    m_State.CycleSkipInstances(1);
    m_State.CycleSkipSystems(1);
    EXPECT_EQ(m_State.GetIndex(), 1);
    EXPECT_EQ(m_State.GetSelectedRenderer(), m_Renderers[1]);
}

TEST_F(GIDebugView, TheCycleStepsOncePastItsIntervalUnlessPaused)
{
    Map({0, 1}, 2);
    m_State.SetCycleIntervalForTests(0.0f);
    m_State.SetCycleMode(true);
    m_State.SetPaused(true);
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 0);
    m_State.SetPaused(false);
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 1);
    m_State.AdvanceCycle(1e12);
    EXPECT_EQ(m_State.GetIndex(), 1) << "the next step is due after the interval";
}
} // namespace GIDebugVisualisationTests
