/*
 * Exercises the legacy OpenGL device against a real context by issuing device calls and then
 * reading pixels, GL state or the device's own caches back. The fixture makes a fresh device and
 * an 8x8 colour and depth-stencil framebuffer, which the draw tests fill and sample through Pixel.
 * Several tests change GL behind the device's back or invalidate it, to pin down when cached state
 * may be trusted and when it must be applied again. The last test needs no context: it checks
 * which operations the device class still inherits from its base.
 */
#include <GL/glew.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gfx_device_gl_tests
{
// Tightly laid out as two 4-byte floats and four colour bytes, 12 bytes in all. The colour
// therefore starts at byte 8, and the channel layout and stream stride of the quad test depend on
// that.
struct Vertex
{
    float x, y;
    uint8_t r, g, b, a;
};

class GfxDeviceGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since the GL entry points and the context are needed by
        // everything below. Without WGL the method returns early and m_Device stays null, which is
        // why the tests skip before touching it.
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        // Whatever device creation prints is swallowed, so it does not mix with the test output.
        // The capture is ended before the assertion, so a failed creation still restores stdout.
        testing::internal::CaptureStdout();
        m_Device.reset(CreateGfxDeviceGL());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Device, nullptr);
        // Draw into a framebuffer made here, bound behind the device's
        // back-buffer binding.
        glGenFramebuffersEXT(1, &m_Framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_Framebuffer);
        glGenRenderbuffersEXT(1, &m_Color);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_Color);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 8, 8);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_Color);
        // One packed renderbuffer serves both depth and stencil, so the same name is attached
        // twice below. It needs the same 8x8 size as the colour buffer for the framebuffer to be
        // complete.
        glGenRenderbuffersEXT(1, &m_DepthStencil);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_DepthStencil);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, 8, 8);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_DepthStencil);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     m_DepthStencil);
        ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        // The viewport matches the renderbuffers, so one pixel spans 2 / 8 = 0.25 in clip space.
        // The pixel positions expected by the draw tests follow from this.
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
    }
    void TearDown() override
    {
        // A null device means SetUp stopped before creating any GL objects, so there is nothing to
        // delete. Otherwise the objects and the device go first, while the context still exists,
        // and the base class tears down last.
        if (m_Device != nullptr)
        {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            glDeleteRenderbuffersEXT(1, &m_Color);
            glDeleteRenderbuffersEXT(1, &m_DepthStencil);
            glDeleteFramebuffersEXT(1, &m_Framebuffer);
            m_Device.reset();
        }
        ContextGLTest::TearDown();
    }
    // Reads one pixel of the bound framebuffer, counted from the lower left corner, and packs it
    // with red in the top byte and alpha in the lowest. Opaque blue (0, 0, 255, 255) becomes
    // 0x0000FFFF. The casts to uint32_t keep a red of 255 shifted by 24 from overflowing a signed
    // int.
    uint32_t Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
    // Owns the device through its own deleter, so it must be released by reset rather than by a
    // plain delete.
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> m_Device;
    GLuint m_Framebuffer = 0, m_Color = 0, m_DepthStencil = 0;
};

