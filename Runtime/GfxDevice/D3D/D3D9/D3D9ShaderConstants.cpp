/*
 * Carries shader constants from a program's value stream to the device and makes the program
 * objects that own the shaders. Float values are stored in a stage's ShaderConstantCacheD3D9 and
 * wait there as runs until FlushD3D9Constants sends them, while integers and booleans go to the
 * sink during the walk. ApplyGpuProgram walks the values first and reads the texture section from
 * where that walk stopped. CreateGpuProgramD3D9 measures a token stream before the device sees it
 * and reports failure through the program's supported flag.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderConstants.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The old values stay in m_Values, but SetVector compares against them only in state kUploaded, so
// they cannot cause a skip. Dropping the runs also drops values that were set and not yet flushed;
// they have to be set again.
void ShaderConstantCacheD3D9::Invalidate()
{
    std::memset(m_State, kUnknown, sizeof(m_State));
    m_Runs.clear();
}

// `end` is exclusive. Only the last run can grow, and only at its end: 4 then 5 gives {4, 6},
// while 6, 4, 5 gives {6, 7} and {4, 6}, which are not merged.
void ShaderConstantCacheD3D9::AddRun(int first, int end)
{
    if (!m_Runs.empty() && m_Runs.back().end == first)
        m_Runs.back().end = end;
    else
        m_Runs.push_back({first, end});
}

static void ReportRegisters(int reg, int rows)
{
    char message[128];
    std::snprintf(message, sizeof(message),
                  "D3D9: shader constant register %d with %d rows is outside the %d registers", reg, rows,
                  ShaderConstantCacheD3D9::kRegisters);
    ErrorString(message);
}

bool ShaderConstantCacheD3D9::SetVector(int reg, const float values[4])
{
    if (reg < 0 || reg >= kRegisters)
    {
        ReportRegisters(reg, 1);
        return false;
    }
    // The comparison is of bytes, so 0.0 and -0.0 count as different and go out.
    if (m_State[reg] == kUploaded && std::memcmp(m_Values[reg], values, 16) == 0)
        return true;
    std::memcpy(m_Values[reg], values, 16);
    // kChanged (3) contains this bit and kUploaded (1) does not. A waiting register already lies
    // in a run, and Flush reads m_Values when it sends, so storing the new value is enough.
    if (m_State[reg] & kWaitingBit)
        return true;
    m_State[reg] = kChanged;
    AddRun(reg, reg + 1);
    return true;
}

bool ShaderConstantCacheD3D9::SetRegisters(int reg, const float* values, int rows)
{
    // The sum is made in 64 bits because a register near the top of int would overflow. 252 with 4
    // rows ends at 256 and passes; 253 with 4 ends at 257 and is refused.
    if (rows <= 0 || reg < 0 || int64_t(reg) + rows > kRegisters)
    {
        ReportRegisters(reg, rows);
        return false;
    }
    // A single row gets SetVector's check for equal values; longer blocks are not compared and go
    // out again even when unchanged.
    if (rows == 1)
        return SetVector(reg, values);
    // The bit survives the ANDs only if every register of the block has it: states 3, 3, 1, 3
    // leave 0, and the whole block is queued.
    uint8_t combined = kWaitingBit;
    for (int r = reg; r < reg + rows; ++r)
        combined &= m_State[r];
    std::memcpy(m_Values[reg], values, size_t(rows) * 16);
    if (combined & kWaitingBit)
        return true;
    for (int r = reg; r < reg + rows; ++r)
        m_State[r] = kChanged;
    // The run may overlap an earlier one: with 21 waiting, setting 20..23 leaves {21, 22} and {20,
    // 24}. Register 21 is then sent twice, both times with its latest value.
    AddRun(reg, reg + rows);
    return true;
}

// `count` is in registers of four floats, not in floats.
void D3D9DeviceConstantSink::SetFloats(int stage, UINT first, const float* values, UINT count)
{
    if (stage == 1)
        m_Device->SetVertexShaderConstantF(first, values, count);
    else
        m_Device->SetPixelShaderConstantF(first, values, count);
}

void D3D9DeviceConstantSink::SetInts(int stage, UINT reg, const int values[4])
{
    if (stage == 1)
        m_Device->SetVertexShaderConstantI(reg, values, 1);
    else
        m_Device->SetPixelShaderConstantI(reg, values, 1);
}

void D3D9DeviceConstantSink::SetBool(int stage, UINT reg, BOOL value)
{
    // A boolean register holds one BOOL, so the count of 1 covers a single value, where an integer
    // register takes four.
    if (stage == 1)
        m_Device->SetVertexShaderConstantB(reg, &value, 1);
    else
        m_Device->SetPixelShaderConstantB(reg, &value, 1);
}

// The sink is handed a pointer into the cache's own storage; one that keeps the values has to copy
// them.
void FlushD3D9Constants(ShaderConstantCacheD3D9& cache, int stage, D3D9ConstantSink& sink)
{
    cache.Flush([&](UINT first, const float* values, UINT count) { sink.SetFloats(stage, first, values, count); });
}

// Integer and boolean registers: i0..i15, b0..b15.
static constexpr int kD3D9IntRegisters = 16;

// Nothing is rolled back on a malformed stream: the values read before the bad place are already
// in the cache or sent.
const uint8_t* ApplyD3D9ValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, int stage,
                                    ShaderConstantCacheD3D9& cache, D3D9ConstantSink& sink)
{
    if (stream == nullptr)
        return nullptr;
    const uint8_t* at = stream;
    const uint8_t* end = stream + size;
    const GpuProgramParameters::ValueParameterArray& list = params.GetValueParams();
    for (;;)
    {
        int32_t index = -1;
        if (end - at < 4)
            return nullptr;
        std::memcpy(&index, at, 4);
        at += 4;
        // Any negative index ends the section, and the position returned is where the texture
        // section begins.
        if (index < 0)
            return at;
        if (size_t(index) >= list.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& param = list[size_t(index)];
        const bool wide = param.isMatrix || param.arraySize > 1;
        // The size in the stream does not depend on the rows used: a matrix of three rows still
        // takes 64 bytes.
        const size_t taken = wide ? 64 : 16;
        if (size_t(end - at) < taken)
            return nullptr;
        float values[16];
        std::memcpy(values, at, taken);
        at += taken;
        if (wide)
        {
            // Engine matrices are column-major; a register takes a row.
            int rows = param.isMatrix ? int(param.rows) : int(param.arraySize);
            // An array of 8 is cut to 4 rows, as `values` holds no more than 16 floats.
            rows = rows < 1 ? 1 : rows > 4 ? 4 : rows;
            float registers[16];
            // For example row 1, column 2 is registers[6], taken from values[9]. All four rows are
            // turned; `rows` decides how many are stored.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    registers[r * 4 + c] = values[c * 4 + r];
            cache.SetRegisters(param.index, registers, rows);
        }
        else if (param.type == kShaderParamInt || param.type == kShaderParamBool)
        {
            if (param.index < 0 || param.index >= kD3D9IntRegisters)
            {
                ReportRegisters(param.index, 1);
                // `at` has already passed the value, so the walk goes on with the next pair.
                continue;
            }
            int ints[4];
            // The conversion cuts toward zero, so 2.75 becomes 2 and a boolean of 0.75 becomes 0.
            for (int c = 0; c < 4; ++c)
                ints[c] = int(values[c]);
            if (param.type == kShaderParamInt)
                sink.SetInts(stage, UINT(param.index), ints);
            else
                sink.SetBool(stage, UINT(param.index), BOOL(ints[0]));
        }
        else
        {
            cache.SetVector(param.index, values);
        }
    }
}

size_t MeasureD3D9TokenStream(const uint8_t* code, size_t size, bool vertex, std::string& error)
{
    // A null `code` counts as no tokens and is refused below; bytes after the last whole token are
    // ignored.
    const size_t tokens = code != nullptr ? size / 4 : 0;
    auto token = [&](size_t i)
    {
        uint32_t value;
        std::memcpy(&value, code + i * 4, 4);
        return value;
    };
    const uint32_t version = vertex ? 0xFFFE0300u : 0xFFFF0300u;
    if (tokens < 2 || token(0) != version)
    {
        error = vertex ? "not a vs_3_0 token stream" : "not a ps_3_0 token stream";
        return 0;
    }
    size_t i = 1;
    while (i < tokens)
    {
        const uint32_t instruction = token(i);
        // Tested at instruction boundaries only, so the same value inside a comment's data does
        // not end the stream.
        if (instruction == 0x0000FFFFu)
            return (i + 1) * 4;
        size_t length;
        // A comment has its length in bits 16 to 30, an instruction in bits 24 to 27: 0x0002FFFE
        // and 0x02000001 are both followed by 2 tokens.
        if ((instruction & 0xFFFFu) == 0xFFFEu)
            length = (instruction >> 16) & 0x7FFFu;
        else
            length = (instruction >> 24) & 0xFu;
        // `i` is below `tokens`, so the subtraction cannot wrap.
        if (length > tokens - i - 1)
            break;
        i += 1 + length;
    }
    char message[96];
    std::snprintf(message, sizeof(message), "truncated token stream (%zu bytes, no end token)", size);
    error = message;
    return 0;
}

GpuProgramD3D9::~GpuProgramD3D9()
{
    if (m_Vertex != nullptr)
        m_Vertex->Release();
    if (m_Pixel != nullptr)
        m_Pixel->Release();
}

const uint8_t* GpuProgramD3D9::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                                               ShaderConstantCacheD3D9& cache, D3D9ConstantSink& constants,
                                               D3D9TextureBindings& bindings, D3D9SamplerSink& samplers,
                                               bool hasMipBias, bool bindTextures) const
{
    const uint8_t* at = ApplyD3D9ValueStream(params, stream, size, m_Stage, cache, constants);
    if (at == nullptr)
        return nullptr;
    const uint8_t* end = stream + size;
    int32_t count = 0;
    if (end - at < 4)
        return nullptr;
    std::memcpy(&count, at, 4);
    at += 4;
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing.
    if (count < 0 || size_t(end - at) / sizeof(GfxTextureBinding) < size_t(count))
        return nullptr;
    if (bindTextures && count > 0)
    {
        // The stream is plain bytes with no promised alignment, so the bindings are copied into a
        // proper array first.
        std::vector<GfxTextureBinding> list(static_cast<size_t>(count));
        std::memcpy(list.data(), at, size_t(count) * sizeof(GfxTextureBinding));
        bindings.SetTextures(m_Stage, count, list.data(), hasMipBias, samplers);
    }
    // The same position comes back when the textures were not bound, so a caller can go on reading
    // either way.
    return at + size_t(count) * sizeof(GfxTextureBinding);
}

GpuProgramD3D9* CreateGpuProgramD3D9(int programType, const uint8_t* code, size_t size, int shaderLevel,
                                     IDirect3DDevice9* device, const char* shaderName, const char* passName)
{
    const bool vertex = programType == kD3D9ProgramTypeVertex30;
    if (!vertex && programType != kD3D9ProgramTypePixel30)
    {
        // Which shader and pass ask for it, so that the builder's output can be found.
        std::string where;
        if (shaderName != nullptr && shaderName[0] != 0)
        {
            where = std::string(" (shader \"") + shaderName + "\"";
            if (passName != nullptr && passName[0] != 0)
                where += std::string(", pass \"") + passName + "\"";
            where += ")";
        }
        printf_console("D3D9: program type %d is not a Direct3D 9 program%s\n", programType, where.c_str());
        return nullptr;
    }
    // Freed by the device base's DestroyGpuProgram, with the engine's allocator.
    GpuProgramD3D9* program = QUELT_NEW(GpuProgramD3D9, kMemGfxDevice)(programType, vertex ? 1 : 2);
    program->m_Level = 2;
    // Not supported until a shader exists, so the early returns below hand back a valid program
    // that merely cannot be used.
    program->SetNotSupported(true);
    if (shaderLevel < 30)
        return program;
    std::string error;
    const size_t bytes = MeasureD3D9TokenStream(code, size, vertex, error);
    // Starts as a failure, so a refused stream or a null device ends in the error branch without a
    // call.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (bytes == 0)
        printf_console("D3D9: %s\n", error.c_str());
    else if (device != nullptr && vertex)
        hr = device->CreateVertexShaderOfSize(code, bytes, &program->m_Vertex);
    else if (device != nullptr)
        hr = device->CreatePixelShaderOfSize(code, bytes, &program->m_Pixel);
    if (FAILED(hr) || (program->m_Vertex == nullptr && program->m_Pixel == nullptr))
    {
        if (program->m_Vertex != nullptr)
            program->m_Vertex->Release();
        if (program->m_Pixel != nullptr)
            program->m_Pixel->Release();
        // Cleared after the release, or the destructor would release them a second time.
        program->m_Vertex = nullptr;
        program->m_Pixel = nullptr;
        printf_console(vertex ? "D3D shader create error for vertex shader\n"
                              : "D3D shader create error for pixel shader\n");
        return program;
    }
    program->SetNotSupported(false);
    return program;
}
