#pragma once
// The global texture limits as the player runtime sets them: the anisotropic
// filtering mode and the master texture limit. The texture module installs
// the real one; until then a null one ignores the calls. Main thread only.

class ITextureSettings
{
public:
    virtual ~ITextureSettings() {}
    // 0 disabled, 1 per texture, 2 forced on; reapplies every texture's
    // sampler settings.
    virtual void SetAnisoLimit(int mode) = 0;
    // Mip levels dropped from every texture; reload applies it to the
    // textures already loaded.
    virtual void SetMasterTextureLimit(int limit, bool reload) = 0;
};

// Never null: the null settings when nothing else is installed.
ITextureSettings& GetTextureSettings();
// Null puts the null settings back.
void SetTextureSettings(ITextureSettings* settings);
