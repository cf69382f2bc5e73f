/*
 * Captures webcam frames through DirectShow, with one device object per slot. Setup relists the
 * devices, builds a graph of camera, sample grabber and null renderer, agrees on a size and runs
 * it. In callback mode the streaming thread then copies a frame into a buffer shared under a
 * mutex, and GetPixels converts it on the caller's thread and lets the next one in; otherwise
 * GetPixels asks the grabber for its current buffer. Frame rate and size must be chosen before the
 * graph is built. Stopping a slot replaces its device object, so references to the old one die
 * there.
 */
#include "Runtime/Audio/Video/WebCamCaptureManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Shared by all managers and refilled by ListDevices, so the text behind a pointer from
// GetDeviceName can change at the next listing.
char gWebCamDeviceNames[kWebCamDeviceSlots][255];

namespace
{
// A frame larger than this many pixels on a side is no camera's.
constexpr int kWebCamMaxSide = 8192;
// Counts nested ComInit calls across all managers; only the change from 0 to 1 and back touches
// COM itself.
int gWebCamComUsers = 0;

void WebCamLog(const char* message)
{
    ErrorString(message);
}

// Drops one reference and nulls the caller's pointer, so a repeated release does nothing. Teardown
// relies on this, because a setup that stopped halfway leaves some interfaces null.
template <class T> void WebCamRelease(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// Keeps the low byte of each UTF-16 unit, so characters above 0xFF come out as other characters:
// U+0141 becomes 0x41, 'A'. Null text gives an empty string.
std::string WebCamNarrow(const char16_t* text, size_t limit)
{
    std::string out;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i < limit; ++i)
        out.push_back(char(text[i] & 0xFF));
    return out;
}
} // namespace

// The grabber's callback: the streaming thread leaves each frame here and
// drops the next ones until the main thread took it.
class WebCamSampleCallback final : public ISampleGrabberCB
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        // The pointer handed out carries its own reference, which the receiver has to release.
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const ULONG n = --m_Refs;
        if (n == 0)
            delete this;
        return n;
    }
    // Runs on the streaming thread and returns S_OK even for a frame it drops, so a skipped or
    // odd-sized frame does not stop the stream.
    HRESULT SampleCB(double, IMediaSample* sample) override
    {
        {
            // This lock covers just the test. While an earlier frame waits for GetPixels, the new
            // one is dropped before its data is touched.
            std::lock_guard<std::mutex> guard(lock);
            if (signalled)
                return S_OK;
        }
        BYTE* data = nullptr;
        if (sample == nullptr || FAILED(sample->GetPointer(&data)))
            return S_OK;
        const LONG length = sample->GetActualDataLength();
        // The buffer was allocated for exactly expectedSize bytes, so a frame of another length
        // must not reach the memcpy.
        if (length != expectedSize || buffer == nullptr)
        {
            WebCamLog("SampleCB() - buffer sizes do not match");
            return S_OK;
        }
        // GetPixels reads the buffer while holding the same lock, so a frame is never half old and
        // half new.
        std::lock_guard<std::mutex> guard(lock);
        std::memcpy(buffer, data, size_t(length));
        lastSize = length;
        fresh = true;
        // Starts the frozen-camera count over; IsFrameNew adds one to it at each call.
        checksSinceFrame = 1;
        signalled = true;
        event.notify_all();
        return S_OK;
    }
    // Required by the interface but idle: Setup registers the callback with method 0, which
    // selects SampleCB.
    HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
    ~WebCamSampleCallback()
    {
        // Only a buffer that SizeBuffers allocated for this object is freed here.
        if (ownsBuffer)
            std::free(buffer);
    }

    std::mutex lock;
    std::condition_variable event;
    // Stays true until GetPixels has converted the frame. It is both the wait condition there and
    // the gate that makes SampleCB drop frames.
    bool signalled = false; // the manual-reset event
    uint8_t* buffer = nullptr;
    bool ownsBuffer = false;
    LONG expectedSize = 0;
    LONG lastSize = 0;
    bool fresh = false;
    int checksSinceFrame = 0;

private:
    // Starts at 1 for the device that creates the object; the grabber's references come on top. It
    // is atomic because references may be dropped on different threads.
    std::atomic<ULONG> m_Refs{1};
};

