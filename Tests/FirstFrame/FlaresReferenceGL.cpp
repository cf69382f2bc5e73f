/*
 * Draws a scene's triangles into an off-screen framebuffer through a context of its own and hands
 * the pixels back as an image. DrawFlaresReference checks the scene, brings up EGL, builds the one
 * program, uploads both textures, then sets the fixed-function state and a shader branch for each
 * draw before reading the result back. The helpers work on whatever GL context is current, so they
 * may run only after eglMakeCurrent has succeeded. Context owns the display and the context, and
 * its destructor covers the early returns too.
 */
#include "Tests/FirstFrame/FlaresReferenceGL.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstddef>

// Named, as the unity batch may hold the other references' helpers.
namespace flares_reference_gl
{
const char kVertexShader[] = R"(#version 150
uniform mat4 projection;
in vec3 position;
in vec4 color;
in vec2 uv;
out vec4 tint;
out vec2 texcoord;
void main()
{
    gl_Position = projection * vec4(position, 1.0);
    tint = color;
    texcoord = uv;
}
)";
// One program serves the four kinds of pass. The numbers tested here are the values of
// FlaresReferencePass in its declared order, 0 to 3, so reordering that enum means changing these
// branches too. In branch 2 the factor is 1 at uv (0.5, 0.5), 0.5 at (0.75, 0.5) and 0 at (1,
// 0.5); the clamp keeps the corners, where it would be negative, from subtracting light.
const char kFragmentShader[] = R"(#version 150
uniform int pass;
uniform sampler2D cookie;
uniform sampler2D flare;
in vec4 tint;
in vec2 texcoord;
out vec4 result;
void main()
{
    if (pass == 0)
        result = tint;
    else if (pass == 1)
        result = texture(cookie, texcoord);
    else if (pass == 2)
        result = tint * clamp(1.0 - 2.0 * length(texcoord - vec2(0.5)), 0.0, 1.0);
    else
        result = texture(flare, texcoord) * tint;
}
)";

// Returns false whatever happens, so a caller can store the reason and leave in one statement. A
// null error drops the message.
bool Fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

// Gives 0 on failure, which GL never hands out as a shader name, so the caller can test for it.
GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Binds to the texture unit that is active at the call and leaves the texture bound there, so the
// caller picks the unit first.
GLuint Upload(const FlaresReferenceTexture& texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The default minifying filter wants mipmaps, and only level 0 is uploaded, so without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return name;
}

// GL state outlives a draw, so every case sets the depth test, depth writes and blending itself.
// Culling and the polygon offset are reset up front: triangles show from both sides, and the
// cookie's offset does not carry into the next draw.
void SetPassState(FlaresReferencePass pass)
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    switch (pass)
    {
    case kFlaresOpaque:
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        break;
    case kFlaresCookie:
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Negative values bring the depth nearer, so a cookie lying in the plane of an opaque
        // surface passes the LEQUAL test in spite of rounding.
        glPolygonOffset(-1.0f, -1.0f);
        glEnable(GL_BLEND);
        // The result is source times destination: a cookie texel of 0.5 over 0.8 leaves 0.4, and a
        // white one changes nothing.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case kFlaresHalo:
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case kFlaresFlare:
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    }
}

// The context and everything made in it, released in reverse.
struct Context
{
    // Both members start at EGL's "none" values, so the destructor skips whatever was not reached.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    ~Context()
    {
        if (context != EGL_NO_CONTEXT)
        {
            // A context that is still current is only marked for deletion, so it is released from
            // the thread first.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
    }
};
} // namespace flares_reference_gl

