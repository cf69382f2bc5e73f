// Preloaded into every process of the address-sanitized test run: a GL driver
// (or a Vulkan driver or layer, which vkd3d's loader opens) that is loaded
// stays mapped until the process ends. Mesa's drivers keep
// blocks in their own statics (the CPU's cache layout, the heap for the code
// they generate) and never free them; unmapped by eglTerminate, those blocks
// look lost to the leak check at exit, which cannot even name their library.
// Built without the sanitizers: the shells and X servers of the run load it
// too.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* file, int mode)
{
    static void* (*next)(const char*, int);
    if (next == NULL)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    const size_t length = file ? strlen(file) : 0;
    const char* base = file ? strrchr(file, '/') : NULL;
    base = base ? base + 1 : file;
    if ((length > 7 && strcmp(file + length - 7, "_dri.so") == 0) ||
        (base && (strncmp(base, "libvulkan_", 10) == 0 || strncmp(base, "libVkLayer_", 11) == 0)))
        mode |= RTLD_NODELETE;
    return next(file, mode);
}
