#pragma once
// A Vulkan surface over an Xlib window, in plain types: Xlib's names cannot
// meet vkd3d's Windows types in one source file.

#include <vulkan/vulkan.h>

// VK_NULL_HANDLE when the surface cannot be made.
VkSurfaceKHR CreateDxgiXlibSurface(VkInstance instance, void* display, unsigned long window);
// The window's size; false when the server does not answer.
bool GetDxgiXlibWindowSize(void* display, unsigned long window, uint32_t* width, uint32_t* height);
// The window made that size (the request sent and the server synced).
void ResizeDxgiXlibWindow(void* display, unsigned long window, uint32_t width, uint32_t height);

// For tests: a mapped window of that size on a display of their own, its
// pixel at (x, y) as 0xRRGGBB, and both closed again.
bool OpenDxgiXlibWindowForTests(uint32_t width, uint32_t height, void** display, unsigned long* window);
bool ReadDxgiXlibPixelForTests(void* display, unsigned long window, int x, int y, uint32_t* rgb);
void CloseDxgiXlibWindowForTests(void* display, unsigned long window);
// The window alone, the connection kept (a window closed under its user).
void DestroyDxgiXlibWindowForTests(void* display, unsigned long window);
// The window made another size, as a user dragging its frame would.
void ResizeDxgiXlibWindowForTests(void* display, unsigned long window, uint32_t width, uint32_t height);
