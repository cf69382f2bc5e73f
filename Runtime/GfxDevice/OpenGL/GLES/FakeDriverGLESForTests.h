/*
 * Stands in for a GL driver by pointing three entries of a GLFunctionsGLES at static functions. GL
 * entry points carry no user pointer, so the constructor stores the object in a static pointer
 * that those functions read back; the object must therefore outlive the calls made through the
 * table. Fields are read at call time, so a test can change them after Install.
 */
#pragma once
// A driver of strings and integers for tests of decisions over the entry
// table: it answers glGetString, glGetStringi and glGetIntegerv from its
// fields, and nothing else. One at a time.

#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <map>
#include <string>
#include <vector>

struct FakeDriverGLES
{
    std::string vendor = "Vendor", renderer = "Renderer", version = "4.5";
    std::vector<std::string> extensions;
    // A name absent here reads as 0; GL_NUM_EXTENSIONS is taken from the size of extensions
    // instead.
    std::map<GLenum, GLint> ints;

    FakeDriverGLES() { Current() = this; }
    ~FakeDriverGLES() { Current() = nullptr; }

    void Install(GLFunctionsGLES& functions)
    {
        functions.glGetString = &GetString;
        functions.glGetStringi = &GetStringi;
        functions.glGetIntegerv = &GetIntegerv;
    }

private:
    static FakeDriverGLES*& Current()
    {
        static FakeDriverGLES* current = nullptr;
        return current;
    }
    static const GLubyte* APIENTRY GetString(GLenum name)
    {
        FakeDriverGLES& d = *Current();
        // Static so the returned pointer outlives the call; the next GL_EXTENSIONS query rewrites
        // it. Extensions A and B give "A B", and an empty list gives an empty string, not null.
        static std::string joined;
        switch (name)
        {
        case GL_VENDOR:
            return reinterpret_cast<const GLubyte*>(d.vendor.c_str());
        case GL_RENDERER:
            return reinterpret_cast<const GLubyte*>(d.renderer.c_str());
        case GL_VERSION:
            return reinterpret_cast<const GLubyte*>(d.version.c_str());
        case GL_EXTENSIONS:
            joined.clear();
            for (const std::string& e : d.extensions)
                joined += (joined.empty() ? "" : " ") + e;
            return reinterpret_cast<const GLubyte*>(joined.c_str());
        default:
            return nullptr;
        }
    }
    static const GLubyte* APIENTRY GetStringi(GLenum name, GLuint index)
    {
        FakeDriverGLES& d = *Current();
        if (name != GL_EXTENSIONS || index >= d.extensions.size())
            return nullptr;
        return reinterpret_cast<const GLubyte*>(d.extensions[index].c_str());
    }
    static void APIENTRY GetIntegerv(GLenum name, GLint* value)
    {
        FakeDriverGLES& d = *Current();
        if (name == GL_NUM_EXTENSIONS)
        {
            *value = GLint(d.extensions.size());
            return;
        }
        auto found = d.ints.find(name);
        *value = found == d.ints.end() ? 0 : found->second;
    }
};
