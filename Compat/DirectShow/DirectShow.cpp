/*
 * Stands in for the camera capture part of DirectShow, with made-up cameras that deliver computed
 * pictures. The device enumerator lists cameras as monikers, a moniker binds to a camera filter,
 * and the builder joins camera, grabber and null renderer into a stream of the graph. Running the
 * graph starts one thread per stream, which hands frames to the grabber. Monikers, filters and
 * threads share one CameraSlot per camera, so a format set through one object is seen by the
 * others. Before RenderStream, the builder needs its graph, the graph its three filters and the
 * grabber its RGB32 type.
 */
#include "Compat/DirectShow/DirectShow.h"

#include "Runtime/Core/Utilities/NameValueList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

// Our own identifiers: nothing outside this stand-in reads them.
const CLSID CLSID_SystemDeviceEnum = {0x51A5F001, 0x0001, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 1}};
const CLSID CLSID_VideoInputDeviceCategory = {0x51A5F001, 0x0002, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 2}};
const CLSID CLSID_CaptureGraphBuilder2 = {0x51A5F001, 0x0003, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 3}};
const CLSID CLSID_FilterGraph = {0x51A5F001, 0x0004, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 4}};
const CLSID CLSID_SampleGrabber = {0x51A5F001, 0x0005, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 5}};
const CLSID CLSID_NullRenderer = {0x51A5F001, 0x0006, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 0, 6}};
// Identifiers are told apart by value, so each must be unique. The first field separates classes,
// interfaces and the rest, and the second counts within the group; a new one takes the next free
// number.
const IID IID_ICreateDevEnum = {0x51A5F002, 0x0001, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 1}};
const IID IID_IPropertyBag = {0x51A5F002, 0x0002, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 2}};
const IID IID_IBaseFilter = {0x51A5F002, 0x0003, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 3}};
const IID IID_ICaptureGraphBuilder2 = {0x51A5F002, 0x0004, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 4}};
const IID IID_IGraphBuilder = {0x51A5F002, 0x0005, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 5}};
const IID IID_IMediaControl = {0x51A5F002, 0x0006, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 6}};
const IID IID_IMediaFilter = {0x51A5F002, 0x0007, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 7}};
const IID IID_IAMStreamConfig = {0x51A5F002, 0x0008, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 8}};
const IID IID_IAMCrossbar = {0x51A5F002, 0x0009, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 9}};
const IID IID_IAMAnalogVideoDecoder = {0x51A5F002, 0x000A, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 10}};
const IID IID_ISampleGrabber = {0x51A5F002, 0x000B, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 11}};
const IID IID_ISampleGrabberCB = {0x51A5F002, 0x000C, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 1, 12}};
const GUID PIN_CATEGORY_CAPTURE = {0x51A5F003, 0x0001, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 1}};
const GUID PIN_CATEGORY_PREVIEW = {0x51A5F003, 0x0002, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 2}};
const GUID LOOK_UPSTREAM_ONLY = {0x51A5F003, 0x0003, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 3}};
const GUID MEDIATYPE_Video = {0x51A5F003, 0x0004, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 4}};
const GUID MEDIATYPE_Interleaved = {0x51A5F003, 0x0005, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 5}};
const GUID MEDIASUBTYPE_RGB32 = {0x51A5F003, 0x0006, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 6}};
const GUID MEDIASUBTYPE_YUY2 = {0x51A5F003, 0x0007, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 7}};
const GUID FORMAT_VideoInfo = {0x51A5F003, 0x0008, 0x4D53, {0x51, 0x44, 0x53, 0, 0, 0, 2, 8}};

