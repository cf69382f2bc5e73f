#pragma once
// The test plug-ins' shared call log, read through the recorder library's
// exports, and folders to copy the plug-ins into. Test code only.
//
// Copies live in one folder per process that is removed only when the
// process ends: the system loader knows a loaded library by its file, and a
// new copy must not land on the file of a deleted one that is still loaded.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

class PluginRecorder
{
public:
    PluginRecorder()
    {
        m_Library = dlopen(QUELT_TEST_PLUGIN_RECORDER, RTLD_NOW);
        if (m_Library == nullptr)
            return;
        m_Read = reinterpret_cast<ReadFunc>(dlsym(m_Library, "PluginRecorderRead"));
        m_Clear = reinterpret_cast<ClearFunc>(dlsym(m_Library, "PluginRecorderClear"));
        m_Record = reinterpret_cast<RecordFunc>(dlsym(m_Library, "PluginRecord"));
    }
    ~PluginRecorder()
    {
        if (m_Library)
            dlclose(m_Library);
    }
    PluginRecorder(const PluginRecorder&) = delete;
    PluginRecorder& operator=(const PluginRecorder&) = delete;

    bool IsReady() const { return m_Read && m_Clear && m_Record; }

    std::vector<std::string> Lines() const
    {
        std::vector<char> text(64 * 1024 + 1);
        m_Read(text.data(), text.size());
        std::vector<std::string> lines;
        std::istringstream in(text.data());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void Clear() { m_Clear(); }
    // Lets a test put its own calls between the plug-ins'.
    void Record(const std::string& line) { m_Record("%s", line.c_str()); }

private:
    typedef size_t (*ReadFunc)(char*, size_t);
    typedef void (*ClearFunc)();
    typedef void (*RecordFunc)(const char*, ...);
    void* m_Library = nullptr;
    ReadFunc m_Read = nullptr;
    ClearFunc m_Clear = nullptr;
    RecordFunc m_Record = nullptr;
};

// "%p" as the plug-ins print it.
inline std::string PluginPointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

class PluginTestFolder
{
public:
    // A fresh folder of its own below the process's.
    PluginTestFolder()
    {
        static int counter = 0;
        m_Path = std::string(ProcessFolder()) + "/" + std::to_string(++counter);
        mkdir(m_Path.c_str(), 0755);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

    void MakeFolder(const std::string& relative) const { mkdir((m_Path + "/" + relative).c_str(), 0755); }
    void Copy(const char* source, const std::string& relative) const
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(m_Path + "/" + relative, std::ios::binary);
        out << in.rdbuf();
    }
    void WriteText(const std::string& relative, const std::string& text) const
    {
        std::ofstream(m_Path + "/" + relative, std::ios::binary) << text;
    }

private:
    // Made on first use; plain storage, so that it outlives the exit handler.
    static const char* ProcessFolder()
    {
        static char folder[32] = "";
        if (folder[0] == 0)
        {
            char pattern[] = "/tmp/quelt-plugins-XXXXXX";
            if (mkdtemp(pattern) == nullptr)
            {
                ADD_FAILURE() << "no temporary folder for the plug-ins";
                return "/nonexistent";
            }
            std::snprintf(folder, sizeof(folder), "%s", pattern);
            std::atexit(&RemoveProcessFolder);
        }
        return folder;
    }
    static int RemoveOne(const char* path, const struct stat*, int, FTW*) { return std::remove(path); }
    static void RemoveProcessFolder() { nftw(ProcessFolder(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }

    std::string m_Path;
};
