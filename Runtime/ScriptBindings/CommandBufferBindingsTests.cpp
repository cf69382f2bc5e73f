/*
 * Drives the command buffer and compute bindings through managed test scripts, then checks three
 * things: the string the script returns, the calls that reached the fake device, and the log. Run
 * wraps native objects as script arguments and expects no exception to escape, so scripts that
 * provoke a raise catch it and report it in their result.
 */
#include "Runtime/ScriptBindings/CommandBufferBindings.h"

#include "Runtime/Mono/MaterialScriptingForTests.h"
#include "Runtime/ScriptBindings/GraphicsScriptingForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Compute buffers move bytes in memory so that a script's transfers run.
class CommandBufferBindingsTest : public GraphicsBindingsTest
{
protected:
    static std::string Run(const char* method, std::initializer_list<Object*> objects)
    {
        ScriptingArguments arguments;
        for (Object* object : objects)
            arguments.AddObject(Wrapper(object));
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("CommandBufferScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
};

TEST_F(CommandBufferBindingsTest, AScriptRecordsRunsAndReleasesABuffer)
{
    QUELT_SKIP_SCRIPT_RAISES();
    Mesh* mesh = MakeMesh();
    Quelt::Material* material = TwoPassMaterial("Recorded");
    LogCapture log;
    // Dropping earlier calls makes the counts below cover only what the script does.
    m_Device.ClearCalls();
    // Clear (4 + 28) and DrawMesh (4 + 80); the refused calls record nothing.
    EXPECT_EQ(Run("RecordRunAndRelease", {mesh, material}), "Scripted 116 0 GetRef");
    EXPECT_EQ(m_Device.CallTexts("Clear"), std::vector<std::string>{"Clear(6, (0.5 0.25 1 1), 0.5, 0)"})
        << "clear depth alone is depth and stencil";
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 1);
    size_t colourCount = 0;
    // Counts the entries instead of using Contains, because the message must appear once for each
    // of the two refused arrays.
    for (const LogCapture::Entry& entry : log.Entries())
        colourCount += entry.text.find("Invalid color buffer count for SetRenderTarget") != std::string::npos;
    EXPECT_EQ(colourCount, 2u) << "nine and none";
    EXPECT_TRUE(log.Contains("CommandBuffer.DrawProceduralIndirect with null buffer"));
}

TEST_F(CommandBufferBindingsTest, CameraListsCountEntriesAndKeepReleasedBuffersAlive)
{
    Camera* camera = MakeCameraObject();
    LogCapture log;
    EXPECT_EQ(Run("CameraLists", {camera}), "3 2 0 1 0");
    EXPECT_TRUE(log.Contains("A null command buffer was passed to Camera.AddCommandBuffer"));
    // Checked natively as well, so the script's own count is not the only proof that the lists end
    // up empty.
    EXPECT_EQ(camera->GetRenderEvents().GetTotalCommandBufferCount(), 0);
}

TEST_F(CommandBufferBindingsTest, ComputeBuffersReportTheirShapeAndRefuseAnEmptyOne)
{
    QUELT_SKIP_SCRIPT_RAISES();
    // Compute support is switched on only around the script, in state that outlives this test.
    GetGraphicsCaps().hasComputeShaders = true;
    LogCapture log;
    m_Device.ClearCalls();
    EXPECT_EQ(Run("ComputeBuffers", {}), "10 16 GetRef");
    // Reset before the checks, so a failed one cannot leave the capability on for later tests.
    GetGraphicsCaps().hasComputeShaders = false;
    EXPECT_EQ(m_Device.CallTexts("SetComputeBufferData").size(), 1u);
    EXPECT_EQ(m_Device.CountCalls("CreateComputeBuffer"), 1) << "the empty one makes no device buffer";
    // Matches the single create: the one device buffer that was made is also destroyed.
    EXPECT_EQ(m_Device.CountCalls("DestroyComputeBuffer"), 1);
    EXPECT_TRUE(log.Contains("ComputeBuffer: count (0) and stride (4)"));
}
} // namespace