namespace
{
// The largest frame a fake camera makes (a guard against absurd sizes).
constexpr LONG kDirectShowMaxSide = 8192;

// One camera's state, shared by pointer because the mutex and atomics cannot be copied.
struct CameraSlot
{
    // Filled before the slot is shared and not written afterwards, which is why it is read without
    // the lock.
    FakeCamera camera;
    // Switched by tests while delivery threads run, hence atomic, like the frame count.
    std::atomic<bool> delivers{true};
    std::atomic<int> frames{0};
    // The format set on the camera (starts as the camera's own).
    std::mutex lock;
    // The three format values are guarded by the slot's lock, so a delivery thread cannot see a
    // new width with an old height.
    LONG width = 0, height = 0;
    REFERENCE_TIME interval = 0;
};

// Guards the list of slots and both flags, not what is inside a slot.
std::mutex gDirectShowLock;
// Separate from gDirectShowSlotsRead so that an empty list set by a test still counts as set and
// keeps the environment out.
bool gDirectShowCamerasSet = false;
std::vector<std::shared_ptr<CameraSlot>> gDirectShowSlots;
bool gDirectShowSlotsRead = false;

std::shared_ptr<CameraSlot> DirectShowSlotFor(const FakeCamera& camera)
{
    auto slot = std::make_shared<CameraSlot>();
    slot->camera = camera;
    slot->delivers = camera.delivers;
    slot->width = camera.width;
    slot->height = camera.height;
    slot->interval = camera.interval;
    return slot;
}

// The environment's cameras, read once per process unless a test sets some.
std::vector<std::shared_ptr<CameraSlot>> DirectShowSlots()
{
    std::lock_guard<std::mutex> lock(gDirectShowLock);
    if (!gDirectShowCamerasSet && !gDirectShowSlotsRead)
    {
        // Marked before parsing, so a variable that is unset or yields no camera is not read again
        // at each enumeration.
        gDirectShowSlotsRead = true;
        const char* text = std::getenv("QUELT_FAKE_CAMERAS");
        for (const NameValueItem& item : SplitNameValueList(text ? text : ""))
        {
            // Counts accepted cameras; skipped entries do not use up the limit of 32.
            if (gDirectShowSlots.size() >= 32)
                break;
            long w = 640, h = 480;
            // An entry without a value keeps 640x480. "1280x720" yields both numbers, while "1280"
            // yields one and the entry is skipped.
            if (item.hasValue && std::sscanf(item.value.c_str(), "%ldx%ld", &w, &h) != 2)
                continue;
            // The lower bounds equal the smallest size MakeFakeCamera offers, so its capability
            // range cannot end up reversed.
            if (w < 160 || h < 120 || w > kDirectShowMaxSide || h > kDirectShowMaxSide)
                continue;
            const std::string& name = item.name;
            if (!name.empty())
                gDirectShowSlots.push_back(DirectShowSlotFor(MakeFakeCamera(name, LONG(w), LONG(h))));
        }
    }
    // Returns a copy of the list, so an enumeration under way keeps its cameras alive when a test
    // replaces them.
    return gDirectShowSlots;
}

// Makes one UTF-16 unit from each char without decoding, so it expects ASCII text.
std::u16string DirectShowWide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Reference counting and QueryInterface for one interface I. The count starts at 1, which belongs
// to whoever created the object; the last Release deletes it, so these objects live on the heap
// and are never deleted directly.
template <class I> struct ComRef : I
{
    std::atomic<ULONG> refs{1};
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // Kept in a local because the member no longer exists after the delete.
        const ULONG n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        void* found = Find(iid);
        if (found == nullptr)
            return E_NOINTERFACE;
        // The cast from void* is valid only because each Find converts to its interface pointer
        // first. A Find that returned another kind of pointer would break here.
        static_cast<IUnknown*>(found)->AddRef();
        *out = found;
        return S_OK;
    }
    // Derived classes add their own identifier and fall back to this one. It returns a pointer
    // without counting it; QueryInterface does that.
    virtual void* Find(REFIID iid) { return iid == IID_IUnknown ? static_cast<I*>(this) : nullptr; }
    virtual ~ComRef() = default;
};

// An interface of another object: it keeps its owner alive.
template <class I, class Owner> struct ComFacet : ComRef<I>
{
    // The reference taken here is given back in the destructor, so an owner may lose its last
    // outside reference while a facet is still in use.
    explicit ComFacet(Owner* o) : owner(o) { owner->AddRef(); }
    ~ComFacet() override { owner->Release(); }
    Owner* owner;
};

class PropertyBag : public ComRef<IPropertyBag>
{
public:
    explicit PropertyBag(std::shared_ptr<CameraSlot> s) : slot(std::move(s)) {}
    void* Find(REFIID iid) override
    {
        return iid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : ComRef::Find(iid);
    }
    // Gives a camera's text properties. An unknown name, or a description that is empty, is E_FAIL
    // and leaves the caller's VARIANT untouched.
    HRESULT Read(LPCWSTR name, VARIANT* value, void*) override
    {
        if (name == nullptr || value == nullptr)
            return E_POINTER;
        const std::u16string key(name);
        const FakeCamera& c = slot->camera;
        const std::string* text = nullptr;
        if (key == u"FriendlyName")
            text = &c.name;
        else if (key == u"Description" && !c.description.empty())
            text = &c.description;
        else if (key == u"DevicePath")
            text = &c.path;
        if (text == nullptr)
            return E_FAIL;
        // Frees what the VARIANT held, so the caller must have initialised it. The new string then
        // belongs to the caller, who clears it.
        VariantClear(value);
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(DirectShowWide(*text).c_str());
        return S_OK;
    }
    std::shared_ptr<CameraSlot> slot;
};

