/*
 * Pins down how ChannelAssigns keeps its two bit maps and its per-slot sources, and how shader
 * channel names are parsed. Bind is the one mutator used, so the tests read the state back through
 * the getters after a few binds. The expected masks fix the bit numbers of channels and slots as
 * well as the behaviour.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <gtest/gtest.h>

TEST(ChannelAssigns, StartsUnbound)
{
    const ChannelAssigns assigns;
    EXPECT_EQ(assigns.GetTargetMap(), 0u);
    EXPECT_EQ(assigns.GetSourceMap(), 0u);
    for (int slot = 0; slot < kVertexInputCount; ++slot)
        EXPECT_EQ(assigns.GetSourceForTarget(VertexInputSlot(slot)), kShaderChannelNone) << slot;
}

TEST(ChannelAssigns, BindSetsBothMapsAndSlotMinusOneOnlyTheSource)
{
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelColor, kVertexInputNone);
    // With no target slot there is no target bit to set, yet the channel still counts as a source:
    // colour is channel 2, so the source map is 4.
    EXPECT_EQ(assigns.GetTargetMap(), 0u);
    EXPECT_EQ(assigns.GetSourceMap(), 1u << 2);

    assigns.Bind(kShaderChannelTexCoord1, VertexInputSlot(kVertexInputAttribute0 + 15));
    assigns.Bind(kShaderChannelVertex, kVertexInputVertex);
    // Attribute 15 lands on bit 27, so attribute 0 is bit 12. The earlier colour bind stays in the
    // source map, since binds add up.
    EXPECT_EQ(assigns.GetTargetMap(), (1u << 27) | 1u);
    EXPECT_EQ(assigns.GetSourceMap(), (1u << 2) | (1u << 4) | 1u);
    EXPECT_EQ(assigns.GetSourceForTarget(kVertexInputAttribute15), kShaderChannelTexCoord1);
    EXPECT_EQ(assigns.GetSourceForTarget(kVertexInputVertex), kShaderChannelVertex);
    EXPECT_EQ(assigns.GetSourceForTarget(kVertexInputColor), kShaderChannelNone);
}

TEST(ChannelAssigns, ShaderChannelFromName)
{
    const struct
    {
        const char* name;
        ShaderChannel channel;
    } cases[] = {
        {"VERTEX", kShaderChannelVertex},
        {"normal", kShaderChannelNormal},
        {"Color", kShaderChannelColor},
        {"texcoord", kShaderChannelTexCoord0},
        {"TexCoord1", kShaderChannelTexCoord1},
        {"TEXCOORD2", kShaderChannelTexCoord2},
        {"texcoord3", kShaderChannelTexCoord3},
        {"tangent", kShaderChannelTangent},
        {"BLENDWEIGHT", kShaderChannelNone},
        {"TEXCOORD0", kShaderChannelNone},
        {"TEXCOORD4", kShaderChannelNone},
        {"VERTEX ", kShaderChannelNone},
        {"", kShaderChannelNone},
        {"TANGENTTANGENTTANGENT", kShaderChannelNone},
    };
    // Case is ignored, but the whole name must match: channel 0 is spelled without its digit, and
    // a trailing space is enough to fail.
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.name), c.channel) << c.name;
    EXPECT_EQ(GetShaderChannelFromName(nullptr), kShaderChannelNone);
}