TEST_F(GfxDeviceGLTest, IsTheLegacyRendererAtLevelFive)
{
    SKIP_WITHOUT_GL();
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGL);
    EXPECT_EQ(m_Device->GetDeviceLevelGL(), 5);
    EXPECT_TRUE(m_Device->IsThreadable());
    // GL keeps an error until it is read, so this also reports one left behind by earlier calls in
    // SetUp, not just by the queries above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTest, DrawsAStencilledQuadFromADynamicBufferWrittenThroughTheDevice)
{
    SKIP_WITHOUT_GL();
    // Clearing stencil to 0 and colour to blue gives both a known start: the green pixels and the
    // stencil value 3 found later can then come only from the draw.
    m_Device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(Pixel(3, 3), 0x0000FFFFu);

    // State objects are interned: equal descriptors give the same handle.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 0;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = 2;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    // The 3 is the stencil reference. The pass operation chosen above writes it where the quad is
    // drawn, which the stencil read at the end confirms.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3);
    GfxDepthState depth;
    depth.depthFunc = 4;
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));

    // Two triangles split along the diagonal from lower left to upper right, together covering the
    // whole of clip space.
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    GfxBuffer* vertices = m_Device->CreateVertexBuffer();
    // Gives the buffer its size, 6 * 12 = 72 bytes, with no source data. The contents arrive
    // through the write pair below, which is the path under test.
    m_Device->UpdateBuffer(vertices, kGfxBufferUsageDynamic, 0, 6 * sizeof(Vertex), nullptr, 0);
    void* mapped = m_Device->BeginBufferWrite(vertices, 0, 6 * sizeof(Vertex));
    ASSERT_NE(mapped, nullptr);
    std::vector<Vertex> data;
    for (const auto& corner : corners)
        data.push_back({corner[0], corner[1], 0, 255, 0, 255});
    std::memcpy(mapped, data.data(), data.size() * sizeof(Vertex));
    // The mapped pointer must not be used after this call. The byte count passed is what was
    // really written, here the full 72 bytes.
    m_Device->EndBufferWrite(vertices, data.size() * sizeof(Vertex));

    ChannelLayout layout;
    // Channels that are not filled in have to read as zero, so the whole layout is cleared before
    // two of its entries are set.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    // Declarations are cached by layout: asking twice with equal contents must return the same
    // pointer, not a second object.
    EXPECT_EQ(m_Device->GetVertexDeclaration(layout), declaration);
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, kVertexInputVertex);
    assigns.Bind(kShaderChannelColor, kVertexInputColor);
    VertexStreamSource stream{vertices, sizeof(Vertex)};
    DrawBuffersRange range;
    range.vertexCount = 6;
    // Resets the counters so that they cover this one draw: 6 vertices as a triangle list make 2
    // primitives.
    m_Device->GetFrameStats().ResetFrame();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, assigns);
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawCalls, 1);
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawPrimitives, 2);
    // The two samples lie on opposite sides of the diagonal, (1, 6) in the upper left triangle and
    // (6, 1) in the lower right one, so a missing triangle would leave one of them blue.
    EXPECT_EQ(Pixel(1, 6), 0x00FF00FFu);
    EXPECT_EQ(Pixel(6, 1), 0x00FF00FFu);
    GLint stencilValue = -1;
    glReadPixels(4, 4, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencilValue);
    EXPECT_EQ(stencilValue, 3);

    m_Device->DeleteBuffer(vertices);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTest, InvalidationForgetsTheAppliedStates)
{
    SKIP_WITHOUT_GL();
    DeviceBlendState* blend = m_Device->CreateBlendState(GfxBlendState());
    m_Device->SetBlendState(blend);
    // A non-null current blend is what lets the device treat a repeated set of the same object as
    // already applied. The steps below depend on that record existing first.
    EXPECT_NE(m_Device->GetRenderStateGL().CurrentBlend(), nullptr);
    // Outside code changes GL; after invalidation the same object applies.
    glEnable(GL_BLEND);
    // Drops the record of the applied blend state. Without it the next SetBlendState would see the
    // same object and could leave GL_BLEND enabled.
    m_Device->InvalidateState();
    EXPECT_EQ(m_Device->GetRenderStateGL().CurrentBlend(), nullptr);
    m_Device->SetBlendState(blend);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // After invalidation the array buffer binding is known to be 0. That differs from a context
    // switch, which leaves it at -1 for unknown.
    EXPECT_EQ(m_Device->GetBufferBindingsGL().arrayBuffer, 0);

    // The base invalidation drops a forced cull mode, and so does the
    // applied state: the raster state's own mode applies again.
    m_Device->SetForceCullMode(1);
    GfxRasterState none;
    none.cullMode = 0;
    // The state itself asks for no culling, yet GL_CULL_FACE ends up enabled, because the forced
    // mode overrides the state's own mode while it is in effect.
    m_Device->SetRasterState(m_Device->CreateRasterState(none));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    m_Device->InvalidateState();
    // An equal descriptor yields the same interned handle as before, so this set takes effect only
    // because the invalidation also forgot the applied raster state.
    m_Device->SetRasterState(m_Device->CreateRasterState(none));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GfxDeviceGLTest, ScissorIsSwitchedOnOnceAndOff)
{
    SKIP_WITHOUT_GL();
    m_Device->SetScissorRect(RectT<int>(1, 2, 3, 4));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The rectangle is x, y, width, height, the same order as GL_SCISSOR_BOX, so checking the
    // first and last entries catches a swap to corner coordinates.
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[3], 4);
    m_Device->DisableScissor();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

