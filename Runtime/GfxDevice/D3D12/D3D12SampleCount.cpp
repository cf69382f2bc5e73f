#include "Runtime/GfxDevice/D3D12/D3D12SampleCount.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"

int ChooseD3D12SampleCount(int requested, bool linear, const GraphicsCaps& caps)
{
    int count = requested;
    if (count == -1)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        count = quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 1;
    }
    // Bit n: n samples, for the back buffer's format (render-texture format
    // 0) in its sRGB or its plain form.
    const int mask = caps.supportedMSAASampleCounts[(linear ? kGraphicsCapsRenderTextureFormatCount : 0) + 0];
    // Past the mask's bits nothing is supported.
    if (count > 30)
        count = 30;
    while (count > 1 && (mask & (1 << count)) == 0)
        --count;
    return count > 0 ? count : 1;
}
