#pragma once
// ChannelAssigns: which vertex channel feeds which input slot of a shader
// pass, and which channels the pass uses at all. A plain value that every
// draw carries down to the device; any thread.

#include "Runtime/Serialization/VertexChannelTypes.h"

#include <cstdint>

// Input slots of a pass, as named in the shader text.
enum VertexInputSlot
{
    kVertexInputNone = -1,
    kVertexInputVertex = 0,
    kVertexInputColor = 1,
    kVertexInputNormal = 2,
    // Texture coordinates without a set number.
    kVertexInputTexCoord = 3,
    kVertexInputTexCoord0 = 4,
    kVertexInputTexCoord7 = 11,
    // Generic attribute n is slot 12 + n.
    kVertexInputAttribute0 = 12,
    kVertexInputAttribute15 = 27,
    kVertexInputCount = 28,
};

class ChannelAssigns
{
public:
    ChannelAssigns();

    // Binds the channel to the slot; slot -1 only marks the channel used.
    void Bind(ShaderChannel source, VertexInputSlot target);

    uint32_t GetTargetMap() const { return m_TargetMap; }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    ShaderChannel GetSourceForTarget(VertexInputSlot target) const { return ShaderChannel(m_Channels[target]); }
    bool IsEmpty() const { return m_TargetMap == 0; }
    bool operator==(const ChannelAssigns& other) const;

private:
    uint32_t m_TargetMap;
    uint32_t m_SourceMap;
    int8_t m_Channels[kVertexInputCount];
};

// The channel a semantic name binds ("VERTEX", "NORMAL", "COLOR",
// "TEXCOORD", "TEXCOORD1"-"TEXCOORD3", "TANGENT", ASCII letters compared
// without case), else kShaderChannelNone.
ShaderChannel GetShaderChannelFromName(const char* name);