class CameraFilter;

// Reads and changes a camera's format. It keeps none itself: several of these on one camera work
// on the same slot.
class StreamConfig : public ComFacet<IAMStreamConfig, CameraFilter>
{
public:
    using ComFacet::ComFacet;
    void* Find(REFIID iid) override
    {
        return iid == IID_IAMStreamConfig ? static_cast<IAMStreamConfig*>(this) : ComRef::Find(iid);
    }
    // The bodies come after CameraFilter because they need its complete type to reach owner->slot.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
};

class CameraFilter : public ComRef<IBaseFilter>
{
public:
    explicit CameraFilter(std::shared_ptr<CameraSlot> s) : slot(std::move(s)) {}
    void* Find(REFIID iid) override
    {
        return iid == IID_IBaseFilter ? static_cast<IBaseFilter*>(this) : ComRef::Find(iid);
    }
    std::shared_ptr<CameraSlot> slot;
};

// Builds a media type with its format block, both allocated with CoTaskMemAlloc; the receiver
// frees them with DeleteMediaType. Returns null when memory runs out.
AM_MEDIA_TYPE* DirectShowVideoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME interval)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    // Either allocation may have failed alone, so both are freed; CoTaskMemFree accepts null.
    if (type == nullptr || info == nullptr)
    {
        CoTaskMemFree(type);
        CoTaskMemFree(info);
        return nullptr;
    }
    // Clearing also nulls pUnk, which DeleteMediaType would otherwise try to release.
    std::memset(type, 0, sizeof *type);
    std::memset(info, 0, sizeof *info);
    type->majortype = MEDIATYPE_Video;
    type->subtype = subtype;
    type->bFixedSizeSamples = 1;
    // Four bytes a pixel: 640x480 gives 1228800. Multiplying in 64 bits avoids signed overflow,
    // and the largest size from the environment, 8192x8192, gives 268435456, which fits the field.
    type->lSampleSize = ULONG(uint64_t(uint32_t(width)) * uint32_t(height) * 4u);
    type->formattype = FORMAT_VideoInfo;
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    type->pbFormat = reinterpret_cast<BYTE*>(info);
    info->AvgTimePerFrame = interval;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    // A positive height means that rows are stored bottom-up, which DirectShowDeliverFrames
    // follows.
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = DWORD(uint64_t(uint32_t(width)) * uint32_t(height) * 4u);
    return type;
}

HRESULT StreamConfig::GetFormat(AM_MEDIA_TYPE** type)
{
    if (type == nullptr)
        return E_POINTER;
    CameraSlot& s = *owner->slot;
    std::lock_guard<std::mutex> lock(s.lock);
    // The subtype is that of the first capability, with RGB32 for a camera that lists none; size
    // and interval are the ones currently set.
    const GUID subtype = s.camera.capabilities.empty() ? MEDIASUBTYPE_RGB32 : s.camera.capabilities[0].subtype;
    *type = DirectShowVideoType(subtype, s.width, s.height, s.interval);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Accepts a size only if some capability covers it. On failure the earlier format stays in force.
HRESULT StreamConfig::SetFormat(AM_MEDIA_TYPE* type)
{
    // The size of the block is checked before it is read as a VIDEOINFOHEADER below.
    if (type == nullptr || !(type->formattype == FORMAT_VideoInfo) || type->pbFormat == nullptr ||
        type->cbFormat < sizeof(VIDEOINFOHEADER))
        return E_POINTER;
    CameraSlot& s = *owner->slot;
    if (s.camera.refusesFormats)
        return E_FAIL;
    VIDEOINFOHEADER info;
    // Copied out because a byte pointer from the caller need not be aligned for the structure.
    std::memcpy(&info, type->pbFormat, sizeof info);
    const LONG w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
    // A size the capabilities offer, on their steps.
    for (const FakeCameraCapability& c : s.camera.capabilities)
    {
        if (w < c.minWidth || w > c.maxWidth || h < c.minHeight || h > c.maxHeight)
            continue;
        // Steps count from the minimum, not from zero: with minimum 160 and step 160, width 320
        // passes (160 % 160 = 0) and 400 does not (240 % 160 = 80). A step of 0 allows each width
        // in the range.
        if (c.granularityX > 0 && (w - c.minWidth) % c.granularityX != 0)
            continue;
        if (c.granularityY > 0 && (h - c.minHeight) % c.granularityY != 0)
            continue;
        std::lock_guard<std::mutex> lock(s.lock);
        s.width = w;
        s.height = h;
        // An interval of 0 or less keeps the current one. Others are pulled into range: with
        // bounds 166666 and 10000000, a request for 100000 is stored as 166666.
        if (info.AvgTimePerFrame > 0)
            s.interval = std::clamp(info.AvgTimePerFrame, c.minInterval, c.maxInterval);
        return S_OK;
    }
    return E_FAIL;
}

// The size reported here is how large the caps buffer passed to GetStreamCaps has to be.
HRESULT StreamConfig::GetNumberOfCapabilities(int* count, int* size)
{
    if (count == nullptr || size == nullptr)
        return E_POINTER;
    *count = int(owner->slot->camera.capabilities.size());
    *size = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

HRESULT StreamConfig::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    const std::vector<FakeCameraCapability>& list = owner->slot->camera.capabilities;
    if (type == nullptr || caps == nullptr)
        return E_POINTER;
    // S_FALSE marks the end of the list and counts as success for SUCCEEDED, so a loop has to
    // compare with S_OK.
    if (index < 0 || size_t(index) >= list.size())
        return S_FALSE;
    const FakeCameraCapability& c = list[size_t(index)];
    // Filled as a local and copied whole, so the caller's byte buffer needs no particular
    // alignment.
    VIDEO_STREAM_CONFIG_CAPS record{};
    record.guid = FORMAT_VideoInfo;
    record.InputSize = {c.maxWidth, c.maxHeight};
    record.MinOutputSize = {c.minWidth, c.minHeight};
    record.MaxOutputSize = {c.maxWidth, c.maxHeight};
    record.OutputGranularityX = c.granularityX;
    record.OutputGranularityY = c.granularityY;
    record.MinFrameInterval = c.minInterval;
    record.MaxFrameInterval = c.maxInterval;
    std::memcpy(caps, &record, sizeof record);
    *type = c.MakeType();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

class Grabber;

// The ISampleGrabber side of a Grabber. Its settings live in the owner, so each facet obtained
// from one grabber acts on the same state.
class GrabberInterface : public ComFacet<ISampleGrabber, Grabber>
{
public:
    using ComFacet::ComFacet;
    void* Find(REFIID iid) override
    {
        return iid == IID_ISampleGrabber ? static_cast<ISampleGrabber*>(this) : ComRef::Find(iid);
    }
    HRESULT SetOneShot(BOOL) override { return S_OK; }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL buffer) override;
    HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) override;
};

