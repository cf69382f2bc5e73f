#include "Runtime/Mono/ReflectionProbeBindings.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Mono/MaterialScriptingForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
int gFrame = 0;
int gFaceDraws = 0;

class ReflectionProbeBindingsTest : public ReflectionProbeFixture<MaterialScriptingTest>
{
protected:
    void SetUp() override
    {
        ReflectionProbeFixture<MaterialScriptingTest>::SetUp();
        if (IsSkipped())
            return;
        gFrame = 4;
        gFaceDraws = 0;
        m_SavedMipMaps = GetGraphicsCaps().hasMipMappedRenderTextures;
        GetGraphicsCaps().hasMipMappedRenderTextures = true;
        ReflectionProbeServices s;
        s.frameCount = [] { return gFrame; };
        s.renderToCubemap = [](Camera&, RenderTexture&, int) { return true; };
        s.drawFace = [](Quelt::Material&, RenderTexture&, int, int, float) { ++gFaceDraws; };
        SetReflectionProbeServices(s);
        m_Mapper = Make<ScriptMapper>();
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        if (m_Mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
            GetGraphicsCaps().hasMipMappedRenderTextures = m_SavedMipMaps;
        }
        ReflectionProbeFixture<MaterialScriptingTest>::TearDown();
    }
    void AddBlendShader()
    {
        m_Mapper->AddShader(*MakeShader(std::string("Shader \"Hidden/CubeBlend\" { SubShader { Pass { ") +
                                        ShaderProgramsForTests() + " } } }"));
    }
    static std::string Run(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("ReflectionProbeScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    RenderTexture* CubeTarget(ReflectionProbe& probe) { return Keep(probe.CreateRenderTexture(true)); }
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_SavedMipMaps = false;
};
} // namespace

TEST_F(ReflectionProbeBindingsTest, AScriptedRenderGoesToItsTargetAndReportsWhenFinished)
{
    ReflectionProbe* probe = MakeProbe(Vector3f(0, 0, 0), ReflectionProbe::kModeRealtime);
    probe->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
    probe->SetTimeSlicingMode(ReflectionProbe::kSliceAllFacesAtOnce);
    probe->SetResolution(4);
    Manager().ProcessRenders();
    ++gFrame;
    RenderTexture* target = CubeTarget(*probe);

    ScriptingArguments request;
    request.AddObject(Wrapper(probe));
    request.AddObject(Wrapper(target));
    EXPECT_EQ(Run("RequestTwice", request), "5,5,False") << "the pending render's ID, not a second render";
    EXPECT_EQ(probe->GetTargetTexture(), target->GetInstanceID());
    EXPECT_EQ(Manager().GetTimeSlicingQueue().size(), 3u);
    for (int step = 0; step < 3; ++step)
        Manager().ProcessRenders();
    ScriptingArguments finished;
    finished.AddObject(Wrapper(probe));
    finished.AddInt(5);
    EXPECT_EQ(Run("Finished", finished), "True");
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr) << "the render went to the script's texture";
}

TEST_F(ReflectionProbeBindingsTest, BlendingNeedsItsShaderAndATarget)
{
    ReflectionProbe* probe = MakeProbe();
    probe->SetResolution(8);
    RenderTexture* target = CubeTarget(*probe);
    ScriptingArguments blend;
    blend.AddObject(Wrapper(target));
    blend.AddObject(Wrapper(target));
    blend.AddFloat(0.5f);
    blend.AddObject(Wrapper(target));
    EXPECT_EQ(Run("Blend", blend), "False") << "no blend shader";
    EXPECT_EQ(gFaceDraws, 0);
    AddBlendShader();
    EXPECT_EQ(Run("Blend", blend), "True");
    EXPECT_EQ(gFaceDraws, 6 * 4) << "every face of the target's four levels";

    QUELT_SKIP_SCRIPT_RAISES();
    ScriptingArguments noTarget;
    noTarget.AddObject(Wrapper(target));
    EXPECT_EQ(Run("CatchBlendWithoutTarget", noTarget), "System.NullReferenceException");
}
