#pragma once
// What the legacy device's tests share: the master context made at the
// legacy desktop level and current, GLEW's entry points loaded, and the caps
// filled with their log block kept out of the test's output.

#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"

#include <gtest/gtest.h>

// Called as ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(caps)).
inline void StartLegacyContextGL(GraphicsCaps& caps)
{
    SetMasterContextClassName(u"WindowGLClassName");
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelLegacyDesktop), kGfxLevelLegacyDesktop);
    SetActiveGraphicsContext(GetMasterGraphicsContext());
    ASSERT_TRUE(MakeGLContextCurrent(*GetMasterGraphicsContext().object, kGLContextNoContextSwitch));
    ASSERT_TRUE(LoadEntryPointsGL(nullptr));
    testing::internal::CaptureStdout();
    FillGraphicsCapsGL(caps, GetCurrentContextQueriesGL());
    testing::internal::GetCapturedStdout();
}