// One frame's bytes. GetPointer lends the vector's storage, which is valid until the bytes are
// resized or the sample is deleted.
class Sample : public ComRef<IMediaSample>
{
public:
    HRESULT GetPointer(BYTE** buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        *buffer = bytes.data();
        return S_OK;
    }
    LONG GetActualDataLength() override { return LONG(bytes.size()); }
    std::vector<BYTE> bytes;
};

// The filter between camera and renderer: keeps a copy of the latest frame if asked and passes
// each frame to a callback.
class Grabber : public ComRef<IBaseFilter>
{
public:
    void* Find(REFIID iid) override
    {
        if (iid == IID_ISampleGrabber)
        {
            // A new facet, counted once for the caller (QueryInterface adds one).
            auto* facet = new (std::nothrow) GrabberInterface(this);
            if (facet == nullptr)
                return nullptr;
            // The constructor left the count at 1, and QueryInterface adds the caller's reference.
            // Without the reset the facet would stay at 1 after the caller's last Release and keep
            // the grabber alive.
            facet->refs = 0;
            return static_cast<ISampleGrabber*>(facet);
        }
        return iid == IID_IBaseFilter ? static_cast<IBaseFilter*>(this) : ComRef::Find(iid);
    }
    ~Grabber() override
    {
        if (callback != nullptr)
            callback->Release();
    }
    // Runs on the delivery thread, so the callback does too.
    void Deliver(Sample& sample)
    {
        ISampleGrabberCB* cb = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (buffered)
                last = sample.bytes;
            cb = callback;
            // This reference keeps the callback alive if SetCallback replaces it on another thread
            // before or during the call.
            if (cb != nullptr)
                cb->AddRef();
        }
        if (cb != nullptr)
        {
            // Called outside the lock, so that the callback may itself use GetCurrentBuffer or
            // SetCallback without deadlock.
            cb->SampleCB(0.0, &sample);
            cb->Release();
        }
    }
    std::mutex lock;
    ISampleGrabberCB* callback = nullptr;
    bool buffered = false;
    bool rgb32 = false;
    std::vector<BYTE> last;
};

HRESULT GrabberInterface::SetMediaType(const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    // RenderStream refuses a grabber until this flag is set. A type other than RGB32 video also
    // clears an earlier acceptance.
    owner->rgb32 = type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB32;
    return owner->rgb32 ? S_OK : E_INVALIDARG;
}

