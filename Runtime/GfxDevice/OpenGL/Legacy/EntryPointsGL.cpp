#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"

bool IsGlewInitResultUsable(unsigned result)
{
    return result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
}

bool LoadEntryPointsGL(std::string* error)
{
    // Core-profile drivers list no extensions the old way; GLEW must try
    // every entry point anyway.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit queries GL_EXTENSIONS in a way some drivers flag.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    if (IsGlewInitResultUsable(result))
        return true;
    if (error != nullptr)
        *error = reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
}
