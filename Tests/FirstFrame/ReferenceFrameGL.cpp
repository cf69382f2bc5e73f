/*
 * Draws the demo scene with bare OpenGL, apart from the engine's renderer, as the picture that the
 * player's frames are measured against. Create opens an EGL context for a window, a pbuffer or no
 * surface at all, then uploads the scene and sets the fixed state once. The draw methods rely on
 * that state staying bound and on the context staying current on the calling thread. ReadFrame
 * copies the result out with the top row first, and RenderDemoReferenceImage runs the whole path
 * offscreen for one image. State owns the handles and frees them, also after a setup that stopped
 * halfway.
 */
#include "Tests/FirstFrame/ReferenceFrameGL.h"

// Must come before the GL header, which declares the functions themselves, not just their pointer
// types, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <X11/Xlib.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// The lit shader's forward base formula: albedo times (ambient + light
// colour times the clamped cosine), lit per vertex. Per object, as the
// engine's shader: the clip-space matrix and the object-to-world matrix.
const char kVertexShader[] = R"(#version 150
in vec3 position;
in vec3 normal;
in vec2 uv;
uniform mat4 objectToClip;
uniform mat4 objectToWorld;
uniform vec3 towardsLight;
uniform vec3 lightColor;
uniform vec3 ambient;
out vec2 texcoord;
out vec3 light;
void main()
{
    gl_Position = objectToClip * vec4(position, 1.0);
    vec3 n = normalize((objectToWorld * vec4(normal, 0.0)).xyz);
    light = ambient + lightColor * max(dot(n, towardsLight), 0.0);
    texcoord = uv;
}
)";
// The light scales the colour alone. The texture is uploaded without alpha and so samples as 1,
// which leaves the tint's alpha as the output's.
const char kFragmentShader[] = R"(#version 150
in vec2 texcoord;
in vec3 light;
uniform sampler2D albedo;
uniform vec4 tint;
out vec4 color;
void main()
{
    vec4 a = texture(albedo, texcoord) * tint;
    color = vec4(a.rgb * light, a.a);
}
)";

// Returns false whatever happens, so that a failing step can report and leave in one statement. A
// null error pointer just drops the message.
bool Fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