HRESULT GrabberInterface::SetBufferSamples(BOOL buffer)
{
    std::lock_guard<std::mutex> guard(owner->lock);
    owner->buffered = buffer != 0;
    return S_OK;
}

// Used in two steps: with a null buffer it writes the needed size, then it copies. Sizes are in
// bytes although the buffer is a LONG pointer, and on the second call *size must hold the buffer's
// capacity.
HRESULT GrabberInterface::GetCurrentBuffer(LONG* size, LONG* buffer)
{
    if (size == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(owner->lock);
    // Empty until a frame has arrived with buffering switched on.
    if (owner->last.empty())
        return E_FAIL;
    if (buffer == nullptr)
    {
        *size = LONG(owner->last.size());
        return S_OK;
    }
    if (*size < LONG(owner->last.size()))
        return E_OUTOFMEMORY;
    std::memcpy(buffer, owner->last.data(), owner->last.size());
    *size = LONG(owner->last.size());
    return S_OK;
}

HRESULT GrabberInterface::SetCallback(ISampleGrabberCB* callback, LONG which)
{
    // Only SampleCB, selected by 0, is supported. Null as the callback removes the current one.
    if (which != 0)
        return E_INVALIDARG;
    // Counted before the old one is released, so setting the same callback again cannot destroy it
    // in between.
    if (callback != nullptr)
        callback->AddRef();
    ISampleGrabberCB* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(owner->lock);
        old = owner->callback;
        owner->callback = callback;
    }
    // Released outside the lock because this may run the callback's destructor, which is the
    // caller's code.
    if (old != nullptr)
        old->Release();
    return S_OK;
}

// The end of a stream, needed by RenderStream's checks. No frames are handed to it.
class NullRenderer : public ComRef<IBaseFilter>
{
public:
    void* Find(REFIID iid) override
    {
        return iid == IID_IBaseFilter ? static_cast<IBaseFilter*>(this) : ComRef::Find(iid);
    }
};

class Graph;

class MediaControl : public ComFacet<IMediaControl, Graph>
{
public:
    using ComFacet::ComFacet;
    void* Find(REFIID iid) override
    {
        return iid == IID_IMediaControl ? static_cast<IMediaControl*>(this) : ComRef::Find(iid);
    }
    HRESULT Run() override;
    // Reports success but does not halt delivery; Stop does that.
    HRESULT Pause() override { return S_OK; }
    HRESULT Stop() override;
};

class MediaFilter : public ComFacet<IMediaFilter, Graph>
{
public:
    using ComFacet::ComFacet;
    void* Find(REFIID iid) override
    {
        return iid == IID_IMediaFilter ? static_cast<IMediaFilter*>(this) : ComRef::Find(iid);
    }
    // The clock is ignored: frames are paced by the camera's frameMilliseconds.
    HRESULT SetSyncSource(IReferenceClock*) override { return S_OK; }
};

// A snapshot of a graph's filters with a reference on each, so filters can be removed from the
// graph while the list is walked.
class FilterList : public ComRef<IEnumFilters>
{
public:
    ~FilterList() override
    {
        for (IBaseFilter* f : filters)
            f->Release();
    }
    // Each filter handed out carries a reference for the caller. With three filters and a count of
    // 2, the first call gives two and S_OK, the second gives one and S_FALSE.
    HRESULT Next(ULONG count, IBaseFilter** out, ULONG* fetched) override
    {
        ULONG n = 0;
        while (n < count && next < filters.size())
        {
            out[n] = filters[next++];
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    std::vector<IBaseFilter*> filters;
    size_t next = 0;
};

// Holds the filters, the streams between them and the threads that run the streams.
class Graph : public ComRef<IGraphBuilder>
{
public:
    void* Find(REFIID iid) override
    {
        // A new facet, counted once for the caller (QueryInterface adds one).
        if (iid == IID_IMediaControl)
        {
            auto* facet = new (std::nothrow) MediaControl(this);
            if (facet != nullptr)
                facet->refs = 0;
            return facet != nullptr ? static_cast<IMediaControl*>(facet) : nullptr;
        }
        if (iid == IID_IMediaFilter)
        {
            auto* facet = new (std::nothrow) MediaFilter(this);
            if (facet != nullptr)
                facet->refs = 0;
            return facet != nullptr ? static_cast<IMediaFilter*>(facet) : nullptr;
        }
        return iid == IID_IGraphBuilder ? static_cast<IGraphBuilder*>(this) : ComRef::Find(iid);
    }
    ~Graph() override
    {
        // Comes first because the threads use a plain pointer to this graph.
        StopThreads();
        for (IBaseFilter* f : filters)
            f->Release();
    }
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override
    {
        if (filter == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(lock);
        // A filter appears once, so the single erase and Release in RemoveFilter undo AddFilter
        // exactly.
        if (std::find(filters.begin(), filters.end(), filter) != filters.end())
            return E_INVALIDARG;
        filter->AddRef();
        filters.push_back(filter);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = std::find(filters.begin(), filters.end(), filter);
        if (it == filters.end())
            return VFW_E_NOT_FOUND;
        filters.erase(it);
        // Streams hold plain pointers and rely on the graph's references, so those naming the
        // filter must go before it is released.
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [filter](const Stream& s)
                                     { return s.camera == filter || s.grabber == filter || s.renderer == filter; }),
                      streams.end());
        filter->Release();
        return S_OK;
    }
    HRESULT EnumFilters(IEnumFilters** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        auto* list = new (std::nothrow) FilterList();
        if (list == nullptr)
            return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> guard(lock);
        list->filters = filters;
        // These references belong to the list, whose destructor gives them back.
        for (IBaseFilter* f : filters)
            f->AddRef();
        *out = list;
        return S_OK;
    }
    bool Holds(IBaseFilter* filter)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(filters.begin(), filters.end(), filter) != filters.end();
    }
    // Each thread sees the flag after its sleep, so this can take about one frame time plus a
    // callback in progress. Once it returns, the joined threads make no more callbacks. Call it
    // from another thread than those, since a thread cannot join itself.
    void StopThreads()
    {
        running = false;
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }
    HRESULT RunThreads();

