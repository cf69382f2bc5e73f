#pragma once
// The OpenGL device with a recording layer in front: every call goes to GL
// unchanged, and each DrawBuffers is also kept with its buffers, ranges and
// the matrices, programs and textures in force, in the records the
// recording device keeps, so that one draw list can be checked on both. A
// scoped factory puts it into the device table for OpenGL Core, as
// ScopedRecordingDeviceFactory does for the recording device. Header only:
// only executables that link the OpenGL back-end include it. Main thread.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <vector>

class RecordingDeviceGLES : public GfxDeviceGLES
{
public:
    ~RecordingDeviceGLES() override
    {
        if (MadeDevice() == this)
            MadeDevice() = nullptr;
    }

    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override
    {
        for (int stage = 0; stage < kGfxStageCount; ++stage)
            m_Programs[size_t(stage)] = programs != nullptr ? programs[stage] : nullptr;
        // What this program's values bind; the device binds them through
        // SetTextures below.
        m_Textures.clear();
        GfxDeviceGLES::SetShadersThreadable(programs, params, paramsBuffer);
    }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        for (int i = 0; i < count; ++i)
            m_Textures.push_back(textures[i].texture);
        GfxDeviceGLES::SetTextures(stage, count, textures);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        RecordedGfxDraw draw;
        draw.indexBuffer = indexBuffer;
        draw.streams.assign(streams, streams + (streams != nullptr ? streamCount : 0));
        draw.ranges.assign(ranges, ranges + (ranges != nullptr ? rangeCount : 0));
        draw.declaration = declaration;
        draw.channels = channels;
        m_Draws.push_back(std::move(draw));
        m_DrawStates.push_back(
            DrawState{GetWorldMatrix(), GetViewMatrix(), GetProjectionMatrix(), m_Programs, m_Textures});
        GfxDeviceGLES::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }

    // In draw order, one state a draw (no index or vertex copies).
    const std::vector<RecordedGfxDraw>& GetDraws() const { return m_Draws; }
    const std::vector<DrawState>& GetDrawStates() const { return m_DrawStates; }

    // The device the factory made last while it lives.
    static RecordingDeviceGLES*& MadeDevice()
    {
        static RecordingDeviceGLES* made = nullptr;
        return made;
    }
    // A factory-table entry for OpenGL Core.
    static GfxDevice* Make(const GfxDeviceFactoryRequest& request)
    {
        // OpenGL Core only, from the top unless a level was forced.
        if (request.renderer != kGfxRendererOpenGLCore)
            return nullptr;
        const GfxDeviceLevelGL level = request.levelGL < kGfxLevelCore32 ? kGfxLevelCore45 : request.levelGL;
        RecordingDeviceGLES* device = QUELT_NEW(RecordingDeviceGLES, kMemGfxDevice)();
        if (!device->Init(level))
        {
            QUELT_DELETE(device, kMemGfxDevice);
            return nullptr;
        }
        MadeDevice() = device;
        return device;
    }

private:
    std::array<GpuProgram*, kGfxStageCount> m_Programs{};
    std::vector<TextureID> m_Textures;
    std::vector<RecordedGfxDraw> m_Draws;
    std::vector<DrawState> m_DrawStates;
};

// The recording GL device as the table's entry for OpenGL Core; the
// previous entry is back when this goes.
class ScopedRecordingDeviceFactoryGLES
{
public:
    ScopedRecordingDeviceFactoryGLES()
        : m_Previous(SetGfxDeviceFactory(kGfxRendererOpenGLCore, &RecordingDeviceGLES::Make))
    {
    }
    ~ScopedRecordingDeviceFactoryGLES() { SetGfxDeviceFactory(kGfxRendererOpenGLCore, m_Previous); }
    ScopedRecordingDeviceFactoryGLES(const ScopedRecordingDeviceFactoryGLES&) = delete;
    ScopedRecordingDeviceFactoryGLES& operator=(const ScopedRecordingDeviceFactoryGLES&) = delete;

private:
    GfxDeviceFactoryFunc m_Previous;
};
