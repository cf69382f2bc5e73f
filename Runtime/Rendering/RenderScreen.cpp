/*
 * Holds the hooks through which the rendering core reads the screen, frame time, shadow distance
 * and quality values, each with a fallback until one is installed.
 */
#include "Runtime/Rendering/RenderScreen.h"

#include "Runtime/Rendering/RenderQuality.h"

namespace
{
class NoScreen final : public IRenderScreen
{
public:
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
};

NoScreen gNoScreen;
IRenderScreen* gScreen = &gNoScreen;
InverseDeltaTimeFunc gInverseDeltaTime = nullptr;
ShadowDistanceFunc gShadowDistance = nullptr;
} // namespace

IRenderScreen& GetRenderScreen()
{
    return *gScreen;
}

void SetRenderScreen(IRenderScreen* screen)
{
    // The pointer is borrowed: an installed screen must stay alive until it is replaced or taken
    // out with null.
    gScreen = screen != nullptr ? screen : &gNoScreen;
}

void SetRenderInverseDeltaTimeFunc(InverseDeltaTimeFunc func)
{
    gInverseDeltaTime = func;
}

float GetRenderInverseDeltaTime()
{
    return gInverseDeltaTime != nullptr ? gInverseDeltaTime() : 0.0f;
}

void SetRenderShadowDistanceFunc(ShadowDistanceFunc func)
{
    gShadowDistance = func;
}

float GetRenderShadowDistance()
{
    return gShadowDistance != nullptr ? gShadowDistance() : 0.0f;
}

namespace
{
RenderQualityFunc gRenderQuality = nullptr;
}

void SetRenderQualityFunc(RenderQualityFunc func)
{
    gRenderQuality = func;
}

RenderQualityValues GetRenderQualityValues()
{
    // Starts from the struct's defaults, so a field the reader leaves alone keeps its default.
    RenderQualityValues values;
    if (gRenderQuality != nullptr)
        gRenderQuality(values);
    return values;
}