// Returns 0, which is never a valid shader name, when compiling fails; the shader is deleted by
// then and the log, cut to 1023 characters, is in the error. Otherwise the caller has to delete
// the shader.
GLuint CompileShader(GLenum stage, const char* source, std::string* error)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        Fail(error, std::string("shader does not compile: ") + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// Each handle starts at its "none" value, so the destructor can tell what was made and run after
// any step of the setup.
struct ReferenceFrameGL::State
{
    Target target = Target::kOffscreen;
    int width = 0;
    int height = 0;
    size_t indexCount = 0;
    std::array<float, 4> background{};

    // The X11 members are set for a window target alone; PumpWindow takes a null x11 to mean that
    // there are no events to read.
    Display* x11 = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;

    // Kept after the upload because DrawCubes derives each cube's clip matrix from it. The
    // matrices are column by column, as GL takes them: elements 12 to 14 hold the translation.
    ReferenceMatrix viewProjection{};
    GLint objectToClip = -1, objectToWorld = -1;
    GLuint program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, texture = 0;
    GLuint framebuffer = 0, colorBuffer = 0, depthBuffer = 0;

    bool CreateContext(std::string* error);
    bool CreateObjects(const DemoReferenceScene& scene, std::string* error);
    ~State();
};

// The steps depend on each other: display, config, context, then the surface from the same config,
// and only then can the context become current. A failure returns at once and leaves what was made
// to the destructor.
bool ReferenceFrameGL::State::CreateContext(std::string* error)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // An extension's function has to be looked up at run time, and the lookup may come back null.
    if (getPlatformDisplay == nullptr)
        return Fail(error, "EGL has no eglGetPlatformDisplayEXT");
    if (target == Target::kWindow)
    {
        x11 = XOpenDisplay(nullptr);
        if (x11 == nullptr)
            return Fail(error, "no X display");
        display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr);
    }
    else
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return Fail(error, "EGL does not initialise");

    // Offscreen asks for no surface type at all. The attribute can't simply be left out, as EGL
    // would then look for configs that support windows.
    const EGLint surfaceType = target == Target::kWindow    ? EGL_WINDOW_BIT
                               : target == Target::kPbuffer ? EGL_PBUFFER_BIT
                                                            : 0;
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE,    surfaceType,    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call succeeds even when no config fits, so the count has to be checked as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return Fail(error, "no EGL config for the target");
    // Must come before the context is made: EGL creates contexts for the bound API, which is
    // OpenGL ES until told otherwise.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION_KHR,
                                        2,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
                                        EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return Fail(error, "no OpenGL 3.2 Core context");

    if (target == Target::kWindow)
    {
        const int screen = DefaultScreen(x11);
        window = XCreateSimpleWindow(x11, RootWindow(x11, screen), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XStoreName(x11, window, "Reference frame");
        deleteWindow = XInternAtom(x11, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(x11, window, &deleteWindow, 1);
        // Selected before the window is mapped; otherwise the MapNotify that the loop below waits
        // for would not be delivered and it would block.
        XSelectInput(x11, window, StructureNotifyMask);
        XMapWindow(x11, window);
        for (XEvent event;;)
        {
            XNextEvent(x11, &event);
            if (event.type == MapNotify)
                break;
        }
        // The platform variant takes a pointer to the X window, not its value. If the function is
        // missing, the surface stays EGL_NO_SURFACE and the check below reports it.
        auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
            eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        if (createWindowSurface != nullptr)
            surface = createWindowSurface(display, config, &window, nullptr);
    }
    else if (target == Target::kPbuffer)
    {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    }
    if (target != Target::kOffscreen && surface == EGL_NO_SURFACE)
        return Fail(error, "no EGL surface for the target");
    // For the offscreen target the surface is still EGL_NO_SURFACE, so this needs a driver that
    // lets a context be current without one; drawing then goes to the framebuffer made in
    // CreateObjects.
    if (!eglMakeCurrent(display, surface, surface, context))
        return Fail(error, "the context does not become current");
    // No vertical sync: a frame is as fast as it draws.
    if (surface != EGL_NO_SURFACE)
        eglSwapInterval(display, 0);
    return true;
}

// Needs the context current. Everything it binds stays bound, since the draw methods bind nothing
// themselves.
bool ReferenceFrameGL::State::CreateObjects(const DemoReferenceScene& scene, std::string* error)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    // The fragment shader is compiled only after the vertex shader succeeded, so one test covers
    // both failures and the error keeps the first message. Deleting shader 0 is ignored by GL.
    const GLuint fragment = vertex != 0 ? CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, error) : 0;
    if (fragment == 0)
    {
        glDeleteShader(vertex);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at the next link, so they are bound before it. The numbers 0, 1 and 2
    // must agree with the attribute pointers set below.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "normal");
    glBindAttribLocation(program, 2, "uv");
    glLinkProgram(program);
    // An attached shader is only marked here and goes away together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return Fail(error, "the program does not link");

    // The uniform calls below write to the program in use, so this has to come first.
    glUseProgram(program);
    viewProjection = DemoViewProjection(scene, float(width) / float(height));
    objectToClip = glGetUniformLocation(program, "objectToClip");
    objectToWorld = glGetUniformLocation(program, "objectToWorld");
    const ReferenceMatrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With the identity beside it this places the mesh where its vertices say. DrawFrame sets no
    // matrices itself: it draws with these until DrawCubes replaces them.
    glUniformMatrix4fv(objectToClip, 1, GL_FALSE, viewProjection.data());
    glUniformMatrix4fv(objectToWorld, 1, GL_FALSE, identity.data());
    glUniform3fv(glGetUniformLocation(program, "towardsLight"), 1, scene.towardsLight.data());
    glUniform3fv(glGetUniformLocation(program, "lightColor"), 1, scene.lightColor.data());
    glUniform3fv(glGetUniformLocation(program, "ambient"), 1, scene.ambient.data());
    glUniform4fv(glGetUniformLocation(program, "tint"), 1, scene.tint.data());
    glUniform1i(glGetUniformLocation(program, "albedo"), 0);

    glGenVertexArrays(1, &vertexArray);
    // The vertex array records the attribute pointers and the index buffer bound after this, so it
    // must be bound before them.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.vertices.size() * sizeof(ReferenceVertex)), scene.vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(ReferenceVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ReferenceVertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ReferenceVertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ReferenceVertex, uv)));
    for (GLuint i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * sizeof(uint32_t)), scene.indices.data(),
                 GL_STATIC_DRAW);
    indexCount = scene.indices.size();

    // Bilinear with its mip chain and repeat wrapping: a texture's defaults.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The rows are packed RGB: a level 2 pixels wide has 6 bytes a row, where GL's default
    // alignment of 4 would step 8 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t level = 0; level < scene.textureLevels.size(); ++level)
    {
        // Each level halves both sides, and neither falls below 1: 8 x 2 goes to 4 x 1, 2 x 1 and
        // 1 x 1.
        const GLsizei w = std::max(scene.textureWidth >> level, 1), h = std::max(scene.textureHeight >> level, 1);
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     scene.textureLevels[level].data());
    }
    // Tells GL where the chain ends. Without it a chain that stops before 1 x 1 would leave the
    // texture incomplete, and it would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(scene.textureLevels.size()) - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The player samples without anisotropy where the driver's anisotropic
    // footprints are unbounded (Mesa's software rasteriser); so does this.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (scene.textureAnisotropy > 1 && !IsAnisotropicFootprintUnbounded(renderer != nullptr ? renderer : ""))
    {
        // Core in 4.6, the same value as the extension's before; a context
        // without either leaves the filter as it is.
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, float(scene.textureAnisotropy));
        // Where the filter is unknown the call above raises an error; reading it here keeps the
        // check at the end of the setup from failing for it.
        glGetError();
    }

    if (target == Target::kOffscreen)
    {
        // Stands in for the missing surface: colour and depth of the target's size. The
        // framebuffer stays bound, so both the draws and ReadFrame use it.
        glGenRenderbuffers(1, &colorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Fail(error, "the framebuffer is incomplete");
    }
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW); // the engine's winding: clockwise faces the viewer
    background = scene.background;
    // GL holds an error until it is read, so this one check covers the calls above that have no
    // check of their own.
    return glGetError() == GL_NO_ERROR || Fail(error, "a GL call failed while setting up");
}