    // Checked by RenderStream: a CameraFilter, a Grabber and a NullRenderer, each in the graph
    // when the stream was added.
    struct Stream
    {
        IBaseFilter* camera;
        IBaseFilter* grabber;
        IBaseFilter* renderer;
    };
    std::mutex lock;
    std::vector<IBaseFilter*> filters;
    std::vector<Stream> streams;
    std::vector<std::thread> threads;
    std::atomic<bool> running{false};
};

// One camera's frames into its grabber until the graph stops.
void DirectShowDeliverFrames(Graph* graph, std::shared_ptr<CameraSlot> slot, Grabber* grabber)
{
    // One sample is refilled for each frame, so a callback must copy the bytes it wants to keep;
    // holding a reference does not preserve the picture.
    Sample* sample = new Sample();
    while (graph->running.load())
    {
        // At least 1 ms, so that a camera set to 0 does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, slot->camera.frameMilliseconds)));
        // Checked again because Stop may have come during the sleep. A camera that is not
        // delivering stays in the loop and resumes when switched back on.
        if (!graph->running.load() || !slot->delivers.load())
            continue;
        LONG w = 0, h = 0;
        {
            std::lock_guard<std::mutex> lock(slot->lock);
            // A frame size given by the camera wins over the format set, so a test can have frames
            // arrive in another size than was agreed.
            w = slot->camera.frameWidth > 0 ? slot->camera.frameWidth : slot->width;
            h = slot->camera.frameHeight > 0 ? slot->camera.frameHeight : slot->height;
        }
        const int frame = slot->frames.load();
        sample->bytes.resize(size_t(w) * size_t(h) * 4);
        // Memory row 0 takes picture line h - 1, the bottom-up order. In a frame 640 wide, row 1
        // and x = 2 start at byte (640 + 2) * 4 = 2568.
        for (LONG row = 0; row < h; ++row)
            for (LONG x = 0; x < w; ++x)
                FakeCameraPixel(frame, int(x), int(h - 1 - row),
                                &sample->bytes[(size_t(row) * size_t(w) + size_t(x)) * 4]);
        grabber->Deliver(*sample);
        // Counted after delivery, so the first picture is number 0 and the count tells how many
        // deliveries have finished.
        ++slot->frames;
    }
    sample->Release();
    // Gives back the reference that RunThreads took for this thread.
    grabber->Release();
}

HRESULT Graph::RunThreads()
{
    std::lock_guard<std::mutex> guard(lock);
    // Running twice starts no second set of threads. A stream added meanwhile gets its thread at
    // the next run after a stop.
    if (running.load())
        return S_OK;
    // Set before the threads start, or a quick one would find it false and end at once.
    running = true;
    for (const Stream& s : streams)
    {
        // Neither cast can fail, because RenderStream stores only pointers it has already cast to
        // these types.
        auto* camera = dynamic_cast<CameraFilter*>(s.camera);
        auto* grabber = dynamic_cast<Grabber*>(s.grabber);
        // The thread holds the grabber until it ends.
        grabber->AddRef();
        threads.emplace_back(DirectShowDeliverFrames, this, camera->slot, grabber);
    }
    return S_OK;
}

