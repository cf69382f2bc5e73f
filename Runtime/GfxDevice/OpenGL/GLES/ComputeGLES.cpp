/*
 * Compiles and dispatches compute shaders through OpenGL, reflects what their programs declare,
 * and keeps the storage, constant and counter buffers they use. Buffers come from BufferPoolGLES
 * and are found by id in m_Compute, which also holds the random write targets and the barrier
 * tracker shared by these methods. Binding a resource for writing stamps it, and later binds mark
 * barriers pending against that stamp. Pending barriers are issued just before a dispatch or a
 * draw, so resources must be bound before DispatchComputeProgram. Uploads, readbacks and copies of
 * storage buffers ask the tracker for their barrier on the spot instead.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Creating programs and buffers stops here without support, so later calls find a zero handle or
// an unknown id and return early.
bool HasCompute()
{
    return GetGraphicsCaps().hasComputeShaders;
}

// The handle is the address of the heap object itself, with zero turning into null, which the
// callers test. A copy of a handle must not be used once DestroyComputeProgram has run, as only
// the caller's own handle is zeroed there.
ComputeProgramGLES* AsComputeProgram(ComputeProgramHandle handle)
{
    return reinterpret_cast<ComputeProgramGLES*>(uintptr_t(handle.object));
}

// A slot holds a texture or a buffer, never both.
void SetRandomWriteTarget(ComputeStateGLES& state, int index, TextureID texture, ComputeBufferID buffer)
{
    // Valid slots run from 0 to kRandomWriteTargetCountGLES - 1; both arrays are indexed without
    // another check.
    if (index < 0 || index >= kRandomWriteTargetCountGLES)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    state.targetTextures[index] = texture;
    state.targetBuffers[index] = buffer;
    // Bounds the loops that bind and clear. With slots 1 and 4 set it is 4, so they visit 0 to 4
    // and must cope with empty slots between. Emptying a slot does not lower it;
    // ClearRandomWriteTargets resets it.
    state.highestTarget = std::max(state.highestTarget, index);
}

// Both 0 and the all-ones value count as no program, so reflection and uniform calls leave GL
// alone for either.
bool IsLinked(const ComputeProgramGLES* program)
{
    return program != nullptr && program->program != 0 && program->program != GLuint(-1);
}

// Base type (0 float, 1 int, 2 unsigned), rows and columns of a value type;
// false for samplers, images and the rest. A matrix type's first number is
// its row count here, as the setters are chosen by (rows, columns).
bool ValueShape(GLenum type, int& base, int& rows, int& columns)
{
    struct Shape
    {
        GLenum type;
        int base, rows, columns;
    };
    // Booleans are listed as ints because GL lets integer setters fill them. A GL_BOOL_VEC3 gives
    // base 1, 1 row and 3 columns, which SetComputeUniform turns into the three-int setter.
    static const Shape kShapes[] = {
        {GL_FLOAT, 0, 1, 1},
        {GL_FLOAT_VEC2, 0, 1, 2},
        {GL_FLOAT_VEC3, 0, 1, 3},
        {GL_FLOAT_VEC4, 0, 1, 4},
        {GL_INT, 1, 1, 1},
        {GL_INT_VEC2, 1, 1, 2},
        {GL_INT_VEC3, 1, 1, 3},
        {GL_INT_VEC4, 1, 1, 4},
        {GL_UNSIGNED_INT, 2, 1, 1},
        {GL_UNSIGNED_INT_VEC2, 2, 1, 2},
        {GL_UNSIGNED_INT_VEC3, 2, 1, 3},
        {GL_UNSIGNED_INT_VEC4, 2, 1, 4},
        {GL_BOOL, 1, 1, 1},
        {GL_BOOL_VEC2, 1, 1, 2},
        {GL_BOOL_VEC3, 1, 1, 3},
        {GL_BOOL_VEC4, 1, 1, 4},
        {GL_FLOAT_MAT2, 0, 2, 2},
        {GL_FLOAT_MAT2x3, 0, 2, 3},
        {GL_FLOAT_MAT2x4, 0, 2, 4},
        {GL_FLOAT_MAT3x2, 0, 3, 2},
        {GL_FLOAT_MAT3, 0, 3, 3},
        {GL_FLOAT_MAT3x4, 0, 3, 4},
        {GL_FLOAT_MAT4x2, 0, 4, 2},
        {GL_FLOAT_MAT4x3, 0, 4, 3},
        {GL_FLOAT_MAT4, 0, 4, 4},
    };
    for (const Shape& shape : kShapes)
        if (shape.type == type)
        {
            base = shape.base;
            rows = shape.rows;
            columns = shape.columns;
            return true;
        }
    // The outputs are left as they were, so a caller may rely on them only after true.
    return false;
}

// Zero doubles as "not a sampler listed here": ReflectComputeProgram uses the result as its test
// and then tries IsImageType.
int ComputeSamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return kTexDim2D;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return kTexDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return kTexDimCube;
    default:
        return 0;
    }
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
        return true;
    default:
        return false;
    }
}

// Reads a resource's name into a fixed buffer and cuts it at the first bracket, so "weights[0]"
// becomes "weights", the form in which names are compared later on.
std::string ResourceName(GLFunctionsGLES& gl, GLuint program, GLenum interface, GLuint index)
{
    char name[256] = {};
    GLsizei length = 0;
    gl.glGetProgramResourceName(program, interface, index, GLsizei(sizeof(name)), &length, name);
    // The reported length is held between 0 and 255, so the string cannot reach outside the
    // 256-byte buffer; a longer name is cut short.
    std::string text(name, size_t(std::max<GLsizei>(0, std::min<GLsizei>(length, GLsizei(sizeof(name) - 1)))));
    // Arrays are named after their first element.
    const size_t bracket = text.find('[');
    if (bracket != std::string::npos)
        text.resize(bracket);
    return text;
}

// What the program declares: loose values, samplers, images, uniform
// blocks with their members, and storage blocks.
struct ComputeReflection
{
    struct Sampler
    {
        std::string name;
        // The binding is the texture unit, read from the sampler uniform's current value rather
        // than from a resource property.
        int binding, dimension;
    };
    ComputeParameterList uniforms;
    std::vector<Sampler> textures;
    std::vector<ComputeNamedBinding> images;
    ComputeConstantBufferList blocks;
    // Runs parallel to blocks: entry i is the binding point of blocks[i], so the two must grow
    // together.
    std::vector<int> blockBindings;
    std::vector<ComputeNamedBinding> buffers;
};

// Walks the program's interfaces in turn: uniform blocks, uniforms, then storage blocks. Without
// the GL query entry points it returns an empty result, which looks the same as a program that
// declares nothing.
ComputeReflection ReflectComputeProgram(GLFunctionsGLES& gl, GLuint program)
{
    ComputeReflection out;
    if (gl.glGetProgramInterfaceiv == nullptr || gl.glGetProgramResourceiv == nullptr ||
        gl.glGetProgramResourceName == nullptr)
        return out;
    // Blocks have to be collected before the uniforms, because a block member refers to its block
    // by index into this list.
    GLint blockCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
    for (GLint i = 0; i < blockCount; ++i)
    {
        const GLenum props[2] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
        // Values come back in the order of props, here binding then size. The initial values stand
        // if the query writes nothing.
        GLint values[2] = {-1, 0};
        gl.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(i), 2, props, 2, nullptr, values);
        ComputeConstantBuffer block;
        block.name = ResourceName(gl, program, GL_UNIFORM_BLOCK, GLuint(i));
        block.byteSize = values[1];
        out.blocks.push_back(block);
        out.blockBindings.push_back(values[0]);
    }
    GLint uniformCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const GLenum props[5] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX, GL_OFFSET};
        // The starting values describe a loose uniform without a location: location -1, one
        // element, and block index -1, which is also what GL reports for a uniform outside any
        // block.
        GLint values[5] = {0, -1, 1, -1, 0};
        gl.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 5, props, 5, nullptr, values);
        const GLenum type = GLenum(values[0]);
        ComputeParameter param;
        param.name = ResourceName(gl, program, GL_UNIFORM, GLuint(i));
        param.location = values[1];
        param.arraySize = std::max(1, values[2]);
        param.offset = values[4];
        const bool value = ValueShape(type, param.type, param.rowCount, param.columnCount);
        // A block member is filed under its block, where its offset counts from the block's start,
        // and must not reach the loose uniforms: it has no location and is filled through the
        // constant buffer.
        if (values[3] >= 0)
        {
            if (value && values[3] < GLint(out.blocks.size()))
                out.blocks[size_t(values[3])].params.push_back(param);
            continue;
        }
        // Three tests sort the loose uniforms into values, samplers and images. A type that passes
        // none of them, such as an atomic counter, is left out of the result.
        if (value)
            out.uniforms.push_back(param);
        else if (const int dimension = ComputeSamplerDimension(type))
        {
            // A sampler uniform's value is the unit it reads from, so asking for it yields the
            // unit set in the shader, or 0 by default. Without a location there is nothing to ask,
            // and 0 stays.
            GLint unit = 0;
            if (param.location >= 0)
                gl.glGetUniformiv(program, param.location, &unit);
            out.textures.push_back({param.name, unit, dimension});
        }
        else if (IsImageType(type))
        {
            GLint unit = 0;
            if (param.location >= 0)
                gl.glGetUniformiv(program, param.location, &unit);
            out.images.push_back({param.name, unit});
        }
    }
    GLint storageCount = 0;
    gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageCount);
    for (GLint i = 0; i < storageCount; ++i)
    {
        const GLenum prop = GL_BUFFER_BINDING;
        GLint binding = -1;
        gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &prop, 1, nullptr, &binding);
        out.buffers.push_back({ResourceName(gl, program, GL_SHADER_STORAGE_BLOCK, GLuint(i)), binding});
    }
    return out;
}
} // namespace

// Gives a pointer to the stored record itself, or null for an unknown id. It must not be kept
// across DestroyComputeBuffer, nor across creating the same id again, which erases the old record
// first.
const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_Compute.buffers.find(id);
    return found == m_Compute.buffers.end() ? nullptr : &found->second;
}

// Compiles and links a single compute stage. Unsupported hardware, empty code, a compile error and
// a link error all give back the handle untouched, so the caller checks the handle to learn of
// failure.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle handle;
    if (!HasCompute() || code == nullptr || codeSize == 0)
        return handle;
    // The text may or may not carry its terminating zero.
    const std::string source(reinterpret_cast<const char*>(code),
                             strnlen(reinterpret_cast<const char*>(code), codeSize));
    GLuint shader = m_Api.glCreateShader(kShaderStageGLES[5]);
    const char* text = source.c_str();
    // With no lengths passed, GL reads up to a terminating zero, which the string copy supplies
    // even if the input lacked one.
    m_Api.glShaderSource(shader, 1, &text, nullptr);
    m_Api.glCompileShader(shader);
    if (!CheckShaderCompiledGLES(m_Api, shader))
        return handle;
    GLuint program = m_Api.glCreateProgram();
    m_Api.glAttachShader(program, shader);
    m_Api.glLinkProgram(program);
    // Attached, the shader object lives as long as the program needs it.
    m_Api.DeleteShader(shader);
    GLint linked = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        // No handle to a deleted program: the caller sees the failure.
        return handle;
    }
    // The object belongs to the handle from here on and is freed by DestroyComputeProgram.
    handle.object = uint64_t(uintptr_t(new ComputeProgramGLES{program}));
    return handle;
}

// Zeroing the caller's handle makes a second call with it do nothing.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* program = AsComputeProgram(handle);
    if (program == nullptr)
        return;
    m_Api.DeleteProgram(program->program);
    delete program;
    handle.object = 0;
}

// Runs the program on whatever is bound at this point. The sizes are numbers of work groups, not
// of invocations: with a local size of 8x8x1, covering 64x64 pixels takes (8, 8, 1).
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    const ComputeProgramGLES* program = AsComputeProgram(handle);
    if (program == nullptr || m_Api.glDispatchCompute == nullptr)
        return;
    m_Api.BindProgram(program->program, false);
    // The draw program is no longer current.
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    // The bind calls made earlier have marked what is pending; the mask tells the tracker what
    // kind of work comes next. Both steps must precede the dispatch, or its shader could read data
    // that earlier shader writes have not yet made visible.
    m_Compute.barriers.SetNextOperationMask(kBarrierMaskDispatch);
    m_Compute.barriers.IssuePendingBarriers(m_Api);
    m_Api.glDispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

// Only notes the target, and drops a buffer held by the same slot. GL sees it when
// BindRandomWriteTargets runs.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(m_Compute, index, texture, kNoComputeBufferID);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(m_Compute, index, kNoTextureID, buffer);
}

// Slots above highestTarget were not set since the last clear, so they need no visit. Setting it
// to -1 makes the bind loop run zero times. GL's own bindings are not touched.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_Compute.highestTarget; ++i)
    {
        m_Compute.targetTextures[i] = kNoTextureID;
        m_Compute.targetBuffers[i] = kNoComputeBufferID;
    }
    m_Compute.highestTarget = -1;
}

// To be called before a draw: binds the noted targets, then issues the barriers the draw needs.
// The barrier part runs even when no target is set, since the draw may read what an earlier
// dispatch wrote.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (HasCompute())
        for (int i = 0; i <= m_Compute.highestTarget; ++i)
        {
            // The slot number serves as image unit or as storage binding, and empty slots are
            // passed over. For a buffer the counter binding is -1, so BindComputeBuffer returns
            // before its counter part and the reset request has no effect.
            if (m_Compute.targetTextures[i] != kNoTextureID)
                BindImage(m_Compute.targetTextures[i], i);
            else if (m_Compute.targetBuffers[i] != kNoComputeBufferID)
                // Draw programs declare no counters of their own here.
                BindComputeBuffer(m_Compute.targetBuffers[i], i, -1, -1, /*resetCounter=*/true, /*read=*/false,
                                  /*write=*/true);
        }
    // A dispatch that issued nothing left its own mask; a draw honours the
    // draw's bits, an indirect one the command bit too.
    m_Compute.barriers.SetNextOperationMask(m_Compute.indirectDraw ? kBarrierMaskIndirectDraw : kBarrierMaskDraw);
    m_Compute.barriers.IssuePendingBarriers(m_Api);
}

