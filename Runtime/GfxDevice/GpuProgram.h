#pragma once
// Device shader programs: the program types a compiled sub-program can have,
// which renderer makes which, and the program base every back-end derives
// from. The tables are read on the main thread.

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class GpuProgramParameters;
struct GraphicsCaps;

enum ShaderGpuProgramType
{
    kShaderGpuProgramUnknown = 0,
    kShaderGpuProgramGLLegacy = 1,
    kShaderGpuProgramGLES31AEP = 2,
    kShaderGpuProgramGLES31 = 3,
    kShaderGpuProgramGLES3 = 4,
    kShaderGpuProgramGLES = 5,
    kShaderGpuProgramGLCore32 = 6,
    kShaderGpuProgramGLCore41 = 7,
    kShaderGpuProgramGLCore43 = 8,
    kShaderGpuProgramDX9VertexSM20 = 9,
    kShaderGpuProgramDX9VertexSM30 = 10,
    kShaderGpuProgramDX9PixelSM20 = 11,
    kShaderGpuProgramDX9PixelSM30 = 12,
    kShaderGpuProgramDX10Level9Vertex = 13,
    kShaderGpuProgramDX10Level9Pixel = 14,
    kShaderGpuProgramDX11VertexSM40 = 15,
    kShaderGpuProgramDX11VertexSM50 = 16,
    kShaderGpuProgramDX11PixelSM40 = 17,
    kShaderGpuProgramDX11PixelSM50 = 18,
    kShaderGpuProgramDX11GeometrySM40 = 19,
    kShaderGpuProgramDX11GeometrySM50 = 20,
    kShaderGpuProgramDX11HullSM50 = 21,
    kShaderGpuProgramDX11DomainSM50 = 22,
    // Programs of platforms this player never runs on.
    kShaderGpuProgramOther1 = 23,
    kShaderGpuProgramOther2 = 24,
    kShaderGpuProgramTypeCount = 25,
};

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() {}
    // False once the back-end found it cannot run on this GPU.
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    int GetProgramType() const { return m_ProgramType; }
    void SetProgramType(int type) { m_ProgramType = type; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported ? 1 : 0; }

protected:
    int m_ProgramType = -1;
    uint16_t m_NotSupported = 0;
    void* m_BackendData = nullptr;
};

// What a program's creation hands back besides the program. Back-ends that
// read the parameters from the compiled program (OpenGL) make both results
// with QUELT_NEW under the Shader label; the caller takes them over.
struct CreateGpuProgramOutput
{
    GpuProgramParameters* parameters = nullptr;
    ChannelAssigns* channelAssigns = nullptr;
    // Filled by the caller: the owning shader and the name for messages.
    const void* owner = nullptr;
    const char* name = nullptr;
    // The pass the program belongs to, for messages; null or empty when unknown.
    const char* passName = nullptr;
    // Filled by the caller: the bytes of the source (binary programs carry
    // no terminator); 0 when unknown.
    size_t sourceLength = 0;
};

// Whether a device of that renderer (with those capabilities) makes
// programs of the type. Renderer 18 makes every type through its own factory.
bool CanDeviceMakeGpuProgram(int programType, int renderer, const GraphicsCaps& caps);
// The base device's creation: a type outside 1-24 is logged (once) and
// gives null; the base device makes no program of its own, so every other
// type gives null too and back-ends override the device's creation.
GpuProgram* CreateGpuProgramOfType(int programType, const char* source, CreateGpuProgramOutput& output);
// 0 when the main device can run programs of the type, 1 when it cannot:
// the shader loader skips sub-programs that answer 1. Every type is usable
// on the null device.
int GpuProgramTypeUnsupported(int programType);
