#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <cstring>
#include <vector>

namespace
{
const char kFillImage[] = R"(#version 430
layout(local_size_x = 1, local_size_y = 1) in;
layout(rgba8, binding = 0) writeonly uniform image2D target;
uniform vec4 fill;
void main()
{
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), fill);
}
)";

const char kDoubleBuffer[] = R"(#version 430
layout(local_size_x = 4) in;
layout(std430, binding = 1) buffer Values { uint values[]; };
void main()
{
    values[gl_GlobalInvocationID.x] *= 2u;
}
)";

// A full-target triangle that shows the texture on unit 0, wound
// clockwise: the device's front face.
const char kShowTexture[] = R"(#version 150
#ifdef VERTEX
out vec2 uv;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 uv;
out vec4 color;
uniform sampler2D _MainTex;
void main()
{
    color = texture(_MainTex, uv);
}
#endif
)";

std::vector<GLbitfield>* gBarriers = nullptr;
PFNGLMEMORYBARRIERPROC gRealBarrier = nullptr;
void APIENTRY CountBarrier(GLbitfield bits)
{
    gBarriers->push_back(bits);
    gRealBarrier(bits);
}

class ComputeGLESTest : public RenderTargetsGLESTest
{
protected:
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Show != nullptr)
                m_Device->DestroyGpuProgram(m_Show);
            // The caller owns what the creation filled in.
            QUELT_DELETE(m_ShowOutput.parameters, kMemShader);
            QUELT_DELETE(m_ShowOutput.channelAssigns, kMemShader);
            m_Device->DestroyComputeProgram(m_Compute);
        }
        gBarriers = nullptr;
        RenderTargetsGLESTest::TearDown();
    }

    // The device with its glMemoryBarrier calls recorded.
    bool MakeComputeDevice()
    {
        if (!MakeCoreDevice() || !GetGraphicsCaps().hasComputeShaders)
            return false;
        gBarriers = &m_Barriers;
        gRealBarrier = m_GL->glMemoryBarrier;
        m_GL->glMemoryBarrier = &CountBarrier;
        return true;
    }
    ComputeProgramHandle Compile(const char* source)
    {
        return m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    }
    // A random-write render texture of 4 x 4 RGBA8 made through the device.
    RenderSurfaceGLES* MakeImageSurface()
    {
        RenderSurfaceGLES* surface = MakeSurface(true, 4, 4);
        surface->textureID = m_NextID++;
        m_Textures.push_back(surface->textureID);
        EXPECT_TRUE(m_Device->CreateColorSurfacePlatform(surface, 0));
        return surface;
    }
    TextureID MakeImage() { return MakeImageSurface()->textureID; }
    void Fill(TextureID image, const float color[4])
    {
        const ComputeProgramGLES* program = reinterpret_cast<const ComputeProgramGLES*>(uintptr_t(m_Compute.object));
        m_GL->glProgramUniform4fv(program->program, m_GL->glGetUniformLocation(program->program, "fill"), 1, color);
        const ComputeResourceBindingGLES output = {image, kComputeBindingImageGLES | 0, -1, -1};
        m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
        m_Device->DispatchComputeProgram(m_Compute, 4, 4, 1);
    }
    // Draws the image over the target and reads a pixel of it.
    std::vector<uint8_t> Show(TextureID image)
    {
        if (m_Show == nullptr)
            m_Show = m_Device->CreateGpuProgram(kShaderGpuProgramGLCore32, kShowTexture, m_ShowOutput);
        GpuProgram* programs[kGfxStageCount] = {};
        programs[kGfxStageVertex] = m_Show;
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        const GfxTextureBinding binding = {0, 0, image};
        m_Device->SetTextures(kGfxStageFragment, 1, &binding);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        return ReadPixel(1, 2);
    }

    std::vector<GLbitfield> m_Barriers;
    ComputeProgramHandle m_Compute;
    GpuProgram* m_Show = nullptr;
    CreateGpuProgramOutput m_ShowOutput;
};
} // namespace

