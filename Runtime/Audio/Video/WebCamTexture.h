#pragma once
// WebCamTexture (class 158): the video texture whose picture comes from a
// camera through the capture manager (made by the class's initialisation,
// gone at its clean-up). Play starts capture at the size the device chooses
// for the request; each frame with a new camera frame copies it into the
// image buffer and on to the device texture. Capture needs the web cam
// right (bit value 1). Main thread only.

#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>
#include <vector>

class WebCamCaptureManager;

class WebCamTexture : public BaseVideoTexture
{
    QUELT_DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture, ClassID(WebCamTexture), "WebCamTexture")
public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    // The class registry knows it as a Texture (class 27) made of a video
    // texture's parts.
    static void RegisterClassAsTexture();
    static void InitializeClass();
    static void CleanupClass();
    // The manager while the class is initialised; null otherwise.
    static WebCamCaptureManager* GetCaptureManager();

    void MainThreadCleanup() override;
    void Update() override;
    void Play() override;
    void Stop() override;
    // Pause is the base's: capture runs on, frames are not taken.

    bool IsCaptureStarted() const { return m_CaptureStarted; }
    int GetDeviceIndex() const { return m_DeviceIndex; }
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetDeviceName(const std::string& name) { m_DeviceName = name; }
    // The stored name; empty: the first camera's, or "no camera available.".
    std::string GetDeviceName() const;
    std::string GetStoredDeviceName() const { return m_DeviceName; }

private:
    void Start();
    int FindDevice() const;

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    bool m_CaptureStarted = false;
    int m_DeviceIndex = -1;
};

// The cameras' unique names: a repeated name gets " 1", then " 2" appended
// until it is unique. The count is cached until a refresh is asked for.
std::vector<std::string> GetWebCamDevices(bool refresh);
