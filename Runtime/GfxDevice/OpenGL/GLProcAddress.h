#pragma once
// A GL entry point by name: WGL's lookup for the current context, else the
// export of "OpenGL32.dll". Null when neither has it.

void* GetGLProcAddress(const char* name);
