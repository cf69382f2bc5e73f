#include "Compat/Win32/Registry.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/GuardedFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The registry's own limits on names.
constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;
// Far above what any caller stores; keeps a read of a damaged file small.
constexpr size_t kMaxValueBytes = size_t(16) << 20;
// File names stay well below the 255 bytes a folder entry may have: longer
// escaped names keep a prefix and add a hash of the whole.
constexpr size_t kMaxEscapedBytes = 200;
constexpr size_t kKeptEscapedBytes = 180;

const char kValueSuffix[] = ".value";
const char kMagic[4] = {'Q', 'R', 'V', '1'};
constexpr size_t kHeaderBytes = 16;
constexpr size_t kTrailerBytes = 4;

// ---- The ANSI code page (Windows-1252) ----

// 0x80 to 0x9F; the five bytes the code page leaves undefined stand for the
// control characters of the same number, as the system's conversion does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t AnsiToWideUnit(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
}

std::u16string AnsiToWide(const char* text, size_t length)
{
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        out.push_back(AnsiToWideUnit(static_cast<unsigned char>(text[i])));
    return out;
}

unsigned char WideUnitToAnsi(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<unsigned char>(unit);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == unit)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

// UTF-16LE bytes to ANSI bytes; a surrogate pair is one missing character.
std::vector<BYTE> WideBytesToAnsi(const std::vector<BYTE>& bytes)
{
    std::vector<BYTE> out;
    const size_t units = bytes.size() / 2;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i)
    {
        const char16_t unit = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units)
        {
            const char16_t next = char16_t(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (next >= 0xDC00 && next < 0xE000)
                ++i;
        }
        out.push_back(WideUnitToAnsi(unit));
    }
    return out;
}

std::vector<BYTE> AnsiBytesToWide(const BYTE* data, size_t size)
{
    std::vector<BYTE> out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        const char16_t unit = AnsiToWideUnit(data[i]);
        out.push_back(BYTE(unit & 0xFF));
        out.push_back(BYTE(unit >> 8));
    }
    return out;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::u16string WideName(LPCWSTR name)
{
    return name != nullptr ? std::u16string(name) : std::u16string();
}

std::u16string AnsiName(LPCSTR name)
{
    return name != nullptr ? AnsiToWide(name, std::strlen(name)) : std::u16string();
}

// ---- Names on disk ----

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

void AppendHex(std::string& out, unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

// Folds ASCII case; keeps lower-case letters, digits, "-", "_" and space;
// writes other ASCII as "%XX", surrogates as "%uXXXX" and the rest of the
// characters as UTF-8. The result never contains "/", ".", "~" or a zero
// byte, so it is always a single, ordinary folder entry, and names that
// differ other than in ASCII case get different entries. Too long a result
// is cut at a character and gets "~" and a hash of the whole; `shortened`
// then tells the caller to check the full name kept inside the file.
std::string EscapeName(const std::u16string& name, bool& shortened)
{
    std::string out;
    size_t kept = 0; // length at the last character boundary within the kept prefix
    for (char16_t c : name)
    {
        c = FoldAscii(c);
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u' ')
            out.push_back(char(c));
        else if (c < 0x80)
        {
            out.push_back('%');
            AppendHex(out, c, 2);
        }
        else if (c >= 0xD800 && c < 0xE000)
        {
            out += "%u";
            AppendHex(out, c, 4);
        }
        else if (c < 0x800)
        {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        if (out.size() <= kKeptEscapedBytes)
            kept = out.size();
    }
    shortened = out.size() > kMaxEscapedBytes;
    if (shortened)
    {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (char b : out)
            hash = (hash ^ static_cast<unsigned char>(b)) * 1099511628211ull;
        out.resize(kept);
        out.push_back('~');
        AppendHex(out, unsigned(hash >> 32), 8);
        AppendHex(out, unsigned(hash), 8);
    }
    return out;
}

std::string ValueFileName(const std::u16string& name, bool& shortened)
{
    return EscapeName(name, shortened) + kValueSuffix;
}

// Temporary files and deleted keys get names that escaping never produces.
std::string UniqueHiddenName(const char* prefix)
{
    static std::atomic<unsigned> counter{0};
    return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

LONG FromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return ERROR_FILE_NOT_FOUND;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// ---- The registry folder ----

std::mutex gFolderLock;
std::string gFolder;

std::string DefaultFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/quelt-registry";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/quelt-registry";
    return std::string();
}

// Creates the folders above the registry folder. Links among them are the
// user's own choice (a linked home) and are followed.
bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at)
    {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::set<std::string> gRefusalsLogged; // under gFolderLock

// Opens the registry folder, checked as the shader cache checks its own
// folder: ours, closed to others, not a link, and reached through folders
// no other user may change. The way to it is resolved first, so that links
// above it lead where they lead, and what they lead to is then checked.
// A refused folder is logged once and answers ERROR_ACCESS_DENIED.
LONG OpenRegistryFolder(std::string path, bool create, PrivateFolder& out)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (create && !MakeFolders(parent))
        return FromErrno(errno);
    char resolved[PATH_MAX];
    if (::realpath(parent.c_str(), resolved) == nullptr)
        return FromErrno(errno);
    std::string full = resolved;
    if (full.back() != '/')
        full += '/';
    full += name;
    const std::string refused = OpenPrivateFolder(full, create, out);
    if (refused.empty())
        return ERROR_SUCCESS;
    if (out.error == ENOENT && !create)
        return ERROR_FILE_NOT_FOUND;
    const std::string message = "The registry folder '" + path + "' is not used: " + refused + ".";
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(gFolderLock);
        first = gRefusalsLogged.insert(message).second;
    }
    if (first)
        ErrorString(message.c_str());
    return ERROR_ACCESS_DENIED;
}

