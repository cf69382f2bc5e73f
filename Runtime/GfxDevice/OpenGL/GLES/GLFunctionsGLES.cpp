/*
 * Shadows the OpenGL context's state and issues the device's GL calls. Activate loads the entry
 * points, detects the caps and builds the translation tables; ResetStateCache then forces a known
 * state into GL and turns the cache on. From there the bind, enable and set methods compare
 * against the member fields and return early on a match, while the draw, clear and query methods
 * go straight to GL with whatever is bound. The delete methods also correct the cache, because GL
 * may hand out a deleted name again.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include "Compat/WGL/WGL.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/DebugOutputGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/CapsDetectionGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointsGLES.h"

#include <algorithm>
#include <cstring>

// Not an owner: Activate points it at the activated object, and that object's destructor clears
// it.
GLFunctionsGLES* gCurrentGLFunctions = nullptr;

namespace
{
// The buffer slots of the plain targets, as in the buffer-target table.
enum
{
    // These values index m_Buffers directly and must stay below kPlainBufferSlots (10), where the
    // uniform points begin.
    kSlotElementArray = 0,
    kSlotArray = 1,
    kSlotCopyWrite = 2,
    kSlotCopyRead = 3,
    kSlotDispatchIndirect = 6,
    kSlotDrawIndirect = 7,
    kSlotParameter = 8,
    kSlotQuery = 9,
};
// The device's program-state bits a new index buffer dirties.
const uint32_t kProgramStateDirtyBits = 0x7;
// Marks a name as unknown or already deleted. Zero can't serve for this, since binding 0 is a real
// GL state that the cache has to record.
const GLuint kUnknownName = GLuint(-1);

// Relies on the order of the level enum: every level from kGfxLevelCore32 upward counts as
// desktop.
bool IsDesktopLevel(GfxDeviceLevelGL level)
{
    return level >= kGfxLevelCore32;
}

// GL accepts only GL_PATCHES while a tessellation program is in use, so the flag overrides the
// topology. Otherwise values 0 to 5 index the table and anything else draws as triangles.
GLenum Primitive(GfxPrimitiveType topology, bool tessellation)
{
    if (tessellation)
        return GL_PATCHES;
    return topology >= 0 && topology < 6 ? kTopologyGLES[topology] : GL_TRIANGLES;
}
} // namespace

GLFunctionsGLES::GLFunctionsGLES() : m_EnumMap(new EnumMapGLES()), m_DebugHandler(new DebugHandlerGLES())
{
    // Until Activate builds the table each translation reads as 0.
    std::memset(m_EnumMap, 0, sizeof(EnumMapGLES));
    m_DebugHandler->functions = this;
    m_NativeContext = wglGetCurrentContext();
    m_Thread = std::this_thread::get_id();
    // m_TextureDims has no initializer in the class, so without this loop BindTexture would
    // compare against indeterminate values.
    for (TextureDimension& dimension : m_TextureDims)
        dimension = kTexDim2D;
}

GLFunctionsGLES::~GLFunctionsGLES()
{
    // Another object may have been activated since; its pointer must survive this one's
    // destruction.
    if (gCurrentGLFunctions == this)
        gCurrentGLFunctions = nullptr;
    delete m_EnumMap;
    delete m_DebugHandler;
}

// The order matters: detection calls GL through the entry points just loaded, and the enum map is
// built from the detected caps. The cache is not turned on here, so ResetStateCache has to follow
// before any call can be skipped.
void GLFunctionsGLES::Activate(const GLContextDefaultsGLES&, GfxDeviceLevelGL level, GLProcAddressFunc resolve)
{
    m_NativeContext = wglGetCurrentContext();
    m_Thread = std::this_thread::get_id();
    gCurrentGLFunctions = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.glLevel = level;
    m_Level = level;
    LoadGLEntryPoints(*this, level, resolve);
    // Detection may lower m_Level through SetLevel, so the enum map below is built from the member
    // and not from the level argument.
    DetectCaps(*this, caps, m_Level);
    BuildEnumMapGLES(*m_EnumMap, caps, m_Level);
    ProbeRenderTextureFormats(*this, caps);
    if (caps.gl.hasDebugOutput)
        SetupDebugOutputGLES(*this);
}

// Requires loaded entry points and detected caps, as both decide which steps run. Needed again
// whenever something outside this class has changed the context's state, because the cache can't
// notice that.
void GLFunctionsGLES::ResetStateCache(const GLContextDefaultsGLES& context)
{
    const GraphicsCapsGL& gl = GetGraphicsCaps().gl;
    m_NativeContext = wglGetCurrentContext();
    m_Thread = std::this_thread::get_id();
    // With the cache off, the setters below skip their comparison and still record what they set,
    // so GL and the fields agree at the end.
    m_CacheValid = false;
    m_EnabledCaps = 0;

    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (gl.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    // GL_MULTISAMPLE is a desktop enable; core OpenGL ES has no such switch, hence the level test
    // beside the cap.
    if (IsDesktopLevel(m_Level) && gl.hasMultisampleRenderbuffer)
        Enable(kGLCapMultisample);
    if (gl.hasSeamlessCubemap)
        Enable(kGLCapTextureCubeMapSeamless);

    // Depth, colour-mask and blend state have no field in this class, so these calls go to GL
    // directly and nothing here remembers them.
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(255);
    // SetStencilState ignores a null state, so a null record can't match and the first real state
    // after a reset is applied in full.
    m_StencilState = nullptr;
    m_StencilRef = -1;

    m_CullMode = -1;
    SetCullMode(kGLCullBack);
    glFrontFace(GL_CW);

    if (gl.hasPolygonMode && glPolygonMode)
    {
        Disable(kGLCapPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The texture and sampler arrays have 32 entries. A driver with 96 units gets units 0 to 31
    // reset, one with 16 gets 0 to 15.
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 32);
    if (gl.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    BindVertexBuffer(0);
    BindElementBuffer(0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (gl.hasQueryBuffer)
        BindBufferTarget(kSlotQuery, GL_QUERY_BUFFER, 0);
    if (gl.hasIndirectParameters)
        BindBufferTarget(kSlotParameter, GL_PARAMETER_BUFFER_ARB, 0);
    if (gl.hasDrawIndirect)
        BindDrawIndirectBuffer(0);
    if (gl.hasCopyBuffer)
    {
        BindBufferTarget(kSlotCopyRead, GL_COPY_READ_BUFFER, 0);
        BindBufferTarget(kSlotCopyWrite, GL_COPY_WRITE_BUFFER, 0);
    }
    // Bounded by both the driver's limit and the cache's slots: with 84 binding points only 0 to
    // 63 are reset, with 36 only 0 to 35.
    for (int point = 0; point < std::min(gl.maxUniformBufferBindings, int(kUniformSlots)); ++point)
    {
        m_Buffers[kUniformSlot0 + point] = kUnknownName;
        BindUniformBuffer(point, 0);
    }
    for (int point = 0; point < std::min(gl.transformFeedbackLevel, int(kTransformFeedbackSlots)); ++point)
    {
        m_Buffers[kTransformFeedbackSlot0 + point] = kUnknownName;
        BindTransformFeedbackBuffer(point, 0);
    }
    if (caps.hasComputeShaders)
    {
        for (int point = 0; point < std::min(gl.maxStorageBufferBindings, int(kShaderStorageSlots)); ++point)
        {
            m_Buffers[kShaderStorageSlot0 + point] = kUnknownName;
            BindShaderStorageBuffer(point, 0);
        }
        for (int point = 0; point < std::min(gl.maxAtomicCounterBufferBindings, int(kAtomicCounterSlots)); ++point)
        {
            m_Buffers[kAtomicCounterSlot0 + point] = kUnknownName;
            BindAtomicCounterBuffer(point, 0);
        }
        // Its target exists only with compute.
        BindBufferTarget(kSlotDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    // No real count is -1, so the next SetPatchVertices reaches GL.
    m_PatchVertices = -1;

    BindProgram(0, false);
    m_ActiveUnit = -1;
    // Counting down leaves unit 0 active when the loop ends. Only the 2D target of each unit is
    // set to 0.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        SetActiveTextureUnit(unit);
        BindTexture(0, kTexDim2D);
    }

    // OpenGL ES 2.0 has no GL_UNPACK_ROW_LENGTH, and setting it there would raise a GL error.
    if (IsDesktopLevel(m_Level) || m_Level >= kGfxLevelES3)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are taken as tightly packed. Three RGB8 pixels make a 9-byte row; under GL's default
    // alignment of 4 the driver would step 12 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    BindFramebuffer(0, context.defaultFramebuffer);
    BindFramebuffer(1, 0);
    if (gl.hasVertexArrayObjects)
        BindVertexArray(context.defaultVertexArray);

    for (int index = 0; index < std::min(gl.maxVertexAttribs, 32); ++index)
        glDisableVertexAttribArray(GLuint(index));
    m_EnabledAttribs = 0;
    std::memset(m_Attribs, 0, sizeof(m_Attribs));
    // A zeroed record would look like buffer 0 at offset 0 with stride 0, which a caller could ask
    // for. The unknown name keeps the first SetVertexAttrib from matching it.
    for (VertexAttrib& attrib : m_Attribs)
        attrib.buffer = kUnknownName;

    // Comes last: set any earlier, the steps after it could be skipped on the strength of stale
    // fields.
    m_CacheValid = true;
}

// Each capability is one bit of m_EnabledCaps, so kGLCapStencilTest (24) is bit 24. The bit is
// recorded even while the cache is off, which keeps IsEnabled in step with what was requested
// here.
void GLFunctionsGLES::Enable(GLCapabilityGLES capability)
{
    const uint64_t bit = uint64_t(1) << capability;
    if (Cached() && (m_EnabledCaps & bit))
        return;
    m_EnabledCaps |= bit;
    glEnable(kCapabilityGLES[capability]);
}

void GLFunctionsGLES::Disable(GLCapabilityGLES capability)
{
    const uint64_t bit = uint64_t(1) << capability;
    if (Cached() && !(m_EnabledCaps & bit))
        return;
    m_EnabledCaps &= ~bit;
    glDisable(kCapabilityGLES[capability]);
}

// Maps one engine mode onto two GL states, the enable and the face. Modes outside 0 to 2 are
// ignored and leave the current mode in place.
void GLFunctionsGLES::SetCullMode(int mode)
{
    if (mode < kGLCullOff || mode > kGLCullBack || (Cached() && mode == m_CullMode))
        return;
    m_CullMode = mode;
    if (mode == kGLCullOff)
    {
        // The face chosen earlier stays set in GL; that does no harm, as turning culling on again
        // sets the face first.
        Disable(kGLCapCullFace);
        return;
    }
    glCullFace(mode == kGLCullFront ? GL_FRONT : GL_BACK);
    Enable(kGLCapCullFace);
}

void GLFunctionsGLES::SetPatchVertices(int count)
{
    if (Cached() && count == m_PatchVertices)
        return;
    m_PatchVertices = count;
    // The entry point is null where the context has no tessellation; the count is then only
    // recorded.
    if (glPatchParameteri)
        glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLFunctionsGLES::SetActiveTextureUnit(int unit)
{
    if (Cached() && unit == m_ActiveUnit)
        return;
    m_ActiveUnit = unit;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

// Acts on the active unit, so SetActiveTextureUnit must come first. The cache keeps one name and
// dimension per unit, though GL keeps one binding per target.
void GLFunctionsGLES::BindTexture(GLuint name, TextureDimension dimension)
{
    // m_ActiveUnit is -1 until a unit is selected; record 0 is used then, matching GL's initial
    // active unit.
    const int unit = m_ActiveUnit >= 0 && m_ActiveUnit < 32 ? m_ActiveUnit : 0;
    // The dimension has to match too: name 0 on the 2D target and name 0 on the cube target are
    // different bindings.
    if (Cached() && m_Textures[unit] == name && m_TextureDims[unit] == dimension)
        return;
    m_Textures[unit] = name;
    m_TextureDims[unit] = dimension;
    glBindTexture(GetTextureTargetGLES(*m_EnumMap, dimension), name);
}

// Takes its unit as an argument and neither uses nor changes the active texture unit.
void GLFunctionsGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit < 0 || unit >= 32 || (Cached() && m_Samplers[unit] == sampler))
        return;
    m_Samplers[unit] = sampler;
    glBindSampler(GLuint(unit), sampler);
}

void GLFunctionsGLES::BindFramebuffer(int target, GLuint name)
{
    // Keeps the index inside the two-entry arrays: 0 is draw, 1 is read.
    target &= 1;
    if (Cached() && m_Framebuffer[target] == name)
        return;
    const GLenum glTarget = m_EnumMap->framebufferTarget[target];
    // One binding point for both: binding either binds the other.
    if (glTarget == GL_FRAMEBUFFER)
        m_Framebuffer[0] = m_Framebuffer[1] = name;
    else
        m_Framebuffer[target] = name;
    glBindFramebuffer(glTarget, name);
}

void GLFunctionsGLES::BindVertexArray(GLuint name)
{
    if (Cached() && m_Buffers[kVertexArraySlot] == name)
        return;
    m_Buffers[kVertexArraySlot] = name;
    glBindVertexArray(name);
}

GLuint GLFunctionsGLES::GenVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return name;
}

// GL reverts to vertex array 0 when the bound one is deleted, and the cache follows. Unlike the
// other delete methods this one leaves 0 in the caller's name.
void GLFunctionsGLES::DeleteVertexArray(GLuint& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    if (m_Buffers[kVertexArraySlot] == name)
        m_Buffers[kVertexArraySlot] = 0;
    glDeleteVertexArrays(1, &name);
    name = 0;
}

bool GLFunctionsGLES::IsVertexArray(GLuint name)
{
    return glIsVertexArray != nullptr && glIsVertexArray(name) == GL_TRUE;
}

void GLFunctionsGLES::BindBufferTarget(int slot, GLenum target, GLuint name)
{
    if (Cached() && m_Buffers[slot] == name)
        return;
    m_Buffers[slot] = name;
    glBindBuffer(target, name);
}

// Each indexed point has a slot of its own, so the same buffer can sit at several points. Uniform
// point 3 is slot 10 + 3 = 13; shader-storage point 2 is slot 78 + 2 = 80.
void GLFunctionsGLES::BindIndexedBuffer(int slot, GLenum target, int point, GLuint name)
{
    if (Cached() && m_Buffers[slot] == name)
        return;
    m_Buffers[slot] = name;
    glBindBufferBase(target, GLuint(point), name);
}

void GLFunctionsGLES::BindElementBuffer(GLuint name)
{
    // Set before the cache check, so the bits are raised even when the buffer is already bound.
    // They stay up until TakeDirtyProgramState collects them.
    m_DirtyProgramState |= kProgramStateDirtyBits;
    BindBufferTarget(kSlotElementArray, GL_ELEMENT_ARRAY_BUFFER, name);
}

void GLFunctionsGLES::BindVertexBuffer(GLuint name)
{
    BindBufferTarget(kSlotArray, GL_ARRAY_BUFFER, name);
}

void GLFunctionsGLES::BindDrawIndirectBuffer(GLuint name)
{
    BindBufferTarget(kSlotDrawIndirect, GL_DRAW_INDIRECT_BUFFER, name);
}

// A point outside the slots is ignored; letting it through would overwrite the slots of the next
// buffer kind. The three methods below guard their ranges the same way.
void GLFunctionsGLES::BindUniformBuffer(int point, GLuint name)
{
    if (point >= 0 && point < kUniformSlots)
        BindIndexedBuffer(kUniformSlot0 + point, GL_UNIFORM_BUFFER, point, name);
}

void GLFunctionsGLES::BindTransformFeedbackBuffer(int point, GLuint name)
{
    if (point >= 0 && point < kTransformFeedbackSlots)
        BindIndexedBuffer(kTransformFeedbackSlot0 + point, GL_TRANSFORM_FEEDBACK_BUFFER, point, name);
}

void GLFunctionsGLES::BindShaderStorageBuffer(int point, GLuint name)
{
    if (point >= 0 && point < kShaderStorageSlots)
        BindIndexedBuffer(kShaderStorageSlot0 + point, GL_SHADER_STORAGE_BUFFER, point, name);
}

void GLFunctionsGLES::BindAtomicCounterBuffer(int point, GLuint name)
{
    if (point >= 0 && point < kAtomicCounterSlots)
        BindIndexedBuffer(kAtomicCounterSlot0 + point, GL_ATOMIC_COUNTER_BUFFER, point, name);
}

void GLFunctionsGLES::BindProgram(GLuint name, bool hasTessellation)
{
    // Stored ahead of the early return because the draw methods read it to choose between
    // GL_PATCHES and the plain topology.
    m_ProgramHasTessellation = hasTessellation;
    if (Cached() && m_Program == name)
        return;
    m_Program = name;
    glUseProgram(name);
}

void GLFunctionsGLES::DeleteProgram(GLuint& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    if (m_Program == name)
    {
        // GL only flags a program for deletion while it is current. Unbinding it first lets the
        // deletion take effect, and the cache no longer names it.
        m_Program = 0;
        glUseProgram(0);
    }
    glDeleteProgram(name);
    name = kUnknownName;
}

void GLFunctionsGLES::DeleteShader(GLuint& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    glDeleteShader(name);
    name = kUnknownName;
}

// Enabling the array and setting its pointer are cached separately, so an attribute that was only
// disabled comes back with a single enable call. Index is limited to the 32 bits of
// m_EnabledAttribs.
void GLFunctionsGLES::SetVertexAttrib(int index, GLuint buffer, int kind, int componentCount, int vertexType,
                                      int stride, uintptr_t offset)
{
    if (index < 0 || index >= 32)
        return;
    const uint32_t bit = 1u << index;
    if (!Cached() || !(m_EnabledAttribs & bit))
    {
        m_EnabledAttribs |= bit;
        glEnableVertexAttribArray(GLuint(index));
    }
    const uint8_t packed = PackVertexAttribGLES(kind < 0 ? 0 : kind, componentCount, vertexType);
    VertexAttrib& cached = m_Attribs[index];
    // A match returns before the buffer bind, so callers can't count on GL_ARRAY_BUFFER being this
    // buffer afterwards.
    if (Cached() && cached.buffer == buffer && cached.offset == offset && cached.stride == stride &&
        cached.packed == packed)
        return;
    cached = {buffer, offset, stride, packed};
    // The glVertexAttrib*Pointer calls capture whatever is bound to GL_ARRAY_BUFFER, so the bind
    // has to precede them. The offset is then a byte position in that buffer, not a client
    // address.
    BindVertexBuffer(buffer);
    if (kind < 0)
        return;
    const GLenum type =
        vertexType >= 0 && vertexType < kGLESVertexTypeCount ? m_EnumMap->vertexType[vertexType] : GL_FLOAT;
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (kind == kGLVertexAttribFloat || kind == kGLVertexAttribNormalized)
        glVertexAttribPointer(GLuint(index), componentCount, type,
                              kind == kGLVertexAttribNormalized ? GL_TRUE : GL_FALSE, stride, pointer);
    else if (kind == kGLVertexAttribInteger)
        glVertexAttribIPointer(GLuint(index), componentCount, type, stride, pointer);
    else if (glVertexAttribLPointer)
        glVertexAttribLPointer(GLuint(index), componentCount, type, stride, pointer);
}

void GLFunctionsGLES::DisableVertexAttrib(int index)
{
    if (index < 0 || index >= 32)
        return;
    const uint32_t bit = 1u << index;
    if (Cached() && !(m_EnabledAttribs & bit))
        return;
    // The record in m_Attribs stays, since GL also keeps the pointer of a disabled array.
    m_EnabledAttribs &= ~bit;
    glDisableVertexAttribArray(GLuint(index));
}

void GLFunctionsGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    // States are compared by address, not by content. Editing a state object in place and setting
    // it again with the same reference changes nothing in GL.
    if (state == nullptr || (Cached() && state == m_StencilState && reference == m_StencilRef))
        return;
    m_StencilState = state;
    m_StencilRef = reference;
    if (state->enabled)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    // Values beyond the tables fall back to neutral settings: keep the stencil value, pass the
    // test.
    auto op = [](uint8_t value) { return value < 8 ? kStencilOperationGLES[value] : GL_KEEP; };
    auto func = [](uint8_t value) { return value < 9 ? kCompareFunctionGLES[value] : GL_ALWAYS; };
    if (GetGraphicsCaps().hasTwoSidedStencil)
    {
        glStencilFuncSeparate(GL_FRONT, func(state->frontFunction), reference, state->readMask);
        glStencilOpSeparate(GL_FRONT, op(state->frontFail), op(state->frontDepthFail), op(state->frontPass));
        glStencilFuncSeparate(GL_BACK, func(state->backFunction), reference, state->readMask);
        glStencilOpSeparate(GL_BACK, op(state->backFail), op(state->backDepthFail), op(state->backPass));
    }
    else
    {
        // Without two-sided support the front fields serve both faces and the back fields are
        // ignored.
        glStencilFunc(func(state->frontFunction), reference, state->readMask);
        glStencilOp(op(state->frontFail), op(state->frontDepthFail), op(state->frontPass));
    }
    glStencilMask(state->writeMask);
}

GLint GLFunctionsGLES::GetInteger(GLenum name)
{
    // GL leaves the output untouched when a query fails, so the caller gets 0. The extension loops
    // depend on this: a failed count means no iterations.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

const char* GLFunctionsGLES::GetString(int n)
{
    // The string enums are consecutive: n = 1 gives GL_RENDERER, 2 gives GL_VERSION. The text
    // belongs to GL and must not be freed.
    const GLubyte* text = glGetString(GLenum(GL_VENDOR + n));
    return reinterpret_cast<const char*>(text);
}

void GLFunctionsGLES::Submit(GLSubmitKind kind)
{
    // glFinish blocks until the GPU has completed the work; glFlush only hands it over and
    // returns.
    if (kind == kGLSubmitFinish)
        glFinish();
    else
        glFlush();
}

void GLFunctionsGLES::DrawArrays(GfxPrimitiveType topology, int first, int count, int instances)
{
    const GLenum primitive = Primitive(topology, m_ProgramHasTessellation);
    // A count of 0 or 1 takes the plain call and draws once.
    if (GetGraphicsCaps().hasInstancing && instances > 1)
        glDrawArraysInstanced(primitive, first, count, instances);
    else
        glDrawArrays(primitive, first, count);
}

// Indices are 16-bit, and indexOffset counts bytes in the bound element buffer: starting at the
// seventh index means offset 12. A base vertex of 100 turns index 5 into vertex 105.
void GLFunctionsGLES::DrawElements(GfxPrimitiveType topology, uintptr_t indexOffset, int count, int baseVertex,
                                   int instances)
{
    const GLenum primitive = Primitive(topology, m_ProgramHasTessellation);
    const void* indices = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = GetGraphicsCaps().hasInstancing && instances > 1;
    if (GetGraphicsCaps().gl.hasBaseVertex && baseVertex != 0)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(primitive, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            glDrawElementsBaseVertex(primitive, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
        glDrawElementsInstanced(primitive, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        glDrawElements(primitive, count, GL_UNSIGNED_SHORT, indices);
}

// The draw's arguments are read from the buffer bound with BindDrawIndirectBuffer, at this byte
// offset, so that buffer must be bound beforehand.
void GLFunctionsGLES::DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t offset)
{
    glDrawArraysIndirect(Primitive(topology, m_ProgramHasTessellation), reinterpret_cast<const void*>(offset));
}

// The capture buffers must already be bound with BindTransformFeedbackBuffer.
// glBeginTransformFeedback takes only points, lines or triangles, so the topology has to translate
// to one of these.
void GLFunctionsGLES::DrawCapture(GfxPrimitiveType topology, int count)
{
    const GLenum primitive = Primitive(topology, false);
    glBeginTransformFeedback(primitive);
    glDrawArrays(primitive, 0, count);
    glEndTransformFeedback();
}

// Values are set only for the planes in flags, so color isn't read without the colour bit. glClear
// obeys the write masks and the scissor: after ResetStateCache the depth mask is off, and a depth
// clear has no effect until it is turned on.
void GLFunctionsGLES::Clear(GLbitfield flags, const float color[4], float depth, int stencil)
{
    if (flags & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT)
    {
        // OpenGL ES and desktop contexts with ES2 compatibility have the float version; older
        // desktop contexts offer only the double one.
        if (GetGraphicsCaps().gl.hasES2Compatibility || glClearDepth == nullptr)
            glClearDepthf(depth);
        else
            glClearDepth(depth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    // Lives to the end of the method, so it spans the glClear call.
    ScopedGLCallSite site(*m_DebugHandler, "glClear", __FILE__, __LINE__);
    glClear(flags);
}

GLFunctionsGLES::FramebufferBits GLFunctionsGLES::QueryFramebufferBits()
{
    // Zeroed so that fields whose query is skipped below read as 0. The values describe the
    // framebuffer bound at the time of the call.
    FramebufferBits bits = {};
    const GraphicsCaps& caps = GetGraphicsCaps();
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    if (caps.hasStencil)
        bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (caps.gl.hasMultisampleRenderbuffer)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.gl.hasNVCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

void GLFunctionsGLES::SetObjectLabel(int kind, GLuint name, GLsizei length, const char* text)
{
    const GraphicsCapsGL& gl = GetGraphicsCaps().gl;
    if (!gl.hasDebugLabel || kind < 0 || kind >= kGLESLabelKindCount)
        return;
    // Checked above because kind indexes this table, which gives the object namespace that both
    // label calls expect.
    const GLenum space = m_EnumMap->labelNamespace[kind];
    if (gl.useKHRDebugLabels)
        glObjectLabel(space, name, length, text);
    else if (glLabelObjectEXT)
        glLabelObjectEXT(space, name, length, text);
}

// On an unsupported or out-of-range request length and text are left untouched, so the caller
// should initialize them.
void GLFunctionsGLES::GetObjectLabel(int kind, GLuint name, GLsizei size, GLsizei* length, char* text)
{
    const GraphicsCapsGL& gl = GetGraphicsCaps().gl;
    if (!gl.hasDebugLabel || kind < 0 || kind >= kGLESLabelKindCount)
        return;
    const GLenum space = m_EnumMap->labelNamespace[kind];
    if (gl.useKHRDebugLabels)
        glGetObjectLabel(space, name, size, length, text);
    else if (glGetObjectLabelEXT)
        glGetObjectLabelEXT(space, name, size, length, text);
}

// The name is overwritten at the end, so a second call with the same variable stops at the first
// test.
void GLFunctionsGLES::DeleteBuffer(GLuint& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    // GL unbinds a deleted buffer wherever it is bound; so does the cache.
    for (GLuint& bound : m_Buffers)
        if (bound == name)
            bound = 0;
    glDeleteBuffers(1, &name);
    name = kUnknownName;
}

void GLFunctionsGLES::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == kUnknownName)
        return;
    // A texture can be bound on several units, and deletion unbinds it on each of them. Left in
    // the cache, a reused name would match and its bind would be skipped.
    for (GLuint& bound : m_Textures)
        if (bound == name)
            bound = 0;
    glDeleteTextures(1, &name);
    name = kUnknownName;
}

bool GLFunctionsGLES::HasExtension(const char* name)
{
    // The entry points are null until loaded, so asking too early answers false instead of calling
    // through null. The no-extensions argument makes every extension look absent.
    if (HasARGV("no-extensions") || name == nullptr || glGetString == nullptr)
        return false;
    if (m_Level == kGfxLevelES2)
    {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const size_t length = std::strlen(name);
        // ES2 returns one space-separated string, so a hit must end at a space or the terminator.
        // Searching for GL_EXT_texture stops at GL_EXT_texture_storage, sees '_' after the match
        // and moves on.
        for (const char* at = all ? std::strstr(all, name) : nullptr; at; at = std::strstr(at + 1, name))
            if (at[length] == ' ' || at[length] == '\0')
                return true;
        return false;
    }
    if (glGetStringi == nullptr || glGetIntegerv == nullptr)
        return false;
    // Later contexts list extensions by index; core profiles no longer accept GL_EXTENSIONS in
    // glGetString.
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Unlike HasExtension this ignores the no-extensions argument and reports what the driver lists.
std::string GLFunctionsGLES::GetExtensionList()
{
    if (glGetString == nullptr)
        return std::string();
    if (m_Level == kGfxLevelES2)
    {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return all ? all : "";
    }
    std::string list;
    if (glGetStringi == nullptr || glGetIntegerv == nullptr)
        return list;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    // Each name gets a space in front, so a non-empty list starts with one; the ES2 path returns
    // the driver's string as it is.
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* extension = glGetStringi(GL_EXTENSIONS, GLuint(i)))
            list += std::string(" ") + reinterpret_cast<const char*>(extension);
    return list;
}
