/*
 * Turns what GL reports about a linked program into engine parameters, and later feeds a packed
 * value stream back to that program. Reflection registers uniform blocks first, so that uniforms
 * living in a block can be tied to the constant buffer recorded for it, then walks the active
 * uniforms and sorts them into vectors, matrices and textures. It also sizes the program's value
 * cache, which the upload step uses to drop vectors that have not changed. The upload depends on
 * the order of the parameter lists, because the stream names values only by their position in
 * them.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramReflectionGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferListGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstring>
#include <string>

namespace
{
// Both strings are literals, so a pointer handed out from the table stays valid for the whole run.
struct BuiltinNamePair
{
    const char* gl;
    const char* engine;
};
// Names are compared whole, so gl_ModelViewMatrix does not catch gl_ModelViewMatrixTranspose and
// the order of rows is free. The size is written out: raising it without adding a row leaves null
// names, which strcmp cannot take.
const BuiltinNamePair kBuiltinNames[22] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "glstate_light0_diffuse"},
    {"_glesLightSource[1].diffuse", "glstate_light1_diffuse"},
    {"_glesLightSource[2].diffuse", "glstate_light2_diffuse"},
    {"_glesLightSource[3].diffuse", "glstate_light3_diffuse"},
    {"_glesLightSource[0].position", "glstate_light0_position"},
    {"_glesLightSource[1].position", "glstate_light1_position"},
    {"_glesLightSource[2].position", "glstate_light2_position"},
    {"_glesLightSource[3].position", "glstate_light3_position"},
    {"_glesLightSource[0].spotDirection", "glstate_light0_spotDirection"},
    {"_glesLightSource[1].spotDirection", "glstate_light1_spotDirection"},
    {"_glesLightSource[2].spotDirection", "glstate_light2_spotDirection"},
    {"_glesLightSource[3].spotDirection", "glstate_light3_spotDirection"},
    {"_glesLightSource[0].atten", "glstate_light0_attenuation"},
    {"_glesLightSource[1].atten", "glstate_light1_attenuation"},
    {"_glesLightSource[2].atten", "glstate_light2_attenuation"},
    {"_glesLightSource[3].atten", "glstate_light3_attenuation"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

// Columns and base type of a value uniform; 0 columns for other types.
void ValueType(GLenum type, int& columns, ShaderParamType& base)
{
    // Matrices and samplers fall to the default and keep 0 columns; the caller tests for those
    // types itself.
    columns = 0;
    base = kShaderParamFloat;
    switch (type)
    {
    case GL_FLOAT:
        columns = 1;
        break;
    case GL_FLOAT_VEC2:
        columns = 2;
        break;
    case GL_FLOAT_VEC3:
        columns = 3;
        break;
    case GL_FLOAT_VEC4:
        columns = 4;
        break;
    case GL_INT:
    case GL_UNSIGNED_INT:
        columns = 1;
        base = kShaderParamInt;
        break;
    case GL_INT_VEC2:
    case GL_UNSIGNED_INT_VEC2:
        columns = 2;
        base = kShaderParamInt;
        break;
    case GL_INT_VEC3:
    case GL_UNSIGNED_INT_VEC3:
        columns = 3;
        base = kShaderParamInt;
        break;
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT_VEC4:
        columns = 4;
        base = kShaderParamInt;
        break;
    case GL_BOOL:
        columns = 1;
        base = kShaderParamBool;
        break;
    case GL_BOOL_VEC2:
        columns = 2;
        base = kShaderParamBool;
        break;
    case GL_BOOL_VEC3:
        columns = 3;
        base = kShaderParamBool;
        break;
    case GL_BOOL_VEC4:
        columns = 4;
        base = kShaderParamBool;
        break;
    default:
        break;
    }
}

// A type that is not listed gives 0, and the caller then records nothing for it and uses up no
// texture unit.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
        return kTexDim2D;
    case GL_SAMPLER_3D:
        return kTexDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return kTexDimCube;
    default:
        return 0;
    }
}
} // namespace

// Linear search, run once per active uniform during reflection. Null tells the caller that the
// name has no engine counterpart, not that it is invalid.
const char* GetEngineNameOfGLBuiltinGLES(const char* glName)
{
    for (const BuiltinNamePair& pair : kBuiltinNames)
        if (std::strcmp(pair.gl, glName) == 0)
            return pair.engine;
    return nullptr;
}

// Reads the program through gCurrentGLFunctions and appends to the parameters. On the program
// itself it rebuilds the block list and the value cache, so it can run again on the same object.
void ReflectProgramGLES(GLShaderProgram& p, GpuProgramParameters& parameters)
{
    GLFunctionsGLES& gl = *gCurrentGLFunctions;
    const GLCaps& caps = GetGraphicsCaps().gl;
    // Room for the 1024 characters asked of GL plus a terminator, which is written at the reported
    // length clamped to 0..1024.
    char name[1025];
    p.uniformBlocks.clear();
    std::vector<int> blockNumbers;
    // The entry point is tested as well as the capability, since the pointer is called directly
    // below.
    if (caps.hasUniformBuffers && gl.glGetActiveUniformBlockName)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(p.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint j = 0; j < blocks; ++j)
        {
            GLsizei length = 0;
            gl.glGetActiveUniformBlockName(p.program, GLuint(j), 1024, &length, name);
            name[std::min<GLsizei>(std::max<GLsizei>(length, 0), 1024)] = '\0';
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(p.program, GLuint(j), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            p.uniformBlocks.push_back({name, size, j});
            // Keeps the number the parameters gave block j at position j, because GL later names a
            // uniform's block by j and not by that number.
            blockNumbers.push_back(parameters.AddConstantBuffer(name, size, j));
            // Block j is bound to binding point j, the same number recorded as its bind index
            // above, so a buffer bound by that index reaches this block.
            gl.glUniformBlockBinding(p.program, GLuint(j), GLuint(j));
        }
    }

    GLint uniforms = 0;
    gl.glGetProgramiv(p.program, GL_ACTIVE_UNIFORMS, &uniforms);
    // Counts texture units across the whole program; it advances only when a sampler is recorded,
    // so units are handed out without gaps.
    int textureIndex = 0;
    int highestVectorLocation = -1;
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(p.program, GLuint(i), 1024, &length, &arraySize, &type, name);
        name[std::min<GLsizei>(std::max<GLsizei>(length, 0), 1024)] = '\0';
        const std::string glName = name;
        std::string recorded = glName;
        // The table comes before the test for gl_, since several of its names start that way and
        // would otherwise be dropped. With the second branch, hlslcc_zcmp_ShadowMapTexture is
        // recorded as _ShadowMapTexture. The original spelling stays in glName, because GL only
        // knows that one.
        if (const char* engine = GetEngineNameOfGLBuiltinGLES(name))
            recorded = engine;
        else if (recorded.compare(0, 11, "hlslcc_zcmp") == 0)
            recorded = recorded.substr(11);
        else if (recorded.compare(0, 3, "gl_") == 0)
            continue;

        GLint location = gl.glGetUniformLocation(p.program, name);
        int constantBuffer = -1;
        // GL gives members of a uniform block no location, so -1 here can mean that the uniform
        // sits in a block. Its byte offset then takes the place of the location, and
        // constantBuffer tells the two meanings apart.
        if (location == -1 && !p.uniformBlocks.empty())
        {
            const GLuint index = GLuint(i);
            GLint offset = -1, block = -1;
            gl.glGetActiveUniformsiv(p.program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            gl.glGetActiveUniformsiv(p.program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            location = offset;
            if (block >= 0 && size_t(block) < blockNumbers.size())
                constantBuffer = blockNumbers[size_t(block)];
        }
        // "x[0]" is the array x.
        std::string base = glName;
        // The suffix is cut from both spellings separately: base is used to ask GL for elements,
        // recorded to name them for the engine. With weights[0] both become weights.
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
        {
            base.resize(base.size() - 3);
            if (recorded.size() > 3 && recorded.compare(recorded.size() - 3, 3, "[0]") == 0)
                recorded.resize(recorded.size() - 3);
        }
        // The cut happens before anything is recorded, so an array of 150 yields the base and
        // elements 0 to 98.
        if (arraySize > 99)
        {
            ErrorString("GLSL: array sizes larger than 99 not supported");
            arraySize = 99;
        }

        int columns = 0;
        ShaderParamType baseType = kShaderParamFloat;
        ValueType(type, columns, baseType);
        // Only these two square matrix types are recorded; both are stored as float, whatever
        // baseType says.
        const bool matrix = type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4;
        if (columns > 0 || matrix)
        {
            const int rows = type == GL_FLOAT_MAT3 ? 3 : 4;
            // Shared by the plain uniform, the array as a whole and its single elements. It
            // captures constantBuffer and the type by reference, so these must be settled before
            // the first call.
            auto add = [&](const std::string& what, GLint at, int count)
            {
                if (matrix)
                    parameters.AddMatrixParam(what.c_str(), at, kShaderParamFloat, rows, rows, constantBuffer, nullptr);
                else
                {
                    parameters.AddVectorParam(what.c_str(), at, baseType, columns, constantBuffer, nullptr, count);
                    // Only single vectors outside blocks take a cache slot. An array's base entry
                    // is left out, but its elements count: four vectors at locations 100 to 103
                    // raise the highest location to 103.
                    if (constantBuffer < 0 && count == 1)
                        highestVectorLocation = std::max(highestVectorLocation, int(at));
                }
            };
            add(recorded, location, arraySize);
            if (arraySize > 1)
                for (int element = 0; element < arraySize; ++element)
                {
                    GLint at;
                    // Inside a block the position is computed: vector elements lie 16 bytes apart,
                    // so element 3 of an array at offset 32 is at 80. Outside a block GL is asked
                    // for each element by name, so no spacing between locations is assumed.
                    if (constantBuffer >= 0)
                        at = location + (matrix ? 64 : 16) * element;
                    else
                        at = gl.glGetUniformLocation(p.program, (base + "[" + std::to_string(element) + "]").c_str());
                    // The element's number is appended without brackets, so weights[3] is found as
                    // weights3.
                    add(recorded + std::to_string(element), at, 1);
                }
            continue;
        }
        if (const int dimension = SamplerDimension(type))
        {
            parameters.AddTextureParam(recorded.c_str(), textureIndex, textureIndex, TextureDimension(dimension),
                                       nullptr);
            // glUniform1i acts on the current program, which is why the program must be bound
            // before reflection. The sampler keeps this unit from here on, matching the index just
            // recorded.
            gl.glUniform1i(location, textureIndex);
            ++textureIndex;
        }
    }
    // One 16-byte slot per location up to the highest; with 103 that is 104 * 16 = 1664 bytes, and
    // with no vectors it is empty. Bytes of 0xFF form a NaN when read as float, so ordinary values
    // differ from them and the first upload goes through.
    p.valueCache.assign(size_t(highestVectorLocation + 1) * 16, 0xFF);
    // Locations remembered from an earlier reflection no longer apply, so each record is marked as
    // unset.
    for (GLShaderProgram::SentMatrix& sent : p.sentPerDrawMatrices)
        sent.location = -1;
}

const uint8_t* ApplyProgramParametersGLES(GLFunctionsGLES& gl, GLShaderProgram& p,
                                          const GpuProgramParameters& parameters, const uint8_t* stream,
                                          UniformBufferListGLES* uniformBuffers)
{
    // Neither value names a usable program; the stream is handed back unread and the binding is
    // left alone.
    if (p.program == 0 || p.program == GLuint(-1))
        return stream;
    gl.BindProgram(p.program, p.hasHull || p.hasDomain);
    // A null stream asks only for the program to be bound.
    if (stream == nullptr)
        return stream;
    // Copies through memcpy because the position in the stream need not be aligned for an int. It
    // moves the shared stream pointer, so each call consumes four bytes.
    auto readInt = [&stream]()
    {
        int32_t value;
        std::memcpy(&value, stream, 4);
        stream += 4;
        return value;
    };
    const GpuProgramParameters::ValueParameterArray& values = parameters.GetValueParams();
    // A list is a run of index and value pairs closed by -1. The size of a value follows from its
    // parameter and is not stored, so parameters must be the set the stream was prepared from.
    for (int32_t index = readInt(); index != -1; index = readInt())
    {
        if (index < 0 || size_t(index) >= values.size())
            break;
        const GpuProgramParameters::ValueParameter& param = values[size_t(index)];
        // Matrices and array entries take 64 bytes in the stream, other values 16. An array's own
        // entry is stepped over without an upload, as reflection gives its elements entries of
        // their own.
        if (param.isMatrix || param.arraySize > 1)
        {
            float m[16];
            std::memcpy(m, stream, 64);
            stream += 64;
            if (!param.isMatrix)
                continue;
            if (param.rows == 3)
            {
                // The stream carries a 3x3 matrix as 4x4, so the fourth value of each column and
                // the whole last column are left out.
                const float upper[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
                gl.glUniformMatrix3fv(param.index, 1, GL_FALSE, upper);
            }
            else
                gl.glUniformMatrix4fv(param.index, 1, GL_FALSE, m);
            continue;
        }
        const uint8_t* value = stream;
        // The stream advances by a full four components before any early exit, even for a single
        // float; otherwise a skipped value would throw off the next index.
        stream += 16;
        const size_t bytes = size_t(param.columns) * 4;
        const size_t at = size_t(param.index) * 16;
        // Location 103 owns bytes 1648 to 1663. A location beyond the cache is uploaded each time.
        // The comparison covers only the columns in use, so leftovers in the rest of the 16 bytes
        // cause no upload.
        if (param.index >= 0 && at + 16 <= p.valueCache.size())
        {
            if (std::memcmp(&p.valueCache[at], value, bytes) == 0)
                continue;
            std::memcpy(&p.valueCache[at], value, bytes);
        }
        const bool integer = param.type == kShaderParamInt || param.type == kShaderParamBool;
        // The cache above holds the raw stream bytes, so the conversion runs only for values that
        // changed. It drops the fraction: 2.9 is sent as 2.
        if (integer)
        {
            // The stream holds floats; GL wants integers.
            GLint ints[4];
            float floats[4];
            std::memcpy(floats, value, 16);
            for (int c = 0; c < 4; ++c)
                ints[c] = GLint(floats[c]);
            switch (param.columns)
            {
            case 1:
                gl.glUniform1iv(param.index, 1, ints);
                break;
            case 2:
                gl.glUniform2iv(param.index, 1, ints);
                break;
            case 3:
                gl.glUniform3iv(param.index, 1, ints);
                break;
            default:
                gl.glUniform4iv(param.index, 1, ints);
                break;
            }
        }
        else
        {
            const GLfloat* floats = reinterpret_cast<const GLfloat*>(value);
            switch (param.columns)
            {
            case 1:
                gl.glUniform1fv(param.index, 1, floats);
                break;
            case 2:
                gl.glUniform2fv(param.index, 1, floats);
                break;
            case 3:
                gl.glUniform3fv(param.index, 1, floats);
                break;
            default:
                gl.glUniform4fv(param.index, 1, floats);
                break;
            }
        }
    }
    // Each constant buffer's list, into its copy.
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        // With no list given, or no match in it, entry is -1. The buffer's values are still walked
        // below, because the stream position must end up after them.
        const int entry = uniformBuffers ? uniformBuffers->Find(buffer.name.index, buffer.bindIndex, buffer.size) : -1;
        for (int32_t index = readInt(); index != -1; index = readInt())
        {
            // The size of an unknown value cannot be told, so nothing after it can be located and
            // reading stops there.
            if (index < 0 || size_t(index) >= buffer.valueParameters.size())
                return stream;
            const GpuProgramParameters::ValueParameter& param = buffer.valueParameters[size_t(index)];
            const bool wide = param.isMatrix || param.arraySize > 1;
            const size_t bytes = wide ? 64 : size_t(param.columns) * 4;
            // Here param.index is a byte offset into the buffer. A 3x3 matrix writes 48 bytes,
            // three columns of 16, and a 4x4 writes 64. A three-component vector writes just 12,
            // which leaves a value packed into the next four bytes untouched.
            if (entry >= 0 && param.index >= 0)
                uniformBuffers->SetData(entry, size_t(param.index), stream,
                                        param.isMatrix ? size_t(param.rows) * 16 : bytes);
            stream += wide ? 64 : 16;
        }
    }
    return stream;
}