// Binds a texture for image writes from a shader and stamps it as written. An unknown texture is
// ignored silently, an unsupported format with a warning; in both cases the unit keeps its
// previous binding.
void GfxDeviceGLES::BindImage(TextureID texture, int unit)
{
    GLTextureRecord* record = texture == kNoTextureID ? nullptr : FindTextureRecordGLES(texture);
    if (record == nullptr)
        return;
    const int format = record->renderTextureFormat;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range tests must come first, as format then indexes the capability table. They also turn
    // away a record whose format is negative.
    if (format < 0 || format >= kGLESRenderTextureFormatCount || !caps.supportsRandomWriteRenderTextureFormat[format] ||
        m_Api.glBindImageTexture == nullptr)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    // The barrier is judged by the previous write, so it has to be marked before the new stamp
    // replaces the old one.
    barriers.MarkPending(record->writeStamp, kBarrierImageAccess);
    record->writeStamp = barriers.GetWriteStamp();
    const EnumMapGLES& map = m_Api.GetEnumMap();
    // Binds mip level 0 with all its layers, so a shader can reach every slice of a 3D texture or
    // face of a cube. Access is write-only: a shader that loads from the image gets undefined
    // values.
    m_Api.glBindImageTexture(GLuint(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                             map.format[map.renderTextureFormat[format]].internalFormat);
}

// One buffer per counter binding, made on first use and shared by the compute buffers whose
// counters sit in it at different offsets. The binding is not checked here; BindComputeBuffer
// checks it before storing it, and CopyComputeBufferCount passes on that stored value.
DataBufferGLES* GfxDeviceGLES::GetAtomicCounterBuffer(int binding)
{
    // A reference to the array slot, so that the buffer acquired below stays there for the next
    // call.
    DataBufferGLES*& buffer = m_Compute.counterBuffers[binding];
    if (buffer == nullptr)
    {
        buffer = BufferPoolGLES::Get().Acquire(kAtomicCounterBufferBytesGLES, kDataBufferAtomicCounter, false);
        buffer->Clear(kAtomicCounterBufferBytesGLES);
    }
    return buffer;
}

// Binds the storage buffer, updates its barrier state, and then binds its atomic counter if the
// caller names one. An unknown id leaves the binding point as it was.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset,
                                      bool resetCounter, bool read, bool write)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end())
        return;
    ComputeBufferGLES& record = found->second;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    m_Api.BindShaderStorageBuffer(binding, record.buffer->GetName());
    if (read)
        record.buffer->RecordRender();
    // These marks refer to the last write before this bind, so they must precede the new stamp
    // below. A buffer that can hold indirect arguments also needs the command barrier, because GL
    // fetches those arguments outside any shader.
    barriers.MarkPending(record.writeStamp, kBarrierShaderStorage);
    if (record.flags & kComputeBufferIndirectArgsGLES)
        barriers.MarkPending(record.writeStamp, kBarrierCommand);
    if (write)
    {
        record.writeStamp = barriers.GetWriteStamp();
        record.buffer->RecordUpdate();
    }
    // The sign tests matter before the cast: an offset of -4 would become a huge size_t, and
    // adding 4 would wrap it to 0 and pass the size test. Returning here leaves the counter place
    // from an earlier bind in the record.
    if (counterBinding < 0 || counterOffset < 0 || counterBinding >= kAtomicCounterBufferCountGLES ||
        size_t(counterOffset) + 4 > kAtomicCounterBufferBytesGLES)
        return;
    // Remembered so that CopyComputeBufferCount can find the counter later without being told
    // where it lives.
    record.counterBinding = counterBinding;
    record.counterOffset = counterOffset;
    DataBufferGLES* counters = GetAtomicCounterBuffer(counterBinding);
    // Only this counter's four bytes are zeroed; others in the same shared buffer keep their
    // values.
    if (resetCounter)
    {
        const uint32_t zero = 0;
        counters->Upload(size_t(counterOffset), 4, &zero);
    }
    m_Api.BindAtomicCounterBuffer(counterBinding, counters->GetName());
}

