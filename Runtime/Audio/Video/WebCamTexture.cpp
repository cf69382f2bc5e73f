/*
 * Feeds camera pictures into a video texture. One capture manager, held in a file-wide pointer
 * between InitializeClass and CleanupClass, is shared by the textures and by GetWebCamDevices.
 * Play goes through Start, which checks the user's right, turns the device name into an index and
 * sets the device up. Update then polls that index, copies a new frame into the image buffer and
 * uploads it. Stop hands the device back and returns the texture to its idle state: index -1,
 * capture off.
 */
#include "Runtime/Audio/Video/WebCamTexture.h"

#include "Runtime/Audio/Video/WebCamCaptureManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/UserAuthorization.h"

#include <algorithm>

namespace
{
constexpr uint32_t kWebCamRight = 1;
WebCamCaptureManager* gWebCamCaptureManager = nullptr;
// Zero means not listed yet, so while no camera is found GetWebCamDevices asks the manager again
// on each call.
int gWebCamDeviceCount = 0;
} // namespace

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture() = default;

void WebCamTexture::RegisterClassAsTexture()
{
    if (Object::ClassIDToRTTI(ClassID(Texture)) == nullptr)
        Texture::RegisterClass();
    if (Object::ClassIDToRTTI(ClassID(BaseVideoTexture)) == nullptr)
        BaseVideoTexture::RegisterClass();
    // The parent given here is Texture, although the C++ base is BaseVideoTexture; both have to be
    // registered by now.
    Object::RegisterClass(GetClassIDStatic(), ClassID(Texture), GetClassStringStatic(), int(sizeof(WebCamTexture)),
                          &WebCamTexture::PRODUCE, false, false);
}

void WebCamTexture::InitializeClass()
{
    if (gWebCamCaptureManager == nullptr)
        gWebCamCaptureManager = new WebCamCaptureManager();
}

void WebCamTexture::CleanupClass()
{
    delete gWebCamCaptureManager;
    gWebCamCaptureManager = nullptr;
    // Without this a new manager would be asked for names by the old manager's count.
    gWebCamDeviceCount = 0;
}

WebCamCaptureManager* WebCamTexture::GetCaptureManager()
{
    return gWebCamCaptureManager;
}

std::vector<std::string> GetWebCamDevices(bool refresh)
{
    std::vector<std::string> names;
    WebCamCaptureManager* manager = gWebCamCaptureManager;
    if (manager == nullptr)
        return names;
    if (gWebCamDeviceCount == 0 || refresh)
        gWebCamDeviceCount = manager->ListDevices();
    for (int i = 0; i < gWebCamDeviceCount; ++i)
    {
        const char* listed = manager->GetDeviceName(i);
        std::string name = listed != nullptr ? listed : "";
        // The counter extends the name already extended: with "Cam" and "Cam 1" taken, a third
        // "Cam" becomes "Cam 1", then "Cam 1 2".
        for (int counter = 1; std::find(names.begin(), names.end(), name) != names.end(); ++counter)
            name += " " + std::to_string(counter);
        names.push_back(name);
    }
    return names;
}

std::string WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    const std::vector<std::string> devices = GetWebCamDevices(false);
    return devices.empty() ? std::string("no camera available.") : devices.front();
}

int WebCamTexture::FindDevice() const
{
    const std::vector<std::string> devices = GetWebCamDevices(false);
    if (!m_DeviceName.empty())
    {
        const auto it = std::find(devices.begin(), devices.end(), m_DeviceName);
        // The list holds one name per device in the manager's order, so a position in it is also
        // the device index.
        if (it != devices.end())
            return int(it - devices.begin());
        ErrorString(("Cannot find webcam device " + m_DeviceName + ".").c_str());
        return -1;
    }
    if (!devices.empty())
        return 0;
    ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                "applications (like Skype).");
    return -1;
}

void WebCamTexture::Start()
{
    WebCamCaptureManager* manager = gWebCamCaptureManager;
    // The web cam's right is bit value 1 of the granted authorizations.
    if (!GetUserAuthorization().Has(kWebCamRight))
    {
        ErrorString("Cannot use web cam, since the user has not authorized this!");
        return;
    }
    if (manager == nullptr)
        return;
    m_DeviceIndex = FindDevice();
    if (m_DeviceIndex == -1)
        return;
    // The rate is handed over before SetupDevice. The cast drops the fraction, so 29.97 asks for
    // 29; a request of 0 or less leaves the rate alone.
    if (m_RequestedFPS > 0.0f)
        manager->SetIdealFramerate(m_DeviceIndex, int(m_RequestedFPS));
    if (manager->SetupDevice(m_DeviceIndex, m_RequestedWidth, m_RequestedHeight))
    {
        m_CaptureStarted = true;
        // The buffer takes the size the device reports, which may differ from the requested one;
        // Update compares against it for each frame.
        InitVideoMemory(manager->GetWidth(m_DeviceIndex), manager->GetHeight(m_DeviceIndex));
    }
    else
    {
        m_CaptureStarted = false;
        m_DeviceIndex = -1;
    }
}

void WebCamTexture::Play()
{
    if (!m_CaptureStarted)
        Start();
    // A capture that started plays at once.
    if (m_CaptureStarted)
        BaseVideoTexture::Play();
}

void WebCamTexture::Update()
{
    WebCamCaptureManager* manager = gWebCamCaptureManager;
    if (!m_CaptureStarted || manager == nullptr)
        return;
    const int state = manager->IsFrameNew(m_DeviceIndex);
    if (state == 0)
        return;
    if (state == -1)
    {
        ErrorString("Error capturing camera feed. Maybe the camera has been disconnected?");
        // Stop also clears m_CaptureStarted, so the error is logged once and a later Play looks
        // the device up afresh.
        Stop();
        return;
    }
    uint32_t* buffer = GetImageBuffer();
    // The device's size must still be the buffer's: a frame of another size
    // is not copied.
    if (buffer == nullptr || manager->GetWidth(m_DeviceIndex) != GetDataWidth() ||
        manager->GetHeight(m_DeviceIndex) != GetDataHeight())
        return;
    // The last argument is the bytes in a row: 640 pixels of 4 bytes give 2560. The upload is
    // skipped when no pixels were delivered.
    if (manager->GetPixels(m_DeviceIndex, reinterpret_cast<uint8_t*>(buffer), GetDataWidth() * 4))
        UploadTextureData();
}

void WebCamTexture::Stop()
{
    // The device must be stopped before the index is cleared below, since the index is what names
    // it to the manager.
    if (m_DeviceIndex != -1 && gWebCamCaptureManager != nullptr)
        gWebCamCaptureManager->StopDevice(m_DeviceIndex);
    m_DeviceIndex = -1;
    m_CaptureStarted = false;
    ReleaseVideoMemory();
    BaseVideoTexture::Stop();
}

void WebCamTexture::MainThreadCleanup()
{
    // A texture that goes while capturing gives its device back.
    if (m_CaptureStarted)
        Stop();
    BaseVideoTexture::MainThreadCleanup();
}
