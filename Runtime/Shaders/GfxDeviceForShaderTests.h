#pragma once
// For the shader tests: a device that makes plain programs (a source
// containing "unsupported" makes one that says so, "fail" makes none) and
// counts what it made and destroyed, and a scope that makes a device the
// main one.

#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <vector>

class ShaderTestGfxDevice : public GfxDeviceStub
{
public:
    explicit ShaderTestGfxDevice(GfxDeviceRenderer renderer = kGfxRendererD3D11) : GfxDeviceStub(renderer) {}

    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput&) override
    {
        ++programsCreated;
        if (std::strstr(source, "fail") != nullptr)
            return nullptr;
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        program->SetNotSupported(std::strstr(source, "unsupported") != nullptr);
        return program;
    }
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override
    {
        ++subProgramsDestroyed;
        GfxDeviceStub::DestroySubProgram(subProgram);
    }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        ++textureCalls;
        lastTextureStage = stage;
        lastTextures.assign(textures, textures + count);
    }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    int programsCreated = 0;
    int subProgramsDestroyed = 0;
    int textureCalls = 0;
    int lastTextureStage = -1;
    std::vector<GfxTextureBinding> lastTextures;
};

class ScopedMainGfxDevice
{
public:
    explicit ScopedMainGfxDevice(GfxDevice& device) : m_Previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
    }
    ~ScopedMainGfxDevice() { SetGfxDevice(m_Previous); }
    ScopedMainGfxDevice(const ScopedMainGfxDevice&) = delete;
    ScopedMainGfxDevice& operator=(const ScopedMainGfxDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