// Makes a zero-filled storage buffer under an id chosen by the caller. Creating an id that exists
// replaces it.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || id == kNoComputeBufferID)
        return;
    // A size the GL size type cannot hold is refused before any allocation.
    if (stride != 0 && count > size_t(INT32_MAX) / stride)
    {
        ErrorString("Compute buffer too large");
        return;
    }
    // The old buffer goes back to the pool first, or storing the new record would lose the only
    // pointer to it. As the size was checked before, a refused request leaves the old buffer in
    // place.
    DestroyComputeBuffer(id);
    // The product cannot overflow after the division above: with a stride of 16 at most 134217727
    // elements pass, which is 2147483632 bytes.
    const size_t bytes = count * stride;
    ComputeBufferGLES record;
    record.buffer = BufferPoolGLES::Get().Acquire(bytes, kDataBufferStorage, false);
    // A pooled buffer may carry an earlier user's contents, so it is zeroed. An empty one is
    // skipped, as GL treats mapping a range of length zero as an error.
    if (bytes > 0)
    {
        void* mapped = record.buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (mapped != nullptr)
        {
            std::memset(mapped, 0, bytes);
            record.buffer->Unmap();
        }
        else
            record.buffer->Clear(bytes);
    }
    // Count times stride is the size asked for, which SetComputeBufferData uses as its lower limit
    // when it swaps the buffer.
    record.count = count;
    record.stride = stride;
    record.flags = flags;
    m_Compute.buffers[id] = record;
}