TEST_F(GfxDeviceGLTest, TexturesBindThroughTheUnitCache)
{
    SKIP_WITHOUT_GL();
    // The id map translates a TextureID to its GL record, so it has to exist before the upload and
    // outlive the last lookup below.
    CreateTextureIdMap();
    // Four RGBA texels of a 2x2 image, 4 * 4 = 16 bytes: red, green, blue and white.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureID id(21);
    m_Device->UploadTexture2D(id, kTexDim2D, pixels, sizeof(pixels), 2, 2, kTexFormatRGBA32, 1, 2, 0, 0);
    m_Device->SetTextureParams(id, kTexDim2D, 0, 1, 1, 0.0f, false, 0, 1);
    const TextureRecordGL* record = FindTextureRecordGL(id);
    ASSERT_NE(record, nullptr);
    const int name = static_cast<int>(record->name);
    // Uploading binds the texture on unit 0 and leaves it there, and the cache has to reflect that
    // binding.
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(0), name);

    // Unknown ids are skipped; the known one lands on its unit.
    const GfxTextureBinding bindings[] = {{3, 3, id}, {4, 4, TextureID(999)}};
    m_Device->SetTextures(0, 2, bindings);
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(3), name);
    // A cached name of -1 means that nothing is known to be bound on the unit. The unknown id must
    // neither bind a texture nor alter this entry.
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(4), -1);
    GLint bound = 0, unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // Unit 3 is still the active one, which shows that the skipped binding did not even switch to
    // unit 4. It also makes the two queries below refer to the texture on unit 3.
    EXPECT_EQ(unit, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, name);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2);

    // Deleting forgets the name on every unit, so a new texture given the
    // same GL name is bound again.
    m_Device->DeleteTexture(id);
    EXPECT_EQ(FindTextureRecordGL(id), nullptr);
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(0), -1);
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(3), -1);
    // The binding still names the deleted id, which now has no record, so it is skipped like the
    // unknown id above and unit 3 stays at -1.
    m_Device->SetTextures(0, 1, bindings);
    EXPECT_EQ(m_Device->GetCachedTextureNameGL(3), -1);
    DestroyTextureIdMap();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Both stages share one source, and each section has its own main, so a compile may see only one
// of them. _Tint is fed from the value stream, while _Object2World comes from the world matrix
// held by the device.
const char kTintProgram[] = "#version 120\n"
                            "#ifdef VERTEX\n"
                            "uniform mat4 _Object2World;\n"
                            "void main() { gl_Position = _Object2World * gl_Vertex; }\n"
                            "#endif\n"
                            "#ifdef FRAGMENT\n"
                            "uniform vec4 _Tint;\n"
                            "void main() { gl_FragColor = _Tint; }\n"
                            "#endif\n";