bool DrawFlaresReference(const FlaresReferenceScene& scene, PictureImage& image, std::string* error)
{
    using namespace flares_reference_gl;
    if (scene.width <= 0 || scene.height <= 0 || scene.width > 8192 || scene.height > 8192)
        return Fail(error, "the picture's size is out of range");
    // glTexImage2D reads width x height x 4 bytes from a bare pointer, so a shorter vector would
    // be read past its end. A 2 x 3 texture needs exactly 24 bytes.
    for (const FlaresReferenceTexture* texture : {&scene.cookie, &scene.flare})
        if (texture->width <= 0 || texture->height <= 0 ||
            texture->pixels.size() != size_t(texture->width) * size_t(texture->height) * 4)
            return Fail(error, "a texture's pixels do not match its size");
    // Stands before the first EGL call so that each later return tears down what exists. GL
    // objects made by then go with the context.
    Context gl;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail(error, "EGL has no eglGetPlatformDisplayEXT");
    gl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gl.display == EGL_NO_DISPLAY || !eglInitialize(gl.display, nullptr, nullptr))
        return Fail(error, "EGL does not initialise");
    // Surface type 0 asks for no kind of surface. Left out, it would default to window support,
    // which a surfaceless display need not offer.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(gl.display, configAttributes, &config, 1, &count) || count < 1)
        return Fail(error, "no EGL config");
    // EGL creates OpenGL ES contexts unless told otherwise.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION_KHR,
                                        2,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
                                        EGL_NONE};
    gl.context = eglCreateContext(gl.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (gl.context == EGL_NO_CONTEXT || !eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.context))
        return Fail(error, "no OpenGL 3.2 Core context");

    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0)
        return Fail(error, "a shader does not compile");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at the link, so these come before it; they match the attribute
    // pointers set below.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "color");
    glBindAttribLocation(program, 2, "uv");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return Fail(error, "the program does not link");
    glUseProgram(program);
    // glUniform calls act on the program in use, hence after glUseProgram.
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, scene.projection);
    glUniform1i(glGetUniformLocation(program, "cookie"), 0);
    glUniform1i(glGetUniformLocation(program, "flare"), 1);
    const GLint passLocation = glGetUniformLocation(program, "pass");

    GLuint buffers[2] = {}, framebuffer = 0, vertexArray = 0, vertexBuffer = 0;
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scene.width, scene.height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scene.width, scene.height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail(error, "the framebuffer is incomplete");

    glActiveTexture(GL_TEXTURE0);
    const GLuint cookie = Upload(scene.cookie);
    glActiveTexture(GL_TEXTURE1);
    const GLuint flare = Upload(scene.flare);

    glGenVertexArrays(1, &vertexArray);
    // The core profile has no default vertex array, and the attribute pointers are recorded in the
    // bound one.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const GLsizei stride = sizeof(FlaresReferenceVertex);
    // The pointer remembers the buffer bound now. The draws later refill that same buffer, so the
    // layout is set once.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(FlaresReferenceVertex, position)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(FlaresReferenceVertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(FlaresReferenceVertex, uv)));
    for (GLuint i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);

    glViewport(0, 0, scene.width, scene.height);
    // glClear obeys the depth mask.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClearColor(scene.background[0], scene.background[1], scene.background[2], scene.background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The order matters: multiplying and then adding light differs from adding and then
    // multiplying.
    for (const FlaresReferenceDraw& draw : scene.draws)
    {
        if (draw.triangles.empty())
            continue;
        SetPassState(draw.pass);
        glUniform1i(passLocation, GLint(draw.pass));
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(draw.triangles.size() * sizeof(FlaresReferenceVertex)),
                     draw.triangles.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(draw.triangles.size()));
    }
    glFinish();

    // The image is untouched by every failure before this point.
    image.width = scene.width;
    image.height = scene.height;
    image.pixels.resize(size_t(scene.width) * size_t(scene.height) * 4);
    std::vector<uint8_t> rows(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, scene.width, scene.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t rowBytes = size_t(scene.width) * 4;
    // GL returns the bottom row first and the image wants the top row first. At height 480, row 0
    // is copied from row 479.
    for (int y = 0; y < scene.height; ++y)
        std::copy_n(rows.data() + size_t(scene.height - 1 - y) * rowBytes, rowBytes,
                    image.pixels.data() + size_t(y) * rowBytes);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(1, &cookie);
    glDeleteTextures(1, &flare);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, buffers);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // GL keeps an error until it is asked for, so this one check covers the calls above. The image
    // is already filled when it fails.
    return glGetError() == GL_NO_ERROR || Fail(error, "OpenGL reported an error");
}
