#pragma once
// The version resource of one executable or library file: its file and
// product versions and three of its strings. Built on the stack for one
// file; it never fails, IsValid tells whether the resource was read. Any
// thread.

#include <cstdint>

class FileVersionInfo
{
public:
    static constexpr int kMaxText = 1039;

    // fileName: UTF-16, may be null or empty.
    explicit FileVersionInfo(const char16_t* fileName);
    ~FileVersionInfo();
    FileVersionInfo(const FileVersionInfo&) = delete;
    FileVersionInfo& operator=(const FileVersionInfo&) = delete;

    bool IsValid() const { return m_Valid; }
    // Major, minor, build, revision; zeros when not valid.
    void GetFileVersion(uint16_t out[4]) const;
    void GetProductVersion(uint16_t out[4]) const;
    // Zero the whole buffer, then copy at most size - 2 characters and the
    // terminator; false (the buffer zeroed) when it is null or not valid.
    bool GetCompanyName(char* buffer, int bufferSize) const;
    bool GetProductName(char* buffer, int bufferSize) const;
    bool GetFileDescription(char* buffer, int bufferSize) const;
    // One string of the first translation, at most kMaxText bytes.
    bool QueryStringValue(const char* name, char* outText) const;
    const char16_t* GetFileName() const { return m_FileName; }

private:
    uint8_t* m_Block = nullptr;
    uint16_t m_FileVersion[4] = {0, 0, 0, 0};
    uint16_t m_ProductVersion[4] = {0, 0, 0, 0};
    char16_t m_FileName[kMaxText + 1] = {};
    char m_CompanyName[kMaxText + 1] = {};
    char m_ProductName[kMaxText + 1] = {};
    char m_FileDescription[kMaxText + 1] = {};
    bool m_Valid = false;
};