TEST_F(GfxDeviceGLTest, AProgramDrawsWithItsValuesAndTheWorldMatrixOfTheDraw)
{
    SKIP_WITHOUT_GL();
    GpuProgramParameters* parameters = new GpuProgramParameters();
    ChannelAssigns channels;
    GlslGpuProgramGL* program = QUELT_NEW(GlslGpuProgramGL, kMemGfxDevice)(kTintProgram, *parameters, channels);
    // Building the program makes it current in GL without the device knowing, because its uniforms
    // are read and its samplers set that way. The device must drop its idea of the current program
    // before it is used again.
    m_Device->ForgetCurrentProgramGL();
    ASSERT_TRUE(program->IsSupported());
    // The parameters are made ready after the program has added its uniforms to them and before
    // they are searched by name.
    parameters->MakeReady();
    const GpuProgramParameters::ValueParameter* tint = parameters->FindParam(ShaderLang::FastPropertyName("_Tint"));
    ASSERT_NE(tint, nullptr);
    // The value stream: index and four floats, the end, no textures.
    std::vector<uint8_t> stream(4 + 16 + 4 + 4);
    // The stream identifies a value by its position in the value parameter array, not by its GL
    // location, hence the pointer difference. The end marker is -1, at byte 4 + 16 = 20, and the
    // texture count follows at byte 24.
    const int32_t index = int32_t(tint - parameters->GetValueParams().data()), end = -1, textures = 0;
    const float red[4] = {1, 0, 0, 1};
    std::memcpy(&stream[0], &index, 4);
    std::memcpy(&stream[4], red, 16);
    std::memcpy(&stream[20], &end, 4);
    std::memcpy(&stream[24], &textures, 4);
    GpuProgram* programs[kGfxStageCount] = {};
    const GpuProgramParameters* params[kGfxStageCount] = {};
    const uint8_t* buffers[kGfxStageCount] = {};
    // The linked program contains both stages but is handed over in the vertex slot alone,
    // together with its parameters and values. The fragment uniform _Tint therefore travels with
    // the vertex stage.
    programs[kGfxStageVertex] = program;
    params[kGfxStageVertex] = parameters;
    buffers[kGfxStageVertex] = stream.data();
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kGfxStageVertex));
    EXPECT_FALSE(m_Device->IsShaderActive(kGfxStageGeometry));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program->GetProgramName());

    // Only colour is cleared here, so the depth contents are undefined and the result must not
    // depend on them.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    GfxDepthState noDepth;
    noDepth.depthFunc = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(noDepth));
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
    Matrix4x4f half;
    half.SetIdentity();
    half.Get(0, 0) = half.Get(1, 1) = 0.5f;
    // Set after the program was made current, so the matrix has to reach the uniform when the draw
    // happens, not when the shaders are set.
    m_Device->SetWorldMatrix(half);

    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    GfxBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof(corners), corners, 0);
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, kVertexInputVertex);
    VertexStreamSource source{vertices, 8};
    DrawBuffersRange range;
    range.vertexCount = 6;
    m_Device->DrawBuffers(nullptr, &source, 1, &range, 1, m_Device->GetVertexDeclaration(layout), assigns);
    // Scaled by 0.5 the quad spans -0.5 to 0.5, which is pixels 2 to 5 of 8. Pixels 3 and 4 are
    // therefore tinted red, while the corners 0 and 7 keep the blue of the clear.
    EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(0, 0), 0x0000FFFFu);
    EXPECT_EQ(Pixel(7, 7), 0x0000FFFFu);

    // Destroying the current program forgets it; no program unbinds.
    m_Device->DestroyGpuProgram(program);
    EXPECT_FALSE(m_Device->IsShaderActive(kGfxStageVertex));
    m_Device->SetShadersThreadable(nullptr, nullptr, nullptr);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    m_Device->DeleteBuffer(vertices);
    // The program received the parameters by reference and does not free them, so the test deletes
    // them once the program is gone and the shaders are unset.
    delete parameters;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTest, AContextSwitchLeavesNoProgramAndUnknownBufferBindings)
{
    SKIP_WITHOUT_GL();
    GfxBuffer* indices = m_Device->CreateIndexBuffer();
    const uint16_t data[3] = {0, 1, 2};
    m_Device->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(data), data, 0);
    // Updating an index buffer leaves its GL name in the element array binding, so there is a real
    // binding for the switch to forget.
    ASSERT_GT(m_Device->GetBufferBindingsGL().elementArrayBuffer, 0);
    m_Device->OnContextSwitch();
    // The cache says -1, unknown, although GL itself reports 0 below. An unknown value matches no
    // buffer name, so the next bind cannot be skipped.
    EXPECT_EQ(m_Device->GetBufferBindingsGL().arrayBuffer, -1);
    EXPECT_EQ(m_Device->GetBufferBindingsGL().elementArrayBuffer, -1);
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(m_Device->IsShaderActive(kGfxStageVertex));

    // Inside a frame the bindings stay known.
    m_Device->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(data), data, 0);
    m_Device->BeginFrame();
    m_Device->ResetBufferBindingCache();
    EXPECT_GT(m_Device->GetBufferBindingsGL().elementArrayBuffer, 0);
    m_Device->EndFrame();
    // The same call that kept the binding between BeginFrame and EndFrame drops it once the frame
    // is over.
    m_Device->ResetBufferBindingCache();
    EXPECT_EQ(m_Device->GetBufferBindingsGL().elementArrayBuffer, -1);
    m_Device->DeleteBuffer(indices);

    DynamicGeometryBuffer* dynamic = m_Device->CreateDynamicGeometryBuffer();
    EXPECT_NE(dynamic, nullptr);
    // The caller owns the dynamic geometry buffer and must delete it with the memory label it was
    // allocated under.
    QUELT_DELETE(dynamic, kMemGfxDevice);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Works on the class alone, with neither device nor context, so it runs even where the GL tests
