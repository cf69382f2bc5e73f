#include "Runtime/Player/SceneManager/ScriptingRand.h"

#include "Runtime/Core/Utilities/Rand.h"

#include <ctime>

namespace
{
// SetSeed derives the other three words as s(n+1) = s(n) * 1812433253 + 1.
Rand gScriptingRand(uint32_t(std::time(nullptr)));
} // namespace

Rand& GetScriptingRand()
{
    return gScriptingRand;
}
