/*
 * Sends the driver's debug messages to the console log, with one set-up function and one callback
 * for each of two devices. Set-up checks that the driver offers the interface, asks for
 * synchronous output and installs the callback; from then on the driver calls it for messages that
 * pass the filters. Both callbacks turn enum values into words through the same three name
 * functions. The table-based path also shares a DebugHandlerGLES with the driver, from which its
 * callback reads the call site, and it can drop one noisy message. Markers go the other way, from
 * the engine into the driver's stream.
 */
#include "Runtime/GfxDevice/OpenGL/DebugOutputGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLProcAddress.h"

#include <cstring>

namespace
{
// The message the driver raises about clearing a render target before it
// is otherwise used; it says nothing the engine can act on.
const GLuint kClearPerformanceMessage = 131222;

// Reads text[0], so text must not be null; the name functions meet this by returning "" for values
// they don't know.
const char* OrNull(const char* text)
{
    return text[0] != '\0' ? text : nullptr;
}
} // namespace

const char* GetDebugSourceNameGL(GLenum source)
{
    switch (source)
    {
    case GL_DEBUG_SOURCE_API:
        return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
        return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER:
        return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY:
        return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION:
        return "Application";
    case GL_DEBUG_SOURCE_OTHER:
        return "Other";
    default:
        return "";
    }
}

const char* GetDebugTypeNameGL(GLenum type)
{
    switch (type)
    {
    case GL_DEBUG_TYPE_ERROR:
        return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
        return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
        return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY:
        return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE:
        return "performance";
    case GL_DEBUG_TYPE_OTHER:
        return "message";
    case GL_DEBUG_TYPE_MARKER:
        return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP:
        return "push group";
    case GL_DEBUG_TYPE_POP_GROUP:
        return "pop group";
    default:
        return "";
    }
}

const char* GetDebugSeverityNameGL(GLenum severity)
{
    switch (severity)
    {
    case GL_DEBUG_SEVERITY_HIGH:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW:
        return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "notification";
    default:
        return "";
    }
}

void SetupDebugOutputGL()
{
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(GetGLProcAddress("glGetString"));
    // On a core profile context glGetString gives null for GL_EXTENSIONS, since the list is read
    // by index there, and the function then ends without a callback.
    const GLubyte* extensions = getString ? getString(GL_EXTENSIONS) : nullptr;
    if (extensions == nullptr ||
        std::strstr(reinterpret_cast<const char*>(extensions), "GL_ARB_debug_output") == nullptr)
        return;
    auto enable = reinterpret_cast<PFNGLENABLEPROC>(GetGLProcAddress("glEnable"));
    auto control = reinterpret_cast<PFNGLDEBUGMESSAGECONTROLARBPROC>(GetGLProcAddress("glDebugMessageControlARB"));
    auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKARBPROC>(GetGLProcAddress("glDebugMessageCallbackARB"));
    if (enable == nullptr || control == nullptr || callback == nullptr)
        return;
    // Makes the driver call back before the GL call that caused the message returns, so the call
    // stack in the callback leads to that call.
    enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Three GL_DONT_CARE values with a count of 0 select every message, so the driver's own
    // defaults no longer matter.
    control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    callback(&DebugCallbackGL, nullptr);
}

void APIENTRY DebugCallbackGL(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                              const void*)
{
    // The id is printed as a signed number: values above 0x7FFFFFFF come out negative.
    printf_console("GLDebug: %s: %s(%s) %d: %s\n", GetDebugSourceNameGL(source), GetDebugTypeNameGL(type),
                   GetDebugSeverityNameGL(severity), int(id), message ? message : "");
}

void SetupDebugOutputGLES(GLFunctionsGLES& functions)
{
    const GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    if (functions.glDebugMessageCallback == nullptr || functions.glDebugMessageControl == nullptr)
        return;
    // GL_DEBUG_OUTPUT belongs to the KHR interface; GL_ARB_debug_output has no such switch, and
    // enabling it there would raise a GL error.
    if (caps.hasDebugKHR)
        functions.Enable(kGLCapDebugOutput);
    functions.Enable(kGLCapDebugOutputSynchronous);
    DebugHandlerGLES& handler = functions.GetDebugHandler();
    // Reset before the driver gets the address, so that no call site from an earlier set-up is
    // printed. The driver keeps this address: the handler must stay in place for as long as the
    // callback is installed.
    handler = DebugHandlerGLES();
    handler.functions = &functions;
    functions.glDebugMessageCallback(&DebugCallbackGLES, &handler);
    // A later filter overrides an earlier one, so everything is turned on first and the exceptions
    // follow; in the other order they would be undone.
    functions.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    functions.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    // Notification severity and the push and pop group types come with the KHR interface, so these
    // filters would be invalid without it.
    if (caps.hasDebugKHR)
    {
        functions.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                                        GL_FALSE);
        functions.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0,
                                        nullptr, GL_FALSE);
        functions.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0,
                                        nullptr, GL_FALSE);
    }
}

void APIENTRY DebugCallbackGLES(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                                const void* userData)
{
    const DebugHandlerGLES* handler = static_cast<const DebugHandlerGLES*>(userData);
    // Falls back to an empty string because strcmp and the %s below both need a real one.
    const char* function = handler && handler->function ? handler->function : "";
    if (id == kClearPerformanceMessage && GetGraphicsCaps().gl.ignoreClearMessage131222 &&
        std::strcmp(function, "glClear") == 0)
        return;
    // Names outside the table pass no text.
    const char* sourceName = OrNull(GetDebugSourceNameGL(source));
    const char* typeName = OrNull(GetDebugTypeNameGL(type));
    const char* severityName = OrNull(GetDebugSeverityNameGL(severity));
    // Without a call site the tail of the line reads "(:0, )".
    printf_console("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", sourceName ? sourceName : "",
                   typeName ? typeName : "", severityName ? severityName : "", int(id), message ? message : "",
                   handler && handler->file ? handler->file : "", handler ? handler->line : 0L, function);
}

void InsertDebugMarkerGLES(const char* text)
{
    GLFunctionsGLES* functions = gCurrentGLFunctions;
    const GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    if (functions == nullptr || !caps.hasDebugMarker || functions->glDebugMessageInsert == nullptr)
        return;
    // The severity follows the filters of SetupDebugOutputGLES: type other is muted at low, and at
    // notification with KHR, so markers don't come back into the log. Length -1 means that text
    // ends at its null character.
    functions->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                    caps.hasDebugKHR ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW, -1,
                                    text);
}