// An unknown id is ignored, which lets CreateComputeBuffer call this without checking first.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end())
        return;
    BufferPoolGLES::Get().Release(found->second.buffer);
    m_Compute.buffers.erase(found);
}

// Writes data to the start of the buffer, either in place or into a replacement. Since a
// replacement has another GL name, the buffer must be bound again before shaders see the new data.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end() || data == nullptr || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    // A busy buffer is swapped so that the upload need not wait for the GPU, a small one so that
    // the data fits.
    if (record.buffer->IsBusy() || record.buffer->GetSize() < size)
    {
        // Never smaller than the buffer was made, and what the data does not
        // cover is kept: shaders index all of it.
        const size_t bytes = std::max(size, record.count * record.stride);
        DataBufferGLES* fresh = BufferPoolGLES::Get().Acquire(bytes, kDataBufferStorage, bytes > size);
        // The old tail is carried over. Uploading 64 bytes to a busy 256-byte buffer copies the
        // 192 bytes from offset 64. Uploading 512 to that buffer makes kept 256, below the size,
        // so nothing is copied.
        const size_t kept = std::min(bytes, record.buffer->GetSize());
        if (kept > size)
        {
            // The copy reads the old buffer on the GPU, so shader writes to it must be made
            // visible first.
            barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
            fresh->CopyFrom(*record.buffer, size, size, kept - size);
        }
        // Only now may the old buffer go back to the pool, as the copy above reads from it.
        BufferPoolGLES::Get().Release(record.buffer);
        record.buffer = fresh;
    }
    else
        barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
    record.buffer->Upload(0, size, data);
    record.writeStamp = barriers.GetCounter();
    barriers.MarkPending(record.writeStamp, kBarrierBufferUpdate);
}

