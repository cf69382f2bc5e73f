/*
 * Brings up the scripting runtime and swaps five managers in the context for fresh ones, so that a
 * test can call a managed method by name and compare the string that comes back. SetUp saves the
 * old manager pointers before it installs its own, and TearDown puts them back before the base
 * class tears down. One flag, set as the last step of SetUp, tells TearDown whether the swap took
 * place. Tests reach the native objects through the member pointers and hand them to scripts
 * through their wrappers.
 */
#pragma once
// Tests of the lighting, settings and small-class script calls: lights over
// the recording device, with the engine and test assemblies loaded, the
// quality services recorded, and fresh render, lightmap, quality, graphics
// and tag managers in the context for the test's length. Main thread.

#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/TestAssemblyFolderForTests.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/QualitySettingsForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <filesystem>
#include <string>
#include <unistd.h>

class LightingBindingsTest : public LightTestBase
{
protected:
    // A skip or a failed assembly load returns before the services or managers are installed.
    // GoogleTest still runs TearDown, which then finds m_Ready false and leaves the context alone.
    void SetUp() override
    {
        LightTestBase::SetUp();
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        m_Assemblies = std::make_unique<TestAssemblyFolder>("lightingscripts");
        MonoManager* mono = Make<MonoManager>();
        ASSERT_TRUE(TestAssemblyFolder::Load(*mono));

        m_Services.Install();
        RenderSettings::InitializeClass();
        // Must come before the first SetManagerInContext below, which replaces the pointers being
        // saved.
        for (int slot : kSlots)
            m_PreviousManagers[slot] = GetManagerPtrFromContext(slot);
        m_Quality = Make<QualitySettings>();
        m_Quality->Reset();
        m_Render = Make<RenderSettings>();
        m_Render->Reset();
        m_Lightmaps = Make<LightmapSettings>();
        m_Lightmaps->Reset();
        m_Tags = Make<TagManager>();
        m_Tags->Reset();
        m_Graphics = Make<GraphicsSettings>();
        m_Graphics->SmartReset();
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
        SetManagerInContext(ManagerContext::kRenderSettings, m_Render);
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Lightmaps);
        SetManagerInContext(ManagerContext::kTagManager, m_Tags);
        SetManagerInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        m_Ready = true;
    }
    void TearDown() override
    {
        // The context gets its old pointers back before LightTestBase::TearDown, so it does not
        // point at this test's managers while the base class cleans up. CleanupClass waits until
        // that is done.
        if (m_Ready)
        {
            for (int slot : kSlots)
                SetManagerInContext(slot, m_PreviousManagers[slot]);
            m_Services.Uninstall();
        }
        LightTestBase::TearDown();
        if (m_Ready)
            RenderSettings::CleanupClass();
        m_Assemblies.reset();
    }

    static ScriptingObjectPtr Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // A LightingScripts method's text; an escaping exception fails the test.
    static std::string Run(const char* method, const ScriptingArguments& arguments = {})
    {
        // EXPECT_EQ records a failure without leaving the method, so the caller still gets a
        // string; a null result becomes "<null>" and is not passed to TestString.
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("LightingScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }

    // Drives both the saving and the restoring: a manager installed in SetUp but left out of this
    // list would stay in the context after the test.
    static constexpr int kSlots[] = {ManagerContext::kQualitySettings, ManagerContext::kRenderSettings,
                                     ManagerContext::kLightmapSettings, ManagerContext::kTagManager,
                                     ManagerContext::kGraphicsSettings};
    QualityTestSupport::RecordingServices m_Services;
    // Indexed by slot number, not by position in kSlots, so the entries of other slots stay null.
    Object* m_PreviousManagers[ManagerContext::kManagerCount] = {};
    QualitySettings* m_Quality = nullptr;
    RenderSettings* m_Render = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    TagManager* m_Tags = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    std::unique_ptr<TestAssemblyFolder> m_Assemblies;
    bool m_Ready = false;
};

// Mono unwinds a raise with its own context switch past the native frames,
// which AddressSanitizer's stack poisoning does not survive.
#if defined(QUELT_ADDRESS_SANITIZER)
#define QUELT_SKIP_LIGHTING_RAISES() GTEST_SKIP() << "Mono's unwinding past native frames confuses AddressSanitizer"
#else
// Still an expression, so the macro followed by a semicolon is a valid statement in both builds.
#define QUELT_SKIP_LIGHTING_RAISES() (void)0
#endif
