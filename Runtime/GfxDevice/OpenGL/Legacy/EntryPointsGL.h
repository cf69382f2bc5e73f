#pragma once
// GLEW's entry points for the legacy OpenGL device. Debian's GLEW is built
// for GLX, while our contexts are EGL ones made by the WGL stand-in: its
// initialisation loads the GL entry points and then fails to find a GLX
// display, which is fine here. One context path, windowed or headless.

#include <string>

// Whether a glewInit result leaves GL usable: 0 (all loaded) and 4 (GL
// loaded, no GLX display) do; every other result does not.
bool IsGlewInitResultUsable(unsigned result);

// Needs a current context. False, with GLEW's text for the result in error,
// when the entry points could not be loaded.
bool LoadEntryPointsGL(std::string* error);
