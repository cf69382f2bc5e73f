// Gives the preload manager the current quality level's upload time slice
// and buffer size. Main thread, like the quality settings themselves.
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

namespace
{
class QualityAsyncUploadSource : public IAsyncUploadSettingsSource
{
public:
    bool GetAsyncUploadSettings(int& timeSliceMilliseconds, int& bufferSizeMegabytes) override
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        if (settings == nullptr)
            return false;
        const QualitySetting& level = settings->GetCurrentLevel();
        timeSliceMilliseconds = level.asyncUploadTimeSlice;
        bufferSizeMegabytes = level.asyncUploadBufferSize;
        return true;
    }
};

QualityAsyncUploadSource gSource;

void InstallSource(void*)
{
    SetAsyncUploadSettingsSource(&gSource);
}

void RemoveSource(void*)
{
    SetAsyncUploadSettingsSource(nullptr);
}

StaticInitCleanupRegistrar gRegistrar(InstallSource, RemoveSource);
} // namespace