// Reads the start of the buffer back to the CPU. A request for 1024 bytes from a 256-byte buffer
// fills just the first 256, and a failed map leaves the destination untouched.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end() || destination == nullptr || size == 0)
        return;
    ComputeBufferGLES& record = found->second;
    // Never read past the buffer.
    size = std::min(size, record.buffer->GetSize());
    // Must come before the map, so that shader writes show in the mapped memory. The map itself
    // may then stall until the GPU has finished with the buffer.
    m_Compute.barriers.RequireBarrier(m_Api, record.writeStamp, kBarrierBufferUpdate);
    const void* mapped = record.buffer->Map(0, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    record.buffer->Unmap();
}

// Copies a buffer's four-byte counter into another buffer on the GPU, without a readback. Offset
// 4, for example, overwrites bytes 4 to 7, the second uint of the destination. The copy is skipped
// if it would run past the destination's end.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    auto from = m_Compute.buffers.find(source);
    auto to = m_Compute.buffers.find(destination);
    if (from == m_Compute.buffers.end() || to == m_Compute.buffers.end() || from->second.counterBinding < 0 ||
        from->second.counterOffset < 0 || size_t(offset) + 4 > to->second.buffer->GetSize())
        return;
    BarrierTrackerGLES& barriers = m_Compute.barriers;
    // The source's stamp stands for its counter as well, since a bind for writing covers both. So
    // both kinds of barrier are asked of it, and one for the destination, which a shader may have
    // written too.
    barriers.RequireBarrier(m_Api, from->second.writeStamp, kBarrierBufferUpdate);
    barriers.RequireBarrier(m_Api, from->second.writeStamp, kBarrierAtomicCounter);
    barriers.RequireBarrier(m_Api, to->second.writeStamp, kBarrierBufferUpdate);
    DataBufferGLES* counters = GetAtomicCounterBuffer(from->second.counterBinding);
    to->second.buffer->CopyFrom(*counters, size_t(from->second.counterOffset), offset, 4);
}

