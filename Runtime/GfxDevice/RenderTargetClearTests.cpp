/*
 * Tests which way a clear takes, and what it draws, by reading back the calls that a recording
 * device noted. The device gives each GPU program a name taken from its source text, and the clear
 * shaders built here number their passes in that text, so the list of bound names shows which pass
 * a clear applied. The fixture starts with a viewport over the whole target; tests shrink it to
 * reach the quad. DrawFullScreenQuad is tested on a plain recording device without the fixture.
 */
#include "Runtime/GfxDevice/RenderTargetClear.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Makes programs that remember their text, and tells which vertex program
// each pass set-up bound. Its clear covers the whole target.
class ProgramNamingDevice : public RecordingGfxDevice
{
public:
    // With this capability off, the size of the viewport alone decides between the device and the
    // quad.
    ProgramNamingDevice()
        : RecordingGfxDevice(kGfxRendererNull, [](GraphicsCaps& caps) { caps.hasClearLimitedToViewport = false; })
    {
    }
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        // Called for its record of the call and for filling output; its return value is dropped in
        // favor of the program made below.
        RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        // Assignment, not insertion, so a program that gets the address of a deleted one also gets
        // its own text.
        names[program] = source;
        return program;
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* buffers) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, params, buffers);
        // A stage may have no program. Of the others, just the texts that start with "pass" are
        // noted, which leaves out the fragment program "f" and any shader not built by PassText.
        for (int stage = 0; stage < kGfxStageCount; ++stage)
            if (programs[stage] != nullptr && names.count(programs[stage]) != 0 &&
                names[programs[stage]].rfind("pass", 0) == 0)
                bound.push_back(names[programs[stage]]);
    }

    std::map<const GpuProgram*, std::string> names;
    std::vector<std::string> bound;
};

std::string PassText(const std::string& name)
{
    return "Pass { Program \"vp\" { SubProgram { \"" + name +
           "\" Bind \"vertex\" Vertex } } Program \"fp\" { "
           "SubProgram { \"f\" } } }";
}

// The number of passes is a parameter so that a test can build a shader the clear must refuse.
std::string ClearShaderText(int passCount)
{
    std::string passes;
    for (int i = 0; i < passCount; ++i)
        passes += PassText("pass " + std::to_string(i)) + " ";
    return "Shader \"Hidden/Internal-Clear\" { SubShader { " + passes + "} }";
}

class RenderTargetClearTest : public ShaderAssetTestOn<ProgramNamingDevice>
{
protected:
    void SetUp() override
    {
        ShaderAssetTestOn<ProgramNamingDevice>::SetUp();
        m_Context = g_SharedPassContext;
        // A 64 x 48 back buffer, the viewport over all of it.
        RenderSurfaceBase* backBuffer = m_Device.GetActiveRenderColorSurface(0).object;
        // The clear compares the viewport with the target's size, so the size has to be known
        // before a test runs.
        backBuffer->width = 64;
        backBuffer->height = 48;
        m_Device.SetViewport(RectT<int>(0, 0, 64, 48));
    }
    void Clear(uint32_t flags)
    {
        // Drops what the set-up and earlier clears recorded, so the checks see the calls of this
        // clear alone.
        m_Device.ClearCalls();
        m_Device.bound.clear();
        ClearRenderTarget(flags, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0, *m_Context);
    }

    ShaderPassContext* m_Context = nullptr;
};

TEST_F(RenderTargetClearTest, AWholeTargetViewportClearsThroughTheDevice)
{
    Clear(kClearColor | kClearDepth);
    EXPECT_EQ(m_Device.CallTexts("Clear"), std::vector<std::string>{"Clear(3, (0.25 0.5 0.75 1), 1, 0)"});
    EXPECT_EQ(m_Device.CountCalls("ImmediateBegin"), 0);
}

