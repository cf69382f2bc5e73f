// The texture limits the quality settings change, passed to the texture
// classes' process-wide state. Main thread, like the quality settings.
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Player/Services/ITextureSettings.h"
#include "Runtime/Textures/Texture.h"

namespace
{
class TextureGlobalSettings : public ITextureSettings
{
public:
    void SetAnisoLimit(int mode) override
    {
        if (mode >= Texture::kAnisoDisable && mode <= Texture::kAnisoForceOn)
            Texture::SetAnisoLimit(Texture::AnisotropicFiltering(mode));
    }
    void SetMasterTextureLimit(int limit, bool reload) override { Texture::SetMasterTextureLimit(limit, reload); }
};

TextureGlobalSettings gSettings;

void Install(void*)
{
    SetTextureSettings(&gSettings);
}

void Remove(void*)
{
    SetTextureSettings(nullptr);
}

StaticInitCleanupRegistrar gRegistrar(Install, Remove);
} // namespace