TEST_F(ComputeGLESTest, AnImageWrittenByADispatchGetsOneBarrierBeforeTheDrawsThatSampleIt)
{
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kFillImage);
    ASSERT_TRUE(m_Compute.IsValid());
    const TextureID image = MakeImage();
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));

    const float green[4] = {0, 1, 0, 1};
    Fill(image, green);
    EXPECT_TRUE(m_Barriers.empty()) << "nothing to wait for before the first dispatch";
    EXPECT_EQ(Show(image), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT});
    EXPECT_EQ(Show(image), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(m_Barriers.size(), 1u) << "the second draw is covered by the first one's barrier";
    EXPECT_EQ(m_Device->GetBarriers().GetIssuedCount(), 1u);

    // The image again: the dispatch waits for the first one's writes, and
    // the draw after it for the new ones.
    const float blue[4] = {0, 0, 1, 1};
    Fill(image, blue);
    EXPECT_EQ(m_Barriers.back(), GLbitfield(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT));
    EXPECT_EQ(Show(image), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(m_Barriers, (std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT,
                                                   GL_TEXTURE_FETCH_BARRIER_BIT}));
}

TEST_F(ComputeGLESTest, ABufferWrittenByADispatchReadsBackAfterItsBarrier)
{
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kDoubleBuffer);
    ASSERT_TRUE(m_Compute.IsValid());
    const ComputeBufferID id = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(id, 8, 4, 0);
    std::vector<uint32_t> values(8, 99);
    m_Device->GetComputeBufferData(id, values.data(), 32);
    EXPECT_EQ(values, std::vector<uint32_t>(8, 0)) << "a new buffer is zeroed";

    const uint32_t start[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->SetComputeBufferData(id, start, sizeof(start));
    const ComputeResourceBindingGLES output = {id, 1, -1, -1};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    m_Device->DispatchComputeProgram(m_Compute, 2, 1, 1);
    m_Barriers.clear();
    values.assign(16, 99);
    // Asking for more than the buffer holds reads only the buffer.
    m_Device->GetComputeBufferData(id, values.data(), 64);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_BUFFER_UPDATE_BARRIER_BIT});
    EXPECT_EQ(values, (std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 14, 16, 99, 99, 99, 99, 99, 99, 99, 99}));
    m_Device->GetComputeBufferData(id, values.data(), 32);
    EXPECT_EQ(m_Barriers.size(), 1u);

    // New data for the start of a buffer the GPU may still use keeps the rest.
    const uint32_t head[2] = {70, 71};
    m_Device->SetComputeBufferData(id, head, sizeof(head));
    values.assign(8, 99);
    m_Device->GetComputeBufferData(id, values.data(), 32);
    EXPECT_EQ(values, (std::vector<uint32_t>{70, 71, 6, 8, 10, 12, 14, 16}));

    m_Device->DestroyComputeBuffer(id);
    EXPECT_EQ(m_Device->FindComputeBuffer(id), nullptr);
    m_Device->GetComputeBufferData(id, values.data(), 32);
    m_Device->DestroyComputeBuffer(id);
}

TEST_F(ComputeGLESTest, ATextureWithoutARandomWriteFormatIsNotBound)
{
    ASSERT_TRUE(MakeComputeDevice());
    LogCapture log;
    // Made as a plain texture: no render-texture format.
    const TextureID plain = MakeTexture(GL_RGBA8, 4, 4);
    const ComputeResourceBindingGLES output = {plain, kComputeBindingImageGLES | 2, -1, -1};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    EXPECT_TRUE(log.Contains("Bad render texture format for random writes"));
    EXPECT_EQ(FindTextureRecordGLES(plain)->writeStamp, 0u);
    GLint bound = -1;
    m_GL->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 2, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(ComputeGLESTest, ARandomWriteTargetIsBoundForTheDraw)
{
    ASSERT_TRUE(MakeComputeDevice());
    const TextureID image = MakeImage();
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    m_Device->SetRandomWriteTargetTexture(3, image);
    m_Device->BeforeDrawCall();
    GLint bound = 0;
    m_GL->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 3, &bound);
    EXPECT_EQ(GLuint(bound), TextureName(image));
    EXPECT_EQ(FindTextureRecordGLES(image)->writeStamp, m_Device->GetBarriers().GetWriteStamp());
}

namespace
{
// A driver whose compiles succeed and whose links fail.
struct FailingLinkDriver
{
    static int& Deleted()
    {
        static int deleted = 0;
        return deleted;
    }
    static GLuint APIENTRY CreateShader(GLenum) { return 5; }
    static void APIENTRY ShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
    static void APIENTRY CompileShader(GLuint) {}
    static void APIENTRY GetShaderiv(GLuint, GLenum name, GLint* value) { *value = name == GL_COMPILE_STATUS ? 1 : 0; }
    static GLuint APIENTRY CreateProgram() { return 9; }
    static void APIENTRY AttachShader(GLuint, GLuint) {}
    static void APIENTRY LinkProgram(GLuint) {}
    static void APIENTRY GetProgramiv(GLuint, GLenum, GLint* value) { *value = 0; }
    static void APIENTRY DeleteProgram(GLuint program) { Deleted() += program == 9 ? 1 : 100; }
    static void APIENTRY DeleteShader(GLuint) {}
    static void APIENTRY UseProgram(GLuint) {}
    static void APIENTRY DispatchCompute(GLuint, GLuint, GLuint) { ADD_FAILURE() << "dispatched a failed program"; }

