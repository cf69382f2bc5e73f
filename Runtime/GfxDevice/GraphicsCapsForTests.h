#pragma once
// The capabilities a test scripts, put back when it ends.

#include "Runtime/GfxDevice/GraphicsCaps.h"

class ScopedGraphicsCaps
{
public:
    ScopedGraphicsCaps() : m_Saved(GetGraphicsCaps()) {}
    ~ScopedGraphicsCaps() { GetGraphicsCaps() = m_Saved; }
    ScopedGraphicsCaps(const ScopedGraphicsCaps&) = delete;
    ScopedGraphicsCaps& operator=(const ScopedGraphicsCaps&) = delete;
    GraphicsCaps* operator->() { return &GetGraphicsCaps(); }

private:
    GraphicsCaps m_Saved;
};
