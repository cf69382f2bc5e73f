#include "Runtime/Textures/TextureSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

int gUserMinAniso = 1;
int gUserMaxAniso = 16;

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

int TextureSettings::GetEffectiveAniso() const
{
    // Where the driver's anisotropic sampling has no bound on its cost (see
    // GraphicsCaps), a sliver seen edge-on would stall the frame for seconds.
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest || GetGraphicsCaps().anisotropicFootprintUnbounded)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return m_Aniso < gUserMaxAniso ? m_Aniso : gUserMaxAniso;
}

void TextureSettings::Apply(TextureID id, TextureDimension dimension, bool hasMipMap, int colorSpace,
                            int shadowMode) const
{
    // Tools load textures without a device; the settings apply on the next upload.
    if (!IsGfxDeviceCreated())
        return;
    GetGfxDevice().SetTextureParams(id, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(), m_MipBias, hasMipMap,
                                    colorSpace, shadowMode);
}

void TextureSettings::CheckConsistency()
{
    m_FilterMode = m_FilterMode < 0 ? 0 : (m_FilterMode > 2 ? 2 : m_FilterMode);
    m_WrapMode = m_WrapMode < 0 ? 0 : (m_WrapMode > 1 ? 1 : m_WrapMode);
}

void TextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void TextureSettings::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}