HRESULT MediaControl::Run()
{
    return owner->RunThreads();
}

HRESULT MediaControl::Stop()
{
    owner->StopThreads();
    return S_OK;
}

class Builder : public ComRef<ICaptureGraphBuilder2>
{
public:
    void* Find(REFIID iid) override
    {
        return iid == IID_ICaptureGraphBuilder2 ? static_cast<ICaptureGraphBuilder2*>(this) : ComRef::Find(iid);
    }
    ~Builder() override
    {
        if (graph != nullptr)
            graph->Release();
    }
    // Takes one graph for the builder's lifetime: a second call is E_FAIL, and an object that is
    // not this file's Graph is E_INVALIDARG.
    HRESULT SetFiltergraph(IGraphBuilder* g) override
    {
        Graph* ours = dynamic_cast<Graph*>(g);
        if (ours == nullptr)
            return E_INVALIDARG;
        if (graph != nullptr)
            return E_FAIL;
        ours->AddRef();
        graph = ours;
        return S_OK;
    }
    // Finds only the stream configuration of a camera. The second argument, the media type, plays
    // no part.
    HRESULT FindInterface(const GUID* category, const GUID*, IBaseFilter* filter, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        auto* camera = dynamic_cast<CameraFilter*>(filter);
        if (camera == nullptr || !(iid == IID_IAMStreamConfig))
            return E_NOINTERFACE;
        // Lets a caller that tries the preview pin first fall back to capture. A null category is
        // accepted.
        if (category != nullptr && *category == PIN_CATEGORY_PREVIEW && !camera->slot->camera.hasPreviewPin)
            return E_NOINTERFACE;
        auto* config = new (std::nothrow) StreamConfig(camera);
        if (config == nullptr)
            return E_OUTOFMEMORY;
        *out = static_cast<IAMStreamConfig*>(config);
        return S_OK;
    }
    HRESULT RenderStream(const GUID*, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override
    {
        if (graph == nullptr)
            return E_FAIL;
        // The static cast requires that source really is an IBaseFilter pointer passed as
        // IUnknown.
        auto* camera = dynamic_cast<CameraFilter*>(static_cast<IBaseFilter*>(source));
        auto* grabber = dynamic_cast<Grabber*>(intermediate);
        auto* renderer = dynamic_cast<NullRenderer*>(sink);
        if (camera == nullptr || grabber == nullptr || renderer == nullptr || type == nullptr ||
            !(*type == MEDIATYPE_Video) || !grabber->rgb32)
            return E_FAIL;
        // Done before taking the graph's lock, because Holds takes it too and std::mutex is not
        // recursive.
        if (!graph->Holds(camera) || !graph->Holds(grabber) || !graph->Holds(renderer))
            return E_FAIL;
        std::lock_guard<std::mutex> guard(graph->lock);
        graph->streams.push_back({camera, grabber, renderer});
        return S_OK;
    }
    Graph* graph = nullptr;
};

class Moniker : public ComRef<IMoniker>
{
public:
    explicit Moniker(std::shared_ptr<CameraSlot> s) : slot(std::move(s)) {}
    // Gives the camera's properties without creating a filter.
    HRESULT BindToStorage(void*, IMoniker*, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IPropertyBag))
            return E_NOINTERFACE;
        auto* bag = new (std::nothrow) PropertyBag(slot);
        if (bag == nullptr)
            return E_OUTOFMEMORY;
        *out = static_cast<IPropertyBag*>(bag);
        return S_OK;
    }
    HRESULT BindToObject(void*, IMoniker*, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IBaseFilter))
            return E_NOINTERFACE;
        // Each bind makes a new filter, but all of them work on this one slot and so share format
        // and frame count.
        auto* filter = new (std::nothrow) CameraFilter(slot);
        if (filter == nullptr)
            return E_OUTOFMEMORY;
        *out = static_cast<IBaseFilter*>(filter);
        return S_OK;
    }
    std::shared_ptr<CameraSlot> slot;
};

// Walks the cameras that existed when the enumerator was created; Reset starts again on the same
// list.
class MonikerList : public ComRef<IEnumMoniker>
{
public:
    HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) override
    {
        if (out == nullptr)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && next < slots.size())
        {
            out[n] = new Moniker(slots[next++]);
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next = 0;
        return S_OK;
    }
    std::vector<std::shared_ptr<CameraSlot>> slots;
    size_t next = 0;
};

