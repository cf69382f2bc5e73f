#include "Compat/Win32/Win32VersionInfo.h"

#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Version resources are a few KiB; anything larger is no version resource.
constexpr uint32_t kMaxResourceSize = 1u << 20;
constexpr uint32_t kVersionType = 16; // RT_VERSION

class File
{
public:
    explicit File(const std::string& path)
    {
        // Non-blocking, so that a FIFO does not hang the open; only regular
        // files are read.
        m_Fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (m_Fd >= 0 && (fstat(m_Fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            close(m_Fd);
            m_Fd = -1;
            errno = EISDIR;
        }
        else if (m_Fd >= 0)
            m_Size = uint64_t(info.st_size);
    }
    ~File()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    bool IsOpen() const { return m_Fd >= 0; }
    bool Read(uint64_t offset, void* out, size_t size) const
    {
        if (offset > m_Size || size > m_Size - offset)
            return false;
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = pread(m_Fd, static_cast<char*>(out) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    template <class T> bool Get(uint64_t offset, T& value) const { return Read(offset, &value, sizeof(T)); }

private:
    int m_Fd = -1;
    uint64_t m_Size = 0;
};

struct Section
{
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t& offset)
{
    for (const Section& s : sections)
    {
        const uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && uint64_t(rva) < uint64_t(s.virtualAddress) + extent)
        {
            offset = uint64_t(s.rawOffset) + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

// The entry of a resource directory: by ID, or the first one (id < 0).
bool FindEntry(const File& file, uint64_t directory, int64_t id, uint32_t& target)
{
    uint16_t named = 0, ids = 0;
    if (!file.Get(directory + 12, named) || !file.Get(directory + 14, ids))
        return false;
    const uint32_t count = uint32_t(named) + ids;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t name = 0, data = 0;
        if (!file.Get(directory + 16 + uint64_t(i) * 8, name) || !file.Get(directory + 20 + uint64_t(i) * 8, data))
            return false;
        if (id < 0 || (!(name & 0x80000000u) && name == uint32_t(id)))
        {
            target = data;
            return true;
        }
    }
    return false;
}

// The version resource's bytes; false with the last error set.
bool ReadVersionResource(LPCWSTR fileName, std::vector<uint8_t>& out)
{
    if (fileName == nullptr || fileName[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t units = 0;
    while (fileName[units] != 0)
        ++units;
    QueltStr path;
    ConvertUTF16StringToUTF8(fileName, units, path);
    File file(path.c_str());
    if (!file.IsOpen())
    {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    uint16_t mz = 0;
    uint32_t peOffset = 0, signature = 0;
    if (!file.Get(0, mz) || mz != 0x5A4D || !file.Get(0x3C, peOffset) || !file.Get(peOffset, signature) ||
        signature != 0x00004550)
    {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    const uint64_t coff = uint64_t(peOffset) + 4;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!file.Get(coff + 2, sectionCount) || !file.Get(coff + 16, optionalSize) || !file.Get(coff + 20, magic))
        return false;
    const uint64_t optional = coff + 20;
    // PE32 and PE32+ differ in where the data directories start.
    const uint64_t directories = magic == 0x20b ? optional + 112 : magic == 0x10b ? optional + 96 : 0;
    const uint64_t countField = magic == 0x20b ? optional + 108 : optional + 92;
    uint32_t directoryCount = 0, resourceRva = 0, resourceSize = 0;
    if (directories == 0 || !file.Get(countField, directoryCount) || directoryCount < 3 ||
        directories + 24 > optional + optionalSize || !file.Get(directories + 16, resourceRva) ||
        !file.Get(directories + 20, resourceSize) || resourceRva == 0)
        return false;
    std::vector<Section> sections;
    const uint64_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i)
    {
        Section s;
        const uint64_t at = table + uint64_t(i) * 40;
        if (!file.Get(at + 8, s.virtualSize) || !file.Get(at + 12, s.virtualAddress) || !file.Get(at + 16, s.rawSize) ||
            !file.Get(at + 20, s.rawOffset))
            return false;
        sections.push_back(s);
    }
    uint64_t root = 0;
    if (!RvaToOffset(sections, resourceRva, root))
        return false;
    // Type, then name, then language: offsets are from the section's start,
    // the high bit marking a directory. A loop of directories ends here too,
    // after three levels.
    uint32_t entry = 0;
    if (!FindEntry(file, root, kVersionType, entry) || !(entry & 0x80000000u))
        return false;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    if (!FindEntry(file, root + (entry & 0x7fffffffu), -1, entry) || !(entry & 0x80000000u))
        return false;
    if (!FindEntry(file, root + (entry & 0x7fffffffu), -1, entry) || (entry & 0x80000000u))
        return false;
    uint32_t dataRva = 0, dataSize = 0;
    uint64_t data = 0;
    if (!file.Get(root + entry, dataRva) || !file.Get(root + entry + 4, dataSize) || dataSize < 6 ||
        dataSize > kMaxResourceSize || !RvaToOffset(sections, dataRva, data))
        return false;
    out.resize(dataSize);
    if (!file.Read(data, out.data(), dataSize))
        return false;
    // The block's own length must lie within what the file holds.
    uint16_t length = 0;
    std::memcpy(&length, out.data(), 2);
    if (length < 6 || length > dataSize)
        return false;
    out.resize(length);
    return true;
}

uint32_t Align4(uint32_t value)
{
    return (value + 3) & ~3u;
}

// Room after the resource for ANSI copies of its strings: a string of n
// units at offset o is copied at 3 * o / 2, which needs at most 3 n + 1
// bytes and so never reaches the next one's copy.
DWORD BlockSize(uint32_t resourceLength)
{
    return Align4(resourceLength) + 2 * resourceLength + 8;
}

struct Node
{
    uint32_t offset;      // from the block's start
    uint16_t length;      // whole node
    uint16_t valueLength; // bytes for binary values, units for text
    uint16_t type;        // 1 text, 0 binary
    uint32_t keyOffset;
    uint32_t keyUnits;
    uint32_t valueOffset;
    uint32_t childrenOffset;
};

uint16_t Word(const uint8_t* block, uint32_t offset)
{
    uint16_t value;
    std::memcpy(&value, block + offset, 2);
    return value;
}

// Reads the node at offset, which must lie within [offset, end).
bool ReadNode(const uint8_t* block, uint32_t offset, uint32_t end, Node& node)
{
    if (offset + 6 > end)
        return false;
    node.offset = offset;
    node.length = Word(block, offset);
    node.valueLength = Word(block, offset + 2);
    node.type = Word(block, offset + 4);
    if (node.length < 6 || offset + node.length > end)
        return false;
    const uint32_t nodeEnd = offset + node.length;
    node.keyOffset = offset + 6;
    uint32_t at = node.keyOffset;
    while (at + 2 <= nodeEnd && Word(block, at) != 0)
        at += 2;
    if (at + 2 > nodeEnd)
        return false;
    node.keyUnits = (at - node.keyOffset) / 2;
    node.valueOffset = Align4(at + 2);
    const uint32_t valueBytes = node.type == 1 ? uint32_t(node.valueLength) * 2 : node.valueLength;
    if (node.valueOffset > nodeEnd || valueBytes > nodeEnd - node.valueOffset)
    {
        // A text value's length is counted in different units by some tools;
        // what does not fit is no value.
        node.valueLength = 0;
        node.valueOffset = nodeEnd < node.valueOffset ? nodeEnd : node.valueOffset;
    }
    node.childrenOffset =
        Align4(node.valueOffset + (node.type == 1 ? uint32_t(node.valueLength) * 2 : node.valueLength));
    if (node.childrenOffset > nodeEnd)
        node.childrenOffset = nodeEnd;
    return true;
}

bool KeyMatches(const uint8_t* block, const Node& node, const std::string& key)
{
    if (node.keyUnits != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i)
    {
        const uint16_t unit = Word(block, node.keyOffset + uint32_t(i) * 2);
        const auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (unit >= 0x80 || lower(unit) != lower(uint8_t(key[i])))
            return false;
    }
    return true;
}
} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle)
{
    if (handle != nullptr)
        *handle = 0;
    std::vector<uint8_t> resource;
    if (!ReadVersionResource(fileName, resource))
        return 0;
    return BlockSize(uint32_t(resource.size()));
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, void* data)
{
    std::vector<uint8_t> resource;
    if (data == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!ReadVersionResource(fileName, resource))
        return FALSE;
    if (size < BlockSize(uint32_t(resource.size())))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(data, 0, BlockSize(uint32_t(resource.size())));
    std::memcpy(data, resource.data(), resource.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* blockPointer, LPCSTR subBlock, void** buffer, UINT* length)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
    if (blockPointer == nullptr || subBlock == nullptr || buffer == nullptr)
        return FALSE;
    uint8_t* block = static_cast<uint8_t*>(const_cast<void*>(blockPointer));
    const uint32_t total = Word(block, 0);
    Node node;
    if (!ReadNode(block, 0, total, node))
        return FALSE;
    // Walk the path's keys from the root.
    const std::string path(subBlock);
    size_t at = 0;
    while (at < path.size())
    {
        while (at < path.size() && path[at] == '\\')
            ++at;
        if (at == path.size())
            break;
        const size_t next = path.find('\\', at);
        const std::string key = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? path.size() : next;
        bool found = false;
        const uint32_t end = node.offset + node.length;
        for (uint32_t child = node.childrenOffset; child < end;)
        {
            Node candidate;
            if (!ReadNode(block, child, end, candidate))
                break;
            if (KeyMatches(block, candidate, key))
            {
                node = candidate;
                found = true;
                break;
            }
            child = Align4(child + candidate.length);
        }
        if (!found)
        {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
    }
    if (node.valueLength == 0)
        return FALSE;
    if (node.type != 1)
    {
        *buffer = block + node.valueOffset;
        if (length != nullptr)
            *length = node.valueLength;
        return TRUE;
    }
    // Text: up to its first zero, copied as ANSI into the room after the
    // resource.
    uint32_t units = 0;
    while (units < node.valueLength && Word(block, node.valueOffset + units * 2) != 0)
        ++units;
    // An empty text has no buffer to copy into: memcpy must not be handed null.
    std::vector<char16_t> text(units);
    if (units > 0)
        std::memcpy(text.data(), block + node.valueOffset, size_t(units) * 2);
    char* copy = reinterpret_cast<char*>(block + Align4(total) + node.valueOffset * 3 / 2);
    std::vector<char> converted(size_t(units) * 4 + 1);
    size_t bytes = 0;
    ConvertUTF16ToUTF8Buffer(text.data(), units, converted.data(), &bytes);
    // A lone surrogate's three bytes never exceed the 3 n the room holds.
    if (bytes > size_t(units) * 3)
        bytes = size_t(units) * 3;
    std::memcpy(copy, converted.data(), bytes);
    copy[bytes] = '\0';
    *buffer = copy;
    if (length != nullptr)
        *length = UINT(std::strlen(copy) + 1);
    return TRUE;
}
