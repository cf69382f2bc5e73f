#pragma once
// For tests only: a device object's side of the internal blit, each call
// recorded in `calls` ("states;", "intern;", "forget;", "sampler<kind>;",
// "scissor-off;", "scissor-back;"). Interning happens once a process, when
// the blit program is first made: a test that cannot know whether it is
// first leaves it unrecorded.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct RecordingBlitHostForTests : D3D11BlitHost
{
    void InternInputSignature(const uint8_t* bytecode, size_t size) override
    {
        (void)bytecode;
        if (!recordIntern)
            return;
        calls += "intern;";
        internedSize = size;
    }
    void SetBlitStates() override { calls += "states;"; }
    void ForgetBindings() override { calls += "forget;"; }
    ID3D11SamplerState* SlotZeroSampler(int kind) override
    {
        calls += "sampler" + std::to_string(kind) + ";";
        return nullptr;
    }
    bool DisableScissor() override
    {
        calls += "scissor-off;";
        return scissorOn;
    }
    void RestoreScissor() override { calls += "scissor-back;"; }

    bool recordIntern = true;
    bool scissorOn = false; // what DisableScissor answers
    std::string calls;
    size_t internedSize = 0;
};
