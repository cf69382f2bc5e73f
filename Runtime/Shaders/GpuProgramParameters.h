#pragma once
// GpuProgramParameters: which named values, textures and buffers one device
// program reads and where. Built once while its sub-program loads (or by a
// back-end's reflection of the compiled program), made ready (sorted) before
// first use, then only read. Before each draw PrepareValues resolves every
// parameter (property sheets, the device's built-in block, defaults) into a
// flat value stream of 4-byte units that the back-end walks without lookups.
// Main thread.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <cstring>
#include <set>
#include <vector>

class GfxDevice;
class GpuProgram;
class ShaderPropertySheet;
struct GfxPatchInfo;

namespace ShaderLang
{
class SubProgram;
}

enum ShaderParamType
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamHalf = 3,
    kShaderParamShort = 4,
};

// The property names a shader's programs read that are not built-ins.
typedef std::set<int, std::less<int>, stl_allocator<int, kMemShader>> PropertyNamesSet;

// The stream a program's values are written into: a growable byte buffer
// appended in 4-byte units. One thread at a time.
class GpuProgramValueStream
{
public:
    explicit GpuProgramValueStream(MemLabelIdentifier label = kMemTempAlloc) : m_Bytes(label) {}

    size_t size() const { return m_Bytes.size(); }
    const uint8_t* data() const { return m_Bytes.data(); }
    uint8_t* data() { return m_Bytes.data(); }
    void clear() { m_Bytes.clear(); }

    // Room for bytes more at the end; the pointer is valid until the next write.
    uint8_t* Append(size_t bytes)
    {
        const size_t at = m_Bytes.size();
        if (at + bytes > m_Bytes.capacity())
            m_Bytes.reserve(std::max(m_Bytes.capacity() * 2, at + bytes));
        m_Bytes.resize_uninitialized(at + bytes);
        return m_Bytes.data() + at;
    }
    void WriteInt(int32_t value) { std::memcpy(Append(4), &value, 4); }
    void WriteBytes(const void* data, size_t bytes) { std::memcpy(Append(bytes), data, bytes); }
    void WriteIntAt(size_t position, int32_t value) { std::memcpy(m_Bytes.data() + position, &value, 4); }
    // Drops the bytes from size on (size at most the current size).
    void Truncate(size_t size) { m_Bytes.resize_uninitialized(size); }

private:
    dynamic_array<uint8_t> m_Bytes;
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        ShaderLang::FastPropertyName name;
        // A register, or inside a constant buffer the byte offset.
        int32_t index;
        int32_t arraySize;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
        uint8_t isMatrix;
    };
    typedef dynamic_array<ValueParameter> ValueParameterArray;

    struct NameIndexEntry
    {
        int32_t nameID;
        int16_t parameterIndex;
        // 0 for the list outside constant buffers, else buffer number + 1.
        int16_t constantBuffer;
    };

    struct TextureParameter
    {
        ShaderLang::FastPropertyName name;
        int32_t index;
        int32_t samplerIndex;
        int32_t dimension;
    };

    // The two further values belong to the back-ends that fill them.
    struct BufferParameter
    {
        ShaderLang::FastPropertyName name;
        int32_t index;
        int32_t backendValues[2];
    };

    struct ConstantBuffer
    {
        ShaderLang::FastPropertyName name;
        ValueParameterArray valueParameters;
        int32_t size;
        int32_t bindIndex;
    };

    // One per per-draw matrix (the model-view-projection and its kin).
    struct PerDrawMatrix
    {
        // -1: the program does not read it.
        int32_t index = -1;
        uint16_t rows = 0;
        uint16_t columns = 0;
        // Inside a constant buffer: its size in the high 16 bits, its name id
        // in the low 16; 0 outside one.
        uint32_t constantBufferInfo = 0;
    };

    enum State
    {
        kStateEmpty = 0,
        kStateDirty = 1,
        kStateReady = 2,
    };

    // Indices above this from a sub-program record are refused.
    static constexpr int kMaxBufferIndex = 1023;

    // Returns the new buffer's number.
    int AddConstantBuffer(const char* name, int size, int bindIndex);
    // constantBuffer -1: outside any buffer. Non-built-in names go into the
    // set when one is given. Arrays come only from a back-end's reflection of
    // a compiled program.
    void AddVectorParam(const char* name, int index, ShaderParamType type, int columns, int constantBuffer,
                        PropertyNamesSet* names, int arraySize = 1);
    // A per-draw matrix name fills its table entry and adds nothing else.
    void AddMatrixParam(const char* name, int index, ShaderParamType type, int rows, int columns, int constantBuffer,
                        PropertyNamesSet* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, TextureDimension dimension,
                         PropertyNamesSet* names);
    // On OpenGL ES and Core devices the list is indexed by the buffer index
    // (grown as needed; an index above 1023 is refused with an error); on
    // the others the parameter is appended.
    void AddBufferParam(int index, const char* name, int value0, int value1, PropertyNamesSet* names);

    // Sorts each list by name id once parameters were added.
    void MakeReady();
    State GetState() const { return m_State; }

    // The stream of every draw: each value list (outside constant
    // buffers, then each buffer) as index-value pairs ended by -1, the
    // texture bindings with their count, then index-id pairs of the buffers
    // ended by -1. Values taken from the second sheet, the built-in block or
    // a default are noted as patches; outMissingTextures is set when a
    // texture fell back to its dimension's default.
    void PrepareValues(const ShaderPropertySheet* first, const ShaderPropertySheet* second, GpuProgramValueStream& out,
                       GfxPatchInfo* patches, bool* outMissingTextures);
    // Only what the sheet holds: the back-end keeps its current values for
    // the rest. No buffer section; ends with -1.
    void PrepareOverridingValues(const ShaderPropertySheet& sheet, GpuProgramValueStream& out);

    // By bisection once ready; null when the program does not read the name.
    const ValueParameter* FindParam(ShaderLang::FastPropertyName name, int* outConstantBuffer = nullptr) const;

    const ValueParameterArray& GetValueParams() const { return m_ValueParams; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<NameIndexEntry>& GetNameIndex() const { return m_NameIndex; }
    const PerDrawMatrix& GetPerDrawMatrix(int which) const { return m_PerDrawMatrices[which]; }

private:
    ValueParameterArray& ListFor(int constantBuffer);
    void AddValueParam(const char* name, int index, ShaderParamType type, int rows, int columns, int arraySize,
                       bool isMatrix, int constantBuffer, PropertyNamesSet* names);
    void WriteValueList(const ValueParameterArray& list, const ShaderPropertySheet* first,
                        const ShaderPropertySheet* second, const BuiltinShaderParamValues& builtins,
                        GpuProgramValueStream& out, GfxPatchInfo* patches) const;

    ValueParameterArray m_ValueParams;
    dynamic_array<NameIndexEntry> m_NameIndex;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<BufferParameter> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    PerDrawMatrix m_PerDrawMatrices[kShaderPerDrawMatrixCount];
    State m_State = kStateEmpty;
};

// Packs the values of every stage that has a sub-program into one stream for
// a threadable device: per stage the device program, the parameter list and
// where its values start (all null for stages without a program).
void PackStageParameters(ShaderLang::SubProgram* const* stages, const ShaderPropertySheet* first,
                         const ShaderPropertySheet* second, GpuProgramValueStream& out, GpuProgram** outPrograms,
                         const GpuProgramParameters** outParams, const uint8_t** outValues);

// Hands a stream's texture section to the device; returns the position
// after it.
const uint8_t* ApplyTextureBindings(GfxDevice& device, int stage, const uint8_t* position);