WebCamCaptureDevice::WebCamCaptureDevice() : videoSubtype(MEDIASUBTYPE_RGB32), callback(new WebCamSampleCallback()) {}

WebCamCaptureDevice::~WebCamCaptureDevice()
{
    // Gives up the device's reference only. If something else still holds the callback, it lives
    // on with its own frame buffer, which is separate from the two freed below.
    WebCamRelease(callback);
    std::free(pixels);
    std::free(grabBuffer);
}

WebCamCaptureManager::WebCamCaptureManager() : m_PinCategory(PIN_CATEGORY_CAPTURE)
{
    // Our stand-in's classes join the COM stand-in when capture starts.
    RegisterDirectShowClasses();
    // Holds one COM use for the manager's lifetime, so the paired ComInit and ComRelease in
    // ListDevices cannot shut COM down in between.
    ComInit();
    for (WebCamCaptureDevice*& d : m_Devices)
        d = new WebCamCaptureDevice();
}

WebCamCaptureManager::~WebCamCaptureManager()
{
    for (int i = 0; i < kWebCamDeviceSlots; ++i)
    {
        // The graph must be stopped and its interfaces released before the device object is
        // deleted, and all of that before ComRelease gives up COM.
        TearDown(*m_Devices[i]);
        delete m_Devices[i];
    }
    ComRelease();
}

void WebCamCaptureManager::ComInit()
{
    // The use is counted whatever CoInitializeEx returns. RPC_E_CHANGED_MODE means the thread
    // already runs COM in another threading mode, which is logged and not treated as a failure.
    if (gWebCamComUsers++ == 0 && CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == RPC_E_CHANGED_MODE)
        WebCamLog("SETUP - COM already setup - threaded VI might not be possible");
}

void WebCamCaptureManager::ComRelease()
{
    if (gWebCamComUsers > 0 && --gWebCamComUsers == 0)
        CoUninitialize();
}

// Walks the video input category, fills the name table from slot 0 and stores the count that the
// index checks in GetWidth, GetHeight, IsFrameNew and GetPixels use.
int WebCamCaptureManager::ListDevices()
{
    ComInit();
    int count = 0;
    ICreateDevEnum* devices = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&devices))))
    {
        IEnumMoniker* monikers = nullptr;
        // Compared with S_OK and not tested with SUCCEEDED, because an empty category returns
        // S_FALSE, a success code, without an enumerator.
        if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK)
        {
            IMoniker* moniker = nullptr;
            // The slot limit is tested first, so no moniker is fetched that the loop would then
            // fail to release.
            while (count < kWebCamDeviceSlots && monikers->Next(1, &moniker, nullptr) == S_OK)
            {
                IPropertyBag* bag = nullptr;
                if (SUCCEEDED(
                        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
                {
                    VARIANT value;
                    VariantInit(&value);
                    HRESULT hr = bag->Read(u"Description", &value, nullptr);
                    if (FAILED(hr))
                        hr = bag->Read(u"FriendlyName", &value, nullptr);
                    if (SUCCEEDED(hr))
                    {
                        // Frees the string of the first read before the same VARIANT is filled
                        // again.
                        VariantClear(&value);
                        if (SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)))
                        {
                            // Names are cut to 253 characters, narrowed to 8 bits.
                            const std::string name = WebCamNarrow(value.bstrVal, 253);
                            // Clearing all 255 bytes removes a longer earlier name and leaves a
                            // terminator after the at most 253 copied characters.
                            std::memset(gWebCamDeviceNames[count], 0, 255);
                            std::memcpy(gWebCamDeviceNames[count], name.data(), name.size());
                        }
                        VariantClear(&value);
                        ++count;
                    }
                    bag->Release();
                }
                moniker->Release();
            }
            monikers->Release();
        }
        devices->Release();
    }
    m_DeviceCount = count;
    ComRelease();
    return count;
}

const char* WebCamCaptureManager::GetDeviceName(int index) const
{
    return index >= 0 && index < kWebCamDeviceSlots ? gWebCamDeviceNames[index] : nullptr;
}

// Stores the rate as a frame interval in units of 100 ns: 30 fps gives 10000000 / 30 = 333333. A
// device that is already running, a bad index or a rate of zero or less is ignored.
void WebCamCaptureManager::SetIdealFramerate(int index, int fps)
{
    if (index >= 0 && index < kWebCamDeviceSlots && !m_Devices[index]->setUp && fps > 0)
        m_Devices[index]->timePerFrame = 10000000 / fps;
}

