#pragma once
// A GLSL program of the legacy OpenGL device, through the ARB shader-object
// entry points: both stages from one source, its uniforms read back into the
// engine's parameter list and its vertex attributes into channel bindings,
// and the values of each draw uploaded. Used by the thread that owns the
// device; building it leaves the program current (the device forgets its
// own record of the current program).

#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class ChannelAssigns;
class GpuProgramParameters;

// Arrays beyond this many elements are cut to it.
const int kMaxGlslArraySizeGL = 99;

class GlslGpuProgramGL : public GpuProgram
{
public:
    // An empty source makes an empty program (not supported).
    GlslGpuProgramGL(const std::string& source, GpuProgramParameters& parameters, ChannelAssigns& channels);
    ~GlslGpuProgramGL() override;
    GlslGpuProgramGL(const GlslGpuProgramGL&) = delete;
    GlslGpuProgramGL& operator=(const GlslGpuProgramGL&) = delete;

    unsigned GetProgramName() const { return m_Program; }
    int GetTextureParameterCount() const { return m_TextureCount; }

    // The value list of a stream (index and values, ended by -1) to the
    // bound program; returns the position after it (the texture section).
    // With filtering, values the program already holds are not sent again.
    const uint8_t* ApplyValues(const GpuProgramParameters& parameters, const uint8_t* stream, bool filter);
    // One per-draw matrix to its location, filtered the same way.
    void UploadMatrix(int location, const float* values, bool filter);

private:
    bool CheckStage(unsigned& shader, int stage);
    bool CheckLink();
    void ReadUniforms(GpuProgramParameters& parameters);
    void ReadAttributes(ChannelAssigns& channels);
    // True when the cache already held the values (and they need not go).
    bool CacheHolds(int location, const float* values, int count);

    unsigned m_Vertex = 0;
    unsigned m_Fragment = 0;
    unsigned m_Program = 0;
    int m_TextureCount = 0;
    // Sixteen floats per location (a matrix fits), quiet NaNs at first so
    // that the first comparison never matches.
    std::vector<float> m_ValueCache;
};
