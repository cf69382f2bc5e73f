#pragma once
// A recording device that also keeps, for each DrawBuffers, the matrices,
// programs and textures in force when it was called: what a scene's draw is
// checked against. It makes a program object for every program (the base
// device makes none), so that draws tell their passes apart, and the built-in
// vectors and textures as they stood, so that a draw held back in a batch
// past a property change shows it. One thread at a time, like any device.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

struct DrawState
{
    Matrix4x4f world, view, projection;
    std::array<GpuProgram*, kGfxStageCount> programs{};
    // The textures the programs' values bound, in their order.
    std::vector<TextureID> textures;
    std::array<Vector4f, kShaderVecBuiltinCount> vectors{};
    std::array<BuiltinTexEntry, kShaderTexBuiltinCount> builtinTextures{};
};

// The texture section of one stage's value stream (as PrepareValues writes
// it for these parameters): the bindings' textures.
inline std::vector<TextureID> TexturesInProgramValues(const GpuProgramParameters& params, const uint8_t* values)
{
    std::vector<TextureID> textures;
    if (values == nullptr)
        return textures;
    auto skipList = [&values](const GpuProgramParameters::ValueParameterArray& list)
    {
        for (;;)
        {
            int32_t index;
            std::memcpy(&index, values, 4);
            values += 4;
            if (index < 0 || size_t(index) >= list.size())
                return;
            values += list[size_t(index)].isMatrix || list[size_t(index)].arraySize > 1 ? 64 : 16;
        }
    };
    skipList(params.GetValueParams());
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
        skipList(buffer.valueParameters);
    int32_t count;
    std::memcpy(&count, values, 4);
    values += 4;
    for (int32_t i = 0; i < count; ++i)
    {
        GfxTextureBinding binding;
        std::memcpy(&binding, values + size_t(i) * sizeof(binding), sizeof(binding));
        textures.push_back(binding.texture);
    }
    return textures;
}

class DrawStateRecordingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override
    {
        if (GpuProgram* made = RecordingGfxDevice::CreateGpuProgram(programType, source, output))
            return made;
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
    // The matrices as set; reading them back through the device would
    // record calls.
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        m_World = matrix;
        RecordingGfxDevice::SetWorldMatrixAndType(matrix, transformType);
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        m_World = matrix;
        RecordingGfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        m_View = matrix;
        RecordingGfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        m_Projection = matrix;
        RecordingGfxDevice::SetProjectionMatrix(matrix);
    }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const ShaderPropertySheet* properties, const ShaderPropertySheet* globals) override
    {
        KeepPrograms(programs);
        RecordingGfxDevice::SetShadersMainThread(programs, params, properties, globals);
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override
    {
        KeepPrograms(programs);
        m_Textures.clear();
        for (int stage = 0; stage < kGfxStageCount; ++stage)
            if (params != nullptr && params[stage] != nullptr && paramsBuffer != nullptr)
                for (TextureID texture : TexturesInProgramValues(*params[stage], paramsBuffer[stage]))
                    m_Textures.push_back(texture);
        RecordingGfxDevice::SetShadersThreadable(programs, params, paramsBuffer);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        DrawState& state = m_DrawStates.emplace_back(DrawState{m_World, m_View, m_Projection, m_Programs, m_Textures});
        const BuiltinShaderParamValues& params = GetBuiltinParamValues();
        std::copy(params.vectors, params.vectors + kShaderVecBuiltinCount, state.vectors.begin());
        std::copy(params.textures, params.textures + kShaderTexBuiltinCount, state.builtinTextures.begin());
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }

    // One a draw, in the order of GetDraws.
    const std::vector<DrawState>& GetDrawStates() const { return m_DrawStates; }
    void ClearDrawStates() { m_DrawStates.clear(); }

private:
    void KeepPrograms(GpuProgram* const* programs)
    {
        for (int stage = 0; stage < kGfxStageCount; ++stage)
            m_Programs[size_t(stage)] = programs != nullptr ? programs[stage] : nullptr;
    }

    Matrix4x4f m_World = Matrix4x4f::identity, m_View = Matrix4x4f::identity, m_Projection = Matrix4x4f::identity;
    std::array<GpuProgram*, kGfxStageCount> m_Programs{};
    std::vector<TextureID> m_Textures;
    std::vector<DrawState> m_DrawStates;
};