// Records the wished size on the device and builds the graph. A width and height of 0 let
// ChooseFormat take the first format the camera offers. Returns false without a log line for an
// index out of range, and with one for a slot in use.
bool WebCamCaptureManager::SetupDevice(int index, int width, int height)
{
    if (index < 0 || index >= kWebCamDeviceSlots || m_Devices[index]->setUp)
    {
        if (index >= 0 && index < kWebCamDeviceSlots)
            WebCamLog(Format("Can't setup, device %d is currently being used", index).c_str());
        return false;
    }
    WebCamCaptureDevice& d = *m_Devices[index];
    d.requestedWidth = width;
    d.requestedHeight = height;
    d.sizeRequested = true;
    return Setup(index);
}

int WebCamCaptureManager::GetWidth(int index) const
{
    return index >= 0 && index < m_DeviceCount && m_Devices[index]->setUp ? m_Devices[index]->width : 0;
}

int WebCamCaptureManager::GetHeight(int index) const
{
    return index >= 0 && index < m_DeviceCount && m_Devices[index]->setUp ? m_Devices[index]->height : 0;
}

// Hands back the camera filter at this position in the category, with a reference the caller owns,
// and notes its device path on the way. The path later serves as the filter's name in the graph.
HRESULT WebCamCaptureManager::FindDevice(int index, IBaseFilter** filter)
{
    *filter = nullptr;
    WebCamCaptureDevice& d = *m_Devices[index];
    ICreateDevEnum* devices = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(&devices));
    if (FAILED(hr))
        return hr;
    // Remains the result when the category is empty or ends before the index is reached.
    hr = VFW_E_NOT_FOUND;
    IEnumMoniker* monikers = nullptr;
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK)
    {
        IMoniker* moniker = nullptr;
        for (int i = 0; monikers->Next(1, &moniker, nullptr) == S_OK; ++i)
        {
            if (i == index)
            {
                IPropertyBag* bag = nullptr;
                if (SUCCEEDED(
                        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
                {
                    VARIANT value;
                    VariantInit(&value);
                    if (SUCCEEDED(bag->Read(u"DevicePath", &value, nullptr)))
                    {
                        std::memset(d.devicePath, 0, sizeof d.devicePath);
                        std::memset(d.deviceName, 0, sizeof d.deviceName);
                        for (int c = 0; c < 254 && value.bstrVal[c] != 0; ++c)
                        {
                            d.devicePath[c] = value.bstrVal[c];
                            d.deviceName[c] = char(value.bstrVal[c] & 0xFF);
                        }
                    }
                    VariantClear(&value);
                    bag->Release();
                }
                hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
                // The break skips the release at the end of the loop, so the matching moniker is
                // released here.
                moniker->Release();
                break;
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return hr;
}

// Picks the capability nearest to the wished size. An exact match ends the search at once;
// otherwise the smallest sum of width and height differences wins, and the earlier capability wins
// a tie. timePerFrame goes in as the wish and comes out limited to what the chosen format allows.
// Returns false if no capability is usable.
bool WebCamCaptureManager::ChooseFormat(WebCamCaptureDevice& d, int w, int h, REFERENCE_TIME& timePerFrame, int& outW,
                                        int& outH, GUID& subtype)
{
    int count = 0, size = 0;
    // GetStreamCaps writes a structure of the size reported here into caps, so another size than
    // ours cannot be accepted.
    if (FAILED(d.streamConfig->GetNumberOfCapabilities(&count, &size)) || size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
        return false;
    bool found = false;
    int bestW = 0, bestH = 0;
    int bestDW = 9999999, bestDH = 9999999;
    REFERENCE_TIME bestTime = timePerFrame;
    for (int i = 0; i < count; ++i)
    {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (d.streamConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || type == nullptr)
            continue;
        // Copied out first, because the media type is freed on the next line.
        const GUID capSubtype = type->subtype;
        DeleteMediaType(type);
        // A value of -1 means no rate was asked for and passes through. Otherwise the interval is
        // limited: a wish of 333333 against a range of 400000 to 1000000 becomes 400000.
        const REFERENCE_TIME clamped =
            timePerFrame == -1 ? -1 : std::clamp(timePerFrame, caps.MinFrameInterval, caps.MaxFrameInterval);
        // No size was asked for, so the first readable capability is taken at its largest size.
        if (w == 0 && h == 0)
        {
            outW = caps.MaxOutputSize.cx;
            outH = caps.MaxOutputSize.cy;
            subtype = capSubtype;
            timePerFrame = clamped;
            return true;
        }
        const int stepX = caps.OutputGranularityX, stepY = caps.OutputGranularityY;
        // A step of zero or less would keep the loops below from ever reaching the maximum.
        if (stepX <= 0 || stepY <= 0)
            continue;
        bool exactW = false, exactH = false;
        int closeW = caps.MinOutputSize.cx, closeH = caps.MinOutputSize.cy;
        // Walks the widths the camera can scale to and keeps the nearest. With 160 to 640 in steps
        // of 160 and a wish of 500, the differences are 340, 180, 20 and 140, so closeW ends at
        // 480. The comparison is strict, so the smaller width wins a tie.
        for (LONG x = caps.MinOutputSize.cx; x <= caps.MaxOutputSize.cx; x += stepX)
        {
            if (x == w)
                exactW = true;
            if (std::abs(int(x) - w) < std::abs(closeW - w))
                closeW = int(x);
        }
        for (LONG y = caps.MinOutputSize.cy; y <= caps.MaxOutputSize.cy; y += stepY)
        {
            if (y == h)
                exactH = true;
            if (std::abs(int(y) - h) < std::abs(closeH - h))
                closeH = int(y);
        }
        if (exactW && exactH)
        {
            outW = w;
            outH = h;
            subtype = capSubtype;
            timePerFrame = clamped;
            return true;
        }
        if (std::abs(h - closeH) + std::abs(w - closeW) < bestDH + bestDW)
        {
            bestW = closeW;
            bestH = closeH;
            bestDW = std::abs(w - closeW);
            bestDH = std::abs(h - closeH);
            subtype = capSubtype;
            // Kept apart from timePerFrame until the loop ends, so that each capability limits the
            // original wish and not a value already limited by another.
            bestTime = clamped;
            found = true;
        }
    }
    if (found)
    {
        outW = bestW;
        outH = bestH;
        timePerFrame = bestTime;
    }
    return found;
}

// Edits the stream's current format and submits it. If the camera refuses, the earlier format is
// put back and false is returned, which lets Setup go on with the camera's own size.
bool WebCamCaptureManager::SetFormat(WebCamCaptureDevice& d, int w, int h, const GUID& subtype)
{
    AM_MEDIA_TYPE* current = nullptr;
    if (FAILED(d.streamConfig->GetFormat(&current)) || current == nullptr)
        return false;
    // A second, separately allocated copy, since the first one is changed in place below.
    AM_MEDIA_TYPE* previous = nullptr;
    d.streamConfig->GetFormat(&previous);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    current->subtype = subtype;
    current->majortype = MEDIATYPE_Video;
    current->formattype = FORMAT_VideoInfo;
    // Four bytes per pixel: 640 x 480 gives 1228800.
    current->lSampleSize = ULONG(w) * ULONG(h) * 4u;
    if (d.timePerFrame != -1)
        info->AvgTimePerFrame = d.timePerFrame;
    const bool ok = SUCCEEDED(d.streamConfig->SetFormat(current));
    if (!ok && previous != nullptr)
        d.streamConfig->SetFormat(previous);
    DeleteMediaType(current);
    DeleteMediaType(previous);
    return ok;
}

// Allocates the conversion, grab and callback buffers for one fixed frame size. It works once per
// device object; a new size needs StopDevice and a new setup. If an allocation fails, what was
// obtained stays on the device and is freed with it.
bool WebCamCaptureManager::SizeBuffers(WebCamCaptureDevice& d, int w, int h)
{
    if (d.sizeSet)
    {
        WebCamLog("Error camera size should not be set more than once");
        return false;
    }
    // Sizes in 64 bits: a device's claim cannot wrap the buffer short.
    if (w <= 0 || h <= 0 || w > kWebCamMaxSide || h > kWebCamMaxSide)
    {
        WebCamLog(Format("Camera size %d x %d is not usable", w, h).c_str());
        return false;
    }
    // The side limit keeps this within the int and LONG fields below: 8192 x 8192 x 4 is
    // 268435456.
    const size_t bytes = size_t(w) * size_t(h) * 4u;
    d.pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    d.grabBuffer = static_cast<uint8_t*>(std::malloc(bytes));
    if (d.pixels == nullptr || d.grabBuffer == nullptr)
        return false;
    d.sizeSet = true;
    d.width = w;
    d.height = h;
    d.frameBytes = int(bytes);
    // expectedSize and buffer are what SampleCB checks each frame against, so they are set as a
    // pair under its lock.
    std::lock_guard<std::mutex> guard(d.callback->lock);
    d.callback->expectedSize = LONG(bytes);
    if (d.callback->buffer == nullptr)
    {
        d.callback->buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
        d.callback->ownsBuffer = d.callback->buffer != nullptr;
    }
    return d.callback->buffer != nullptr;
}

// Connects the physical input of the wanted type on capture hardware with a crossbar. A device
// without one is left as it is.
void WebCamCaptureManager::RouteCrossbar(WebCamCaptureDevice& d)
{
    IAMCrossbar* crossbar = nullptr;
    // Looks for an interleaved stream first and then a plain video one, and gives up only if both
    // searches fail.
    if (FAILED(d.builder->FindInterface(&LOOK_UPSTREAM_ONLY, &MEDIATYPE_Interleaved, d.deviceFilter, IID_IAMCrossbar,
                                        reinterpret_cast<void**>(&crossbar))) &&
        FAILED(d.builder->FindInterface(&LOOK_UPSTREAM_ONLY, &MEDIATYPE_Video, d.deviceFilter, IID_IAMCrossbar,
                                        reinterpret_cast<void**>(&crossbar))))
        return;
    LONG outputs = 0, inputs = 0;
    crossbar->get_PinCounts(&outputs, &inputs);
    bool found = false;
    for (LONG i = 0; i < inputs && !found; ++i)
    {
        LONG related = 0, type = 0;
        // The first argument 1 selects input pins. The first input of the wanted type is routed to
        // output 0, and the loop then ends.
        if (SUCCEEDED(crossbar->get_CrossbarPinInfo(1, i, &related, &type)) && type == d.connectionType)
        {
            const char* names[] = {nullptr, " - Tuner", " - Composite", " - S-Video"};
            const char* name = type >= 1 && type <= 3 ? names[type]
                               : type == 10           ? " - Firewire"
                               : type == 11           ? " - USB"
                                                      : "";
            printf_console("%s\n", name);
            crossbar->Route(0, i);
            found = true;
        }
    }
    if (!found)
        printf_console("Didn't find specified Physical Connection type. Using Default.\n");
    crossbar->Release();
}

// Builds and starts the whole graph for one slot. The steps run inside a lambda, so each failure
// leaves by the same path, where the message is logged and the half-built graph is torn down.
bool WebCamCaptureManager::Setup(int index)
{
    const int count = ListDevices();
    if (index > count - 1)
    {
        WebCamLog(Format("Device %d not found - you have %d devices available", index, count).c_str());
        return false;
    }
    WebCamCaptureDevice& d = *m_Devices[index];
    d.deviceIndex = index;
    // Set before anything is created, because TearDown skips a device without this flag and a
    // partial setup would then not be released.
    d.setUpStarted = true;
    m_PinCategory = PIN_CATEGORY_CAPTURE;
    const char* failure = nullptr;
    HRESULT hr = S_OK;
    // Notes the message and returns false, so a failing step can report and leave in one
    // statement.
    auto fail = [&](const char* message)
    {
        failure = message;
        return false;
    };
    auto run = [&]() -> bool
    {
        if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&d.builder))))
            return fail("Could not create the Filter Graph Manager");
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&d.graph))))
            return fail("Could not add the graph builder!");
        if (FAILED(d.builder->SetFiltergraph(d.graph)))
            return fail("Could not set filtergraph");
        if (FAILED(d.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&d.control))))
            return fail("Could not create the Media Control object");
        if (FAILED(FindDevice(index, &d.deviceFilter)) || d.deviceFilter == nullptr)
            return fail("ERROR - Could not find specified video device");
        if (FAILED(d.graph->AddFilter(d.deviceFilter, d.devicePath)))
            return fail("ERROR - Could not find specified video device");
        // The interface is only a probe for a preview pin and is released at once; the stream
        // configuration is fetched below with the category that was found.
        IAMStreamConfig* preview = nullptr;
        if (SUCCEEDED(d.builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, d.deviceFilter,
                                               IID_IAMStreamConfig, reinterpret_cast<void**>(&preview))))
        {
            m_PinCategory = PIN_CATEGORY_PREVIEW;
            preview->Release();
        }
        // Type 0 means no input was chosen, so the crossbar keeps its default.
        if (d.connectionType != 0)
            RouteCrossbar(d);
        if (FAILED(d.builder->FindInterface(&m_PinCategory, &MEDIATYPE_Video, d.deviceFilter, IID_IAMStreamConfig,
                                            reinterpret_cast<void**>(&d.streamConfig))))
            return fail("Couldn't config the stream!");
        if (FAILED(d.streamConfig->GetFormat(&d.mediaType)) || d.mediaType == nullptr ||
            d.mediaType->pbFormat == nullptr)
            return fail("Couldn't getFormat for pAmMediaType!");
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(d.mediaType->pbFormat);
        // Read before any format change, so this is the camera's own size, used if the wished one
        // cannot be set.
        const int currentW = info->bmiHeader.biWidth, currentH = info->bmiHeader.biHeight;
        bool sized = false;
        if (d.sizeRequested)
        {
            REFERENCE_TIME t = d.timePerFrame;
            int w = 0, h = 0;
            GUID subtype = d.videoSubtype;
            if (ChooseFormat(d, d.requestedWidth, d.requestedHeight, t, w, h, subtype))
            {
                if (d.timePerFrame != -1)
                    d.timePerFrame = t;
                if (SetFormat(d, w, h, subtype))
                {
                    // The camera has already accepted the format here, so falling back to its
                    // former size would no longer match the frames it sends.
                    if (!SizeBuffers(d, w, h))
                        return fail("Couldn't set requested camera format");
                    sized = true;
                }
            }
        }
        if (!sized)
        {
            // With the camera's own size kept, a wished frame rate can still be requested; the
            // result is not checked.
            if (d.timePerFrame != -1)
            {
                reinterpret_cast<VIDEOINFOHEADER*>(d.mediaType->pbFormat)->AvgTimePerFrame = d.timePerFrame;
                d.streamConfig->SetFormat(d.mediaType);
            }
            if (!SizeBuffers(d, currentW, currentH))
                return fail("Couldn't set requested camera format");
        }
        if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&d.grabberFilter))))
            return fail("Could not Create Sample Grabber - CoCreateInstance()");
        if (FAILED(d.graph->AddFilter(d.grabberFilter, u"Sample Grabber")))
            return fail("Could not add Sample Grabber - AddFilter()");
        if (FAILED(d.grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&d.grabber))))
            return fail("Could not query SampleGrabber");
        d.grabber->SetOneShot(0);
        // Without the callback the grabber must keep a copy of each sample, since GetCurrentBuffer
        // reads from that copy.
        d.grabber->SetBufferSamples(m_CallbackMode ? 0 : 1);
        if (m_CallbackMode && FAILED(d.grabber->SetCallback(d.callback, 0)))
            return fail("Problem setting callback");
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        // Requests 32-bit pixels from the grabber whatever subtype the camera was set to, so
        // frames have the four bytes per pixel that the buffers and GetPixels assume.
        wanted.subtype = MEDIASUBTYPE_RGB32;
        wanted.formattype = FORMAT_VideoInfo;
        d.grabber->SetMediaType(&wanted);
        if (d.streamConfig == nullptr)
            return fail("Connecting device - prehaps it is already being used?");
        WebCamRelease(d.streamConfig);
        if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&d.rendererFilter))))
            return fail("Could not create filter - NullRenderer");
        if (FAILED(d.graph->AddFilter(d.rendererFilter, u"NullRenderer")))
            return fail("Could not add filter - NullRenderer");
        if (FAILED(d.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, d.deviceFilter, d.grabberFilter,
                                           d.rendererFilter)))
            return fail("Could not connect pins - RenderStream()");
        IMediaFilter* mediaFilter = nullptr;
        if (SUCCEEDED(d.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter))))
        {
            // Without a reference clock the graph does not hold frames back to their time stamps;
            // they pass as soon as they arrive.
            mediaFilter->SetSyncSource(nullptr);
            mediaFilter->Release();
        }
        else
            WebCamLog("Could not get IID_IMediaFilter interface");
        hr = d.control->Run();
        if (FAILED(hr))
            return fail("Could not start graph");
        // Run can return S_FALSE while the graph is still starting. GetCurrentBuffer is then asked
        // for its size every 10 ms until it succeeds.
        if (!m_CallbackMode && hr != S_OK)
        {
            LONG size = 0;
            while (FAILED(d.grabber->GetCurrentBuffer(&size, nullptr)))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    if (!run())
    {
        WebCamLog(failure);
        // Replaces the device object, so d refers to a deleted one from here on.
        StopDevice(index);
        return false;
    }
    d.setUp = true;
    // The graph holds its own references to these filters. TearDown later finds them by
    // enumerating the graph.
    WebCamRelease(d.deviceFilter);
    WebCamRelease(d.grabberFilter);
    WebCamRelease(d.rendererFilter);
    return true;
}

