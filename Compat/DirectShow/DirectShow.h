#pragma once
// Our stand-in for the camera capture calls of DirectShow: the system
// device enumerator over the video input category (monikers with a
// property bag of "FriendlyName", "Description" and "DevicePath"), the
// capture graph builder, the filter graph with its media control, a
// device's stream configuration and capability records, the sample grabber
// with its callback, and the null renderer.
//
// The cameras are fakes (none by default): a test sets them, or the player
// reads QUELT_FAKE_CAMERAS ("Name=640x480;Other=320x240": each camera offers
// sizes from 160 x 120 to the given size in steps of 160 x 120, frames
// every 33 ms). While a graph from a camera through a grabber runs, a
// thread of the camera delivers frames to the grabber's callback: width x
// height pixels of 4 bytes blue, green, red, unused, bottom row first, in
// the pattern FakeCameraPixel gives. The classes register with the COM
// stand-in through RegisterDirectShowClasses. Objects count references and
// may be used from any thread. It holds no engine behaviour.

#include "Compat/Win32/Win32Com.h"

#include <cstdint>
#include <string>
#include <vector>

using REFERENCE_TIME = int64_t;
using BYTE = uint8_t;

constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237);

extern const CLSID CLSID_SystemDeviceEnum;
extern const CLSID CLSID_VideoInputDeviceCategory;
extern const CLSID CLSID_CaptureGraphBuilder2;
extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_SampleGrabber;
extern const CLSID CLSID_NullRenderer;
extern const IID IID_ICreateDevEnum;
extern const IID IID_IPropertyBag;
extern const IID IID_IBaseFilter;
extern const IID IID_ICaptureGraphBuilder2;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaFilter;
extern const IID IID_IAMStreamConfig;
extern const IID IID_IAMCrossbar;
extern const IID IID_IAMAnalogVideoDecoder;
extern const IID IID_ISampleGrabber;
extern const IID IID_ISampleGrabberCB;
extern const GUID PIN_CATEGORY_CAPTURE;
extern const GUID PIN_CATEGORY_PREVIEW;
extern const GUID LOOK_UPSTREAM_ONLY;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Interleaved;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID MEDIASUBTYPE_YUY2;
extern const GUID FORMAT_VideoInfo;

struct RECT_DS
{
    LONG left, top, right, bottom;
};

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER
{
    RECT_DS rcSource;
    RECT_DS rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat; // CoTaskMemAlloc'd; a VIDEOINFOHEADER for FORMAT_VideoInfo
};
// Frees the format block and the record itself (both CoTaskMemAlloc'd).
void DeleteMediaType(AM_MEDIA_TYPE* type);

struct SIZE_DS
{
    LONG cx, cy;
};

// A capability record: 128 bytes.
struct VIDEO_STREAM_CONFIG_CAPS
{
    GUID guid;
    ULONG VideoStandard;
    SIZE_DS InputSize;
    SIZE_DS MinCroppingSize;
    SIZE_DS MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE_DS MinOutputSize;
    SIZE_DS MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    REFERENCE_TIME MinFrameInterval;
    REFERENCE_TIME MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "capability records are 128 bytes");

