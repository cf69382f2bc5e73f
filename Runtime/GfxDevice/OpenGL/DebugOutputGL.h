#pragma once
// The driver's debug messages in the log, for both OpenGL devices: the
// legacy device's callback through GL_ARB_debug_output, and the OpenGL ES
// device's through its function table, with the call site the table
// recorded and markers of its own in the driver's stream. Synchronous
// output: the callbacks run on the thread of the failing call.

#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

class GLFunctionsGLES;

// The OpenGL ES callback's user data, one per function table: the table,
// then the GL function being called and its call site (empty when none).
struct DebugHandlerGLES
{
    GLFunctionsGLES* functions = nullptr;
    const char* function = nullptr;
    const char* file = nullptr;
    long line = 0;
};

// The call site of the GL call made while it lives.
class ScopedGLCallSite
{
public:
    ScopedGLCallSite(DebugHandlerGLES& handler, const char* function, const char* file, long line)
        : m_Handler(handler), m_Function(handler.function), m_File(handler.file), m_Line(handler.line)
    {
        handler.function = function;
        handler.file = file;
        handler.line = line;
    }
    ~ScopedGLCallSite()
    {
        m_Handler.function = m_Function;
        m_Handler.file = m_File;
        m_Handler.line = m_Line;
    }
    ScopedGLCallSite(const ScopedGLCallSite&) = delete;
    ScopedGLCallSite& operator=(const ScopedGLCallSite&) = delete;

private:
    DebugHandlerGLES& m_Handler;
    const char* m_Function;
    const char* m_File;
    long m_Line;
};

// The names printed for the debug enums; empty for other values.
const char* GetDebugSourceNameGL(GLenum source);
const char* GetDebugTypeNameGL(GLenum type);
const char* GetDebugSeverityNameGL(GLenum severity);

// Legacy: only where GL_EXTENSIONS lists "GL_ARB_debug_output".
void SetupDebugOutputGL();
void APIENTRY DebugCallbackGL(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                              const GLchar* message, const void* userData);

void SetupDebugOutputGLES(GLFunctionsGLES& functions);
void APIENTRY DebugCallbackGLES(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                const GLchar* message, const void* userData);
// Into the current table's driver stream, where the caps allow markers.
void InsertDebugMarkerGLES(const char* text);