// are skipped.
TEST(GfxDeviceGLOperations, OnlyTheOperationsOutsideTheDeviceKeepTheBaseBodies)
{
    const std::vector<const char*> inherited = FindInheritedBackEndOperations<GfxDeviceGL>();
    for (const char* own : {"Clear", "CreateBlendState", "SetBlendState", "SetStencilState", "SetWorldMatrix",
                            "SetViewMatrix", "SetProjectionMatrix", "SetViewport", "DrawBuffers", "BeforeDrawCall",
                            "SetTextures", "UploadTexture2D", "DeleteTexture"})
        EXPECT_EQ(std::find_if(inherited.begin(), inherited.end(),
                               [own](const char* name) { return std::strcmp(name, own) == 0; }),
                  inherited.end())
            << own;
    // What is left keeps the base behaviour on this device, and only that:
    // skinning, compute, random-write targets, object names, the default
    // formats, native pointers, thread ownership and the invalid state.
    std::string names;
    for (const char* name : inherited)
        names += std::string(name) + " ";
    // The comparison covers order as well as content, and each name is followed by a space, the
    // last included. Overriding one of these operations, or adding one to the base that the device
    // does not override, means changing this string.
    EXPECT_EQ(names, "RegisterConstantBuffer CreateGpuSkinningInfo DeleteGpuSkinningInfo UpdateSkinPoseBuffer "
                     "SkinOnGPU HandleInvalidState AcquireThreadOwnership ReleaseThreadOwnership SetTextureName "
                     "SetRenderSurfaceName SetBufferName SetGpuProgramName GetDefaultRTFormat GetDefaultHDRRTFormat "
                     "GetNativeTexturePointer SetComputeBufferData GetComputeBufferData CopyComputeBufferCount "
                     "SetRandomWriteTargetTexture SetRandomWriteTargetBuffer ClearRandomWriteTargets "
                     "HasActiveRandomWriteTarget CreateComputeProgram DestroyComputeProgram "
                     "ResolveComputeProgramResources CreateComputeConstantBuffers DestroyComputeConstantBuffers "
                     "CreateComputeBuffer DestroyComputeBuffer SetComputeUniform UpdateComputeConstantBuffers "
                     "UpdateComputeResources DispatchComputeProgram DrawNullGeometry DrawNullGeometryIndirect ");
}
} // namespace gfx_device_gl_tests
