#pragma once
// Which GL entry points a context exports. Mesa's EGL (through glvnd) hands
// out a dispatch stub for any "gl" name, supported or not, where a driver
// answers null for what it lacks; this decides from the context's API and
// its extension list. Names it knows nothing about are left to the driver.

#include <set>
#include <string>

// es: the context runs OpenGL ES; extensions: the context's GL extensions.
bool IsGLEntryExported(const char* name, bool es, const std::set<std::string>& extensions);
