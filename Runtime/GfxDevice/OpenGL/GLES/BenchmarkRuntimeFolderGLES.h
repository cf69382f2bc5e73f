#pragma once
// Mesa wants a runtime folder; the OpenGL benchmarks make one of the run's
// own when none is set, and remove it at the end.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class BenchmarkRuntimeFolderGLES
{
public:
    BenchmarkRuntimeFolderGLES()
    {
        if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
            return;
        char pattern[] = "/tmp/qgl-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Folder = pattern;
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    }
    ~BenchmarkRuntimeFolderGLES()
    {
        if (m_Folder.empty())
            return;
        unsetenv("XDG_RUNTIME_DIR");
        // The run leaves its own folders in it.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

private:
    std::string m_Folder;
};
