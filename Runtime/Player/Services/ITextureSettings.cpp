/*
 * Chooses between the installed settings and a null object on each call. The pointer is not owned:
 * the installed object must live until it is replaced.
 */
#include "Runtime/Player/Services/ITextureSettings.h"

namespace
{
class NullTextureSettings : public ITextureSettings
{
public:
    void SetAnisoLimit(int) override {}
    void SetMasterTextureLimit(int, bool) override {}
};

NullTextureSettings gNullTextureSettings;
ITextureSettings* gTextureSettings = nullptr;
} // namespace

ITextureSettings& GetTextureSettings()
{
    return gTextureSettings != nullptr ? *gTextureSettings : gNullTextureSettings;
}

void SetTextureSettings(ITextureSettings* settings)
{
    gTextureSettings = settings;
}
