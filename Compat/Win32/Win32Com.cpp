#include "Compat/Win32/Win32Com.h"

#include <mutex>
#include <utility>
#include <vector>

#include "Compat/Win32/Win32WindowInternal.h"

#include "Runtime/Core/Utilities/QueltGUID.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const CLSID CLSID_TaskbarList = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const IID IID_ITaskbarList2 = {0x602D4995, 0xB13A, 0x429B, {0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17}};

bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace
{
// ---- COM per thread ----

thread_local int tComInitCount = 0;
thread_local DWORD tComModel = 0;

std::atomic<WmiInstanceSource> gWmiSource{nullptr};

// ---- The machine's values ----

// A small text file of sysfs or /etc: at most 4 KiB, regular files only, so
// a FIFO or a device in its place is never waited on.
bool ReadSmallFile(const std::string& path, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return false;
    }
    char buffer[4096];
    size_t got = 0;
    while (got < sizeof(buffer))
    {
        const ssize_t n = ::read(fd, buffer + got, sizeof(buffer) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    out.assign(buffer, got);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == 0))
        out.pop_back();
    return true;
}

std::u16string AsciiToWide(const std::string& text)
{
    // Serials are ASCII; any other byte is kept as its own code unit.
    std::u16string out;
    for (unsigned char c : text)
        out.push_back(char16_t(c));
    return out;
}

void AddTextProperty(WmiInstance& instance, const char16_t* name, const std::string& path)
{
    std::string text;
    if (ReadSmallFile(path, text))
        instance.push_back(WmiProperty{name, AsciiToWide(text)});
}

bool IsWholeDisk(const std::string& name)
{
    // Loop, RAM and compressed-RAM devices are not drives.
    return name.compare(0, 4, "loop") != 0 && name.compare(0, 3, "ram") != 0 && name.compare(0, 4, "zram") != 0;
}

void CollectDiskDrives(std::vector<WmiInstance>& out)
{
    DIR* dir = opendir("/sys/block");
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsWholeDisk(name))
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names)
    {
        WmiInstance disk;
        const std::string base = "/sys/block/" + name;
        AddTextProperty(disk, u"SerialNumber", base + "/device/serial");
        if (disk.empty())
            AddTextProperty(disk, u"SerialNumber", base + "/serial");
        out.push_back(disk);
    }
}

// ---- BSTR ----

struct BstrHeader
{
    uint32_t bytes;
};

// ---- Objects ----

template <class Interface> class RefCounted : public Interface
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown)
        {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> m_References{1};
};

class ClassObject final : public RefCounted<IWbemClassObject>
{
public:
    explicit ClassObject(WmiInstance instance) : m_Instance(std::move(instance)) {}
    HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        if (name == nullptr || flags != 0)
            return E_INVALIDARG;
        const std::u16string wanted(name);
        for (const WmiProperty& property : m_Instance)
        {
            if (property.name != wanted)
                continue;
            if (value != nullptr)
            {
                VariantInit(value);
                value->bstrVal = SysAllocString(property.value.c_str());
                if (value->bstrVal == nullptr)
                    return E_OUTOFMEMORY;
                value->vt = VT_BSTR;
            }
            if (type != nullptr)
                *type = 8; // CIM_STRING
            if (flavor != nullptr)
                *flavor = 0;
            return WBEM_S_NO_ERROR;
        }
        // Properties of the class that this instance does not carry are null.
        if (value != nullptr)
        {
            VariantInit(value);
            value->vt = VT_NULL;
        }
        if (type != nullptr)
            *type = 8;
        if (flavor != nullptr)
            *flavor = 0;
        return WBEM_S_NO_ERROR;
    }

private:
    WmiInstance m_Instance;
};

class InstanceEnum final : public RefCounted<IEnumWbemClassObject>
{
public:
    explicit InstanceEnum(std::vector<WmiInstance> instances) : m_Instances(std::move(instances)) {}
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        if (objects == nullptr || returned == nullptr)
            return E_INVALIDARG;
        *returned = 0;
        while (*returned < count && m_Next < m_Instances.size())
        {
            ClassObject* object = new (std::nothrow) ClassObject(m_Instances[m_Next]);
            if (object == nullptr)
                return E_OUTOFMEMORY;
            objects[(*returned)++] = object;
            ++m_Next;
        }
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

private:
    std::vector<WmiInstance> m_Instances;
    size_t m_Next = 0;
};

