#include "Runtime/Animation/Director/Playable.h"

bool Playable::ProcessOutputFrame(uint32_t, const PlayableFrameContext&, intptr_t, intptr_t)
{
    return true;
}
