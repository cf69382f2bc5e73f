/*
 * Combines two installed functions into one answer. A query fetches the player settings from the
 * manager context, then asks the settings function only if the device function reports sRGB. The
 * result goes into an atomic that the cached getter reads without calling either function. The
 * function pointers are plain globals, so installing one must not overlap a query.
 */
#include "Runtime/Objects/ActiveColorSpace.h"

#include "Runtime/Objects/ManagerContext.h"

#include <atomic>

namespace
{
// Relaxed: a reader on another thread may see the previous answer.
std::atomic<int> gCachedActiveColorSpace{kUninitializedColorSpace};
PlayerSettingsColorSpaceFunction* gPlayerSettingsColorSpace = nullptr;
GraphicsCapsSRGBFunction* gGraphicsCapsSRGB = nullptr;
} // namespace

void SetPlayerSettingsColorSpaceFunction(PlayerSettingsColorSpaceFunction* function)
{
    gPlayerSettingsColorSpace = function;
}

void SetGraphicsCapsSRGBFunction(GraphicsCapsSRGBFunction* function)
{
    gGraphicsCapsSRGB = function;
}

bool GraphicsCapsHaveSRGB()
{
    return gGraphicsCapsSRGB != nullptr && gGraphicsCapsSRGB();
}

int GetActiveColorSpace()
{
    const Object* playerSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
    if (playerSettings == nullptr)
        return kUninitializedColorSpace;
    const bool deviceHasSRGB = GraphicsCapsHaveSRGB();
    // Stays gamma when either function is missing.
    int colorSpace = kGammaColorSpace;
    if (deviceHasSRGB && gPlayerSettingsColorSpace != nullptr)
        colorSpace = gPlayerSettingsColorSpace(*playerSettings);
    gCachedActiveColorSpace.store(colorSpace, std::memory_order_relaxed);
    return colorSpace;
}

int GetCachedActiveColorSpace()
{
    return gCachedActiveColorSpace.load(std::memory_order_relaxed);
}