const char* RootName(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

// ---- Handles ----

struct OpenKey
{
    int folder;
    REGSAM access;
    // The processor key, made from procfs on each read (no folder).
    bool processor = false;
};

std::mutex gKeysLock;
std::map<uintptr_t, OpenKey> gKeys;
uintptr_t gNextKey = 0x10000;

// A descriptor of the key's folder of the caller's own (closed by it), and
// the rights the handle was opened with. A root's folder is made when
// `create` is set.
LONG BorrowKey(HKEY key, bool create, int& folder, REGSAM& access)
{
    folder = -1;
    if (const char* root = RootName(key))
    {
        const std::string base = GetRegistryFolder();
        if (base.empty())
            return ERROR_FILE_NOT_FOUND;
        PrivateFolder opened;
        const LONG status = OpenRegistryFolder(base, create, opened);
        if (status != ERROR_SUCCESS)
            return status;
        const int baseFolder = opened.fd;
        if (create && ::mkdirat(baseFolder, root, 0700) != 0 && errno != EEXIST)
        {
            const int error = errno;
            ::close(baseFolder);
            return FromErrno(error);
        }
        folder = ::openat(baseFolder, root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(baseFolder);
        if (folder < 0)
            return create ? ERROR_ACCESS_DENIED : FromErrno(error);
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(gKeysLock);
    std::map<uintptr_t, OpenKey>::const_iterator it = gKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == gKeys.end())
        return ERROR_INVALID_HANDLE;
    folder = ::fcntl(it->second.folder, F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
        return FromErrno(errno);
    access = it->second.access;
    return ERROR_SUCCESS;
}

class FolderHandle
{
public:
    explicit FolderHandle(int fd = -1) : m_Fd(fd) {}
    ~FolderHandle() { Reset(-1); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int Get() const { return m_Fd; }
    int Release()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = fd;
    }

private:
    int m_Fd;
};

LONG SplitPath(LPCWSTR subKey, std::vector<std::u16string>& steps)
{
    steps.clear();
    if (subKey == nullptr || subKey[0] == 0)
        return ERROR_SUCCESS;
    std::u16string step;
    for (const WCHAR* c = subKey;; ++c)
    {
        if (*c == u'\\' || *c == 0)
        {
            if (step.empty())
                return ERROR_BAD_PATHNAME;
            if (step.size() > kMaxKeyNameUnits)
                return ERROR_INVALID_PARAMETER;
            steps.push_back(step);
            step.clear();
            if (*c == 0)
                break;
        }
        else
            step.push_back(*c);
    }
    return ERROR_SUCCESS;
}

// From the folder `start` down the steps; with `create`, missing keys are
// made. Something other than a folder where a key should be is missing to a
// reader and refused to a writer; links are never followed.
LONG Walk(int start, const std::vector<std::u16string>& steps, bool create, FolderHandle& out, bool& createdLast)
{
    createdLast = false;
    FolderHandle current(::fcntl(start, F_DUPFD_CLOEXEC, 0));
    if (current.Get() < 0)
        return FromErrno(errno);
    for (const std::u16string& step : steps)
    {
        bool shortened = false;
        const std::string name = EscapeName(step, shortened);
        createdLast = false;
        int next = ::openat(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create)
        {
            if (::mkdirat(current.Get(), name.c_str(), 0700) == 0)
                createdLast = true;
            else if (errno != EEXIST)
                return errno == ENOENT ? ERROR_KEY_DELETED : FromErrno(errno);
            next = ::openat(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
        {
            const LONG result = FromErrno(errno);
            return create && result == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : result;
        }
        current.Reset(next);
    }
    out.Reset(current.Release());
    return ERROR_SUCCESS;
}

bool IsProcessorKeyPath(const std::vector<std::u16string>& steps);
void RemoveTree(int parent, const char* name);

// A temporary value file or a deleted key ("<prefix><pid>-<n>") that a write
// or a key deletion killed half-way left behind: its process is gone, and it
// is old enough that no writer elsewhere (another host sharing the folder, a
// process of another PID namespace) can still be on it.
constexpr time_t kLeftoverSeconds = 60;

bool IsLeftover(int folder, const char* name, const char* prefix, time_t now)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return false;
    long pid = 0;
    const char* c = name + length;
    for (; *c >= '0' && *c <= '9' && pid <= 0x7FFFFFFF; ++c)
        pid = pid * 10 + (*c - '0');
    if (c == name + length || *c != '-' || pid <= 0 || pid > 0x7FFFFFFF)
        return false;
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || now - st.st_mtime < kLeftoverSeconds)
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Only hidden entries are looked at: escaped names never start with ".".
void RemoveLeftovers(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        ::close(fd);
        return;
    }
    const time_t now = ::time(nullptr);
    std::vector<std::string> files, keys;
    while (struct dirent* entry = ::readdir(dir))
    {
        if (entry->d_name[0] != '.')
            continue;
        if (IsLeftover(folder, entry->d_name, ".tmp-", now))
            files.push_back(entry->d_name);
        else if (IsLeftover(folder, entry->d_name, ".deleted-", now))
            keys.push_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : files)
        ::unlinkat(folder, name.c_str(), 0);
    for (const std::string& name : keys)
        RemoveTree(folder, name.c_str());
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM desired, bool create, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string> steps;
    LONG status = SplitPath(subKey, steps);
    if (status != ERROR_SUCCESS)
        return status;
    if (!create && key == HKEY_LOCAL_MACHINE && IsProcessorKeyPath(steps))
    {
        std::lock_guard<std::mutex> lock(gKeysLock);
        const uintptr_t id = gNextKey;
        gNextKey += 4;
        gKeys[id] = OpenKey{-1, desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), true};
        *result = reinterpret_cast<HKEY>(id);
        return ERROR_SUCCESS;
    }
    int borrowed = -1;
    REGSAM access = 0;
    status = BorrowKey(key, create, borrowed, access);
    FolderHandle parent(borrowed);
    if (status != ERROR_SUCCESS)
        return status;
    if (create && !steps.empty() && (access & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    FolderHandle folder;
    bool created = false;
    status = Walk(parent.Get(), steps, create, folder, created);
    if (status != ERROR_SUCCESS)
        return status;
    // Writers tidy up, so that reads stay one open and one value file.
    if (create || (desired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0)
        RemoveLeftovers(folder.Get());
    std::lock_guard<std::mutex> lock(gKeysLock);
    const uintptr_t id = gNextKey;
    gNextKey += 4;
    gKeys[id] = OpenKey{folder.Release(), desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
    *result = reinterpret_cast<HKEY>(id);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// ---- Value files ----
// "QRV1", type, name length in UTF-16 units, data size (little-endian
// 32-bit each), the name as UTF-16LE, the data, then the CRC-32 of all
// bytes before it.

struct StoredValue
{
    DWORD type = REG_NONE;
    std::u16string name;
    std::vector<BYTE> data;
};

void PutU32(std::vector<BYTE>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

uint32_t GetU32(const BYTE* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// False for anything but a whole, intact value file: missing, damaged, not a
// regular file, or a link.
bool ReadValueFile(int folder, const std::string& fileName, StoredValue& out)
{
    // Non-blocking, so that a FIFO in the value's place cannot hold the open.
    const int fd = ::openat(folder, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    FolderHandle file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const uint64_t fileSize = uint64_t(st.st_size);
    if (fileSize < kHeaderBytes + kTrailerBytes ||
        fileSize > kHeaderBytes + 2 * kMaxValueNameUnits + kMaxValueBytes + kTrailerBytes)
        return false;
    std::vector<BYTE> bytes(fileSize);
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    if (std::memcmp(bytes.data(), kMagic, 4) != 0)
        return false;
    const uint64_t nameUnits = GetU32(&bytes[8]);
    const uint64_t dataSize = GetU32(&bytes[12]);
    if (nameUnits > kMaxValueNameUnits || kHeaderBytes + 2 * nameUnits + dataSize + kTrailerBytes != fileSize)
        return false;
    const size_t bodyEnd = size_t(fileSize) - kTrailerBytes;
    if (ComputeCRC32(bytes.data(), bodyEnd) != GetU32(&bytes[bodyEnd]))
        return false;
    out.type = GetU32(&bytes[4]);
    out.name.resize(size_t(nameUnits));
    for (size_t i = 0; i < nameUnits; ++i)
        out.name[i] = char16_t(bytes[kHeaderBytes + 2 * i] | (bytes[kHeaderBytes + 2 * i + 1] << 8));
    const BYTE* data = bytes.data() + kHeaderBytes + 2 * nameUnits;
    out.data.assign(data, data + dataSize);
    return true;
}

bool WriteAll(int fd, const std::vector<BYTE>& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The whole file goes to a temporary name, reaches the disk, and then
// replaces the old one in a single rename.
LONG WriteValueFile(int folder, const std::string& fileName, const StoredValue& value)
{
    std::vector<BYTE> bytes;
    bytes.reserve(kHeaderBytes + 2 * value.name.size() + value.data.size() + kTrailerBytes);
    bytes.insert(bytes.end(), kMagic, kMagic + 4);
    PutU32(bytes, value.type);
    PutU32(bytes, uint32_t(value.name.size()));
    PutU32(bytes, uint32_t(value.data.size()));
    for (char16_t unit : value.name)
    {
        bytes.push_back(BYTE(unit & 0xFF));
        bytes.push_back(BYTE(unit >> 8));
    }
    bytes.insert(bytes.end(), value.data.begin(), value.data.end());
    PutU32(bytes, ComputeCRC32(bytes.data(), bytes.size()));

    const std::string temporary = UniqueHiddenName(".tmp-");
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ENOENT ? ERROR_KEY_DELETED : FromErrno(errno);
    bool ok = WriteAll(fd, bytes) && ::fdatasync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(folder, temporary.c_str(), folder, fileName.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlinkat(folder, temporary.c_str(), 0);
        return error == ENOENT ? ERROR_KEY_DELETED : FromErrno(error);
    }
    return ERROR_SUCCESS;
}

// The value of that name in the key's folder. With a shortened file name,
// the name inside the file decides.
bool LoadValue(int folder, const std::u16string& name, StoredValue& out)
{
    bool shortened = false;
    const std::string fileName = ValueFileName(name, shortened);
    if (!ReadValueFile(folder, fileName, out))
        return false;
    return !shortened || SameName(out.name, name);
}

// ---- The processor key ----
// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0 holds
// what the first processor of /proc/cpuinfo says: "ProcessorNameString"
// (REG_SZ, its "model name") and "~MHz" (REG_DWORD, its "cpu MHz" rounded).

std::mutex gCpuInfoLock;
std::string gCpuInfoPath;

bool IsProcessorKeyPath(const std::vector<std::u16string>& steps)
{
    static const char16_t* const kSteps[] = {u"HARDWARE", u"DESCRIPTION", u"System", u"CentralProcessor", u"0"};
    if (steps.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (!SameName(steps[i], kSteps[i]))
            return false;
    return true;
}

// The value of "key<spaces and tabs>: value" in the first processor's block.
bool FindCpuInfoField(const std::string& text, const char* key, std::string& out)
{
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            return false; // the first processor's block has ended
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        size_t keyEnd = colon;
        while (keyEnd > 0 && (line[keyEnd - 1] == ' ' || line[keyEnd - 1] == '\t'))
            --keyEnd;
        if (line.compare(0, keyEnd, key) != 0 || std::strlen(key) != keyEnd)
            continue;
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
            ++valueStart;
        out = line.substr(valueStart);
        return true;
    }
    return false;
}

bool ReadCpuInfo(std::string& out)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(gCpuInfoLock);
        path = gCpuInfoPath.empty() ? "/proc/cpuinfo" : gCpuInfoPath;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The first processor's block is near the start; a bounded read keeps a
    // strange file from costing much.
    out.assign(64 * 1024, '\0');
    size_t got = 0;
    while (got < out.size())
    {
        const ssize_t n = ::read(fd, &out[got], out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

bool LoadProcessorValue(const std::u16string& name, StoredValue& out)
{
    std::string text;
    if (!ReadCpuInfo(text))
        return false;
    std::string field;
    if (SameName(name, u"ProcessorNameString") && FindCpuInfoField(text, "model name", field))
    {
        out.type = REG_SZ;
        out.name = name;
        out.data.clear();
        for (char16_t unit : AnsiToWide(field.c_str(), field.size()))
        {
            out.data.push_back(BYTE(unit));
            out.data.push_back(BYTE(unit >> 8));
        }
        out.data.push_back(0);
        out.data.push_back(0);
        return true;
    }
    if (SameName(name, u"~MHz") && FindCpuInfoField(text, "cpu MHz", field))
    {
        char* end = nullptr;
        const double mhz = std::strtod(field.c_str(), &end);
        if (end == field.c_str() || !(mhz >= 0 && mhz < 4294967295.0))
            return false;
        out.type = REG_DWORD;
        out.name = name;
        out.data.clear();
        PutU32(out.data, uint32_t(mhz + 0.5));
        return true;
    }
    return false;
}

bool IsProcessorKey(HKEY key, REGSAM& access)
{
    std::lock_guard<std::mutex> lock(gKeysLock);
    std::map<uintptr_t, OpenKey>::const_iterator it = gKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == gKeys.end() || !it->second.processor)
        return false;
    access = it->second.access;
    return true;
}

LONG QueryValue(HKEY key, const std::u16string& name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size,
                bool ansi)
{
    if (reserved != nullptr || (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    StoredValue value;
    REGSAM access = 0;
    if (IsProcessorKey(key, access))
    {
        if ((access & KEY_QUERY_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        if (!LoadProcessorValue(name, value))
            return ERROR_FILE_NOT_FOUND;
    }
    else
    {
        int borrowed = -1;
        const LONG status = BorrowKey(key, false, borrowed, access);
        FolderHandle folder(borrowed);
        if (status != ERROR_SUCCESS)
            return status;
        if ((access & KEY_QUERY_VALUE) == 0)
            return ERROR_ACCESS_DENIED;
        if (!LoadValue(folder.Get(), name, value))
            return ERROR_FILE_NOT_FOUND;
    }
    if (ansi && IsStringType(value.type))
        value.data = WideBytesToAnsi(value.data);
    const DWORD needed = DWORD(value.data.size());
    if (type != nullptr)
        *type = value.type;
    if (size == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr)
    {
        if (*size < needed)
        {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed != 0)
            std::memcpy(data, value.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size, bool ansi)
{
    if (name.size() > kMaxValueNameUnits || (data == nullptr && size != 0))
        return ERROR_INVALID_PARAMETER;
    StoredValue value;
    value.type = type;
    value.name = name;
    if (ansi && IsStringType(type))
        value.data = AnsiBytesToWide(data, size);
    else if (size != 0)
        value.data.assign(data, data + size);
    if (value.data.size() > kMaxValueBytes)
        return ERROR_NOT_ENOUGH_MEMORY;
    int borrowed = -1;
    REGSAM access = 0;
    const LONG status = BorrowKey(key, false, borrowed, access);
    FolderHandle folder(borrowed);
    if (status != ERROR_SUCCESS)
        return status;
    if ((access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    bool shortened = false;
    const std::string fileName = ValueFileName(name, shortened);
    StoredValue existing;
    // Another name that shares the shortened file name is never overwritten.
    if (shortened && ReadValueFile(folder.Get(), fileName, existing) && !SameName(existing.name, name))
        return ERROR_ACCESS_DENIED;
    return WriteValueFile(folder.Get(), fileName, value);
}

LONG DeleteValue(HKEY key, const std::u16string& name)
{
    int borrowed = -1;
    REGSAM access = 0;
    const LONG status = BorrowKey(key, false, borrowed, access);
    FolderHandle folder(borrowed);
    if (status != ERROR_SUCCESS)
        return status;
    if ((access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    bool shortened = false;
    const std::string fileName = ValueFileName(name, shortened);
    StoredValue existing;
    if (shortened && ReadValueFile(folder.Get(), fileName, existing) && !SameName(existing.name, name))
        return ERROR_FILE_NOT_FOUND;
    if (::unlinkat(folder.Get(), fileName.c_str(), 0) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Removes the folder entry `name` of `parent` and, for a folder, everything
// in it; links are removed, never followed.
void RemoveTree(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        ::unlinkat(parent, name, 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        ::close(fd);
        return;
    }
    std::vector<std::string> entries;
    while (struct dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.push_back(entry->d_name);
    }
    for (const std::string& entry : entries)
    {
        struct stat st;
        if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            RemoveTree(fd, entry.c_str());
        else
            ::unlinkat(fd, entry.c_str(), 0);
    }
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}
} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return OpenOrCreate(key, subKey, desired, false, result, nullptr);
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
    return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, const void*, PHKEY result,
                        LPDWORD disposition)
{
    return OpenOrCreate(key, subKey, desired, true, result, disposition);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (RootName(key) != nullptr)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(gKeysLock);
    std::map<uintptr_t, OpenKey>::iterator it = gKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == gKeys.end())
        return ERROR_INVALID_HANDLE;
    if (it->second.folder >= 0)
        ::close(it->second.folder);
    gKeys.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return QueryValue(key, WideName(name), reserved, type, data, size, false);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return QueryValue(key, AnsiName(name), reserved, type, data, size, true);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, WideName(name), type, data, size, false);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, AnsiName(name), type, data, size, true);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name)
{
    return DeleteValue(key, WideName(name));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name)
{
    return DeleteValue(key, AnsiName(name));
}

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (subKey == nullptr || subKey[0] == 0)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> steps;
    LONG status = SplitPath(subKey, steps);
    if (status != ERROR_SUCCESS)
        return status;
    const std::u16string last = steps.back();
    steps.pop_back();
    int borrowed = -1;
    REGSAM access = 0;
    status = BorrowKey(key, false, borrowed, access);
    FolderHandle start(borrowed);
    if (status != ERROR_SUCCESS)
        return status;
    FolderHandle parent;
    bool created = false;
    status = Walk(start.Get(), steps, false, parent, created);
    if (status != ERROR_SUCCESS)
        return status;
    bool shortened = false;
    const std::string name = EscapeName(last, shortened);
    const int target = ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0)
        return FromErrno(errno);
    ::close(target);
    // Out of sight in one step; what is below goes afterwards.
    const std::string deleted = UniqueHiddenName(".deleted-");
    if (::renameat(parent.Get(), name.c_str(), parent.Get(), deleted.c_str()) != 0)
        return FromErrno(errno);
    RemoveTree(parent.Get(), deleted.c_str());
    return ERROR_SUCCESS;
}

void SetRegistryFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    gFolder = folder != nullptr ? folder : "";
}

std::string GetRegistryFolder()
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    return gFolder.empty() ? DefaultFolder() : gFolder;
}

void SetProcessorInfoFile(const char* path)
{
    std::lock_guard<std::mutex> lock(gCpuInfoLock);
    gCpuInfoPath = path != nullptr ? path : "";
}
