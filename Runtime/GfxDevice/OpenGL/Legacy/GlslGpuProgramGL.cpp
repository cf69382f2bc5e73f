/*
 * Builds a GLSL program from one combined source through the ARB shader object calls and feeds it
 * uniform values at draw time. The constructor compiles and links both stages, then reflects the
 * active uniforms into the parameter list and the active attributes into channel bindings; a
 * failure marks the program as not supported. Reflection also sizes a cache of the last values per
 * uniform location. ApplyValues later walks a packed value stream, finds each value's location
 * through the same parameter list and can use the cache to skip redundant uploads. The program
 * must be current in GL when values are applied.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/GlslGpuProgramGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgramSourceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GlslSourceGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Pairs a built-in attribute name with the channel name that feeds it. Because the table index is
// the input slot, the order of entries matters: the unused row keeps gl_MultiTexCoord0 at slot 4.
struct BuiltinAttributeGL
{
    const char* name;
    const char* channel;
};
// Index = vertex input slot.
const BuiltinAttributeGL kBuiltinAttributesGL[] = {
    {"gl_Vertex", "Vertex"},
    {"gl_Color", "Color"},
    {"gl_Normal", "Normal"},
    {"gl__unused__", ""},
    {"gl_MultiTexCoord0", "TexCoord"},
    {"gl_MultiTexCoord1", "TexCoord1"},
    {"gl_MultiTexCoord2", "TexCoord2"},
    {"gl_MultiTexCoord3", "TexCoord3"},
    {"gl_MultiTexCoord4", "TexCoord4"},
    {"gl_MultiTexCoord5", "TexCoord5"},
    {"gl_MultiTexCoord6", "TexCoord6"},
    {"gl_MultiTexCoord7", "TexCoord7"},
};

// Columns and base type of a value uniform; 0 columns for other types.
void VectorTypeGL(GLenum type, int& columns, ShaderParamType& base)
{
    columns = 0;
    base = kShaderParamFloat;
    switch (type)
    {
    case GL_FLOAT:
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
        // Relies on the vector enumerants being consecutive, so GL_FLOAT_VEC3 gives 1 + 2 = 3. The
        // scalar GL_FLOAT lies elsewhere in the enumeration and needs its own case.
        columns = type == GL_FLOAT ? 1 : int(type - GL_FLOAT_VEC2) + 2;
        break;
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
        columns = type == GL_INT ? 1 : int(type - GL_INT_VEC2) + 2;
        base = kShaderParamInt;
        break;
    case GL_BOOL:
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4:
        // GL_BOOL directly precedes its vector types, so one formula covers all four: GL_BOOL
        // gives 1 and GL_BOOL_VEC2 gives 2.
        columns = int(type - GL_BOOL) + 1;
        base = kShaderParamBool;
        break;
    default:
        break;
    }
}

// Returns 0 for types that are not handled as samplers, which ReadUniforms takes as the sign to
// ignore the uniform.
int SamplerDimensionGL(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT_ARB:
        return kTexDim2D;
    case GL_SAMPLER_3D:
        return kTexDim3D;
    case GL_SAMPLER_CUBE:
        return kTexDimCube;
    default:
        return 0;
    }
}

std::string InfoLogGL(GLhandleARB object)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0)
        return std::string();
    // One spare byte guarantees a terminator whatever the driver writes. The string is then cut to
    // the text itself, so callers can test for an empty log.
    std::string log(size_t(length) + 1, '\0');
    glGetInfoLogARB(object, length + 1, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}
} // namespace

GlslGpuProgramGL::GlslGpuProgramGL(const std::string& source, GpuProgramParameters& parameters,
                                   ChannelAssigns& channels)
{
    m_ProgramType = kShaderGpuProgramGLLegacy;
    if (source.empty())
    {
        SetNotSupported(true);
        return;
    }
    // These strings must stay alive through the loop below, which hands GL raw pointers into them.
    const std::string stages[2] = {MakeGlslStageSource(source, 1), MakeGlslStageSource(source, 2)};
    unsigned* shaders[2] = {&m_Vertex, &m_Fragment};
    for (int i = 0; i < 2; ++i)
    {
        *shaders[i] = glCreateShaderObjectARB(i == 0 ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
        const char* text = stages[i].c_str();
        // A null length array tells GL that the text is zero-terminated.
        glShaderSourceARB(*shaders[i], 1, &text, nullptr);
        glCompileShaderARB(*shaders[i]);
    }
    m_Program = glCreateProgramObjectARB();
    glAttachObjectARB(m_Program, m_Vertex);
    glAttachObjectARB(m_Program, m_Fragment);
    glLinkProgramARB(m_Program);
    // Status is queried only after both compiles and the link have been issued. The short circuit
    // stops at the first failure, so one bad stage is reported without a link error that merely
    // follows from it. Objects that remain are freed by the destructor.
    if (!CheckStage(m_Vertex, 1) || !CheckStage(m_Fragment, 2) || !CheckLink())
    {
        SetNotSupported(true);
        return;
    }
    ReadUniforms(parameters);
    ReadAttributes(channels);
    // Can be tested only after ReadUniforms has counted the samplers, since each one it registers
    // takes a texture unit.
    if (m_TextureCount > GetGraphicsCaps().maxTexImageUnits)
        SetNotSupported(true);
}

GlslGpuProgramGL::~GlslGpuProgramGL()
{
    // Names that were never created or were already deleted after a failed check are 0 and are
    // skipped. GL keeps a deleted shader until the program it is attached to is gone, so deleting
    // the shaders first is allowed.
    for (unsigned name : {m_Vertex, m_Fragment, m_Program})
        if (name != 0)
            glDeleteObjectARB(name);
}

bool GlslGpuProgramGL::CheckStage(unsigned& shader, int stage)
{
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 1)
        return true;
    const std::string log = InfoLogGL(shader);
    if (!log.empty())
        WarningString(
            Format("GLSL shader load error (stage %i shader %i):\n%s\n", stage, int(shader), log.c_str()).c_str());
    glDeleteObjectARB(shader);
    // The caller's member is cleared through the reference, so the destructor does not delete the
    // same name again.
    shader = 0;
    return false;
}

bool GlslGpuProgramGL::CheckLink()
{
    GLint status = 0;
    glGetObjectParameterivARB(m_Program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status == 1)
        return true;
    const std::string log = InfoLogGL(m_Program);
    if (!log.empty())
        WarningString(Format("GLSL program load error (program %i):\n%s\n", int(m_Program), log.c_str()).c_str());
    glDeleteObjectARB(m_Program);
    m_Program = 0;
    return false;
}

void GlslGpuProgramGL::ReadUniforms(GpuProgramParameters& parameters)
{
    // glUniform calls act on the current program, so it must be bound before the samplers are
    // assigned below. It is left bound, and code that caches the current program has to be told.
    glUseProgramObjectARB(m_Program);
    GLint count = 0;
    glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    int highest = -1;
    char name[1025];
    for (GLint i = 0; i < count; ++i)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(m_Program, GLuint(i), 1024, &length, &size, &type, name);
        name[std::clamp<GLsizei>(length, 0, 1024)] = '\0';
        // Built-in uniforms are maintained by GL itself and have no location to upload to.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const GLint location = glGetUniformLocationARB(m_Program, name);
        bool elementZero = false;
        const bool array = IsArrayElementZeroName(name, std::strlen(name), size, elementZero);
        std::string base = name;
        // Drops the trailing "[0]" that GL reports for an array, so "_Weights[0]" becomes
        // "_Weights".
        if (elementZero)
            base.resize(base.size() - 3);
        // Elements past the limit are not registered, so no value can be set for them through the
        // parameters.
        if (size > kMaxGlslArraySizeGL)
        {
            ErrorString("GLSL: array sizes larger than 99 not supported");
            size = kMaxGlslArraySizeGL;
        }
        int columns = 0;
        ShaderParamType baseType = kShaderParamFloat;
        VectorTypeGL(type, columns, baseType);
        const bool matrix = type == GL_FLOAT_MAT4;
        if (columns > 0 || matrix)
        {
            // Registers one value under its location. A location of -1 means that GL has no such
            // active element, and it is left out. The highest location seen determines the size of
            // the value cache.
            auto add = [&](const std::string& what, GLint at)
            {
                if (at < 0)
                    return;
                if (matrix)
                    parameters.AddMatrixParam(what.c_str(), at, kShaderParamFloat, 4, 4, -1, nullptr);
                else
                    parameters.AddVectorParam(what.c_str(), at, baseType, columns, -1, nullptr);
                highest = std::max(highest, int(at));
            };
            // Array elements become separate parameters with the index appended: an array _Weights
            // of size 3 yields _Weights0, _Weights1 and _Weights2, while GL is asked for
            // _Weights[0] to _Weights[2].
            if (!array || size <= 1)
                add(array ? base + "0" : base, location);
            else
                for (int element = 0; element < size; ++element)
                    add(base + std::to_string(element),
                        glGetUniformLocationARB(m_Program, Format("%s[%d]", base.c_str(), element).c_str()));
            continue;
        }
        if (const int dimension = SamplerDimensionGL(type))
        {
            // Units are handed out in the order GL lists the samplers, starting at 0. The
            // assignment is stored in the program object, so it is made once here and not on each
            // draw.
            glUniform1iARB(location, m_TextureCount);
            parameters.AddTextureParam(base.c_str(), m_TextureCount, m_TextureCount, TextureDimension(dimension),
                                       nullptr);
            ++m_TextureCount;
        }
    }
    // Reserves 16 floats per location, enough for a 4x4 matrix, plus one spare block; a highest
    // location of 2 gives 3 * 16 + 16 = 64. Filling with NaN keeps ordinary first values, zero
    // included, from looking already uploaded.
    m_ValueCache.assign(size_t(highest + 1) * 16 + 16, std::nanf(""));
}

void GlslGpuProgramGL::ReadAttributes(ChannelAssigns& channels)
{
    GLint count = 0;
    glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &count);
    char name[1025];
    for (GLint i = 0; i < count; ++i)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttribARB(m_Program, GLuint(i), 1024, &length, &size, &type, name);
        name[std::clamp<GLsizei>(length, 0, 1024)] = '\0';
        int slot = -1;
        const char* channelName = nullptr;
        if (std::strncmp(name, "gl_", 3) != 0)
        {
            const GLint location = glGetAttribLocationARB(m_Program, name);
            // Inactive names give -1, and locations beyond the sixteen generic slots cannot be
            // expressed as an input slot.
            if (location < 0 || location > kVertexInputAttribute15 - kVertexInputAttribute0)
                continue;
            slot = kVertexInputAttribute0 + location;
            channelName = name;
        }
        else
        {
            // Built-in attributes have no queryable location, so the slot comes from the table
            // position. Matching by prefix ignores anything that follows the table name.
            for (size_t b = 0; b < std::size(kBuiltinAttributesGL); ++b)
                if (std::strncmp(name, kBuiltinAttributesGL[b].name, std::strlen(kBuiltinAttributesGL[b].name)) == 0)
                {
                    slot = int(b);
                    channelName = kBuiltinAttributesGL[b].channel;
                    break;
                }
            if (slot < 0)
            {
                ErrorString((std::string("Unrecognized vertex attribute: ") + name).c_str());
                continue;
            }
        }
        const ShaderChannel channel = GetShaderChannelFromName(channelName);
        // A name that maps to no known channel is left unbound rather than treated as an error.
        if (channel != kShaderChannelNone)
            channels.Bind(channel, VertexInputSlot(slot));
    }
}

// Tells whether the location already has these values, and records them if not, so a caller that
// gets false must upload. Location 2 starts at float 32. A location outside the cache gives false
// and is not recorded, which leads to an upload each time.
bool GlslGpuProgramGL::CacheHolds(int location, const float* values, int count)
{
    const size_t at = size_t(location) * 16;
    if (location < 0 || at + size_t(count) > m_ValueCache.size())
        return false;
    // Compares bits, not numbers: 0.0 and -0.0 count as different, which costs at most an extra
    // upload.
    if (std::memcmp(&m_ValueCache[at], values, size_t(count) * 4) == 0)
        return true;
    std::memcpy(&m_ValueCache[at], values, size_t(count) * 4);
    return false;
}

// With filter off the cache is neither consulted nor updated. The 16 floats are passed
// untransposed, so they must be in column-major order.
void GlslGpuProgramGL::UploadMatrix(int location, const float* values, bool filter)
{
    if (location < 0 || (filter && CacheHolds(location, values, 16)))
        return;
    glUniformMatrix4fvARB(location, 1, GL_FALSE, values);
}

// Reads entries of a 4-byte parameter index followed by its floats until the index -1. Returns the
// position just after that marker, where the caller's next data begins, or null for a null stream
// or an index out of range.
const uint8_t* GlslGpuProgramGL::ApplyValues(const GpuProgramParameters& parameters, const uint8_t* stream, bool filter)
{
    if (stream == nullptr)
        return nullptr;
    const GpuProgramParameters::ValueParameterArray& values = parameters.GetValueParams();
    for (;;)
    {
        int32_t index;
        // Values are copied out rather than read through a cast pointer, because a byte stream
        // carries no alignment guarantee.
        std::memcpy(&index, stream, 4);
        stream += 4;
        if (index == -1)
            break;
        // The size of an entry depends on its parameter, so after an unknown index the rest of the
        // stream cannot be located. Values before it have already been applied.
        if (index < 0 || size_t(index) >= values.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& param = values[size_t(index)];
        float v[16];
        if (param.isMatrix || param.rows > 1)
        {
            std::memcpy(v, stream, 64);
            stream += 64;
            UploadMatrix(param.index, v, filter);
            continue;
        }
        // A vector takes 16 bytes in the stream whatever its column count; a single float still
        // advances by four. Only the used columns are compared and uploaded.
        std::memcpy(v, stream, 16);
        stream += 16;
        const int columns = std::clamp<int>(param.columns, 1, 4);
        if (filter && CacheHolds(param.index, v, columns))
            continue;
        if (param.type == kShaderParamInt || param.type == kShaderParamBool)
        {
            GLint ints[4];
            for (int c = 0; c < 4; ++c)
                ints[c] = GLint(v[c]);
            // Integers and booleans travel as floats and are truncated toward zero, so 2.75 is
            // uploaded as 2. The cache above holds the floats from before this conversion.
            switch (columns)
            {
            case 1:
                glUniform1ivARB(param.index, 1, ints);
                break;
            case 2:
                glUniform2ivARB(param.index, 1, ints);
                break;
            case 3:
                glUniform3ivARB(param.index, 1, ints);
                break;
            default:
                glUniform4ivARB(param.index, 1, ints);
                break;
            }
            continue;
        }
        switch (columns)
        {
        case 1:
            glUniform1fvARB(param.index, 1, v);
            break;
        case 2:
            glUniform2fvARB(param.index, 1, v);
            break;
        case 3:
            glUniform3fvARB(param.index, 1, v);
            break;
        default:
            glUniform4fvARB(param.index, 1, v);
            break;
        }
    }
    return stream;
}
