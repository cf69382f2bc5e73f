#pragma once
// The camera capture manager: lists the machine's video capture devices and
// runs, per device slot (20), a capture graph from the camera through a
// sample grabber to a null renderer, whose callback hands 32-bit frames to
// the main thread. One manager exists while the webcam texture class is
// initialised. Main thread, except WebCamSampleCallback::SampleCB, which
// runs on the capture's streaming thread.

#include "Compat/DirectShow/DirectShow.h"

#include <cstdint>
#include <mutex>

class WebCamSampleCallback;

constexpr int kWebCamDeviceSlots = 20;

struct WebCamCaptureDevice
{
    WebCamCaptureDevice();
    ~WebCamCaptureDevice();
    WebCamCaptureDevice(const WebCamCaptureDevice&) = delete;
    WebCamCaptureDevice& operator=(const WebCamCaptureDevice&) = delete;

    int frameBytes = 0;
    int width = 0, height = 0;
    int requestedWidth = 0, requestedHeight = 0;
    ICaptureGraphBuilder2* builder = nullptr;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IBaseFilter* deviceFilter = nullptr;
    IBaseFilter* grabberFilter = nullptr;
    IBaseFilter* rendererFilter = nullptr;
    IAMStreamConfig* streamConfig = nullptr;
    ISampleGrabber* grabber = nullptr;
    AM_MEDIA_TYPE* mediaType = nullptr;
    GUID videoSubtype;
    int analogStandard = -1;
    WebCamSampleCallback* callback = nullptr;
    bool sizeRequested = false, connectionSet = false, setUp = false, sizeSet = false, setUpStarted = false,
         formatSet = false;
    bool autoReconnect = true;
    int frozenThreshold = 60;
    int connectionType = 2;
    int connectionIndex = 0;
    int deviceIndex = -1;
    REFERENCE_TIME timePerFrame = -1;
    int checks = 0;
    char deviceName[255] = {};
    char16_t devicePath[255] = {};
    uint8_t* pixels = nullptr;
    uint8_t* grabBuffer = nullptr;
};

class WebCamCaptureManager
{
public:
    WebCamCaptureManager();
    ~WebCamCaptureManager();
    WebCamCaptureManager(const WebCamCaptureManager&) = delete;
    WebCamCaptureManager& operator=(const WebCamCaptureManager&) = delete;

    int ListDevices();
    // Null for index 20 or above.
    const char* GetDeviceName(int index) const;
    void SetIdealFramerate(int index, int fps);
    bool SetupDevice(int index, int width, int height);
    int GetWidth(int index) const;
    int GetHeight(int index) const;
    // 1 a new frame, 0 none, -1 the device failed (a frozen device whose
    // restart failed).
    int IsFrameNew(int index);
    // The frame into destination (rows rowBytes apart, bytes 1-3 red, green,
    // blue, byte 0 untouched); waits up to a second for one.
    bool GetPixels(int index, uint8_t* destination, int rowBytes);
    void StopDevice(int index);
    bool RestartDevice(int index);

    const WebCamCaptureDevice& GetDevice(int index) const { return *m_Devices[index]; }
    bool IsCallbackMode() const { return m_CallbackMode; }

private:
    bool Setup(int index);
    HRESULT FindDevice(int index, IBaseFilter** filter);
    bool ChooseFormat(WebCamCaptureDevice& d, int w, int h, REFERENCE_TIME& timePerFrame, int& outW, int& outH,
                      GUID& subtype);
    bool SetFormat(WebCamCaptureDevice& d, int w, int h, const GUID& subtype);
    bool SizeBuffers(WebCamCaptureDevice& d, int w, int h);
    void RouteCrossbar(WebCamCaptureDevice& d);
    void TearDown(WebCamCaptureDevice& d);
    void ComInit();
    void ComRelease();

    int m_DeviceCount = 0;
    bool m_CallbackMode = true;
    GUID m_PinCategory;
    WebCamCaptureDevice* m_Devices[kWebCamDeviceSlots];
};

// The names of the listed devices: 20 entries of 255 bytes.
extern char gWebCamDeviceNames[kWebCamDeviceSlots][255];