ReferenceFrameGL::State::~State()
{
    // GL objects can be deleted only with their context current. Names still at 0 are ignored by
    // the delete calls, so a half-finished setup needs no special case.
    if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context))
    {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteBuffers(1, &indexBuffer);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colorBuffer);
        glDeleteRenderbuffers(1, &depthBuffer);
        // Released first, because a context that is still current would only be marked for
        // deletion by the destroy call below.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    // The order runs from the dependent to what it depends on: the surface before its window, and
    // the window before the X connection.
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    // The display is not terminated: EGL hands every caller of this platform
    // the same one, and the engine's contexts may live on it.
    if (window != 0)
        XDestroyWindow(x11, window);
    if (x11 != nullptr)
        XCloseDisplay(x11);
}

// Both are defined here and not in the header because deleting the State needs its full
// definition.
ReferenceFrameGL::ReferenceFrameGL() = default;
ReferenceFrameGL::~ReferenceFrameGL() = default;

bool ReferenceFrameGL::Create(const DemoReferenceScene& scene, Target target, int width, int height, std::string* error)
{
    m_State = std::make_unique<State>();
    m_State->target = target;
    m_State->width = width;
    m_State->height = height;
    if (width < 1 || height < 1 || width > 8192 || height > 8192)
        return Fail(error, "no target of that size");
    // Objects need the current context, so the order is fixed and the second step is skipped when
    // the first fails. Resetting the State runs its destructor, which frees whatever the failed
    // setup had made.
    if (!m_State->CreateContext(error) || !m_State->CreateObjects(scene, error))
    {
        m_State.reset();
        return false;
    }
    return true;
}

// Needs a successful Create, and the context current on this thread. The clear writes the depth
// buffer as well, so frames do not hide one another.
void ReferenceFrameGL::DrawFrame()
{
    State& s = *m_State;
    const std::array<float, 4>& b = s.background;
    glClearColor(b[0], b[1], b[2], b[3]);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // With an index buffer bound the last argument is an offset into it, so null means from its
    // start.
    glDrawElements(GL_TRIANGLES, GLsizei(s.indexCount), GL_UNSIGNED_INT, nullptr);
    if (s.surface != EGL_NO_SURFACE)
        eglSwapBuffers(s.display, s.surface);
}

