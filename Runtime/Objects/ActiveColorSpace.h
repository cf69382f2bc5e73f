#pragma once
// Whether the player renders in linear or gamma colour space: the player
// settings' choice where the device can read and write sRGB, gamma otherwise.
// The last answer is kept for code that must not consult the settings itself.
// Computed on the main thread; the cached value may be read on any thread.

class Object;

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// -1 (cache unchanged) while there are no player settings; stores the result.
int GetActiveColorSpace();
int GetCachedActiveColorSpace();

// What the query reads of other subsystems, installed by them: the player
// settings' "m_ActiveColorSpace" and the device's sRGB read-and-write
// capability. Until installed the settings read gamma and the device lacks sRGB.
typedef int PlayerSettingsColorSpaceFunction(const Object& playerSettings);
typedef bool GraphicsCapsSRGBFunction();
void SetPlayerSettingsColorSpaceFunction(PlayerSettingsColorSpaceFunction* function);
void SetGraphicsCapsSRGBFunction(GraphicsCapsSRGBFunction* function);
// The installed capability query's answer; false while none is installed.
bool GraphicsCapsHaveSRGB();
