// Feeds arbitrary bytes to a tree wind asset as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// asset's own type tree), the rest is the object. Whatever was read is then
// registered, blown by a local and the shared wind for a few frames, written
// into a renderer's sheet and written out again.
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

namespace
{
void Use(SpeedTreeWindAsset& asset)
{
    asset.AwakeFromLoad(kAwakeDefault);
    SpeedTreeLocalWindManager manager;
    manager.RegisterWind(&asset.GetWind());
    SpeedTreeWind local;
    local.CopyParameters(asset.GetWind());
    RendererWindPhases phases;
    SpeedTreeLocalWind* slot = nullptr;
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetupWindPropertyLayout(sheet, false);
    for (int frame = 1; frame <= 4; ++frame)
    {
        local.SetFromWindVector(Vector3f(float(frame), 0.0f, -1.0f));
        local.Advance(true, 0.25 * frame);
        manager.UpdateLocalWinds(0.25f * float(frame));
        const SpeedTreeWind* wind = manager.GetWindForRenderer(phases, slot, bounds, &asset);
        ApplyWindProperties(sheet, false, wind != nullptr ? wind : &local, phases);
    }
    manager.ReleaseLocalWind(slot);
    manager.UnregisterWind(&asset.GetWind());
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(asset, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<SpeedTreeWindAsset>(data, size, Use);
    return 0;
}
