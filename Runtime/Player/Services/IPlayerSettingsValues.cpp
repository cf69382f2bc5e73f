#include "Runtime/Player/Services/IPlayerSettingsValues.h"

namespace
{
class DefaultPlayerSettingsValues : public IPlayerSettingsValues
{
public:
    bool GetVirtualRealitySupported() const override { return false; }
};

DefaultPlayerSettingsValues gDefaultValues;
IPlayerSettingsValues* gValues = nullptr;
} // namespace

IPlayerSettingsValues& GetPlayerSettingsValues()
{
    return gValues != nullptr ? *gValues : gDefaultValues;
}

void SetPlayerSettingsValues(IPlayerSettingsValues* values)
{
    gValues = values;
}
