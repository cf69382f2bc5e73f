#include "Runtime/Rendering/ShadowSupport.h"

namespace
{
ShadowsPossibleFunc gShadowsPossible = nullptr;
}

void SetShadowsPossibleFunc(ShadowsPossibleFunc func)
{
    gShadowsPossible = func;
}

bool AreShadowsPossible(bool requireDistance)
{
    return gShadowsPossible != nullptr && gShadowsPossible(requireDistance);
}
