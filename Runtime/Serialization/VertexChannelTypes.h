#pragma once
// The vocabulary of vertex layouts shared by the mesh storage and the
// graphics stack: shader channels, component formats and the per-channel
// format and dimension pairs. Plain values; any thread.

#include <cstdint>

// Shader channels; bit c of a channel mask is channel c.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// The mask bits of the channels most code names.
const uint32_t kShaderChannelMaskVertex = 1u << kShaderChannelVertex;
const uint32_t kShaderChannelMaskNormal = 1u << kShaderChannelNormal;
const uint32_t kShaderChannelMaskColor = 1u << kShaderChannelColor;
const uint32_t kShaderChannelMaskTexCoord0 = 1u << kShaderChannelTexCoord0;
const uint32_t kShaderChannelMaskTangent = 1u << kShaderChannelTangent;

// Component formats; stored as one unsigned byte everywhere.
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2, // four bytes r, g, b, a
    kChannelFormatByte = 3,
    kChannelFormatUInt32 = 4,
    kChannelFormatCount = 5,
};

struct ChannelFormatDimension
{
    uint8_t format;
    uint8_t dimension;
};

struct VertexChannelsLayout
{
    typedef ChannelFormatDimension Channel;
    Channel channels[kShaderChannelCount];

    // Position and normal float x 3, colour bytes x 4, texture coordinates
    // float x 2, tangent float x 4.
    static VertexChannelsLayout Default();
};
