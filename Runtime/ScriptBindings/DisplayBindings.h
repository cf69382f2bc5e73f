#pragma once
// Script calls of Display, static, each taking the display's index in the
// shell's display table (IDisplayTable).

#include <cstdint>

namespace DisplayICalls
{
void GetSystemExtImpl(intptr_t display, int* width, int* height);
void GetRenderingExtImpl(intptr_t display, int* width, int* height);
void GetRenderingBuffersImpl(intptr_t display, void* color, void* depth);
void SetRenderingResolutionImpl(intptr_t display, int width, int height);
void ActivateDisplayImpl(intptr_t display, int width, int height, int refreshRate);
bool SetParamsImpl(intptr_t display, int width, int height, int x, int y);
int RelativeMouseAtImpl(int x, int y, int* relativeX, int* relativeY);
} // namespace DisplayICalls
