#pragma once
// A registry folder of its own for one test, inside a fresh temporary
// folder, removed (never following links) when the test ends; and small
// helpers to look at what the registry keeps on disk. Test code only.

#include "Compat/Win32/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>

class TestRegistryFolder
{
public:
    TestRegistryFolder()
    {
        char pattern[] = "/tmp/quelt-registry-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Parent = pattern;
        m_Path = m_Parent + "/registry";
        SetRegistryFolder(m_Path.c_str());
    }
    ~TestRegistryFolder()
    {
        SetRegistryFolder(nullptr);
        if (!m_Parent.empty())
            nftw(m_Parent.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TestRegistryFolder(const TestRegistryFolder&) = delete;
    TestRegistryFolder& operator=(const TestRegistryFolder&) = delete;

    // The registry folder, and the temporary folder around it.
    const std::string& Path() const { return m_Path; }
    const std::string& Parent() const { return m_Parent; }

    // Every entry below `folder`, as paths relative to it, sorted; folders
    // end in "/", links in "@".
    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> out;
        Collect(folder, "", out);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The value files below `folder`, with their full paths.
    static std::vector<std::string> ValueFiles(const std::string& folder)
    {
        std::vector<std::string> out;
        for (const std::string& entry : Entries(folder))
            if (entry.size() > 6 && entry.compare(entry.size() - 6, 6, ".value") == 0)
                out.push_back(folder + "/" + entry);
        return out;
    }

private:
    static void Collect(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
    {
        DIR* dir = opendir((folder + "/" + prefix).c_str());
        if (dir == nullptr)
            return;
        while (struct dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string relative = prefix + name;
            struct stat st;
            if (lstat((folder + "/" + relative).c_str(), &st) != 0)
                continue;
            if (S_ISLNK(st.st_mode))
                out.push_back(relative + "@");
            else if (S_ISDIR(st.st_mode))
            {
                out.push_back(relative + "/");
                Collect(folder, relative + "/", out);
            }
            else
                out.push_back(relative);
        }
        closedir(dir);
    }
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        remove(path);
        return 0;
    }
    std::string m_Parent;
    std::string m_Path;
};
