#pragma once
// The Direct3D 11 back-end's shader programs: one GpuProgram per compiled
// sub-program of the vertex, pixel, geometry, hull or domain stage, wrapping
// one shader object made from the DXBC bytecode of its program data (with the
// level-9 patch for Adreno 3xx GPUs), and applying its parameter values when
// it is bound; plus the compute programs, plain shader objects. The device
// calls go through D3D11ShaderApi (the device's, or a test's). Thread that
// owns the device.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>

struct D3D11Object;
struct GfxTextureBinding;
struct GraphicsCaps;
class GpuProgramParameters;

// Shader stages of the back-end: the device layer's numbering of the
// graphics stages, and compute after them.
enum D3D11ShaderStage
{
    kD3D11StageVertex = 1,
    kD3D11StagePixel = 2,
    kD3D11StageGeometry = 3,
    kD3D11StageHull = 4,
    kD3D11StageDomain = 5,
    kD3D11StageCompute = 6,
};

// The device calls programs make. HRESULT values as the API gives them.
class D3D11ShaderApi
{
public:
    virtual ~D3D11ShaderApi() = default;
    // The stage's Create...Shader (bytecode, size, no class linkage).
    virtual int32_t CreateShader(int stage, const void* bytecode, size_t size, D3D11Object** shader) = 0;
    virtual void Release(D3D11Object* object) = 0;
    virtual void SetDebugName(D3D11Object* object, const char* name) = 0;
    // The interned input signature of vertex bytecode (shared, not owned);
    // null when it has none.
    virtual const void* InternInputSignature(const uint8_t* bytecode, size_t size) = 0;
};

// The calls over the process's Direct3D 11 device (GetD3D11Device); input
// signatures through the hook below.
D3D11ShaderApi& GetD3D11DeviceShaderApi();
// What interns vertex input signatures for the device's calls (the vertex
// declaration cache installs it); null: vertex programs keep none.
using D3D11InputSignatureInterner = const void* (*)(const uint8_t* bytecode, size_t size);
void SetD3D11InputSignatureInterner(D3D11InputSignatureInterner interner);

// What a program's application writes into: the device's constant-buffer
// set, texture binding, compute-buffer binding and current input signature.
class D3D11ProgramBindingTarget
{
public:
    virtual ~D3D11ProgramBindingTarget() = default;
    virtual void ResetConstantBufferBindings(int stage) = 0;
    // The buffer's index, or -1 when no buffer of (name, size) exists.
    virtual int FindAndBindConstantBuffer(int nameID, int stage, int size, int bindPoint) = 0;
    virtual void SetConstantBufferValue(int index, int offset, const void* data, int bytes) = 0;
    virtual void SetTextures(int stage, int count, const GfxTextureBinding* textures) = 0;
    virtual void SetStageComputeBuffer(int stage, int slot, uint32_t bufferID) = 0;
    virtual void SetVertexInputSignature(const void* signature) = 0;
};

class ShaderProgramD3D11 : public GpuProgram
{
public:
    ShaderProgramD3D11(int stage, int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                       D3D11ShaderApi& api);
    ~ShaderProgramD3D11() override;
    ShaderProgramD3D11(const ShaderProgramD3D11&) = delete;
    ShaderProgramD3D11& operator=(const ShaderProgramD3D11&) = delete;

    int Stage() const { return m_Stage; }
    // 0 (level 9), 4 (shader model 4) or 7 (shader model 5).
    int ProgramLevel() const { return m_ProgramLevel; }
    bool CreationFailed() const { return m_CreationFailed; }
    D3D11Object* Shader() const { return m_Shader; }

    // Writes the parameters' values from the value stream (read within
    // `size`) into the stage's constant buffers, then binds the textures and
    // compute buffers the stream names. -1, as programs answer.
    virtual int ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                                D3D11ProgramBindingTarget& target);

protected:
    virtual bool Create(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps);

    D3D11ShaderApi& m_Api;
    D3D11Object* m_Shader = nullptr;
    int m_Stage;
    int m_ProgramLevel = 0;
    bool m_CreationFailed = false;
};

class VertexShaderProgramD3D11 : public ShaderProgramD3D11
{
public:
    VertexShaderProgramD3D11(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                             D3D11ShaderApi& api);
    const void* InputSignature() const { return m_InputSignature; }
    // Records the input signature as the device's current one first.
    int ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                        D3D11ProgramBindingTarget& target) override;

private:
    bool Create(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps) override;
    const void* m_InputSignature = nullptr;
};

// The stage of the program types 13 to 22; 0 for any other type.
int D3D11StageOfProgramType(int programType);
// The device's creation (QUELT_NEW under kMemGfxDevice; QUELT_DELETE it):
// the class of the type's stage, flagged unsupported
// when its shader could not be made; null (logged) for a type of no stage.
// `size` 0: the size is read from the DXBC container's own header.
ShaderProgramD3D11* CreateGpuProgramD3D11(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                                          D3D11ShaderApi& api);

// The bytecode behind the program data's header (one byte, four more when it
// is not 0) into `bytecode`, patched for Adreno 3xx level-9 devices; the
// program level value of the type, or -1 (logged) for a type this device
// level does not run or program data without a valid DXBC container.
int PrepareShaderBytecodeD3D11(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                               dynamic_array<uint8_t>& bytecode);

enum D3D11Level9PatchResult
{
    kD3D11Level9Unchanged = 0, // no "Aon9" chunk, too short, or nothing to clear
    kD3D11Level9Patched = 1,   // modifiers cleared, checksum stored again
    kD3D11Level9Malformed = 2, // refused, nothing written
};
// Clears the partial-precision modifier of every instruction's result in the
// Direct3D 9 token stream of the container's "Aon9" chunk and stores the
// container's checksum again. The walk stays inside the chunk: a stream
// offset outside it, or an instruction running past its end, leaves every
// byte as it was.
D3D11Level9PatchResult PatchLevel9ShaderForAdreno(uint8_t* bytes, size_t size);

// Compute programs: the shader, or null below feature level 11.0 (and when
// creation fails, logged). Named "ComputeShader-<size>".
D3D11Object* CreateComputeProgramD3D11(const uint8_t* bytecode, size_t size, const GraphicsCaps& caps,
                                       D3D11ShaderApi& api);
// Releases the shader and sets the reference to null.
void DestroyComputeProgramD3D11(D3D11Object*& shader, D3D11ShaderApi& api);
