#pragma once
// A fresh temporary folder for one test, with the file system created and its
// current directory pointed there; removed again (with "rm -r" semantics
// that never follow links) when the test ends. Test code only.

#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TestFolder
{
public:
    TestFolder()
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        char pattern[] = "/tmp/quelt-files-XXXXXX";
        m_Path = mkdtemp(pattern);
        m_PreviousDirectory = GetFileSystem()->SetCurrentDirectory(m_Path.c_str()).c_str();
    }
    ~TestFolder()
    {
        GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
        nftw(m_Path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    static std::string ReadText(const std::string& path)
    {
        std::string text;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            return "<missing>";
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        fclose(f);
        return text;
    }
    static bool Present(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

private:
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        chmod(path, 0700);
        remove(path);
        return 0;
    }
    std::string m_Path;
    std::string m_PreviousDirectory;
};
