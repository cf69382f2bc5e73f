#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d11programdevicetest
{
// The builder's vertex program through the process's device: without a
// device creation fails with E_FAIL; with one, the program either holds a
// named shader or failed with the device's answer; destroying it leaves no
// object of the layer alive.
TEST(D3D11ShaderProgramsDeviceTest, ProgramsAreMadeThroughTheProcessDevice)
{
    std::vector<uint8_t> bytecode;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("vertex", kDxbcVertexColorVertexProgram, &bytecode, &error)) << error;
    std::vector<uint8_t> data = {0};
    data.insert(data.end(), bytecode.begin(), bytecode.end());
    GraphicsCaps caps;
    caps.d3d11FeatureLevel = 5;
    caps.adreno3xxLevel9Patch = false;

    ASSERT_FALSE(IsD3D11Initialized());
    ::testing::internal::CaptureStdout();
    ShaderProgramD3D11* program = CreateGpuProgramD3D11(16, data.data(), data.size(), caps, GetD3D11DeviceShaderApi());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("D3D shader create error for vertex shader [0x80004005]"),
              std::string::npos);
    EXPECT_FALSE(program->IsSupported());
    QUELT_DELETE(program, kMemGfxDevice);

    ASSERT_TRUE(InitializeD3D11());
    ::testing::internal::CaptureStdout();
    for (int type : {16, 18})
    {
        program = CreateGpuProgramD3D11(type, data.data(), data.size(), caps, GetD3D11DeviceShaderApi());
        EXPECT_EQ(program->IsSupported(), program->Shader() != nullptr);
        // The layer makes the vertex program it is given.
        if (type == 16)
        {
            EXPECT_TRUE(program->IsSupported());
        }
        QUELT_DELETE(program, kMemGfxDevice);
    }
    const std::string console = ::testing::internal::GetCapturedStdout();
    CleanupD3D11();
    EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0) << console;
    TakeD3D11DebugLogForTests();
}
} // namespace d3d11programdevicetest
