#pragma once
// Puts a factory into the device table that makes a DrawStateRecordingDevice
// for one renderer, so that a test can start the player's own device
// selection and then read what was drawn. The previous entry is back when
// this goes. Tests only; main thread.

#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"

class ScopedRecordingDeviceFactory
{
public:
    explicit ScopedRecordingDeviceFactory(int renderer);
    ~ScopedRecordingDeviceFactory();
    ScopedRecordingDeviceFactory(const ScopedRecordingDeviceFactory&) = delete;
    ScopedRecordingDeviceFactory& operator=(const ScopedRecordingDeviceFactory&) = delete;

    // The device the factory made last while it is alive, else null.
    static DrawStateRecordingDevice* GetMadeDevice();
    // How many devices the factory made.
    static int GetMadeCount();

private:
    int m_Renderer;
    GfxDeviceFactoryFunc m_Previous;
};
