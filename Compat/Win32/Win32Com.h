#pragma once
// The COM calls and the WMI classes the shell asks about the machine: COM
// initialisation per thread, the WMI locator, services and instance
// enumeration, BSTR and VARIANT texts, and GUIDs.
//
// WMI here knows five classes, each with the one property the shell reads:
// "Win32_BaseBoard" and "Win32_BIOS" ("SerialNumber", from the firmware's
// board and product serials in sysfs), "Win32_Processor" ("UniqueId", which
// Linux does not expose: one instance without it), "Win32_DiskDrive"
// ("SerialNumber", one instance per block device that reports a serial) and
// "Win32_OperatingSystem" ("SerialNumber", the machine-id file). A value the
// system does not give (an unreadable file, for instance) is VT_NULL. Tests
// hand in instances of their own instead.
//
// Objects count their references and may be used from any thread; COM must
// have been initialised on the thread that creates the locator.

#include "Compat/Win32/Win32Types.h"

#include <cstddef>
#include <string>
#include <vector>

using ULONG = uint32_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using VARTYPE = uint16_t;
using CIMTYPE = int32_t;

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
bool operator==(const GUID& a, const GUID& b);

#define SUCCEEDED(hr) (HRESULT(hr) >= 0)
#define FAILED(hr) (HRESULT(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
constexpr HRESULT WBEM_E_NOT_FOUND = HRESULT(0x80041002u);
constexpr HRESULT WBEM_E_INVALID_CLASS = HRESULT(0x80041010u);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = HRESULT(0x8004100Eu);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;

constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
constexpr LONG WBEM_INFINITE = LONG(0xFFFFFFFFu);

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONG lVal;
        BSTR bstrVal;
        int64_t llVal;
    };
};

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IWbemContext;

struct IWbemClassObject : IUnknown
{
    // Flags must be 0; type and flavour may be null.
    virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;

protected:
    ~IWbemClassObject() = default;
};

struct IEnumWbemClassObject : IUnknown
{
    // WBEM_S_NO_ERROR with `count` objects, WBEM_S_FALSE with fewer (none
    // left); every object is there already, so the time-out never runs out.
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;

protected:
    ~IEnumWbemClassObject() = default;
};

struct IWbemServices : IUnknown
{
    // A class this WMI does not know is WBEM_E_INVALID_CLASS.
    virtual HRESULT CreateInstanceEnum(const BSTR className, LONG flags, IWbemContext* context,
                                       IEnumWbemClassObject** out) = 0;

protected:
    ~IWbemServices() = default;
};

struct IWbemLocator : IUnknown
{
    // Only the namespace "root\cimv2" (either case) is there.
    virtual HRESULT ConnectServer(const BSTR nameSpace, const BSTR user, const BSTR password, const BSTR locale,
                                  LONG securityFlags, const BSTR authority, IWbemContext* context,
                                  IWbemServices** out) = 0;

protected:
    ~IWbemLocator() = default;
};

// The shell's taskbar list. A window marked full screen is marked so for
// the desktop (its X11 window's _NET_WM_STATE_FULLSCREEN); the tab calls only
// answer. HrInit must come first.
struct ITaskbarList : IUnknown
{
    virtual HRESULT HrInit() = 0;
    virtual HRESULT AddTab(HWND window) = 0;
    virtual HRESULT DeleteTab(HWND window) = 0;
    virtual HRESULT ActivateTab(HWND window) = 0;
    virtual HRESULT SetActiveAlt(HWND window) = 0;

protected:
    ~ITaskbarList() = default;
};

struct ITaskbarList2 : ITaskbarList
{
    // E_INVALIDARG for a window that is not there.
    virtual HRESULT MarkFullscreenWindow(HWND window, BOOL fullscreen) = 0;

protected:
    ~ITaskbarList2() = default;
};

extern const IID IID_IUnknown;
extern const CLSID CLSID_TaskbarList;
extern const IID IID_ITaskbarList2;
extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;

// Per thread: S_OK for the first call, S_FALSE for each further one of the
// same model, RPC_E_CHANGED_MODE for the other model. Each success is
// balanced by one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
// The WMI locator, the taskbar list and the registered classes;
// CO_E_NOTINITIALIZED on a thread without COM.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// Other stand-ins add their classes here (each once; a class registered
// again keeps its first creator). The creator gets the interface asked for.
typedef HRESULT (*ComClassCreator)(REFIID iid, void** out);
void RegisterComClass(REFCLSID clsid, ComClassCreator creator);
// Accepted for any interface of ours; security is not modelled.
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* principalName,
                          DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);

// A new random GUID.
HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: the characters
// written with the terminator (39), or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);

// BSTRs keep their length before the text; null frees nothing.
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
// To VT_BSTR from VT_BSTR or VT_I4; VT_EMPTY and VT_NULL do not convert
// (DISP_E_TYPEMISMATCH). `dest` may be `source`.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD flags, VARTYPE type);

// ---- Instances given by a test ----

// One instance: its text properties; a property not listed reads as VT_NULL.
struct WmiProperty
{
    std::u16string name;
    std::u16string value;
};
typedef std::vector<WmiProperty> WmiInstance;
// Fills the instances of a class; false for a class it does not know.
typedef bool (*WmiInstanceSource)(const std::u16string& className, std::vector<WmiInstance>& out);
// Null goes back to the machine's own values.
void SetWmiInstanceSource(WmiInstanceSource source);
// The machine's own instances (the default source).
bool GetSystemWmiInstances(const std::u16string& className, std::vector<WmiInstance>& out);