    static void Install(GLFunctionsGLES& gl)
    {
        gl.glCreateShader = &CreateShader;
        gl.glShaderSource = &ShaderSource;
        gl.glCompileShader = &CompileShader;
        gl.glGetShaderiv = &GetShaderiv;
        gl.glCreateProgram = &CreateProgram;
        gl.glAttachShader = &AttachShader;
        gl.glLinkProgram = &LinkProgram;
        gl.glGetProgramiv = &GetProgramiv;
        gl.glDeleteProgram = &DeleteProgram;
        gl.glDeleteShader = &DeleteShader;
        gl.glUseProgram = &UseProgram;
        gl.glDispatchCompute = &DispatchCompute;
    }
};

// A device that never met GL, with compute in the caps.
class ComputeNoGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasComputeShaders = true;
    }
    void TearDown() override { GetGraphicsCaps() = m_SavedCaps; }

    GraphicsCaps m_SavedCaps;
    GfxDeviceGLES m_Device;
};
} // namespace

TEST_F(ComputeNoGLTest, AFailedLinkGivesNoProgram)
{
    FailingLinkDriver::Install(m_Device.GetFunctions());
    FailingLinkDriver::Deleted() = 0;
    LogCapture log;
    const uint8_t source[] = "#version 430\nvoid main() {}\n";
    ComputeProgramHandle handle = m_Device.CreateComputeProgram(source, sizeof(source));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
    EXPECT_EQ(FailingLinkDriver::Deleted(), 1) << "the program is deleted once";
    m_Device.DispatchComputeProgram(handle, 1, 1, 1);
    m_Device.DestroyComputeProgram(handle);
    EXPECT_EQ(FailingLinkDriver::Deleted(), 1);
}

TEST_F(ComputeNoGLTest, RandomWriteSlotsHoldOneIdEachWithinEight)
{
    LogCapture log;
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget());
    m_Device.SetRandomWriteTargetTexture(8, 40);
    m_Device.SetRandomWriteTargetBuffer(-1, 41);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget()) << "nothing changed";

    m_Device.SetRandomWriteTargetTexture(7, 42);
    EXPECT_TRUE(m_Device.HasActiveRandomWriteTarget());
    m_Device.SetRandomWriteTargetTexture(2, 43);
    m_Device.SetRandomWriteTargetBuffer(2, 44);
    m_Device.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget());
    EXPECT_EQ(log.Count(), 2u);
}

TEST_F(ComputeNoGLTest, WithoutComputeNothingIsMade)
{
    GetGraphicsCaps().hasComputeShaders = false;
    const uint8_t source[] = "void main() {}";
    EXPECT_FALSE(m_Device.CreateComputeProgram(source, sizeof(source)).IsValid());
    m_Device.CreateComputeBuffer(3, 4, 4, 0);
    EXPECT_EQ(m_Device.FindComputeBuffer(3), nullptr);
    const uint32_t sizes[2] = {16, 32};
    ComputeConstantBufferID buffers[2] = {7, 7};
    m_Device.CreateComputeConstantBuffers(2, sizes, buffers);
    EXPECT_EQ(buffers[0], 0u);
    EXPECT_EQ(buffers[1], 0u);
}

TEST_F(ComputeGLESTest, CopiesWaitForShaderWritesOfTheSurfacesTheyUse)
{
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kFillImage);
    ASSERT_TRUE(m_Compute.IsValid());
    RenderSurfaceGLES* image = MakeImageSurface();
    const float green[4] = {0, 1, 0, 1};
    Fill(image->textureID, green);

    // Reading the written surface back goes through its framebuffer.
    m_Device->SetRenderTargets(Setup({image}));
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    ImageReference read(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(read, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_FRAMEBUFFER_BARRIER_BIT});
    ASSERT_TRUE(m_Device->ReadbackImage(read, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(m_Barriers.size(), 1u);

    // A grab into it waits for the write before replacing its texels.
    Fill(image->textureID, green);
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    m_Barriers.clear();
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(image), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_TEXTURE_UPDATE_BARRIER_BIT});
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(image), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(m_Barriers.size(), 1u);
}
