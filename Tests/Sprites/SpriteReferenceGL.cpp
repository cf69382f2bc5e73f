/*
 * Renders one scene of textured triangles without a window and hands back its pixels. Control runs
 * straight down DrawSpriteReference: EGL display and context, shader program, framebuffer,
 * texture, vertices, one draw, then read-back. Each stage relies on state the earlier ones left
 * bound in the current context, so their order matters. A failed check leaves through Fail, while
 * the Context object tears EGL down on any return.
 */
#include "Tests/Sprites/SpriteReferenceGL.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstddef>
#include <algorithm>

namespace
{
// Positions arrive already in clip space, so no matrix is applied; z is 0 and w is 1.
const char kVertexShader[] = R"(#version 150
in vec2 position;
in vec2 uv;
in vec4 color;
out vec2 texcoord;
out vec4 tint;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    texcoord = uv;
    tint = color;
}
)";
// The tint scales the texel's alpha as well as its colour, and the blend stage then uses that
// product. A white tint leaves the texel as it is.
const char kFragmentShader[] = R"(#version 150
in vec2 texcoord;
in vec4 tint;
uniform sampler2D sheet;
out vec4 color;
void main()
{
    color = texture(sheet, texcoord) * tint;
}
)";

// Returns false in every case so that a caller can report and leave in one statement; a null error
// just drops the message.
bool Fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

// Returns 0 on failure, which GL never uses as a shader name, so callers can test for it.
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

// The context and everything made in it, released in reverse.
struct Context
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    ~Context()
    {
        // The context is unbound first because EGL puts off destroying one that is still current.
        // The display goes last, since both calls need it.
        if (context != EGL_NO_CONTEXT)
        {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
    }
};
} // namespace

bool DrawSpriteReference(const SpriteReferenceScene& scene, PictureImage& image, std::string* error)
{
    // Declared before any GL object exists: the early returns below delete none of them, and they
    // go with this unshared context.
    Context gl;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail(error, "EGL has no eglGetPlatformDisplayEXT");
    gl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gl.display == EGL_NO_DISPLAY || !eglInitialize(gl.display, nullptr, nullptr))
        return Fail(error, "EGL does not initialise");
    // The surface type defaults to the window bit; 0 lifts that demand, as no surface is ever
    // created.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(gl.display, configAttributes, &config, 1, &count) || count < 1)
        return Fail(error, "no EGL config");
    // Must precede eglCreateContext, which creates a context for the currently bound API, OpenGL
    // ES by default.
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
    // Attribute locations take effect only at link time, so these come before glLinkProgram and
    // match the indices used for the vertex pointers.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "uv");
    glBindAttribLocation(program, 2, "color");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return Fail(error, "the program does not link");
    glUseProgram(program);
    // Sets the program in use, hence after glUseProgram; 0 is the texture unit active by default,
    // where the sheet is bound.
    glUniform1i(glGetUniformLocation(program, "sheet"), 0);

    GLuint colorBuffer = 0, framebuffer = 0, texture = 0, vertexArray = 0, vertexBuffer = 0;
    glGenRenderbuffers(1, &colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scene.width, scene.height);
    glGenFramebuffers(1, &framebuffer);
    // With no EGL surface there is no default framebuffer to draw to, so this one stays bound
    // through the draw and the read-back.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail(error, "the framebuffer is incomplete");

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene.textureWidth, scene.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 scene.texture.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenVertexArrays(1, &vertexArray);
    // The core profile needs a bound vertex array object to hold the attribute setup.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.triangles.size() * sizeof(SpriteReferenceVertex)),
                 scene.triangles.data(), GL_STATIC_DRAW);
    // With 4-byte floats and no padding, a vertex takes 32 bytes: clip at 0, uv at 8, color at 16.
    const GLsizei stride = sizeof(SpriteReferenceVertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(SpriteReferenceVertex, clip)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(SpriteReferenceVertex, uv)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(SpriteReferenceVertex, color)));
    for (GLuint i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);

    glViewport(0, 0, scene.width, scene.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The same factors apply to alpha: a source alpha of 0.5 over an opaque background stores 0.5
    // * 0.5 + 1 * 0.5 = 0.75.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(scene.background[0], scene.background[1], scene.background[2], scene.background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(scene.triangles.size()));
    glFinish();

    image.width = scene.width;
    image.height = scene.height;
    // Widened before multiplying so the product is not computed in int; 320 by 240 gives 307200
    // bytes.
    image.pixels.resize(size_t(scene.width) * size_t(scene.height) * 4);
    std::vector<uint8_t> rows(image.pixels.size());
    glReadPixels(0, 0, scene.width, scene.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t rowBytes = size_t(scene.width) * 4;
    // GL returns the bottom row first, so the rows are reversed: at height 240, output row 0 comes
    // from row 239.
    for (int y = 0; y < scene.height; ++y)
        std::copy_n(rows.data() + size_t(scene.height - 1 - y) * rowBytes, rowBytes,
                    image.pixels.data() + size_t(y) * rowBytes);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colorBuffer);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // GL keeps an error flag until it is read, so this one query also catches errors from earlier
    // calls. The image is already filled by then, even when the result is false.
    return glGetError() == GL_NO_ERROR || Fail(error, "OpenGL reported an error");
}