// Draws the scene's mesh once for each position, all in one frame: a single clear before them and
// a single swap after. An empty list gives just the background.
void ReferenceFrameGL::DrawCubes(const std::vector<std::array<float, 3>>& positions)
{
    State& s = *m_State;
    const std::array<float, 4>& b = s.background;
    glClearColor(b[0], b[1], b[2], b[3]);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A translation per cube: its clip matrix is the view-projection with
    // the last column moved, as the engine's per-object values give.
    ReferenceMatrix toWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ReferenceMatrix toClip = s.viewProjection;
    const ReferenceMatrix& vp = s.viewProjection;
    for (const std::array<float, 3>& p : positions)
    {
        // Multiplying the view-projection by a translation changes its last column alone. For p =
        // (2, 0, 0) element 12 becomes vp[0] * 2 + vp[12]. It reads from vp and not from toClip,
        // so one cube's offset does not add to the next.
        for (int row = 0; row < 4; ++row)
            toClip[size_t(12 + row)] =
                vp[size_t(row)] * p[0] + vp[size_t(4 + row)] * p[1] + vp[size_t(8 + row)] * p[2] + vp[size_t(12 + row)];
        toWorld[12] = p[0];
        toWorld[13] = p[1];
        toWorld[14] = p[2];
        glUniformMatrix4fv(s.objectToClip, 1, GL_FALSE, toClip.data());
        // The normals are transformed with w = 0, so this translation leaves the lighting
        // unchanged: each cube is lit alike wherever it stands.
        glUniformMatrix4fv(s.objectToWorld, 1, GL_FALSE, toWorld.data());
        glDrawElements(GL_TRIANGLES, GLsizei(s.indexCount), GL_UNSIGNED_INT, nullptr);
    }
    if (s.surface != EGL_NO_SURFACE)
        eglSwapBuffers(s.display, s.surface);
}

// Reads the current framebuffer into a second buffer first, as the rows have to be turned over.
// The read waits until the drawing is finished.
ReferenceImage ReferenceFrameGL::ReadFrame()
{
    const State& s = *m_State;
    ReferenceImage image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(size_t(s.width) * size_t(s.height) * 4);
    std::vector<uint8_t> rows(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first.
    const size_t stride = size_t(s.width) * 4;
    // At a height of 480, row 0 of the image is taken from GL's row 479 and row 479 from GL's row
    // 0.
    for (int y = 0; y < s.height; ++y)
        std::memcpy(&image.pixels[size_t(y) * stride], &rows[size_t(s.height - 1 - y) * stride], stride);
    return image;
}

// Returns false once the window is asked to close, and true otherwise, also for targets that have
// no window. A close request ends the loop at once, leaving later events queued.
bool ReferenceFrameGL::PumpWindow()
{
    State& s = *m_State;
    if (s.x11 == nullptr)
        return true;
    // XNextEvent blocks on an empty queue, so it is called only while events are waiting.
    while (XPending(s.x11) > 0)
    {
        XEvent event;
        XNextEvent(s.x11, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == s.deleteWindow)
            return false;
    }
    return true;
}

// The image is written only on success; on failure the caller's stays as it was. The frame is
// local, so its context is gone on return and none is current on this thread.
bool RenderDemoReferenceImage(int width, int height, ReferenceImage& image, std::string* error)
{
    DemoReferenceScene scene;
    if (!MakeDemoReferenceScene(scene, error))
        return false;
    // The demo has no quality settings of its own: the player's default
    // level forces anisotropy on, and the cube's foreshortened faces pick
    // their mip level by it (sampled without, some 600 pixels of them are up
    // to 18/255 off), except on a driver whose anisotropic footprints are
    // unbounded, where the player and the frame sample without.
    scene.textureAnisotropy = kPlayerDefaultForcedAnisotropy;
    // The scene has to be complete by this point: Create uploads it and copies what it keeps, so
    // later changes to it would not show.
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kOffscreen, width, height, error))
        return false;
    frame.DrawFrame();
    image = frame.ReadFrame();
    return true;
}