class DevEnum : public ComRef<ICreateDevEnum>
{
public:
    void* Find(REFIID iid) override
    {
        return iid == IID_ICreateDevEnum ? static_cast<ICreateDevEnum*>(this) : ComRef::Find(iid);
    }
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // No cameras, or another category, gives S_FALSE with a null enumerator. SUCCEEDED is true
        // for that, so callers must test for S_OK or for null.
        if (!(category == CLSID_VideoInputDeviceCategory))
            return S_FALSE;
        std::vector<std::shared_ptr<CameraSlot>> slots = DirectShowSlots();
        if (slots.empty())
            return S_FALSE;
        auto* list = new (std::nothrow) MonikerList();
        if (list == nullptr)
            return E_OUTOFMEMORY;
        list->slots = std::move(slots);
        *out = list;
        return S_OK;
    }
};

// Creates an object for the class registry.
template <class T, class I> HRESULT DirectShowCreate(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    auto* object = new (std::nothrow) T();
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    // Drops the creation reference: after success the caller's is the only one left, and after a
    // failed query the object deletes itself here.
    object->Release();
    return hr;
}
} // namespace

AM_MEDIA_TYPE* FakeCameraCapability::MakeType() const
{
    // Describes the capability at its largest size and shortest frame interval.
    return DirectShowVideoType(subtype, maxWidth, maxHeight, minInterval);
}

// Frees both blocks made by DirectShowVideoType and accepts null. The format block goes first,
// since its address is stored in the type.
void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    CoTaskMemFree(type->pbFormat);
    if (type->pUnk != nullptr)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

// Makes new slots, so frame counts start at 0, while filters bound earlier keep their old cameras.
// An empty list means no cameras at all.
void SetFakeCamerasForTests(const std::vector<FakeCamera>& cameras)
{
    std::lock_guard<std::mutex> lock(gDirectShowLock);
    gDirectShowCamerasSet = true;
    gDirectShowSlots.clear();
    for (const FakeCamera& c : cameras)
        gDirectShowSlots.push_back(DirectShowSlotFor(c));
}

void ClearFakeCamerasForTests()
{
    std::lock_guard<std::mutex> lock(gDirectShowLock);
    gDirectShowCamerasSet = false;
    // Makes the next enumeration read the environment again.
    gDirectShowSlotsRead = false;
    gDirectShowSlots.clear();
}

void SetFakeCameraDeliversForTests(int index, bool delivers)
{
    std::lock_guard<std::mutex> lock(gDirectShowLock);
    // An index outside the list is ignored. This does not read the environment, so cameras from
    // there exist only after an enumeration.
    if (index >= 0 && size_t(index) < gDirectShowSlots.size())
        gDirectShowSlots[size_t(index)]->delivers = delivers;
}

int GetFakeCameraFramesForTests(int index)
{
    std::lock_guard<std::mutex> lock(gDirectShowLock);
    return index >= 0 && size_t(index) < gDirectShowSlots.size() ? gDirectShowSlots[size_t(index)]->frames.load() : 0;
}

// Depends only on frame and position, so a test can compute the expected bytes itself. Frame 2 at
// x = 10, y = 3 gives 72, 16, 19 and 0x5A. Values wrap at 256: x = 40 in frame 0 gives 280, stored
// as 24.
void FakeCameraPixel(int frame, int x, int y, BYTE out[4])
{
    out[0] = BYTE(x * 7 + frame);
    out[1] = BYTE(y * 5 + 1);
    out[2] = BYTE(x + y + frame * 3);
    out[3] = 0x5A;
}

FakeCamera MakeFakeCamera(const std::string& name, LONG width, LONG height)
{
    FakeCamera c;
    c.name = name;
    c.path = "\\\\?\\fake#" + name;
    // Filled by position, so the order of the fields in FakeCameraCapability matters here.
    FakeCameraCapability cap{MEDIASUBTYPE_RGB32, 160, 120, width, height, 160, 120, 166666, 10000000};
    c.capabilities.push_back(cap);
    // The camera starts at the full size; its interval keeps the default of FakeCamera.
    c.width = width;
    c.height = height;
    return c;
}

// Media control, media filter and the grabber's own interface are not registered: they are reached
// by QueryInterface on the graph or the grabber.
void RegisterDirectShowClasses()
{
    RegisterComClass(CLSID_SystemDeviceEnum, &DirectShowCreate<DevEnum, ICreateDevEnum>);
    RegisterComClass(CLSID_CaptureGraphBuilder2, &DirectShowCreate<Builder, ICaptureGraphBuilder2>);
    RegisterComClass(CLSID_FilterGraph, &DirectShowCreate<Graph, IGraphBuilder>);
    RegisterComClass(CLSID_SampleGrabber, &DirectShowCreate<Grabber, IBaseFilter>);
    RegisterComClass(CLSID_NullRenderer, &DirectShowCreate<NullRenderer, IBaseFilter>);
}
