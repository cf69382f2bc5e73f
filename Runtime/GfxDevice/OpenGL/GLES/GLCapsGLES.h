#pragma once
// The part of the caps fill that the function layer, the translation tables
// and debug output read: the GL version, the extensions and the flags and
// counts derived from them for the table's level. The device's own fill
// adds the rest.

class GLFunctionsGLES;
struct GraphicsCaps;

void FillGLCapsGLES(GLFunctionsGLES& functions, GraphicsCaps& caps);