struct IPropertyBag : IUnknown
{
    // VT_BSTR values; E_FAIL for a name the bag lacks.
    virtual HRESULT Read(LPCWSTR name, VARIANT* value, void* errorLog) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IMoniker : IUnknown
{
    // IID_IPropertyBag.
    virtual HRESULT BindToStorage(void* context, IMoniker* left, REFIID iid, void** out) = 0;
    // IID_IBaseFilter: the camera's capture filter.
    virtual HRESULT BindToObject(void* context, IMoniker* left, REFIID iid, void** out) = 0;

protected:
    ~IMoniker() = default;
};

struct IEnumMoniker : IUnknown
{
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;

protected:
    ~IEnumMoniker() = default;
};

struct ICreateDevEnum : IUnknown
{
    // S_FALSE with no enumerator when the category is empty.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD flags) = 0;

protected:
    ~ICreateDevEnum() = default;
};

struct IPin;
struct IBaseFilter : IUnknown
{
protected:
    ~IBaseFilter() = default;
};

struct IEnumFilters : IUnknown
{
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;

protected:
    ~IEnumFilters() = default;
};

struct IReferenceClock;
struct IMediaFilter : IUnknown
{
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;

protected:
    ~IMediaFilter() = default;
};

struct IGraphBuilder : IUnknown
{
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** out) = 0;

protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown
{
    // Run starts the camera threads of rendered streams.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;

protected:
    ~IMediaControl() = default;
};

struct IAMStreamConfig : IUnknown
{
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
    // A new media type the caller frees with DeleteMediaType.
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;

protected:
    ~IAMStreamConfig() = default;
};

struct IAMCrossbar : IUnknown
{
    virtual HRESULT get_PinCounts(LONG* outputs, LONG* inputs) = 0;
    virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) = 0;
    virtual HRESULT Route(LONG output, LONG input) = 0;

protected:
    ~IAMCrossbar() = default;
};

struct IMediaSample : IUnknown
{
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetActualDataLength() = 0;

protected:
    ~IMediaSample() = default;
};

struct ISampleGrabberCB : IUnknown
{
    virtual HRESULT SampleCB(double time, IMediaSample* sample) = 0;
    virtual HRESULT BufferCB(double time, BYTE* buffer, LONG length) = 0;

protected:
    ~ISampleGrabberCB() = default;
};

struct ISampleGrabber : IUnknown
{
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // The last sample: its size alone when buffer is null.
    virtual HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) = 0;
    // which 0: SampleCB; the grabber holds a reference while set.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) = 0;

protected:
    ~ISampleGrabber() = default;
};

struct ICaptureGraphBuilder2 : IUnknown
{
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    // IID_IAMStreamConfig of a camera (either pin category; E_NOINTERFACE
    // for others), IID_IAMCrossbar (never: the fakes have none).
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                  void** out) = 0;
    // Camera -> grabber -> renderer, all in the builder's graph.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                                 IBaseFilter* sink) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

// ---- Fake cameras ----

struct FakeCameraCapability
{
    AM_MEDIA_TYPE* MakeType() const;
    GUID subtype;
    LONG minWidth, minHeight, maxWidth, maxHeight;
    int granularityX, granularityY;
    REFERENCE_TIME minInterval, maxInterval;
};

struct FakeCamera
{
    std::string name;
    std::string description; // empty: the bag has no "Description"
    std::string path;
    std::vector<FakeCameraCapability> capabilities;
    LONG width = 640, height = 480; // the current format
    REFERENCE_TIME interval = 333333;
    int frameMilliseconds = 5; // how often the thread delivers
    bool delivers = true;      // false: a camera that sends nothing
    bool refusesFormats = false;
    bool hasPreviewPin = false;
    // Nonzero: frames of this size whatever the format (a faulty camera).
    LONG frameWidth = 0, frameHeight = 0;
};

void SetFakeCamerasForTests(const std::vector<FakeCamera>& cameras);
// Back to the environment's cameras.
void ClearFakeCamerasForTests();
// Whether camera `index` delivers frames from now on (the frozen camera).
void SetFakeCameraDeliversForTests(int index, bool delivers);
// The frames delivered so far by the runs of camera `index`.
int GetFakeCameraFramesForTests(int index);
// Frame `frame`'s pixel (x, y) counted from the top: blue, green, red, unused.
void FakeCameraPixel(int frame, int x, int y, BYTE out[4]);
// A camera sized up to width x height the way QUELT_FAKE_CAMERAS makes it.
FakeCamera MakeFakeCamera(const std::string& name, LONG width, LONG height);

void RegisterDirectShowClasses();