class Services final : public RefCounted<IWbemServices>
{
public:
    HRESULT CreateInstanceEnum(const BSTR className, LONG, IWbemContext*, IEnumWbemClassObject** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        if (className == nullptr)
            return E_INVALIDARG;
        const WmiInstanceSource source = gWmiSource.load();
        std::vector<WmiInstance> instances;
        if (!(source ? source : &GetSystemWmiInstances)(className, instances))
            return WBEM_E_INVALID_CLASS;
        InstanceEnum* enumerator = new (std::nothrow) InstanceEnum(std::move(instances));
        if (enumerator == nullptr)
            return E_OUTOFMEMORY;
        *out = enumerator;
        return WBEM_S_NO_ERROR;
    }
};

bool IsCimv2(const char16_t* name)
{
    static const char16_t kName[] = u"root\\cimv2";
    size_t i = 0;
    for (; kName[i] != 0; ++i)
    {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != kName[i])
            return false;
    }
    return name[i] == 0;
}

class TaskbarList final : public RefCounted<ITaskbarList2>
{
public:
    HRESULT HrInit() override
    {
        m_Initialized = true;
        return S_OK;
    }
    HRESULT AddTab(HWND) override { return Answer(); }
    HRESULT DeleteTab(HWND) override { return Answer(); }
    HRESULT ActivateTab(HWND) override { return Answer(); }
    HRESULT SetActiveAlt(HWND) override { return Answer(); }
    HRESULT MarkFullscreenWindow(HWND window, BOOL fullscreen) override
    {
        if (!m_Initialized)
            return E_FAIL;
        return SetWindowFullscreenMark(window, fullscreen != FALSE) ? S_OK : E_INVALIDARG;
    }

private:
    HRESULT Answer() const { return m_Initialized ? S_OK : E_FAIL; }
    bool m_Initialized = false;
};

class Locator final : public RefCounted<IWbemLocator>
{
public:
    HRESULT ConnectServer(const BSTR nameSpace, const BSTR, const BSTR, const BSTR, LONG, const BSTR, IWbemContext*,
                          IWbemServices** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        if (nameSpace == nullptr || !IsCimv2(nameSpace))
            return WBEM_E_INVALID_NAMESPACE;
        Services* services = new (std::nothrow) Services();
        if (services == nullptr)
            return E_OUTOFMEMORY;
        *out = services;
        return WBEM_S_NO_ERROR;
    }
};
} // namespace

bool GetSystemWmiInstances(const std::u16string& className, std::vector<WmiInstance>& out)
{
    out.clear();
    if (className == u"Win32_BaseBoard")
    {
        out.emplace_back();
        AddTextProperty(out.back(), u"SerialNumber", "/sys/class/dmi/id/board_serial");
        return true;
    }
    if (className == u"Win32_BIOS")
    {
        out.emplace_back();
        AddTextProperty(out.back(), u"SerialNumber", "/sys/class/dmi/id/product_serial");
        return true;
    }
    if (className == u"Win32_Processor")
    {
        out.emplace_back();
        return true;
    }
    if (className == u"Win32_DiskDrive")
    {
        CollectDiskDrives(out);
        return true;
    }
    if (className == u"Win32_OperatingSystem")
    {
        out.emplace_back();
        AddTextProperty(out.back(), u"SerialNumber", "/etc/machine-id");
        if (out.back().empty())
            AddTextProperty(out.back(), u"SerialNumber", "/var/lib/dbus/machine-id");
        return true;
    }
    return false;
}

void SetWmiInstanceSource(WmiInstanceSource source)
{
    gWmiSource.store(source);
}

HRESULT CoInitializeEx(void*, DWORD coInit)
{
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (tComInitCount > 0)
    {
        if (model != tComModel)
            return RPC_E_CHANGED_MODE;
        ++tComInitCount;
        return S_FALSE;
    }
    tComModel = model;
    tComInitCount = 1;
    return S_OK;
}

void CoUninitialize()
{
    if (tComInitCount > 0)
        --tComInitCount;
}

namespace
{
std::mutex gComClassLock;
std::vector<std::pair<CLSID, ComClassCreator>> gComClasses;
} // namespace

