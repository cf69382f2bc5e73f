#include "Runtime/Platform/Windows/FileVersionInfo.h"

#include "Compat/Win32/Win32VersionInfo.h"

#include <cstdio>
#include <cstring>

namespace
{
void CopyText(const char* source, char* out)
{
    size_t length = 0;
    while (length < size_t(FileVersionInfo::kMaxText) && source[length] != '\0')
        ++length;
    std::memcpy(out, source, length);
    out[length] = '\0';
}

bool CopyOut(bool valid, const char* text, char* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return false;
    std::memset(buffer, 0, size_t(bufferSize));
    if (!valid)
        return false;
    // Room for bufferSize - 2 characters and the terminator; a buffer of 1
    // byte only gets its terminator.
    const size_t room = bufferSize >= 2 ? size_t(bufferSize - 2) : 0;
    size_t length = 0;
    while (length < room && text[length] != '\0')
        ++length;
    std::memcpy(buffer, text, length);
    return true;
}

void SplitVersion(DWORD most, DWORD least, uint16_t out[4])
{
    out[0] = uint16_t(most >> 16);
    out[1] = uint16_t(most & 0xffff);
    out[2] = uint16_t(least >> 16);
    out[3] = uint16_t(least & 0xffff);
}
} // namespace

FileVersionInfo::FileVersionInfo(const char16_t* fileName)
{
    if (fileName != nullptr && fileName[0] != 0)
    {
        size_t length = 0;
        while (length < size_t(kMaxText) && fileName[length] != 0)
            ++length;
        std::memcpy(m_FileName, fileName, length * sizeof(char16_t));
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(m_FileName, &handle);
    if (size == 0)
        return;
    m_Block = new uint8_t[size_t(size) + 1]();
    if (!GetFileVersionInfoW(m_FileName, handle, size, m_Block))
        return;
    void* fixed = nullptr;
    UINT fixedLength = 0;
    if (!VerQueryValueA(m_Block, "\\", &fixed, &fixedLength) || fixedLength < sizeof(VS_FIXEDFILEINFO))
        return;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof(info));
    SplitVersion(info.dwFileVersionMS, info.dwFileVersionLS, m_FileVersion);
    SplitVersion(info.dwProductVersionMS, info.dwProductVersionLS, m_ProductVersion);
    QueryStringValue("CompanyName", m_CompanyName);
    QueryStringValue("FileDescription", m_FileDescription);
    QueryStringValue("ProductName", m_ProductName);
    m_Valid = true;
}

FileVersionInfo::~FileVersionInfo()
{
    delete[] m_Block;
}

void FileVersionInfo::GetFileVersion(uint16_t out[4]) const
{
    std::memcpy(out, m_FileVersion, sizeof(m_FileVersion));
}

void FileVersionInfo::GetProductVersion(uint16_t out[4]) const
{
    std::memcpy(out, m_ProductVersion, sizeof(m_ProductVersion));
}

bool FileVersionInfo::GetCompanyName(char* buffer, int bufferSize) const
{
    return CopyOut(m_Valid, m_CompanyName, buffer, bufferSize);
}

bool FileVersionInfo::GetProductName(char* buffer, int bufferSize) const
{
    return CopyOut(m_Valid, m_ProductName, buffer, bufferSize);
}

bool FileVersionInfo::GetFileDescription(char* buffer, int bufferSize) const
{
    return CopyOut(m_Valid, m_FileDescription, buffer, bufferSize);
}

bool FileVersionInfo::QueryStringValue(const char* name, char* outText) const
{
    if (m_Block == nullptr || name == nullptr || outText == nullptr)
        return false;
    outText[0] = '\0';
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_Block, "\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return false;
    uint16_t language = 0, codePage = 0;
    std::memcpy(&language, translation, 2);
    std::memcpy(&codePage, static_cast<uint8_t*>(translation) + 2, 2);
    char path[64 + kMaxText];
    std::snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    void* text = nullptr;
    if (!VerQueryValueA(m_Block, path, &text, &length))
        return false;
    CopyText(static_cast<const char*>(text), outText);
    return true;
}
