/*
 * Makes recording devices for the device layer and remembers the last one in file-level variables,
 * since the factory is a plain function with no object to keep it in. The scope object swaps the
 * table entry in and out.
 */
#include "Tests/Support/GfxDevice/RecordingDeviceFactory.h"

namespace
{
DrawStateRecordingDevice* gMadeDevice = nullptr;
int gMadeCount = 0;

// Forgets itself when the device layer deletes it.
class FactoryMadeDevice final : public DrawStateRecordingDevice
{
public:
    explicit FactoryMadeDevice(GfxDeviceRenderer renderer) : DrawStateRecordingDevice(renderer) {}
    ~FactoryMadeDevice() override
    {
        // An older device that dies after a newer one was made must not clear the newer one's
        // pointer.
        if (gMadeDevice == this)
            gMadeDevice = nullptr;
    }
};

GfxDevice* MakeRecordingDevice(const GfxDeviceFactoryRequest& request)
{
    // The device layer deletes its device under this label.
    FactoryMadeDevice* device = QUELT_NEW(FactoryMadeDevice, kMemGfxDevice)(GfxDeviceRenderer(request.renderer));
    gMadeDevice = device;
    ++gMadeCount;
    return device;
}
} // namespace

ScopedRecordingDeviceFactory::ScopedRecordingDeviceFactory(int renderer)
    : m_Renderer(renderer), m_Previous(SetGfxDeviceFactory(renderer, &MakeRecordingDevice))
{
    // Each scope counts from zero; the pointer to the last device is not reset here.
    gMadeCount = 0;
}

ScopedRecordingDeviceFactory::~ScopedRecordingDeviceFactory()
{
    SetGfxDeviceFactory(m_Renderer, m_Previous);
}

DrawStateRecordingDevice* ScopedRecordingDeviceFactory::GetMadeDevice()
{
    return gMadeDevice;
}

int ScopedRecordingDeviceFactory::GetMadeCount()
{
    return gMadeCount;
}