void RegisterComClass(REFCLSID clsid, ComClassCreator creator)
{
    std::lock_guard<std::mutex> lock(gComClassLock);
    for (const auto& entry : gComClasses)
        if (entry.first == clsid)
            return;
    gComClasses.emplace_back(clsid, creator);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (tComInitCount == 0)
        return CO_E_NOTINITIALIZED;
    if (clsid == CLSID_TaskbarList && outer == nullptr)
    {
        if (!(iid == IID_ITaskbarList2) && !(iid == IID_IUnknown))
            return E_NOINTERFACE;
        TaskbarList* list = new (std::nothrow) TaskbarList();
        if (list == nullptr)
            return E_OUTOFMEMORY;
        *out = static_cast<ITaskbarList2*>(list);
        return S_OK;
    }
    if (outer == nullptr && !(clsid == CLSID_WbemLocator))
    {
        ComClassCreator creator = nullptr;
        {
            std::lock_guard<std::mutex> lock(gComClassLock);
            for (const auto& entry : gComClasses)
                if (entry.first == clsid)
                    creator = entry.second;
        }
        if (creator != nullptr)
            return creator(iid, out);
    }
    if (!(clsid == CLSID_WbemLocator) || outer != nullptr)
        return REGDB_E_CLASSNOTREG;
    if (!(iid == IID_IWbemLocator) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    Locator* locator = new (std::nothrow) Locator();
    if (locator == nullptr)
        return E_OUTOFMEMORY;
    *out = static_cast<IWbemLocator*>(locator);
    return S_OK;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD)
{
    return proxy != nullptr ? S_OK : E_INVALIDARG;
}

void* CoTaskMemAlloc(size_t size)
{
    return std::malloc(size);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (guid == nullptr)
        return E_INVALIDARG;
    // QueltGUID's words hold the GUID's 16 bytes in memory order.
    QueltGUID fresh;
    fresh.Init();
    static_assert(sizeof(GUID) == sizeof(fresh.data), "a GUID is 16 bytes");
    std::memcpy(guid, fresh.data, sizeof(GUID));
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    const int kChars = 39;
    if (buffer == nullptr || size < kChars)
        return 0;
    static const char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](uint64_t value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i)
            buffer[at++] = char16_t(kHex[(value >> (4 * i)) & 0xF]);
    };
    buffer[at++] = u'{';
    put(guid.Data1, 8);
    buffer[at++] = u'-';
    put(guid.Data2, 4);
    buffer[at++] = u'-';
    put(guid.Data3, 4);
    buffer[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    buffer[at++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    buffer[at++] = u'}';
    buffer[at++] = 0;
    return at;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length > (uint32_t(-1) - sizeof(BstrHeader)) / 2 - 1)
        return nullptr;
    void* block = std::malloc(sizeof(BstrHeader) + (length + 1) * sizeof(OLECHAR));
    if (block == nullptr)
        return nullptr;
    static_cast<BstrHeader*>(block)->bytes = uint32_t(length * sizeof(OLECHAR));
    BSTR out = reinterpret_cast<BSTR>(static_cast<char*>(block) + sizeof(BstrHeader));
    std::memcpy(out, text, (length + 1) * sizeof(OLECHAR));
    return out;
}

void SysFreeString(BSTR text)
{
    if (text != nullptr)
        std::free(reinterpret_cast<char*>(text) - sizeof(BstrHeader));
}

UINT SysStringLen(BSTR text)
{
    if (text == nullptr)
        return 0;
    return reinterpret_cast<const BstrHeader*>(reinterpret_cast<const char*>(text) - sizeof(BstrHeader))->bytes /
           sizeof(OLECHAR);
}

void VariantInit(VARIANT* value)
{
    if (value == nullptr)
        return;
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD, VARTYPE type)
{
    if (dest == nullptr || source == nullptr)
        return E_INVALIDARG;
    if (type != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    BSTR text = nullptr;
    if (source->vt == VT_BSTR)
        text = SysAllocString(source->bstrVal ? source->bstrVal : u"");
    else if (source->vt == VT_I4)
    {
        const std::string digits = std::to_string(source->lVal);
        std::u16string wide(digits.begin(), digits.end());
        text = SysAllocString(wide.c_str());
    }
    else
        return DISP_E_TYPEMISMATCH;
    if (text == nullptr)
        return E_OUTOFMEMORY;
    VariantClear(dest);
    dest->vt = VT_BSTR;
    dest->bstrVal = text;
    return S_OK;
}
