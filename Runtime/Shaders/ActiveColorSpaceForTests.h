#pragma once
// Puts the process into a linear or a gamma colour space for one scope: a
// stand-in player settings object and the two queries the colour space
// reads, all taken away again at the end.

#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"

class ScopedActiveColorSpace
{
public:
    explicit ScopedActiveColorSpace(int colorSpace)
    {
        s_ColorSpace = colorSpace;
        SetPlayerSettingsColorSpaceFunction(&Settings);
        SetGraphicsCapsSRGBFunction(&HasSRGB);
        SetManagerInContext(ManagerContext::kPlayerSettings, reinterpret_cast<Object*>(m_SettingsStandIn));
    }
    ~ScopedActiveColorSpace()
    {
        SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
        SetPlayerSettingsColorSpaceFunction(nullptr);
        SetGraphicsCapsSRGBFunction(nullptr);
    }
    ScopedActiveColorSpace(const ScopedActiveColorSpace&) = delete;
    ScopedActiveColorSpace& operator=(const ScopedActiveColorSpace&) = delete;

private:
    static int Settings(const Object&) { return s_ColorSpace; }
    static bool HasSRGB() { return true; }
    static inline int s_ColorSpace = kGammaColorSpace;
    // The query only needs a non-null slot; nothing reads the object itself.
    alignas(16) unsigned char m_SettingsStandIn[sizeof(void*) * 8] = {};
};
