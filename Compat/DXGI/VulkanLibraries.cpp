/*
 * Opens the shared libraries on first use and hands out their functions by name. std::call_once
 * runs OpenLibraries a single time, which either fills gHandles and sets gLoaded, or leaves the
 * handles null and the reason in gError. That outcome stands for the rest of the process: a failed
 * attempt is not repeated.
 */
#include "Compat/DXGI/VulkanLibraries.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace
{
// Indexed by VulkanLibrary, like gHandles, so the order must follow the enum.
const char* const kLibraryNames[kVulkanLibraryCount] = {"libvulkan.so.1", "libvkd3d.so.1", "libvkd3d-utils.so.1"};

std::once_flag gOnce;
void* gHandles[kVulkanLibraryCount] = {};
bool gLoaded = false;
std::string gError;

void OpenLibraries()
{
    for (int i = 0; i < kVulkanLibraryCount; ++i)
    {
        // Bound at once: a library that loads but lacks a symbol fails here,
        // not at its first call.
        gHandles[i] = dlopen(kLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
        if (gHandles[i] == nullptr)
        {
            const char* why = dlerror();
            gError =
                std::string("could not load ") + kLibraryNames[i] + ": " + (why != nullptr ? why : "unknown error");
            std::fprintf(stderr, "%s\n", gError.c_str());
            std::fflush(stderr);
            // Leaves nothing half open: a failure at i = 2 closes handles 0 and 1.
            for (int j = 0; j < i; ++j)
            {
                dlclose(gHandles[j]);
                gHandles[j] = nullptr;
            }
            return;
        }
    }
    gLoaded = true;
}
} // namespace

bool LoadVulkanLibraries()
{
    std::call_once(gOnce, OpenLibraries);
    return gLoaded;
}

const char* VulkanLibrariesError()
{
    // Makes the first attempt itself if nobody has yet.
    LoadVulkanLibraries();
    return gError.c_str();
}

void* VulkanLibrarySymbol(VulkanLibrary library, const char* name)
{
    if (!LoadVulkanLibraries())
    {
        std::fprintf(stderr, "%s called without its library (%s)\n", name, gError.c_str());
        std::abort();
    }
    void* symbol = dlsym(gHandles[library], name);
    if (symbol == nullptr)
    {
        std::fprintf(stderr, "%s is not in %s\n", name, kLibraryNames[library]);
        std::abort();
    }
    return symbol;
}
