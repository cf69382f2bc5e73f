/*
 * Checks the compute half of the device by running small GLSL programs and comparing what they
 * leave in images, buffers and uniforms. ComputeGLESTest works on a real context and swaps the
 * device's glMemoryBarrier for a recorder, so a test can also state which barrier bits were issued
 * and in what order. The usual path is compile, create a resource, bind it with
 * UpdateComputeResources, dispatch, then read back through a draw or GetComputeBufferData.
 * ComputeNoGLTest builds a device without a context and covers the paths that must refuse input or
 * survive a failed link. The recorder reaches the running fixture through file-level pointers, so
 * one fixture uses it at a time.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Tests/Support/LogCapture.h"

#include <cstring>
#include <vector>

namespace
{
// Image unit 0 and the uniform name "fill" are what Fill relies on; change them together. With a
// local size of 1 x 1, each work group writes one texel.
const char kFillImage[] = R"(#version 430
layout(local_size_x = 1, local_size_y = 1) in;
layout(rgba8, binding = 0) writeonly uniform image2D target;
uniform vec4 fill;
void main()
{
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), fill);
}
)";

// Doubles in place, so a dispatch that is lost or run twice shows in the values: 3 must become 6,
// not 3 or 12. Four invocations per group mean two groups cover eight elements.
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

// A GL entry point is a plain function pointer with no user data, so the recorder finds its list
// through this global. Null while no fixture has its device hooked.
std::vector<GLbitfield>* gBarriers = nullptr;
// The driver's own function, which CountBarrier forwards to.
PFNGLMEMORYBARRIERPROC gRealBarrier = nullptr;
// Notes the bits, then issues the real barrier. Without the forwarding the pixel and buffer checks
// would run unsynchronised and could fail at random.
void APIENTRY CountBarrier(GLbitfield bits)
{
    gBarriers->push_back(bits);
    gRealBarrier(bits);
}

// Holds at most one compute program and one display program per test, both released in TearDown.
// Tests that create further programs or buffers release those themselves.
class ComputeGLESTest : public RenderTargetsGLESTest
{
protected:
    // Releases the programs while the device still exists, and only then runs the base class's
    // tear-down. The device is null when a test stopped before making one.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Show creates this program on first use, so a test that never draws an image has
            // none.
            if (m_Show != nullptr)
                m_Device->DestroyGpuProgram(m_Show);
            // The caller owns what the creation filled in.
            QUELT_DELETE(m_ShowOutput.parameters, kMemShader);
            QUELT_DELETE(m_ShowOutput.channelAssigns, kMemShader);
            // Also reached by tests that compiled nothing, with the handle still in its default
            // state.
            m_Device->DestroyComputeProgram(m_Compute);
        }
        // The list is a member of this fixture, so the global must not keep pointing at it once
        // the fixture is gone.
        gBarriers = nullptr;
        RenderTargetsGLESTest::TearDown();
    }

    // The device with its glMemoryBarrier calls recorded.
    bool MakeComputeDevice()
    {
        // The caps are looked at only after the device was made. On false nothing has been hooked.
        if (!MakeCoreDevice() || !GetGraphicsCaps().hasComputeShaders)
            return false;
        // Set before the hook goes in, because CountBarrier uses the list without a null check.
        gBarriers = &m_Barriers;
        // Saved before the next assignment replaces it; in the other order CountBarrier would call
        // itself without end.
        gRealBarrier = m_GL->glMemoryBarrier;
        m_GL->glMemoryBarrier = &CountBarrier;
        return true;
    }
    // Passes the text without its terminating zero. The result may be an invalid handle, so tests
    // assert IsValid before they dispatch.
    ComputeProgramHandle Compile(const char* source)
    {
        return m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    }
    // A random-write render texture of 4 x 4 RGBA8 made through the device.
    RenderSurfaceGLES* MakeImageSurface()
    {
        RenderSurfaceGLES* surface = MakeSurface(true, 4, 4);
        // Each surface takes a fresh id, so the records and write stamps of two images in one test
        // stay apart.
        surface->textureID = m_NextID++;
        m_Textures.push_back(surface->textureID);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
        // function has to return one.
        EXPECT_TRUE(m_Device->CreateColorSurfacePlatform(surface, 0));
        return surface;
    }
    TextureID MakeImage() { return MakeImageSurface()->textureID; }
    // Colours a whole 4 x 4 image with one dispatch. m_Compute must hold the program built from
    // kFillImage, and the image must have a random-write format. The image counts as written by a
    // shader afterwards, which is what the barrier tests build on.
    void Fill(TextureID image, const float color[4])
    {
        // The handle carries the address of the device's program record as an integer; the GL name
        // is taken from there to set the uniform directly.
        const ComputeProgramGLES* program = reinterpret_cast<const ComputeProgramGLES*>(uintptr_t(m_Compute.object));
        m_GL->glProgramUniform4fv(program->program, m_GL->glGetUniformLocation(program->program, "fill"), 1, color);
        // The low part of the second field is the unit and the flag marks an image rather than a
        // buffer, so this is image unit 0. The two -1 values mean no atomic counter.
        const ComputeResourceBindingGLES output = {image, kComputeBindingImageGLES | 0, -1, -1};
        m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
        // 4 x 4 groups of one invocation each reach all 16 texels.
        m_Device->DispatchComputeProgram(m_Compute, 4, 4, 1);
    }
    // Draws the image over the target and reads a pixel of it.
    std::vector<uint8_t> Show(TextureID image)
    {
        // Created once per test. A second creation would overwrite the pointers in m_ShowOutput
        // that TearDown deletes.
        if (m_Show == nullptr)
            m_Show = m_Device->CreateGpuProgram(kShaderGpuProgramGLCore32, kShowTexture, m_ShowOutput);
        GpuProgram* programs[kGfxStageCount] = {};
        // The one source has both a VERTEX and a FRAGMENT part, so the program is handed over in
        // the vertex slot alone.
        programs[kGfxStageVertex] = m_Show;
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        const GfxTextureBinding binding = {0, 0, image};
        m_Device->SetTextures(kGfxStageFragment, 1, &binding);
        // No vertex buffer is needed: ids 0, 1 and 2 give the corners (0,0), (0,2) and (2,0),
        // hence clip positions (-1,-1), (-1,3) and (3,-1). That triangle covers the whole target
        // and is clockwise.
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        // One pixel is enough because Fill gives all texels the same colour.
        return ReadPixel(1, 2);
    }

    // The bits of each glMemoryBarrier call, oldest first. Tests clear it to leave out the
    // barriers of their own preparation.
    std::vector<GLbitfield> m_Barriers;
    ComputeProgramHandle m_Compute;
    GpuProgram* m_Show = nullptr;
    // Filled by CreateGpuProgram in Show; its parameters and channel assigns are deleted in
    // TearDown.
    CreateGpuProgramOutput m_ShowOutput;
};
} // namespace

// Compares the whole recorded list, so a needless barrier fails the test just like a missing one.
// The expected sequence is: first dispatch none, first draw texture fetch, second draw none,
// second dispatch image access, last draw texture fetch.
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
    // The tracker's own count has to agree with the calls that reached GL.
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

// Follows one buffer through creation, a shader write, a readback, a partial update and
// destruction. The barrier is expected at the readback, not at the dispatch that wrote the data.
TEST_F(ComputeGLESTest, ABufferWrittenByADispatchReadsBackAfterItsBarrier)
{
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kDoubleBuffer);
    ASSERT_TRUE(m_Compute.IsValid());
    const ComputeBufferID id = m_Device->CreateComputeBufferID();
    // Eight elements with a stride of 4, so 32 bytes.
    m_Device->CreateComputeBuffer(id, 8, 4, 0);
    // Prefilled with 99 so that a readback that copies nothing is not mistaken for a zeroed
    // buffer.
    std::vector<uint32_t> values(8, 99);
    m_Device->GetComputeBufferData(id, values.data(), 32);
    EXPECT_EQ(values, std::vector<uint32_t>(8, 0)) << "a new buffer is zeroed";

    const uint32_t start[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->SetComputeBufferData(id, start, sizeof(start));
    // Binding 1 is where kDoubleBuffer declares its block.
    const ComputeResourceBindingGLES output = {id, 1, -1, -1};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    // Two groups of four invocations, one for each of the eight elements.
    m_Device->DispatchComputeProgram(m_Compute, 2, 1, 1);
    // Leaves only the barriers of the readbacks below.
    m_Barriers.clear();
    // Room for 64 bytes while the buffer holds 32; the last eight entries must keep their 99.
    values.assign(16, 99);
    // Asking for more than the buffer holds reads only the buffer.
    m_Device->GetComputeBufferData(id, values.data(), 64);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_BUFFER_UPDATE_BARRIER_BIT});
    EXPECT_EQ(values, (std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 14, 16, 99, 99, 99, 99, 99, 99, 99, 99}));
    m_Device->GetComputeBufferData(id, values.data(), 32);
    // Nothing wrote the buffer since the last readback, so no second barrier is due.
    EXPECT_EQ(m_Barriers.size(), 1u);

    // New data for the start of a buffer the GPU may still use keeps the rest.
    const uint32_t head[2] = {70, 71};
    m_Device->SetComputeBufferData(id, head, sizeof(head));
    values.assign(8, 99);
    m_Device->GetComputeBufferData(id, values.data(), 32);
    // The 8 bytes of new data replace 2 and 4; the rest are still the doubled values from 6 to 16.
    EXPECT_EQ(values, (std::vector<uint32_t>{70, 71, 6, 8, 10, 12, 14, 16}));

    m_Device->DestroyComputeBuffer(id);
    // From here the id names nothing. The readback and the second destroy below have no
    // expectations of their own: they only have to return.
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
    // A refused texture must not be stamped as written, or its next use would wait for a write
    // that never happened.
    EXPECT_EQ(FindTextureRecordGLES(plain)->writeStamp, 0u);
    // Starts at -1, so the 0 expected below has to come from the query.
    GLint bound = -1;
    m_GL->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 2, &bound);
    EXPECT_EQ(bound, 0);
}

// Slot 3 of the random-write table must show up as image unit 3 once the before-draw step has run.
TEST_F(ComputeGLESTest, ARandomWriteTargetIsBoundForTheDraw)
{
    ASSERT_TRUE(MakeComputeDevice());
    const TextureID image = MakeImage();
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    m_Device->SetRandomWriteTargetTexture(3, image);
    // Called directly, so the binding can be checked without a program or a draw.
    m_Device->BeforeDrawCall();
    GLint bound = 0;
    m_GL->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 3, &bound);
    EXPECT_EQ(GLuint(bound), TextureName(image));
    // Being bound for a draw counts as being written by it: the texture carries the tracker's
    // current stamp, so a later reader knows to wait.
    EXPECT_EQ(FindTextureRecordGLES(image)->writeStamp, m_Device->GetBarriers().GetWriteStamp());
}

namespace
{
// A driver whose compiles succeed and whose links fail.
struct FailingLinkDriver
{
    // Counts deletions in a function-local static, which the static GL callbacks can reach. It
    // keeps its value between tests, so a test sets it to 0 first.
    static int& Deleted()
    {
        static int deleted = 0;
        return deleted;
    }
    static GLuint APIENTRY CreateShader(GLenum) { return 5; }
    static void APIENTRY ShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
    static void APIENTRY CompileShader(GLuint) {}
    // Says yes to the compile status alone; any other query, such as the log length, gives 0.
    static void APIENTRY GetShaderiv(GLuint, GLenum name, GLint* value) { *value = name == GL_COMPILE_STATUS ? 1 : 0; }
    static GLuint APIENTRY CreateProgram() { return 9; }
    static void APIENTRY AttachShader(GLuint, GLuint) {}
    static void APIENTRY LinkProgram(GLuint) {}
    // Answers 0 to every query, so the link status reads as failed and the info log as empty.
    static void APIENTRY GetProgramiv(GLuint, GLenum, GLint* value) { *value = 0; }
    // Adds 1 for program 9, the name CreateProgram gave out, and 100 for any other. A total of
    // exactly 1 therefore means one deletion of the right program.
    static void APIENTRY DeleteProgram(GLuint program) { Deleted() += program == 9 ? 1 : 100; }
    static void APIENTRY DeleteShader(GLuint) {}
    static void APIENTRY UseProgram(GLuint) {}
    static void APIENTRY DispatchCompute(GLuint, GLuint, GLuint) { ADD_FAILURE() << "dispatched a failed program"; }

    // Replaces just the entries listed here. If the tested path starts to call another GL
    // function, it needs a fake here too.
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
    // The caps are global to the process, so they are copied before the compute flag is forced on
    // and put back in TearDown.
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

// A program that compiles but does not link must be deleted at once and come back as an invalid
// handle, which later calls accept without touching GL.
TEST_F(ComputeNoGLTest, AFailedLinkGivesNoProgram)
{
    FailingLinkDriver::Install(m_Device.GetFunctions());
    FailingLinkDriver::Deleted() = 0;
    LogCapture log;
    const uint8_t source[] = "#version 430\nvoid main() {}\n";
    // Here the size includes the terminating zero, unlike in the fixture's Compile.
    ComputeProgramHandle handle = m_Device.CreateComputeProgram(source, sizeof(source));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
    EXPECT_EQ(FailingLinkDriver::Deleted(), 1) << "the program is deleted once";
    // The fake glDispatchCompute fails the test if this call gets through to it.
    m_Device.DispatchComputeProgram(handle, 1, 1, 1);
    m_Device.DestroyComputeProgram(handle);
    // Still 1: destroying the invalid handle deleted nothing more.
    EXPECT_EQ(FailingLinkDriver::Deleted(), 1);
}

TEST_F(ComputeNoGLTest, RandomWriteSlotsHoldOneIdEachWithinEight)
{
    LogCapture log;
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget());
    // Valid slots run from 0 to 7, so 8 and -1 are the nearest indices outside on either side.
    // Each logs once and leaves the table as it was.
    m_Device.SetRandomWriteTargetTexture(8, 40);
    m_Device.SetRandomWriteTargetBuffer(-1, 41);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget()) << "nothing changed";

    // The last valid slot, set while all lower ones are empty, must already count as active.
    m_Device.SetRandomWriteTargetTexture(7, 42);
    EXPECT_TRUE(m_Device.HasActiveRandomWriteTarget());
    m_Device.SetRandomWriteTargetTexture(2, 43);
    // Puts a buffer in the slot that just took a texture. One clear then has to empty both slot 2
    // and slot 7.
    m_Device.SetRandomWriteTargetBuffer(2, 44);
    m_Device.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device.HasActiveRandomWriteTarget());
    // The valid indices added no messages to the two from above.
    EXPECT_EQ(log.Count(), 2u);
}

// With the cap off, each creation call must come back without making anything, as this device has
// no GL behind it.
TEST_F(ComputeNoGLTest, WithoutComputeNothingIsMade)
{
    GetGraphicsCaps().hasComputeShaders = false;
    const uint8_t source[] = "void main() {}";
    EXPECT_FALSE(m_Device.CreateComputeProgram(source, sizeof(source)).IsValid());
    m_Device.CreateComputeBuffer(3, 4, 4, 0);
    EXPECT_EQ(m_Device.FindComputeBuffer(3), nullptr);
    const uint32_t sizes[2] = {16, 32};
    // Starts at 7 so that the zeros below prove the ids were written, not left alone.
    ComputeConstantBufferID buffers[2] = {7, 7};
    m_Device.CreateComputeConstantBuffers(2, sizes, buffers);
    EXPECT_EQ(buffers[0], 0u);
    EXPECT_EQ(buffers[1], 0u);
}

// Checks that the kind of barrier follows the kind of access: a readback reads through the
// framebuffer, while a grab updates the texture's storage.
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
    // The 16 is the length of a row in bytes: 4 pixels of 4 bytes.
    ImageReference read(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(read, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_FRAMEBUFFER_BARRIER_BIT});
    ASSERT_TRUE(m_Device->ReadbackImage(read, 0, 0, 4, 4, 0, 0));
    // The first readback already waited for the dispatch, so the second adds nothing.
    EXPECT_EQ(m_Barriers.size(), 1u);

    // A grab into it waits for the write before replacing its texels.
    Fill(image->textureID, green);
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    // Drops what the refill and the change of target issued, so that only the grabs are counted.
    m_Barriers.clear();
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(image), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{GL_TEXTURE_UPDATE_BARRIER_BIT});
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(image), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(m_Barriers.size(), 1u);
}

namespace
{
// Writes the draw arguments: 3 vertices, 1 instance, from vertex 0.
const char kWriteDrawArgs[] = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Args { uint args[]; };
void main()
{
    args[0] = 3u;
    args[1] = 1u;
    args[2] = 0u;
    args[3] = 0u;
}
)";

// A full-target triangle in one colour.
const char kSolid[] = R"(#version 150
#ifdef VERTEX
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
out vec4 color;
void main()
{
    color = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";

// Stores a loose uniform of each base type and a matrix into a buffer.
const char kStoreUniforms[] = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 2) buffer Out { uint values[]; };
uniform uint value;
uniform ivec2 pair;
uniform vec4 colour;
uniform mat2 matrix;
void main()
{
    values[0] = value;
    values[1] = uint(pair.x + pair.y);
    values[2] = uint(colour.z);
    values[3] = uint(matrix[1][0]);
}
)";

// Finds a parameter by its exact name, or returns null. The pointer leads into the caller's list,
// so it is good only while that list stays unchanged.
const ComputeParameter* FindParam(const ComputeParameterList& list, const char* name)
{
    for (const ComputeParameter& param : list)
        if (param.name == name)
            return &param;
    return nullptr;
}
} // namespace

// The GPU supplies its own vertex count here: the dispatch writes 3, 1, 0, 0 and the draw takes
// its arguments from that buffer.
TEST_F(ComputeGLESTest, AnIndirectDrawDrawsWhatADispatchWroteIntoItsArguments)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kWriteDrawArgs);
    ASSERT_TRUE(m_Compute.IsValid());
    const ComputeBufferID args = m_Device->CreateComputeBufferID();
    // Four 4-byte values, 16 bytes in all, which is the size of one non-indexed indirect draw
    // command. The flag makes the buffer usable as draw arguments.
    m_Device->CreateComputeBuffer(args, 4, 4, kComputeBufferIndirectArgsGLES);
    const ComputeResourceBindingGLES output = {args, 0, -1, -1};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    m_Device->DispatchComputeProgram(m_Compute, 1, 1, 1);

    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    const float clear[4] = {0, 0, 0, 1};
    // Opaque black, so that both a missing draw and the magenta triangle can be told from it.
    m_Device->ClearBoundTarget(1, clear, 1.0f, 0);
    CreateGpuProgramOutput output2;
    GpuProgram* solid = m_Device->CreateGpuProgram(kShaderGpuProgramGLCore32, kSolid, output2);
    GpuProgram* programs[kGfxStageCount] = {};
    programs[kGfxStageVertex] = solid;
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    m_Barriers.clear();

    // An id without a buffer draws nothing and issues nothing.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args + 1000, 0);
    // Still the clear colour after the draw with the unknown id.
    EXPECT_EQ(ReadPixel(1, 2), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_TRUE(m_Barriers.empty());

    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args, 0);
    EXPECT_EQ(ReadPixel(1, 2), (std::vector<uint8_t>{255, 0, 255, 255})) << "the counted vertices were drawn";
    ASSERT_EQ(m_Barriers.size(), 1u);
    // Tests the one bit, since the same call may carry others.
    EXPECT_TRUE(m_Barriers[0] & GL_COMMAND_BARRIER_BIT) << "the arguments wait for the dispatch's writes";
    GLint bound = 0;
    m_GL->glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), m_Device->FindComputeBuffer(args)->buffer->GetName());

    // This program is not one of the fixture's, so the test frees it and both parts of its output
    // itself.
    m_Device->DestroyGpuProgram(solid);
    QUELT_DELETE(output2.parameters, kMemShader);
    QUELT_DELETE(output2.channelAssigns, kMemShader);
    m_Device->DestroyComputeBuffer(args);
}

// Takes a kernel from reflection to results: the lists are filled from the linked program, each
// uniform is set through its reflected entry, and the shader copies the values into a buffer for
// checking.
TEST_F(ComputeGLESTest, AKernelsLooseUniformsAreFoundSetAndWritten)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kStoreUniforms);
    ASSERT_TRUE(m_Compute.IsValid());
    ComputeProgramKernel kernel;
    // An entry the program does not have, planted to show that a first resolve empties the lists
    // before filling them.
    kernel.textures.push_back({"stale", 3, 2, -1});
    ComputeConstantBufferList constantBuffers;
    ComputeParameterList uniforms;
    m_Device->ResolveComputeProgramResources(m_Compute, kernel, &constantBuffers, &uniforms, false);
    EXPECT_TRUE(kernel.textures.empty()) << "an unresolved kernel's lists start empty";
    ASSERT_EQ(kernel.buffers.size(), 1u);
    EXPECT_EQ(kernel.buffers[0].name, "Out");
    EXPECT_EQ(kernel.buffers[0].binding, 2);
    EXPECT_EQ(kernel.buffers[0].kind, 4);
    // Only the four loose uniforms count; the storage block is listed with the kernel's buffers.
    EXPECT_EQ(uniforms.size(), 4u);
    const ComputeParameter* value = FindParam(uniforms, "value");
    const ComputeParameter* pair = FindParam(uniforms, "pair");
    const ComputeParameter* colour = FindParam(uniforms, "colour");
    const ComputeParameter* matrix = FindParam(uniforms, "matrix");
    ASSERT_TRUE(value && pair && colour && matrix);
    // In these lists a float is type 0, an int 1 and a uint 2, as the checks for colour, pair and
    // value show.
    EXPECT_EQ(value->type, 2);
    EXPECT_EQ(pair->type, 1);
    EXPECT_EQ(pair->columnCount, 2);
    EXPECT_EQ(colour->type, 0);
    EXPECT_EQ(matrix->rowCount, 2);
    EXPECT_EQ(matrix->columnCount, 2);

    const uint32_t seven = 7;
    const int32_t two[2] = {20, 22};
    const float rgba[4] = {0, 0, 9, 0};
    // Column by column, as GLSL stores a matrix: index 2 is column 1, row 0, so matrix[1][0] reads
    // 5.
    const float m[4] = {0, 0, 5, 0};
    m_Device->SetComputeUniform(m_Compute, *value, 4, &seven);
    m_Device->SetComputeUniform(m_Compute, *pair, 8, two);
    m_Device->SetComputeUniform(m_Compute, *colour, 16, rgba);
    m_Device->SetComputeUniform(m_Compute, *matrix, 16, m);
    const ComputeBufferID id = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(id, 4, 4, 0);
    const ComputeResourceBindingGLES output = {id, 2, -1, -1};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    m_Device->DispatchComputeProgram(m_Compute, 1, 1, 1);
    std::vector<uint32_t> values(4, 0);
    m_Device->GetComputeBufferData(id, values.data(), 16);
    // The shader's four results: 7 as set, 20 + 22 = 42, the z component 9, and the matrix element
    // 5.
    EXPECT_EQ(values, (std::vector<uint32_t>{7, 42, 9, 5}));

    // Resolved again, a buffer the program no longer has leaves the kernel.
    kernel.buffers.push_back({"Gone", 5, 4});
    // With the last argument true the kernel's existing entries are checked against the program:
    // "Out" stays and "Gone" is dropped. The uniform list may be null when it is not wanted.
    m_Device->ResolveComputeProgramResources(m_Compute, kernel, &constantBuffers, nullptr, true);
    ASSERT_EQ(kernel.buffers.size(), 1u);
    EXPECT_EQ(kernel.buffers[0].name, "Out");
    m_Device->DestroyComputeBuffer(id);
}

// The size is given in bytes, so 20 bytes are five floats for a vec4 and 12 bytes are three. The
// surplus is cut off, but a short value is refused whole rather than set in part.
TEST_F(ComputeGLESTest, AUniformWithTooManyValuesTakesWhatItHoldsAndOneWithTooFewIsNotSet)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeComputeDevice());
    m_Compute = Compile(kStoreUniforms);
    ASSERT_TRUE(m_Compute.IsValid());
    ComputeProgramKernel kernel;
    ComputeParameterList uniforms;
    m_Device->ResolveComputeProgramResources(m_Compute, kernel, nullptr, &uniforms, false);
    const ComputeParameter* colour = FindParam(uniforms, "colour");
    ASSERT_NE(colour, nullptr);
    // The GL name, needed to read the uniform back from the driver rather than from the device's
    // own records.
    const GLuint program = reinterpret_cast<const ComputeProgramGLES*>(uintptr_t(m_Compute.object))->program;
    const float five[5] = {1, 2, 3, 4, 5};
    const float three[3] = {6, 7, 8};
    float read[4] = {};
    const auto getUniform = GLEntry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
    {
        LogCapture log;
        m_Device->SetComputeUniform(m_Compute, *colour, 20, five);
        EXPECT_TRUE(log.Contains("ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. "
                                 "The excess data is being discarded."));
        getUniform(program, colour->location, read);
        EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1, 2, 3, 4}));
    }
    {
        // A fresh capture, so the single entry expected below cannot be the message of the first
        // case.
        LogCapture log;
        m_Device->SetComputeUniform(m_Compute, *colour, 12, three);
        EXPECT_TRUE(log.Contains("ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. "
                                 "Could not set uniform."));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        getUniform(program, colour->location, read);
        // The values of the first case are still there, so not even the three given floats were
        // written.
        EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1, 2, 3, 4})) << "nothing was set";
    }
}

// After a context loss the old GL names mean nothing, and a record that kept one could use or
// delete an unrelated object of the new context. The test fills each kind of record, loses the
// context, checks them all and then draws a frame.
TEST_F(ComputeGLESTest, ALostContextLeavesNoRecordWithAnOldNameAndTheNextFrameDraws)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeComputeDevice());
    // One record of every kind that holds a GL name.
    const ComputeBufferID buffer = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(buffer, 4, 4, 0);
    // Storage binding 1, with an atomic counter at binding 2 and byte offset 0. Binding it is what
    // makes counterBuffers[2] exist.
    const ComputeResourceBindingGLES counted = {buffer, 1, 2, 0};
    m_Device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &counted);
    const uint32_t sizes[1] = {64};
    ComputeConstantBufferID constants[1] = {};
    m_Device->CreateComputeConstantBuffers(1, sizes, constants);
    m_Device->RegisterConstantBuffer(3, 32);
    const TextureID texture = MakeImage();
    m_Device->SetTexture(TextureName(texture), kTexDim2D, 1, kSamplerBilinearClamp);
    // A reference to the live state, so the checks after the loss see what OnContextLost did to
    // it.
    const ComputeStateGLES& compute = m_Device->GetComputeState();
    ASSERT_NE(compute.counterBuffers[2], nullptr);
    ASSERT_EQ(compute.constantBuffers.size(), 1u);
    ASSERT_NE(m_Device->GetTextureUnits().samplers[kSamplerBilinearClamp], 0u);
    // Kept for comparison: after the loss slot 0 must no longer report this name.
    const GLuint oldUniform = m_Device->GetUniformBuffers().GetBufferName(0);

    m_Device->OnContextLost();

    // Each flag is worked out while the table is built, so it has to come after OnContextLost. The
    // text names the kind in the failure message.
    const struct
    {
        const char* kind;
        bool holdsOldName;
    } records[] = {
        {"compute buffer", m_Device->FindComputeBuffer(buffer) != nullptr},
        {"atomic counter buffer", compute.counterBuffers[2] != nullptr},
        {"compute constant buffer", !compute.constantBuffers.empty()},
        {"sampler object", m_Device->GetTextureUnits().samplers[kSamplerBilinearClamp] != 0},
        {"texture unit", m_Device->GetTextureUnits().units[1].name != 0},
        {"texture", FindTextureRecordGLES(texture)->name == TextureName(texture) && TextureName(texture) != 0},
        {"uniform buffer", m_Device->GetUniformBuffers().GetBufferName(0) == oldUniform},
        {"pooled buffer", BufferPoolGLES::Get().GetInFlightCount() != 0},
    };
    // EXPECT lets the loop go on, so one run reports every kind that kept an old name.
    for (const auto& record : records)
        EXPECT_FALSE(record.holdsOldName) << record.kind;
    // Later calls with the old ids are ignored.
    m_Device->SetComputeBufferData(buffer, sizes, 4);
    m_Device->DestroyComputeBuffer(buffer);
    m_Device->DestroyComputeConstantBuffers(1, constants);

    // The next frame draws.
    m_Device->BeginFrame();
    RenderSurfaceGLES* target = MakeColor(4, 4);
    m_Device->SetRenderTargets(Setup({target}));
    const float clear[4] = {0, 1, 0, 1};
    m_Device->ClearBoundTarget(1, clear, 1.0f, 0);
    CreateGpuProgramOutput output;
    GpuProgram* solid = m_Device->CreateGpuProgram(kShaderGpuProgramGLCore32, kSolid, output);
    GpuProgram* programs[kGfxStageCount] = {};
    programs[kGfxStageVertex] = solid;
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Magenta over the green clear: the program made after the loss really drew.
    EXPECT_EQ(ReadPixel(1, 2), (std::vector<uint8_t>{255, 0, 255, 255}));
    m_Device->EndFrame();
    m_Device->DestroyGpuProgram(solid);
    QUELT_DELETE(output.parameters, kMemShader);
    QUELT_DELETE(output.channelAssigns, kMemShader);
}

namespace
{
// The compute shader asset and buffers as scripts use them, on the real
// OpenGL Core device: a kernel read back from the program doubles 4096
// integers in place.
const char kDoubleScaled[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 3) buffer Values { int values[]; };
uniform int _Factor;
void main()
{
    values[gl_GlobalInvocationID.x] *= _Factor;
}
)";

// Goes through the script-facing classes instead of the device calls. Kernel lookup, parameters by
// name and the dispatch must together find binding 3 and _Factor from the program itself.
TEST_F(ComputeGLESTest, AComputeShaderAssetDoublesFourThousandIntegers)
{
    ASSERT_TRUE(MakeComputeDevice());
    EnsureObjectModelForTests();
    // The shader and buffer classes take no device argument; within this scope the test's device
    // is the main one.
    ScopedMainGfxDevice main(*m_Device);
    ComputeShader* shader = static_cast<ComputeShader*>(
        Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ComputeShaderVariant variant;
    // Renderer and level are taken to match the running device, so that the variant suits it.
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = int(GetGraphicsCaps().glLevel);
    ComputeShaderKernel kernel;
    kernel.name.name.Init("CSDouble");
    // sizeof keeps the terminating zero at the end of the kernel's code.
    kernel.code.assign(kDoubleScaled, kDoubleScaled + sizeof(kDoubleScaled));
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    // Comes after the variant is in place, since waking the asset is what puts its contents to
    // use.
    shader->AwakeFromLoad(kAwakeCreatedFromCode);

    const int index = shader->FindKernel(ShaderLang::FastPropertyName("CSDouble"));
    ASSERT_EQ(index, 0);
    {
        // The inner block ends the buffer's life before the shader is destroyed and while the
        // device is still the main one.
        ComputeBuffer buffer(4096, 4, 0);
        std::vector<int32_t> values(4096);
        // Runs from -2000 to 2095, so negative numbers are doubled too.
        for (int i = 0; i < 4096; ++i)
            values[size_t(i)] = i - 2000;
        buffer.SetData(values.data(), values.size() * 4);
        shader->SetBufferParam(index, ShaderLang::FastPropertyName("Values"), buffer.GetBufferID());
        const int32_t factor = 2;
        shader->SetValueParam(ShaderLang::FastPropertyName("_Factor"), 4, &factor);
        // 4096 / 64 = 64 groups of 64 invocations, one per integer.
        shader->Dispatch(index, 4096 / 64, 1, 1);
        std::vector<int32_t> doubled(4096, 0);
        buffer.GetData(doubled.data(), doubled.size() * 4);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(doubled[size_t(i)], 2 * (i - 2000)) << i;
    }
    DestroySingleObject(shader);
}
} // namespace