TEST_F(RenderTargetClearTest, APartialViewportDrawsTheQuadWithPassFlagsAndSeven)
{
    m_ClearShader = MakeShader(ClearShaderText(8));
    // One pixel short of the width of 64 is enough to make the viewport partial.
    m_Device.SetViewport(RectT<int>(0, 0, 63, 48));
    // The last value is 13, whose bit outside the mask must be dropped: 13 & 7 = 5, so "pass 5" is
    // expected.
    for (uint32_t flags : {1u, 2u, 7u, 8u | 5u})
    {
        Clear(flags);
        EXPECT_EQ(m_Device.CountCalls("Clear"), 0);
        EXPECT_EQ(m_Device.bound, std::vector<std::string>{"pass " + std::to_string(flags & 7)}) << flags;
        EXPECT_EQ(m_Device.CallTexts("ImmediateVertex"),
                  (std::vector<std::string>{"ImmediateVertex(0, 0, -100)", "ImmediateVertex(0, 1, -100)",
                                            "ImmediateVertex(1, 1, -100)", "ImmediateVertex(1, 0, -100)"}));
        EXPECT_EQ(m_Device.CallTexts("ImmediateColor"), std::vector<std::string>{"ImmediateColor(0.25, 0.5, 0.75, 1)"});
        EXPECT_FALSE(m_Device.GetWireframe());
    }

    // A device whose clear keeps to the viewport clears through the device.
    GetGraphicsCaps().hasClearLimitedToViewport = true;
    // The viewport is still partial here, so the capability alone sends this clear to the device.
    Clear(kClearColor);
    GetGraphicsCaps().hasClearLimitedToViewport = false;
    EXPECT_EQ(m_Device.CountCalls("Clear"), 1);
    EXPECT_TRUE(m_Device.bound.empty());
}

TEST_F(RenderTargetClearTest, WithoutAnEightPassClearShaderNothingIsCleared)
{
    m_Device.SetViewport(RectT<int>(1, 0, 10, 10));
    Clear(kClearColor);
    // The counts are added, so 0 means that neither the device's clear nor a quad was used.
    EXPECT_EQ(m_Device.CountCalls("Clear") + m_Device.CountCalls("ImmediateBegin"), 0) << "no clear shader";
    // One pass fewer than the 8 required, so the shader is refused even though the pass for
    // kClearColor exists.
    m_ClearShader = MakeShader(ClearShaderText(7));
    Clear(kClearColor);
    EXPECT_EQ(m_Device.CountCalls("Clear") + m_Device.CountCalls("ImmediateBegin"), 0) << "seven passes";
}

TEST(FullScreenQuadTest, FlipTurnsTheVCoordinates)
{
    struct Case
    {
        bool flip;
        std::vector<std::string> texCoords;
    } cases[] = {
        {true, {"(0, 1, 0)", "(0, 0, 0)", "(0.5, 0, 0)", "(0.5, 1, 0)"}},
        {false, {"(0, 0, 0)", "(0, 1, 0)", "(0.5, 1, 0)", "(0.5, 0, 0)"}},
    };
    for (const Case& c : cases)
    {
        RecordingGfxDevice device;
        // With uExtent 0.5 and vExtent 1, the flipped quad starts at v 1 for y 0 and reaches v 0
        // at y 1; u is the same both ways.
        DrawFullScreenQuad(device, nullptr, c.flip, 0.5f, 1.0f);
        std::vector<std::string> texCoords;
        for (const std::string& text : device.CallTexts("ImmediateTexCoordAll"))
            texCoords.push_back(text.substr(std::string("ImmediateTexCoordAll").size()));
        EXPECT_EQ(texCoords, c.texCoords) << c.flip;
        EXPECT_EQ(device.CallTexts("ImmediateVertex").front(), "ImmediateVertex(0, 0, 0.1)");
        EXPECT_EQ(device.CallTexts("ImmediateColor"), std::vector<std::string>{"ImmediateColor(1, 1, 1, 1)"});
    }
}
} // namespace