// Returns 1 for a new frame, 0 for none, and -1 if a frozen camera could not be restarted. Outside
// callback mode freshness is not tracked, and a running device gives 1.
int WebCamCaptureManager::IsFrameNew(int index)
{
    if (index < 0 || index >= m_DeviceCount || !m_Devices[index]->setUp)
        return 0;
    if (!m_CallbackMode)
        return 1;
    WebCamCaptureDevice& d = *m_Devices[index];
    // Filled under the lock and used after it. The restart below may delete the callback together
    // with its mutex, so the lock must be released by then.
    bool fresh = false, frozen = false;
    {
        std::lock_guard<std::mutex> guard(d.callback->lock);
        fresh = d.callback->fresh;
        // A camera counts as frozen once more than 400 checks were made and more than
        // frozenThreshold of them passed since its last frame. The first condition gives a
        // starting camera time to deliver.
        frozen = d.checks > 400 && d.callback->checksSinceFrame > d.frozenThreshold;
        ++d.checks;
        ++d.callback->checksSinceFrame;
    }
    if (frozen && d.autoReconnect)
        return RestartDevice(index) ? (fresh ? 1 : 0) : -1;
    return fresh ? 1 : 0;
}

// Converts one frame into the caller's memory, which needs at least height x rowBytes bytes.
// rowBytes may be larger than width x 4, and any padding is left alone. Row order is kept.
bool WebCamCaptureManager::GetPixels(int index, uint8_t* destination, int rowBytes)
{
    if (index < 0 || index >= m_DeviceCount || !m_Devices[index]->setUp || destination == nullptr)
        return false;
    WebCamCaptureDevice& d = *m_Devices[index];
    const uint8_t* source = nullptr;
    // Left unlocked at first, because the other mode reads from the device's own buffer and needs
    // no lock.
    std::unique_lock<std::mutex> guard(d.callback->lock, std::defer_lock);
    if (m_CallbackMode)
    {
        guard.lock();
        // Waits at most a second. A frame that arrived before the call satisfies the condition at
        // once. The lock is held again on return and stays held through the conversion, which
        // keeps SampleCB out of the buffer.
        if (!d.callback->event.wait_for(guard, std::chrono::milliseconds(1000), [&] { return d.callback->signalled; }))
            return false;
        source = d.callback->buffer;
    }
    else
    {
        LONG size = d.frameBytes;
        if (FAILED(d.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(d.grabBuffer))))
        {
            WebCamLog("GetPixels() - Unable to grab frame for device");
            return false;
        }
        if (size != d.frameBytes)
        {
            WebCamLog("GetPixels() - bufferSizes do not match!");
            return false;
        }
        source = d.grabBuffer;
    }
    for (int y = 0; y < d.height; ++y)
    {
        const uint8_t* s = source + size_t(y) * size_t(d.width) * 4u;
        uint8_t* o = destination + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < d.width; ++x, s += 4, o += 4)
        {
            // Reverses the three colour bytes and moves them up by one: source 10, 20, 30, x
            // becomes -, 30, 20, 10. Byte 0 of each destination pixel keeps whatever the caller
            // had there.
            o[1] = s[2];
            o[2] = s[1];
            o[3] = s[0];
        }
    }
    if (m_CallbackMode)
    {
        d.callback->fresh = false;
        // Opens the gate for SampleCB again. This comes after the conversion and still under the
        // lock, so the next frame cannot replace one being read.
        d.callback->signalled = false;
    }
    return true;
}