// Fills every entry of outBuffers. Zero stands for no buffer and is what remains without compute
// support; the id is raised before use, so a count starting at zero does not hand it out.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers)
{
    for (int i = 0; i < count; ++i)
    {
        outBuffers[i] = 0;
        if (!HasCompute())
            continue;
        const uint32_t id = ++m_Compute.nextConstantBuffer;
        m_Compute.constantBuffers[id] = BufferPoolGLES::Get().Acquire(sizes[i], kDataBufferUniform, false);
        outBuffers[i] = id;
    }
}

// Unknown ids, among them the zeros from a failed creation, are skipped.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(buffers[i]);
        if (found == m_Compute.constantBuffers.end())
            continue;
        BufferPoolGLES::Get().Release(found->second);
        m_Compute.constantBuffers.erase(found);
    }
}

// The arrays run in parallel, one entry per buffer. Each usable buffer is bound to its point, but
// only those with their dirty bit set are uploaded first. A negative bind point skips both steps.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                                 size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int* bindPoints)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(buffers[i]);
        if (bindPoints[i] < 0 || found == m_Compute.constantBuffers.end())
            continue;
        // A reference into the map, so that a swapped buffer replaces the stored one.
        DataBufferGLES*& buffer = found->second;
        // The offset is tested before it is subtracted, which keeps the subtraction from wrapping.
        // With 256 bytes of data and offset 192, a size of 64 passes and 80 does not. A rejected
        // range skips the binding too.
        if (dirtyMask & (1u << (i % 32)))
        {
            // Data outside what the caller passed is never read.
            if (data == nullptr || offsets[i] > dataSize || sizes[i] > dataSize - offsets[i])
                continue;
            // Work already submitted may still read the old contents, so they are left alone and a
            // buffer of equal size takes over. It receives only the bytes uploaded below; nothing
            // is copied across.
            if (buffer->IsBusy())
            {
                const size_t size = buffer->GetSize();
                BufferPoolGLES::Get().Release(buffer);
                buffer = BufferPoolGLES::Get().Acquire(size, kDataBufferUniform, false);
            }
            buffer->Upload(0, std::min<size_t>(sizes[i], buffer->GetSize()), data + offsets[i]);
        }
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetName());
    }
}

// Binds everything a dispatch reads and writes. The void pointers must address arrays of the GLES
// binding structs they are cast to; the two unnamed parameters are ignored.
void GfxDeviceGLES::UpdateComputeResources(int textureCount, const void* textures, int, const void*, int inputCount,
                                           const void* inputBuffers, int outputCount, const void* outputBuffers)
{
    const auto* texture = static_cast<const ComputeTextureBindingGLES*>(textures);
    for (int i = 0; i < textureCount; ++i)
    {
        // An unknown texture binds name 0 as a 2D texture, so the shader does not sample what was
        // last bound there for 2D.
        const GLTextureRecord* record = FindTextureRecordGLES(texture[i].texture);
        m_Api.SetActiveTextureUnit(texture[i].unit);
        m_Api.BindTexture(record ? record->name : 0, record ? TextureDimension(record->target) : kTexDim2D);
        // The texture may have been written as an image by an earlier dispatch, which a fetch does
        // not see without this barrier.
        if (record != nullptr)
            m_Compute.barriers.MarkPending(record->writeStamp, kBarrierTextureFetch);
    }
    const auto* input = static_cast<const ComputeResourceBindingGLES*>(inputBuffers);
    // Inputs are bound as read and not written, so their stamp stays that of the last real write.
    // Counters are not reset here, for inputs or outputs, so they carry on from one dispatch to
    // the next.
    for (int i = 0; i < inputCount; ++i)
        BindComputeBuffer(input[i].id, int(input[i].binding), input[i].counterBinding, input[i].counterOffset, false,
                          true, false);
    const auto* output = static_cast<const ComputeResourceBindingGLES*>(outputBuffers);
    for (int i = 0; i < outputCount; ++i)
    {
        // The flag bit tells that the id names a texture, not a buffer. It is masked off to leave
        // the image unit.
        if (output[i].binding & kComputeBindingImageGLES)
            BindImage(TextureID(output[i].id), int(output[i].binding & ~kComputeBindingImageGLES));
        else
            BindComputeBuffer(output[i].id, int(output[i].binding), output[i].counterBinding, output[i].counterOffset,
                              false, false, true);
    }
}

