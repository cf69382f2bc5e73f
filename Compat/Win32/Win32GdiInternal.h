#pragma once
// The bitmaps of Win32Cursor.cpp, for the other stand-ins that make or
// measure them (dialog images). Main thread.

#include "Compat/Win32/Win32Cursor.h"

// A 32-bit bottom-up bitmap of that size; null when refused.
HBITMAP CreateSizedBitmap(int width, int height);
bool GetBitmapSize(HBITMAP bitmap, int& width, int& height);