// Stops the graph and releases what Setup created, in whatever state it got to. The buffers stay,
// to be freed by the device's destructor.
void WebCamCaptureManager::TearDown(WebCamCaptureDevice& d)
{
    if (!d.setUpStarted)
        return;
    // The callback is detached first, so the grabber is told to stop delivering before the graph
    // is stopped and taken apart.
    if (d.grabber != nullptr)
        d.grabber->SetCallback(nullptr, 0);
    if (d.control != nullptr)
    {
        if (FAILED(d.control->Pause()))
            WebCamLog("Could not pause pControl");
        if (FAILED(d.control->Stop()))
            WebCamLog("Could not stop pControl");
    }
    WebCamRelease(d.deviceFilter);
    WebCamRelease(d.grabberFilter);
    WebCamRelease(d.rendererFilter);
    WebCamRelease(d.grabber);
    WebCamRelease(d.control);
    WebCamRelease(d.streamConfig);
    DeleteMediaType(d.mediaType);
    d.mediaType = nullptr;
    if (d.graph != nullptr)
    {
        // Every filter leaves the graph.
        IEnumFilters* list = nullptr;
        if (FAILED(d.graph->EnumFilters(&list)))
            WebCamLog("pGraph->EnumFilters() failed.");
        else
        {
            // The filters are collected first, because removing one changes the graph and would
            // put the enumerator out of date. Each collected pointer holds a reference, released
            // after the removal.
            std::vector<IBaseFilter*> filters;
            IBaseFilter* f = nullptr;
            while (list->Next(1, &f, nullptr) == S_OK)
                filters.push_back(f);
            list->Release();
            for (IBaseFilter* filter : filters)
            {
                if (FAILED(d.graph->RemoveFilter(filter)))
                    WebCamLog("pGraph->RemoveFilter() failed.");
                filter->Release();
            }
        }
    }
    WebCamRelease(d.builder);
    WebCamRelease(d.graph);
}

