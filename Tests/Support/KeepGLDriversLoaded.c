// Preloaded into every process of the address-sanitized test run: a GL driver
// that is loaded stays mapped until the process ends. Mesa's drivers keep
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
    if (length > 7 && strcmp(file + length - 7, "_dri.so") == 0)
        mode |= RTLD_NODELETE;
    return next(file, mode);
}
