#pragma once
// The Direct3D 9 back-end's shader constants: one register cache per stage
// (vertex, pixel) of the 256 float registers, which keeps the values, marks
// what was sent and collects the changed registers into runs that go out in
// as few SetVertexShaderConstantF / SetPixelShaderConstantF calls as there
// are runs; the walk of a program's value stream into it; and the program
// objects made from shader model 3 token streams. The thread that owns the
// graphics device.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureBindings.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ShaderConstantCacheD3D9
{
public:
    static constexpr int kRegisters = 256;
    enum : uint8_t
    {
        kUnknown = 0,
        kUploaded = 1,
        kWaitingBit = 2,
        kChanged = 3,
    };

    ShaderConstantCacheD3D9() { Invalidate(); }
    // Nothing known of any register: every value goes out again.
    void Invalidate();
    // One register: skipped when uploaded with equal values, else stored and,
    // unless already waiting, added to the runs (extending the last run when
    // it ends at this register). False, with an error and nothing stored,
    // for a register outside 0..255.
    bool SetVector(int reg, const float values[4]);
    // `rows` registers from `reg` (values row after row): a single uploaded
    // register with equal values is skipped; else the values are stored and,
    // unless every register is already waiting, the run is added. False,
    // with an error and nothing stored, when reg + rows passes 256.
    bool SetRegisters(int reg, const float* values, int rows);
    // Each run to `send(first, values, count)`, its registers then count as
    // uploaded; the runs are emptied.
    template <class Send> void Flush(Send&& send)
    {
        for (const Run& run : m_Runs)
        {
            send(UINT(run.first), &m_Values[run.first][0], UINT(run.end - run.first));
            for (int r = run.first; r < run.end; ++r)
                m_State[r] = kUploaded;
        }
        m_Runs.clear();
    }
    uint8_t GetState(int reg) const { return m_State[reg]; }
    const float* GetValues(int reg) const { return m_Values[reg]; }
    size_t GetRunCount() const { return m_Runs.size(); }

private:
    struct Run
    {
        int first;
        int end;
    };
    void AddRun(int first, int end);
    uint8_t m_State[kRegisters];
    float m_Values[kRegisters][4];
    std::vector<Run> m_Runs;
};

// Where integer and boolean registers and flushed float runs go; stage 1
// vertex, 2 pixel.
class D3D9ConstantSink
{
public:
    virtual ~D3D9ConstantSink() = default;
    virtual void SetFloats(int stage, UINT first, const float* values, UINT count) = 0;
    virtual void SetInts(int stage, UINT reg, const int values[4]) = 0;
    virtual void SetBool(int stage, UINT reg, BOOL value) = 0;
};
// The sink of a device: its SetVertexShaderConstantF/I/B and the pixel ones.
class D3D9DeviceConstantSink : public D3D9ConstantSink
{
public:
    explicit D3D9DeviceConstantSink(IDirect3DDevice9* device) : m_Device(device) {}
    void SetFloats(int stage, UINT first, const float* values, UINT count) override;
    void SetInts(int stage, UINT reg, const int values[4]) override;
    void SetBool(int stage, UINT reg, BOOL value) override;

private:
    IDirect3DDevice9* m_Device;
};

// Sends the cache's runs of `stage` to the sink.
void FlushD3D9Constants(ShaderConstantCacheD3D9& cache, int stage, D3D9ConstantSink& sink);

// The value section of a program's stream (index-value pairs of the list
// outside constant buffers, ended by -1) into the stage's cache: matrix and
// array values transposed into their rows (at most 4), integer vectors
// truncated and boolean vectors (their first value) sent at once. A value
// whose register and rows pass 256 is skipped with one error. Returns the
// position after the ending -1, or null for a stream that ends early or
// names a parameter the list lacks.
const uint8_t* ApplyD3D9ValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, int stage,
                                    ShaderConstantCacheD3D9& cache, D3D9ConstantSink& sink);

// The number of bytes of a vs_3_0 (`vertex`) or ps_3_0 token stream, from
// its version token to its end token, walking instruction and comment
// lengths; 0, with the reason in `error`, for a stream of another kind, a
// truncated one or one without an end token inside `size` bytes.
size_t MeasureD3D9TokenStream(const uint8_t* code, size_t size, bool vertex, std::string& error);

// A vertex (type 10, stage 1) or pixel (type 12, stage 2) program of the
// back-end: its level (2 for shader model 3) and Direct3D shader; not
// supported when creation failed. Direct3D 9 shaders survive resets.
class GpuProgramD3D9 : public GpuProgram
{
public:
    GpuProgramD3D9(int programType, int stage) : m_Stage(stage) { SetProgramType(programType); }
    ~GpuProgramD3D9() override;
    GpuProgramD3D9(const GpuProgramD3D9&) = delete;
    GpuProgramD3D9& operator=(const GpuProgramD3D9&) = delete;

    int GetStage() const { return m_Stage; }
    int GetLevel() const { return m_Level; }
    IDirect3DVertexShader9* GetVertexShader() const { return m_Vertex; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_Pixel; }

    // The program's stream: its values into `cache` (ApplyD3D9ValueStream),
    // then its texture section (a count and that many bindings) bound
    // through `bindings` when `bindTextures` (vertex programs only on
    // devices that fetch textures in vertex programs). Returns the position
    // after the texture section, or null for a malformed stream.
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                                   ShaderConstantCacheD3D9& cache, D3D9ConstantSink& constants,
                                   D3D9TextureBindings& bindings, D3D9SamplerSink& samplers, bool hasMipBias,
                                   bool bindTextures) const;

private:
    friend GpuProgramD3D9* CreateGpuProgramD3D9(int, const uint8_t*, size_t, int, IDirect3DDevice9*, const char*,
                                                const char*);
    int m_Stage;
    int m_Level = 0;
    IDirect3DVertexShader9* m_Vertex = nullptr;
    IDirect3DPixelShader9* m_Pixel = nullptr;
};
// Program types of shader model 3.
constexpr int kD3D9ProgramTypeVertex30 = 10;
constexpr int kD3D9ProgramTypePixel30 = 12;
// Refused without a Direct3D call below shader level 30; a token stream
// that MeasureD3D9TokenStream refuses, or that the device refuses, prints
// "D3D shader create error for vertex shader\n" (pixel likewise) after the
// reason. Null only for a type that is no Direct3D 9 program, whose message
// names the shader and the pass when they are given.
GpuProgramD3D9* CreateGpuProgramD3D9(int programType, const uint8_t* code, size_t size, int shaderLevel,
                                     IDirect3DDevice9* device, const char* shaderName = nullptr,
                                     const char* passName = nullptr);