// Leaves a fresh device in the slot, so m_Devices never holds null between calls. The old
// settings, such as frame rate and connection, are lost; RestartDevice saves them first.
void WebCamCaptureManager::StopDevice(int index)
{
    if (index < 0 || index >= kWebCamDeviceSlots)
        return;
    TearDown(*m_Devices[index]);
    delete m_Devices[index];
    m_Devices[index] = new WebCamCaptureDevice();
}

bool WebCamCaptureManager::RestartDevice(int index)
{
    if (index < 0 || index >= kWebCamDeviceSlots)
        return false;
    // Everything needed later is copied out of this reference now, since StopDevice deletes the
    // object behind it.
    WebCamCaptureDevice& old = *m_Devices[index];
    const int connection = old.connectionIndex;
    const int standard = old.analogStandard;
    const int threshold = old.frozenThreshold;
    const bool reconnect = old.autoReconnect;
    const int w = old.width, h = old.height;
    const REFERENCE_TIME timePerFrame = old.timePerFrame;
    StopDevice(index);
    WebCamCaptureDevice& d = *m_Devices[index];
    // The interval and the connection type must be in place before SetupDevice, which uses them
    // while it builds the graph.
    d.timePerFrame = timePerFrame;
    // Connection choices 0..4 are the physical types 2, 3, 1, 11, 10.
    static const int kConnectionTypes[] = {2, 3, 1, 11, 10};
    d.connectionIndex = connection;
    // Choice 1, for example, gives type 3, named S-Video in RouteCrossbar. A choice outside 0 to 4
    // falls back to type 2, Composite.
    d.connectionType = connection >= 0 && connection < 5 ? kConnectionTypes[connection] : 2;
    d.connectionSet = true;
    // A failed setup may already have replaced the device, so d must not be touched after it. The
    // remaining settings are therefore restored only on success.
    if (!SetupDevice(index, w, h))
        return false;
    // The fakes have no analog decoder: a set standard stays only noted.
    d.analogStandard = standard;
    d.autoReconnect = reconnect;
    d.frozenThreshold = threshold;
    return true;
}