// For when the GL names are no longer to be used: the buffer objects are deleted without going
// back to the pool, where ReleaseComputeResources would put them. All ids become unknown
// afterwards.
void GfxDeviceGLES::ForgetComputeResources()
{
    // Held buffers are out of the pool: they go here, names dropped unused.
    auto drop = [](DataBufferGLES*& buffer)
    {
        if (buffer == nullptr)
            return;
        buffer->ForgetName();
        delete buffer;
        // Null makes GetAtomicCounterBuffer create the counter buffer afresh on its next use.
        buffer = nullptr;
    };
    for (auto& entry : m_Compute.buffers)
        drop(entry.second.buffer);
    m_Compute.buffers.clear();
    for (auto& entry : m_Compute.constantBuffers)
        drop(entry.second);
    m_Compute.constantBuffers.clear();
    for (DataBufferGLES*& buffer : m_Compute.counterBuffers)
        drop(buffer);
    ClearRandomWriteTargets();
}

// Hands the buffers back to the pool, with their GL names intact for reuse. The maps are emptied
// so that no record points to a buffer the pool now holds.
void GfxDeviceGLES::ReleaseComputeResources()
{
    BufferPoolGLES& pool = BufferPoolGLES::Get();
    for (auto& entry : m_Compute.buffers)
        pool.Release(entry.second.buffer);
    m_Compute.buffers.clear();
    for (auto& entry : m_Compute.constantBuffers)
        pool.Release(entry.second);
    m_Compute.constantBuffers.clear();
    for (DataBufferGLES*& buffer : m_Compute.counterBuffers)
    {
        pool.Release(buffer);
        buffer = nullptr;
    }
}

// Restores the list types behind the void pointers, which must point to exactly these types.
// Either may be null, in which case that list is not filled.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                   void* constantBuffers, void* uniforms, bool preResolved)
{
    QueryComputeProgramResources(handle, kernel, static_cast<ComputeConstantBufferList*>(constantBuffers),
                                 static_cast<ComputeParameterList*>(uniforms), preResolved);
}

// Reflects the linked program and fills the kernel's lists. With preResolved set, the texture,
// buffer and image lists are taken as known, and matching names only get their bindings brought up
// to date.
void GfxDeviceGLES::QueryComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                 ComputeConstantBufferList* constantBuffers,
                                                 ComputeParameterList* uniforms, bool preResolved)
{
    ComputeProgramGLES* program = AsComputeProgram(handle);
    if (!IsLinked(program))
        return;
    m_Api.BindProgram(program->program, false);
    m_Program = nullptr;
    m_ProgramParams = nullptr;
    const ComputeReflection found = ReflectComputeProgram(m_Api, program->program);
    if (!preResolved)
    {
        kernel.constantBuffers.clear();
        kernel.textures.clear();
        kernel.buffers.clear();
        kernel.images.clear();
    }
    if (uniforms != nullptr)
        for (const ComputeParameter& param : found.uniforms)
            uniforms->push_back(param);
    for (size_t i = 0; i < found.blocks.size(); ++i)
    {
        const ComputeConstantBuffer& block = found.blocks[i];
        if (constantBuffers != nullptr)
        {
            // The list can already hold the block from another kernel, so it is matched by name.
            // The first layout with members is kept; a later one fills in only if none was known.
            auto known = std::find_if(constantBuffers->begin(), constantBuffers->end(),
                                      [&](const ComputeConstantBuffer& entry) { return entry.name == block.name; });
            if (known == constantBuffers->end())
                constantBuffers->push_back(block);
            else if (known->params.empty())
                known->params = block.params;
        }
        kernel.constantBuffers.push_back({block.name, found.blockBindings[i]});
    }
    for (const ComputeReflection::Sampler& texture : found.textures)
    {
        // Among resolved entries, the image list is searched as well, because a resource listed
        // there may be declared as a sampler in the program.
        if (!preResolved)
        {
            kernel.textures.push_back({texture.name, texture.binding, texture.dimension, -1});
            continue;
        }
        for (ComputeTextureBinding& entry : kernel.textures)
            if (entry.name == texture.name)
                entry.binding = texture.binding;
        for (ComputeNamedBinding& entry : kernel.images)
            if (entry.name == texture.name)
                entry.binding = texture.binding;
    }
    if (!preResolved)
        for (const ComputeNamedBinding& buffer : found.buffers)
            kernel.buffers.push_back({buffer.name, buffer.binding, 4});
    else
        for (size_t i = kernel.buffers.size(); i-- > 0;)
        {
            // A resolved buffer the linked program does not declare is removed. Going backwards
            // keeps this correct, since erasing entry i moves only entries already visited; with
            // three entries the order is 2, 1, 0.
            auto still = std::find_if(found.buffers.begin(), found.buffers.end(),
                                      [&](const ComputeNamedBinding& b) { return b.name == kernel.buffers[i].name; });
            if (still == found.buffers.end())
                kernel.buffers.erase(kernel.buffers.begin() + long(i));
            else
                kernel.buffers[i].binding = still->binding;
        }
    for (const ComputeNamedBinding& image : found.images)
    {
        if (!preResolved)
        {
            kernel.images.push_back(image);
            continue;
        }
        // An entry without a match keeps its old binding; unlike buffers, images are not removed.
        for (ComputeNamedBinding& entry : kernel.images)
            if (entry.name == image.name)
                entry.binding = image.binding;
    }
}

