#pragma once
// Filling the function table of the OpenGL / OpenGL ES device: every entry
// by name, whatever the level, with extension variants where the core name
// is missing, so that one table serves OpenGL ES 2.0 to 3.1 and desktop core
// 3.2 to 4.5. Which entries may be used the caps decide; one the driver
// does not export stays null. With the small routines that name framebuffer
// statuses and classify rows of the format table.

#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

// The table's glGetString, glGetIntegerv and glGetStringi answer the
// extension queries of the last step, so they come first.
void LoadGLEntryPoints(GLFunctionsGLES& functions, GfxDeviceLevelGL level, GLProcAddressFunc resolve);

const char* GetFramebufferStatusNameGL(GLenum status);

// Rows of the current table's format map.
bool IsStencilFormatGLES(int row);
bool IsFloatFormatGLES(int row);
bool IsIntegerFormatGLES(int row);
// The smallest mip edge of a row for a texture dimension.
int GetFormatMinMipSizeGLES(int dimension, int row, uint32_t rowFlags);
