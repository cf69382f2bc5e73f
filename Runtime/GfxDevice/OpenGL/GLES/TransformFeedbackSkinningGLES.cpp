/*
 * Skins meshes on the GPU by running a generated vertex shader over points and capturing its
 * outputs in the destination vertex buffer through transform feedback. A pose update writes the
 * bone matrices to one of three kinds of storage, chosen by bone capacity and device limits. A
 * skinning call then checks its buffers, finds or builds the matching program and queues a job,
 * and a flush runs the whole queue with rasterization off. Programs, queue and live skinning infos
 * share one static state. The pose has to be uploaded before its job is queued and must keep its
 * kind and capacity until the job runs.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TransformFeedbackSkinningGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
// The channels a caller may ask for; other bits are masked off before they can reach the program
// key. The position bit switches nothing here, as position is captured in any case.
const uint32_t kSkinChannels = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
// Lets a new pose go into another texture than the one the latest draw reads.
const int kPoseTextureRing = 3;

// The limits of the table of kinds: each kind holds what its row allows.
bool UniformArrayHolds(int capacity, const GraphicsCaps& caps)
{
    // A bone takes three vec4 uniforms and ten vectors are held back. With 1024 components: 1024 /
    // 4 - 10 = 246, / 3 = 82, so a capacity of 80 fits and 88 does not.
    return capacity < (caps.gl.maxVertexUniformComponents / 4 - 10) / 3;
}
bool UniformBufferHolds(int capacity, const GraphicsCaps& caps)
{
    // 48 bytes are three rows of four floats. A block limit of 16384 gives 341 bones, so a
    // capacity of 336 fits and 344 does not.
    return caps.gl.useUniformBufferForSkinning && caps.gl.maxUniformBlockSize / 48 >= capacity;
}
bool TextureHolds(int capacity, const GraphicsCaps& caps)
{
    // Each bone is one texture row, so the height is what meets the limit.
    return capacity <= caps.maxTextureSize;
}

// An ES 3.0 program does not link without a fragment stage. Its colour is never seen, because the
// queue runs with rasterizer discard on.
const char kSkinningFragmentText[] = "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { "
                                     "outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// Kind 0: the matrices go up as one uniform array at every bind.
class UniformArrayPoseGLES : public GLPoseStorage
{
public:
    // Hands out plain memory that is not cleared, so the caller has to write all 12 floats of
    // every bone up to the capacity.
    float* Map(int capacity) override
    {
        m_Values.resize(size_t(capacity) * 12);
        return m_Values.data();
    }
    // Nothing is sent yet: uniform values belong to a program, and the job's program is bound only
    // when the job runs.
    void EndWrite(GLFunctionsGLES&, int) override {}
    void Bind(GLFunctionsGLES& gl, GLint location) override
    {
        // The count is in vec4s: capacity 8 holds 96 floats, hence 24 vectors, the size of the
        // shader's array. The call writes to the current program, so that program has to be bound
        // first.
        gl.glUniform4fv(location, GLsizei(m_Values.size() / 4), m_Values.data());
    }
    void AfterDraw(GLFunctionsGLES&) override {}
    bool CanHold(int capacity, const GraphicsCaps& caps) const override { return UniformArrayHolds(capacity, caps); }
    void ForgetGLObjects() override {}
    PoseStorageKindGLES GetKind() const override { return kPoseStorageUniformArray; }

private:
    std::vector<float> m_Values;
};

// Kind 1: a uniform buffer of 48 bytes per bone, a fresh pool buffer for
// every upload so that a draw still reading the old one is never stalled.
class UniformBufferPoseGLES : public GLPoseStorage
{
public:
    ~UniformBufferPoseGLES() override
    {
        if (m_Buffer != nullptr)
            BufferPoolGLES::Get().Release(m_Buffer);
    }
    // Returns either mapped GL memory or the staging vector, and m_Mapped remembers which.
    // EndWrite has to follow before the buffer is drawn with.
    float* Map(int capacity) override
    {
        const size_t size = size_t(capacity) * 48;
        BufferPoolGLES& pool = BufferPoolGLES::Get();
        if (m_Buffer != nullptr)
            pool.Release(m_Buffer);
        m_Buffer = pool.Acquire(size, kDataBufferUniform, false);
        m_Size = size;
        void* at = nullptr;
        // Invalidating leaves the old contents undefined and the mapping is for writing only, so
        // the caller must fill the whole range and not read from it. A null mapping falls through
        // to the staging copy.
        if (GetGraphicsCaps().gl.hasMapBufferRange)
            at = m_Buffer->Map(0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        m_Mapped = at != nullptr;
        if (m_Mapped)
            return static_cast<float*>(at);
        m_Staging.resize(size / 4);
        return m_Staging.data();
    }
    void EndWrite(GLFunctionsGLES&, int) override
    {
        if (m_Buffer == nullptr)
            return;
        // Unmapping and uploading both stamp the buffer written this frame.
        if (m_Mapped)
            m_Buffer->Unmap();
        else
            m_Buffer->Upload(0, m_Size, m_Staging.data());
        m_Mapped = false;
    }
    void Bind(GLFunctionsGLES& gl, GLint) override
    {
        // Binding point 0 is the one GetSkinningProgram assigns to the block, so the location is
        // not needed here.
        if (m_Buffer != nullptr)
            gl.BindUniformBuffer(0, m_Buffer->GetName());
    }
    void AfterDraw(GLFunctionsGLES&) override
    {
        if (m_Buffer != nullptr)
            m_Buffer->RecordRender();
    }
    bool CanHold(int capacity, const GraphicsCaps& caps) const override { return UniformBufferHolds(capacity, caps); }
    void ForgetGLObjects() override
    {
        if (m_Buffer == nullptr)
            return;
        // Unlike the destructor, this does not hand the buffer back to the pool, since its GL name
        // no longer counts. Clearing the pointer afterwards keeps the destructor from touching the
        // deleted buffer.
        m_Buffer->ForgetName();
        delete m_Buffer;
        m_Buffer = nullptr;
        m_Mapped = false;
    }
    PoseStorageKindGLES GetKind() const override { return kPoseStorageUniformBuffer; }

private:
    DataBufferGLES* m_Buffer = nullptr;
    size_t m_Size = 0;
    bool m_Mapped = false;
    std::vector<float> m_Staging;
};

// Kind 2: a ring of three float textures, 3 texels wide and one row per
// bone, advanced after every draw.
class TexturePoseGLES : public GLPoseStorage
{
public:
    ~TexturePoseGLES() override
    {
        // The destructor gets no GL functions passed in, so it uses the current ones; when there
        // are none, the names are left alone.
        if (gCurrentGLFunctions == nullptr)
            return;
        for (GLuint& name : m_Textures)
            if (name != 0)
                gCurrentGLFunctions->DeleteTexture(name);
    }
    float* Map(int capacity) override
    {
        m_Rows.resize(size_t(capacity) * 12);
        return m_Rows.data();
    }
    void EndWrite(GLFunctionsGLES& gl, int capacity) override
    {
        // A reference into the ring, so that glGenTextures below stores the new name straight in
        // its slot. The slot advances only after a draw: two updates with no draw between them
        // write the same texture.
        GLuint& name = m_Textures[m_Current];
        gl.SetActiveTextureUnit(0);
        // The shader finds row i at (i + 0.5) / capacity: the texture must be
        // exactly capacity rows high, also after the capacity shrank.
        if (name != 0 && m_Heights[m_Current] == capacity)
        {
            gl.BindTexture(name, kTexDim2D);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, capacity, GL_RGBA, GL_FLOAT, m_Rows.data());
            return;
        }
        if (name != 0)
            gl.DeleteTexture(name);
        gl.glGenTextures(1, &name);
        gl.BindTexture(name, kTexDim2D);
        // Each texel is a matrix row and has to arrive unblended; linear filtering could mix
        // neighbouring bones. The maximum level of 0 makes the texture complete with its single
        // level.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Three RGBA texels carry the 12 floats of a bone, so the rows go up in the layout Map
        // handed out.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, capacity, 0, GL_RGBA, GL_FLOAT, m_Rows.data());
        m_Heights[m_Current] = capacity;
    }
    void Bind(GLFunctionsGLES& gl, GLint) override
    {
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(m_Textures[m_Current], kTexDim2D);
    }
    void AfterDraw(GLFunctionsGLES& gl) override
    {
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(0, kTexDim2D);
        m_Current = (m_Current + 1) % kPoseTextureRing;
    }
    bool CanHold(int capacity, const GraphicsCaps& caps) const override { return TextureHolds(capacity, caps); }
    void ForgetGLObjects() override
    {
        // With the names at 0 the destructor finds nothing to delete.
        for (int i = 0; i < kPoseTextureRing; ++i)
            m_Textures[i] = 0, m_Heights[i] = 0;
    }
    PoseStorageKindGLES GetKind() const override { return kPoseStorageTexture; }

private:
    GLuint m_Textures[kPoseTextureRing] = {};
    int m_Heights[kPoseTextureRing] = {};
    int m_Current = 0;
    std::vector<float> m_Rows;
};

// The caller owns the result and frees it with QUELT_DELETE under the same memory label.
GLPoseStorage* CreatePoseStorageGLES(PoseStorageKindGLES kind)
{
    switch (kind)
    {
    case kPoseStorageUniformArray:
        return QUELT_NEW(UniformArrayPoseGLES, kMemGfxDevice)();
    case kPoseStorageUniformBuffer:
        return QUELT_NEW(UniformBufferPoseGLES, kMemGfxDevice)();
    default:
        return QUELT_NEW(TexturePoseGLES, kMemGfxDevice)();
    }
}

// A plain pair of GL names with no destructor: copies are cheap, and ReleaseSkinningPrograms
// deletes the objects through the cached entry.
struct SkinningProgramGLES
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    // The "bones" uniform, or the "MtxBlock" block index for kind 1.
    GLint location = -1;
};

// One queued draw. The pointers are not owned, so the buffers have to live until the queue runs;
// deleting a skinning info removes its jobs. The matrices are not copied either: an update of the
// same kind and capacity before the run changes what the job draws.
struct SkinningJobGLES
{
    GLBufferGLES* source;
    int sourceStride;
    GLBufferGLES* skin;
    GLSkinningInfo* info;
    GLBufferGLES* destination;
    int vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
    // What the program was made for; a pose replaced before the run no
    // longer fits it.
    int capacity;
    PoseStorageKindGLES kind;
    SkinningProgramGLES program;
};

struct SkinningStateGLES
{
    // Map nodes do not move, so pointers to entries stay valid while others are added, until the
    // map is cleared.
    std::map<uint64_t, SkinningProgramGLES> programs;
    GLuint fragmentShader = 0;
    // Keyed by program name, so jobs sharing a program run one after another; jobs with equal keys
    // keep the order in which they were queued.
    std::multimap<GLuint, SkinningJobGLES> queue;
    // Lets the release and forget functions reach the pose storages, whose infos are held by
    // callers.
    std::set<GLSkinningInfo*> live;
};

SkinningStateGLES& SkinningState()
{
    static SkinningStateGLES state;
    return state;
}

// Building and running skinning programs changes GL's current program without the device's record
// of it. This binds the recorded one again, or 0 when there is none.
void RestoreDeviceProgramAfterSkinning(GfxDeviceGLES& device)
{
    const GLShaderProgram* current = device.GetCurrentProgram();
    device.GetFunctions().BindProgram(current ? current->program : 0,
                                      current && (current->hasHull || current->hasDomain));
}

GLuint CompileSkinningStage(GLFunctionsGLES& gl, GLenum stage, const std::string& text)
{
    GLuint shader = gl.glCreateShader(stage);
    const char* sources[1] = {text.c_str()};
    gl.glShaderSource(shader, 1, sources, nullptr);
    gl.glCompileShader(shader);
    if (CheckShaderCompiledGLES(gl, shader))
        return shader;
    return 0;
}

// Null when a stage or the link fails; nothing is cached then, so the next
// call with the key tries again.
const SkinningProgramGLES* GetSkinningProgram(GLFunctionsGLES& gl, uint32_t channelMask, int bonesPerVertex,
                                              int capacity, PoseStorageKindGLES kind)
{
    SkinningStateGLES& state = SkinningState();
    const uint64_t key = SkinningProgramKeyGLES(channelMask, bonesPerVertex, capacity, kind);
    auto found = state.programs.find(key);
    if (found != state.programs.end())
        return &found->second;
    // One fragment shader serves all skinning programs and is compiled on first use; 0 means it is
    // not there yet.
    if (state.fragmentShader == 0)
    {
        state.fragmentShader = CompileSkinningStage(gl, GL_FRAGMENT_SHADER, kSkinningFragmentText);
        if (state.fragmentShader == 0)
        {
            printf_console("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
    }
    SkinningProgramGLES entry;
    entry.vertexShader = CompileSkinningStage(
        gl, GL_VERTEX_SHADER, GenerateSkinningVertexTextGLES(channelMask, bonesPerVertex, capacity, kind));
    if (entry.vertexShader == 0)
    {
        printf_console("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    entry.program = gl.glCreateProgram();
    gl.glAttachShader(entry.program, entry.vertexShader);
    gl.glAttachShader(entry.program, state.fragmentShader);
    // The order sets the interleaved output: position at 0, normal at 12, tangent at 24, or at 12
    // without a normal. These are the offsets at which RunSkinningJob reads the source.
    std::vector<const char*> varyings = {"out_pos"};
    if (channelMask & kSkinChannelNormal)
        varyings.push_back("out_normal");
    if (channelMask & kSkinChannelTangent)
        varyings.push_back("out_tangent");
    // Has to come before the link, since the captured outputs are fixed when the program is
    // linked.
    gl.glTransformFeedbackVaryings(entry.program, GLsizei(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
    gl.glLinkProgram(entry.program);
    if (!CheckProgramLinkedGLES(gl, entry.program))
    {
        printf_console("ERROR: Unable to link Transform Feedback shader!\n");
        gl.DeleteShader(entry.vertexShader);
        return nullptr;
    }
    if (kind == kPoseStorageUniformBuffer)
    {
        const GLuint block = gl.glGetUniformBlockIndex(entry.program, "MtxBlock");
        gl.glUniformBlockBinding(entry.program, block, 0);
        entry.location = GLint(block);
    }
    else
    {
        entry.location = gl.glGetUniformLocation(entry.program, "bones");
        if (kind == kPoseStorageTexture)
        {
            // glUniform1i writes to the current program, hence the bind. The sampler keeps unit 0
            // for the program's life, so setting it once is enough; QueueSkinningJob puts the
            // device's program back.
            gl.BindProgram(entry.program, false);
            gl.glUniform1i(entry.location, 0);
        }
    }
    return &state.programs.emplace(key, entry).first->second;
}

size_t BytesPerSkinVertex(int bonesPerVertex)
{
    // One bone is a lone 4-byte index with no weight. Two bones are two float weights and two
    // indices, 16 bytes, and four bones are twice that.
    return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
}

size_t SkinInputBytes(uint32_t channelMask)
{
    // Position 12, normal 12 and tangent 16 bytes, 40 with all three. The shader captures the same
    // channels it reads, so this is also the size of an output vertex.
    return 12 + ((channelMask & kSkinChannelNormal) ? 12 : 0) + ((channelMask & kSkinChannelTangent) ? 16 : 0);
}

ChannelInfo SkinChannel(int stream, int offset, int format, int dimension)
{
    ChannelInfo info;
    info.stream = uint8_t(stream);
    info.offset = uint8_t(offset);
    info.format = uint8_t(format);
    info.dimension = uint8_t(dimension);
    return info;
}

// Draws one job. The caller has rasterizer discard on and afterwards restores the buffer bindings
// and the program, so this leaves its own bindings in place.
void RunSkinningJob(GfxDeviceGLES& device, const SkinningJobGLES& job)
{
    GLFunctionsGLES& gl = device.GetFunctions();
    GLPoseStorage* storage = job.info->storage;
    // The capacity is compiled into the program and the kind decides how it reads bones. If a job
    // was queued at capacity 8 and a pose of 12 bones then raised it to 16, the program no longer
    // fits and the job is dropped.
    if (storage == nullptr || storage->GetKind() != job.kind || job.info->capacity != job.capacity ||
        job.source->GetGpuBuffer() == nullptr || job.skin->GetGpuBuffer() == nullptr)
    {
        ErrorString("GPU skinning skipped: its pose or its source changed before the skinning ran");
        return;
    }
    GLBufferGLES& destination = *job.destination;
    const size_t size = destination.GetBufferSize();
    // The capture needs a GL buffer of full size behind the destination before its name can be
    // bound.
    destination.EnsureGpuBuffer(size);
    DataBufferGLES* output = destination.GetGpuBuffer();
    output->EnsureSize(size);
    gl.BindTransformFeedbackBuffer(0, output->GetName());
    gl.BindProgram(job.program.program, false);
    // Comes after BindProgram, because the uniform array kind writes into the program that is
    // current.
    storage->Bind(gl, job.program.location);

    const bool normal = (job.channelMask & kSkinChannelNormal) != 0;
    const bool tangent = (job.channelMask & kSkinChannelTangent) != 0;
    ChannelAssigns channels;
    ChannelLayout layout;
    // Channels not set below stay at dimension 0 instead of holding stack garbage.
    std::memset(&layout, 0, sizeof(layout));
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    layout.channels[kShaderChannelVertex] = SkinChannel(0, 0, kChannelFormatFloat, 3);
    if (normal)
    {
        channels.Bind(kShaderChannelNormal, kVertexInputNormal);
        layout.channels[kShaderChannelNormal] = SkinChannel(0, 12, kChannelFormatFloat, 3);
    }
    if (tangent)
    {
        // Slots count one above shader locations: slot 4 is location 3, where the shader declares
        // in_tangent, and 5 and 6 below are locations 4 and 5.
        channels.Bind(kShaderChannelTangent, VertexInputSlot(4));
        layout.channels[kShaderChannelTangent] = SkinChannel(0, normal ? 24 : 12, kChannelFormatFloat, 4);
    }
    // Texture coordinate 0 carries the indices, 1 the weights: the shader's
    // locations 4 and 5.
    channels.Bind(kShaderChannelTexCoord0, VertexInputSlot(5));
    // Weights come first in the skin stream, then indices: with two bones the weights fill bytes 0
    // to 7 and the indices 8 to 15, with four the indices start at 16.
    switch (job.bonesPerVertex)
    {
    case 1:
        layout.channels[kShaderChannelTexCoord0] = SkinChannel(1, 0, kChannelFormatUInt32, 1);
        break;
    case 2:
        layout.channels[kShaderChannelTexCoord1] = SkinChannel(1, 0, kChannelFormatFloat, 2);
        layout.channels[kShaderChannelTexCoord0] = SkinChannel(1, 8, kChannelFormatUInt32, 2);
        break;
    default:
        layout.channels[kShaderChannelTexCoord1] = SkinChannel(1, 0, kChannelFormatFloat, 4);
        layout.channels[kShaderChannelTexCoord0] = SkinChannel(1, 16, kChannelFormatUInt32, 4);
        break;
    }
    // With one bone the shader declares no weights, so location 5 gets no input.
    if (job.bonesPerVertex > 1)
        channels.Bind(kShaderChannelTexCoord1, VertexInputSlot(6));
    VertexStreamSource streams[2];
    streams[0].buffer = job.source;
    streams[0].stride = uint32_t(job.sourceStride);
    streams[1].buffer = job.skin;
    streams[1].stride = uint32_t(BytesPerSkinVertex(job.bonesPerVertex));
    device.BindVertexInputs(channels, layout, streams, 0, 2, 0);

    // As points, each vertex is processed and captured once and in order, so output vertex i
    // belongs to source vertex i.
    gl.DrawCapture(kPrimitivePoints, job.vertexCount);

    storage->AfterDraw(gl);
    output->RecordUpdate();
    job.source->GetGpuBuffer()->RecordRender();
    job.skin->GetGpuBuffer()->RecordRender();
}
} // namespace

// Rounds up to a multiple of 8: 1 gives 8, 8 stays 8, 9 gives 16. The capacity is part of the
// shader text, so meshes with 17 to 24 bones can share a program instead of needing one for each
// count.
int SkinningBoneCapacityGLES(int boneCount)
{
    return (boneCount + 7) / 8 * 8;
}

// Tries the kinds in a fixed order. The texture is the last resort and is returned without a
// check, so the caller has to test the texture limit itself.
PoseStorageKindGLES SelectPoseStorageKindGLES(int capacity, const GraphicsCaps& caps)
{
    if (UniformArrayHolds(capacity, caps))
        return kPoseStorageUniformArray;
    if (UniformBufferHolds(capacity, caps))
        return kPoseStorageUniformBuffer;
    return kPoseStorageTexture;
}

uint64_t SkinningProgramKeyGLES(uint32_t channelMask, int bonesPerVertex, int capacity, PoseStorageKindGLES kind)
{
    // Packs the parts into separate bits: mask below bit 16, bones per vertex (1, 2 or 4) in bits
    // 16 to 18, kind from bit 19, capacity from bit 25. Capacity 8 with two bones and kind 1 gives
    // 268435456 + 131072 + 524288 plus the mask. Parts that overlapped could make two programs
    // share a key.
    return uint64_t(capacity) * (uint64_t(1) << 25) + uint64_t(bonesPerVertex) * (uint64_t(1) << 16) +
           uint64_t(kind) * (uint64_t(1) << 19) + channelMask;
}

// Builds the shader text from the same values that form the program key, so equal keys mean equal
// text. The input locations have to agree with the slots bound in RunSkinningJob, and the output
// names with the captured varyings.
std::string GenerateSkinningVertexTextGLES(uint32_t channelMask, int bonesPerVertex, int capacity,
                                           PoseStorageKindGLES kind)
{
    const bool normal = (channelMask & kSkinChannelNormal) != 0;
    const bool tangent = (channelMask & kSkinChannelTangent) != 0;
    std::string text = "#version 300 es\n\nconst int max_bone_count = ";
    text += std::to_string(capacity);
    text += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
            "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
            "layout(location=0) in vec3 in_vertex;\n";
    if (normal)
        text += "layout(location=2) in vec3 in_normal;\n";
    if (tangent)
        text += "layout(location=3) in vec4 in_tangent;\n";
    // Left open on purpose: each branch closes the layout and adds the type that fits its number
    // of bones.
    text += "layout(location=4";
    if (bonesPerVertex == 1)
        text += ") in int in_boneIndices;\n";
    else if (bonesPerVertex == 2)
        text += ") in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else
        text += ") in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    text += "out vec3 out_pos;\n";
    if (normal)
        text += "out vec3 out_normal;\n";
    if (tangent)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    // Each case supplies the three stored rows and leaves the mat4 call open; the text after the
    // switch closes it with 0, 0, 0, 1 as the last vector.
    switch (kind)
    {
    case kPoseStorageUniformArray:
        text += "uniform vec4 bones[max_bone_count*3];\n"
                "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
        break;
    case kPoseStorageUniformBuffer:
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"
                "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
                "Matrices.bones[int(idx)*3 + 2]";
        break;
    default:
        // Samples at texel centres: 0.166, 0.5 and 0.833 across three texels, and (idx + 0.5) /
        // capacity down the rows. Bone 3 of 8 is read at 0.375 + 0.0625 = 0.4375.
        text += "uniform highp sampler2D bones;\n"
                "#define GET_MATRIX(idx) mat4("
                "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
        break;
    }
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 1)
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    else
    {
        // The first bone always counts; the others are fetched only when their weight is above 0,
        // which spares the reads for vertices with fewer influences.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
                "\tif(in_boneWeights[1] > 0.0)\n"
                "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            text += "\tif(in_boneWeights[2] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                    "\tif(in_boneWeights[3] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    // mat4 takes columns but is given matrix rows, so it holds the transpose. The vector therefore
    // stands on the left, and swapping the operands would give wrong positions.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out, and it stays 0 in the product, so normalizing all four
    // components equals normalizing xyz. The tangent's own w is passed on unchanged.
    if (normal)
        text += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangent)
        text += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
                "in_tangent.w);\n";
    text += "}\n";
    return text;
}

// Returns null when the device has no GPU skinning. The info starts without storage, which the
// first pose update creates.
GLSkinningInfo* CreateSkinningInfoGLES()
{
    if (!GetGraphicsCaps().hasGPUSkinning)
        return nullptr;
    GLSkinningInfo* info = QUELT_NEW(GLSkinningInfo, kMemGfxDevice)();
    SkinningState().live.insert(info);
    return info;
}

void DeleteSkinningInfoGLES(GLSkinningInfo* info)
{
    if (info == nullptr)
        return;
    SkinningStateGLES& state = SkinningState();
    // A job still queued for it would read freed memory at the next run.
    for (auto it = state.queue.begin(); it != state.queue.end();)
        it = it->second.info == info ? state.queue.erase(it) : std::next(it);
    // Taken out before it is freed, so that a later walk over the live infos does not meet a
    // dangling pointer.
    state.live.erase(info);
    if (info->storage != nullptr)
        QUELT_DELETE(info->storage, kMemGfxDevice);
    QUELT_DELETE(info, kMemGfxDevice);
}

// Stores a pose for later jobs. With no bones it returns at once and keeps the previous pose.
void UpdateSkinPoseBufferGLES(GLFunctionsGLES& gl, GLSkinningInfo& info, const Matrix4x4f* bones, int boneCount)
{
    if (bones == nullptr || boneCount <= 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int capacity = SkinningBoneCapacityGLES(boneCount);
    if (capacity != info.capacity)
    {
        // Storage is replaced only when its kind cannot hold the new size. A texture stays a
        // texture when the bone count drops, even if a new info would get a uniform array; jobs
        // take the kind from the storage, so both still agree.
        if (info.storage != nullptr && !info.storage->CanHold(capacity, caps))
        {
            QUELT_DELETE(info.storage, kMemGfxDevice);
            info.storage = nullptr;
        }
        info.capacity = capacity;
    }
    // Checked apart from the capacity, because the release and forget functions drop the storage
    // but leave the capacity as it was.
    if (info.storage == nullptr)
    {
        const PoseStorageKindGLES kind = SelectPoseStorageKindGLES(capacity, caps);
        // Storage stays null here, so a later skinning call reports that no matrices were
        // uploaded.
        if (kind == kPoseStorageTexture && !TextureHolds(capacity, caps))
        {
            printf_console("ERROR: GPU skinning of %d bones exceeds the device's limits\n", boneCount);
            return;
        }
        info.storage = CreatePoseStorageGLES(kind);
    }
    float* rows = info.storage->Map(capacity);
    if (rows == nullptr)
        return;
    const int copied = std::min(capacity, boneCount);
    for (int bone = 0; bone < copied; ++bone)
    {
        const float* m = bones[bone].GetPtr();
        float* row = rows + size_t(bone) * 12;
        // Copies the upper three rows of a column-major matrix row by row. The translation in
        // m[12], m[13] and m[14] lands in row[3], row[7] and row[11]; the fourth row is left out,
        // as the shader adds it.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                row[r * 4 + c] = m[c * 4 + r];
    }
    // Clears the rounded-up rest: 10 bones in a capacity of 16 leave 6 x 12 = 72 floats. Mapped or
    // reused memory could otherwise hold arbitrary values there.
    std::fill(rows + size_t(copied) * 12, rows + size_t(capacity) * 12, 0.0f);
    info.storage->EndWrite(gl, capacity);
}

namespace
{
// Validates a request and queues it without drawing. Null arguments and an empty vertex count are
// passed over silently; wrong bone counts, a missing pose and short buffers are reported.
void QueueSkinningJob(GfxDeviceGLES& device, GLBufferGLES* source, int sourceStride, GLBufferGLES* skin,
                      GLSkinningInfo* info, GLBufferGLES* destination, int vertexCount, int bonesPerVertex,
                      uint32_t channelMask)
{
    if (info == nullptr || source == nullptr || skin == nullptr || destination == nullptr || vertexCount <= 0)
        return;
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
    {
        ErrorString("GPU skinning takes 1, 2 or 4 bones per vertex");
        return;
    }
    if (info->storage == nullptr)
    {
        ErrorString("GPU skinning skipped: no bone matrices were uploaded");
        return;
    }
    const size_t vertices = size_t(vertexCount);
    // With position and normal this is 24 bytes, so 100 vertices need at least 2400 in the
    // destination. The source is measured by its stride, which may be larger when it holds other
    // channels.
    const size_t inputBytes = SkinInputBytes(channelMask);
    // The GPU would read or write past a buffer's end.
    if (sourceStride < int(inputBytes) || source->GetBufferSize() < vertices * size_t(sourceStride) ||
        skin->GetBufferSize() < vertices * BytesPerSkinVertex(bonesPerVertex) ||
        destination->GetBufferSize() < vertices * inputBytes)
    {
        ErrorString("GPU skinning skipped: a buffer is smaller than its vertex count needs");
        return;
    }
    const PoseStorageKindGLES kind = info->storage->GetKind();
    const SkinningProgramGLES* program =
        GetSkinningProgram(device.GetFunctions(), channelMask, bonesPerVertex, info->capacity, kind);
    // Done before the null check, because building a program can bind it even though no job
    // follows.
    RestoreDeviceProgramAfterSkinning(device);
    if (program == nullptr)
        return;
    const SkinningJobGLES job = {source,         sourceStride, skin,           info, destination, vertexCount,
                                 bonesPerVertex, channelMask,  info->capacity, kind, *program};
    SkinningState().queue.emplace(program->program, job);
}
} // namespace

// Casts the buffers to the GL type without a check, so they have to come from this device.
void SkinOnGPUGLES(GfxDeviceGLES& device, GfxBuffer* source, int sourceStride, GfxBuffer* skin, GLSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush)
{
    QueueSkinningJob(device, static_cast<GLBufferGLES*>(source), sourceStride, static_cast<GLBufferGLES*>(skin), info,
                     static_cast<GLBufferGLES*>(destination), vertexCount, bonesPerVertex, channelMask & kSkinChannels);
    // A job that could not be queued does not hold back the others.
    if (flush)
        RunSkinningQueueGLES(device);
}

void RunSkinningQueueGLES(GfxDeviceGLES& device)
{
    SkinningStateGLES& state = SkinningState();
    if (state.queue.empty())
        return;
    GLFunctionsGLES& gl = device.GetFunctions();
    // Set once around all jobs: the points are captured but produce no fragments, so the current
    // render target is untouched.
    gl.Enable(kGLCapRasterizerDiscard);
    for (const auto& entry : state.queue)
        RunSkinningJob(device, entry.second);
    state.queue.clear();
    gl.Disable(kGLCapRasterizerDiscard);
    // Where the device has no uniform buffer bindings there is nothing to unbind.
    if (GetGraphicsCaps().gl.maxUniformBufferBindings > 0)
        gl.BindUniformBuffer(0, 0);
    // Frees the last destination from the capture binding, as reading vertices from a buffer still
    // bound for capture is undefined in GL.
    gl.BindTransformFeedbackBuffer(0, 0);
    RestoreDeviceProgramAfterSkinning(device);
}

size_t GetQueuedSkinningJobCountGLES()
{
    return SkinningState().queue.size();
}

size_t GetCachedSkinningProgramCountGLES()
{
    return SkinningState().programs.size();
}

// Deletes the GL objects and so needs a working context. Queued jobs hold copies of the program
// names, so the queue should have been run or emptied before this.
void ReleaseSkinningPrograms(GLFunctionsGLES& gl)
{
    SkinningStateGLES& state = SkinningState();
    for (auto& entry : state.programs)
    {
        gl.DeleteProgram(entry.second.program);
        gl.DeleteShader(entry.second.vertexShader);
    }
    state.programs.clear();
    gl.DeleteShader(state.fragmentShader);
    state.fragmentShader = 0;
}

// For when the GL objects are already gone: names are dropped without being deleted. The infos
// stay valid for their holders but need a new pose before they can skin again.
void ForgetSkinningObjectsGLES()
{
    SkinningStateGLES& state = SkinningState();
    state.queue.clear();
    state.programs.clear();
    state.fragmentShader = 0;
    for (GLSkinningInfo* info : state.live)
        if (info->storage != nullptr)
        {
            // Has to precede the delete, or the storage's destructor would act on names that no
            // longer belong to it.
            info->storage->ForgetGLObjects();
            QUELT_DELETE(info->storage, kMemGfxDevice);
            info->storage = nullptr;
        }
}

// The counterpart for a context that still works: the storages' destructors give their buffers
// back to the pool and delete their textures. The jobs go first because they read those storages;
// cached programs stay.
void ReleaseSkinningPoseStoragesGLES()
{
    SkinningStateGLES& state = SkinningState();
    state.queue.clear();
    for (GLSkinningInfo* info : state.live)
        if (info->storage != nullptr)
        {
            QUELT_DELETE(info->storage, kMemGfxDevice);
            info->storage = nullptr;
        }
}

GpuSkinningInfo* GfxDeviceGLES::CreateGpuSkinningInfo()
{
    // The device interface passes the info around as an opaque pointer, and the methods below cast
    // it back to the same GL type.
    return reinterpret_cast<GpuSkinningInfo*>(CreateSkinningInfoGLES());
}

void GfxDeviceGLES::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    DeleteSkinningInfoGLES(reinterpret_cast<GLSkinningInfo*>(info));
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    // The function called takes a reference, so null has to be stopped here.
    if (info != nullptr)
        UpdateSkinPoseBufferGLES(m_Api, *reinterpret_cast<GLSkinningInfo*>(info), bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info,
                              GfxBuffer* destination, int vertexCount, int bonesPerVertex, int channelMask, bool flush)
{
    SkinOnGPUGLES(*this, source, sourceStride, skin, reinterpret_cast<GLSkinningInfo*>(info), destination, vertexCount,
                  bonesPerVertex, uint32_t(channelMask), flush);
}