// Sets one uniform directly on the program, which therefore need not be the current one. The type
// and shape in param choose the GL setter.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                                      const void* values)
{
    const ComputeProgramGLES* program = AsComputeProgram(handle);
    const int rows = param.rowCount, columns = param.columnCount, arraySize = std::max(1, param.arraySize);
    // A block member has location -1 and ends here. The shape limits keep the setter table lookup
    // in range: several rows with a single column would give column index -1.
    if (!IsLinked(program) || values == nullptr || param.location < 0 || rows < 1 || rows > 4 || columns < 1 ||
        columns > 4 || (rows > 1 && columns < 2))
        return;
    // Each element takes four bytes, whatever its type. An array of two vec3 expects 1 * 3 * 2 = 6
    // elements, or 24 bytes. Too much data is cut off by the count passed to GL; too little is
    // refused, as GL would read past the end of it.
    const size_t given = size / 4;
    const size_t expected = size_t(rows) * size_t(columns) * size_t(arraySize);
    if (given > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                             "The excess data is being discarded.",
                             int(given), int(expected))
                          .c_str());
    else if (given < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. "
                           "Could not set uniform.",
                           int(given), int(expected))
                        .c_str());
        return;
    }
    const GLuint name = program->program;
    const GLint location = param.location;
    const GLsizei count = GLsizei(arraySize);
    GLFunctionsGLES& gl = m_Api;
    if (rows == 1)
    {
        const auto* f = static_cast<const GLfloat*>(values);
        const auto* i = static_cast<const GLint*>(values);
        const auto* u = static_cast<const GLuint*>(values);
        // Packs base type and width into one number: floats take 0 to 3, ints 4 to 7, unsigned 8
        // to 11. An ivec2 gives 1 * 4 + 2 - 1 = 5. Unsigned values fall to the default, which
        // chooses by columns.
        switch (param.type * 4 + columns - 1)
        {
        case 0:
            gl.glProgramUniform1fv(name, location, count, f);
            break;
        case 1:
            gl.glProgramUniform2fv(name, location, count, f);
            break;
        case 2:
            gl.glProgramUniform3fv(name, location, count, f);
            break;
        case 3:
            gl.glProgramUniform4fv(name, location, count, f);
            break;
        case 4:
            gl.glProgramUniform1iv(name, location, count, i);
            break;
        case 5:
            gl.glProgramUniform2iv(name, location, count, i);
            break;
        case 6:
            gl.glProgramUniform3iv(name, location, count, i);
            break;
        case 7:
            gl.glProgramUniform4iv(name, location, count, i);
            break;
        default:
            switch (columns)
            {
            case 1:
                gl.glProgramUniform1uiv(name, location, count, u);
                break;
            case 2:
                gl.glProgramUniform2uiv(name, location, count, u);
                break;
            case 3:
                gl.glProgramUniform3uiv(name, location, count, u);
                break;
            default:
                gl.glProgramUniform4uiv(name, location, count, u);
                break;
            }
        }
        return;
    }
    typedef void(APIENTRYP MatrixSetter)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
    // Indexed by rows - 2 and columns - 2. GL_FLOAT_MAT4x2 is stored as 4 rows and 2 columns, so
    // it picks setters[2][0], the 4x2 setter, and reads 8 floats per matrix.
    const MatrixSetter setters[3][3] = {
        {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
        {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
        {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv},
    };
    // A setter that was not loaded is null and the call is skipped. GL_FALSE means the data is
    // taken as column-major, without transposing.
    if (MatrixSetter setter = setters[rows - 2][columns - 2])
        setter(name, location, count, GL_FALSE, static_cast<const GLfloat*>(values));
}
