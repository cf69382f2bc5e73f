#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstring>

namespace
{
const char* const kShaderChannelSemantics[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
static_assert(sizeof(kShaderChannelSemantics) / sizeof(kShaderChannelSemantics[0]) == kShaderChannelCount,
              "one name per shader channel");
} // namespace

ChannelAssigns::ChannelAssigns() : m_TargetMap(0), m_SourceMap(0)
{
    std::memset(m_Channels, -1, sizeof(m_Channels));
}

void ChannelAssigns::Bind(ShaderChannel source, VertexInputSlot target)
{
    if (source < 0 || source >= kShaderChannelCount)
        return;
    if (target != kVertexInputNone && target >= 0 && target < kVertexInputCount)
    {
        m_Channels[target] = int8_t(source);
        m_TargetMap |= 1u << target;
    }
    m_SourceMap |= 1u << source;
}

bool ChannelAssigns::operator==(const ChannelAssigns& other) const
{
    return m_TargetMap == other.m_TargetMap && m_SourceMap == other.m_SourceMap &&
           std::memcmp(m_Channels, other.m_Channels, sizeof(m_Channels)) == 0;
}

ShaderChannel GetShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return kShaderChannelNone;
    char upper[16];
    size_t length = 0;
    for (; name[length] != '\0'; ++length)
    {
        // Longer than every name: no match.
        if (length + 1 >= sizeof(upper))
            return kShaderChannelNone;
        const char c = name[length];
        upper[length] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (std::strcmp(upper, kShaderChannelSemantics[channel]) == 0)
            return ShaderChannel(channel);
    return kShaderChannelNone;
}
