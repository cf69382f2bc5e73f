/*
 * Tries WGL first because it finds extension and newer functions, while the OpenGL 1.1 ones come
 * from the DLL's exports.
 */
#include "Runtime/GfxDevice/OpenGL/GLProcAddress.h"

#include "Compat/WGL/WGL.h"
#include "Compat/Win32/Win32Module.h"

void* GetGLProcAddress(const char* name)
{
    if (PROC entry = wglGetProcAddress(name))
        return reinterpret_cast<void*>(entry);
    HMODULE openGL = GetModuleHandleA("OpenGL32.dll");
    return openGL ? GetProcAddress(openGL, name) : nullptr;
}
