#pragma once
// vkd3d and the Vulkan loader are opened when a Direct3D back-end first needs
// them, never linked when the program loads: a machine without them still
// plays on OpenGL. The Direct3D system modules ("d3d12.dll", "dxgi.dll",
// "d3d11.dll", "d3d9.dll") open them when they are loaded; their functions
// here forward to the opened libraries. Any thread.

enum VulkanLibrary
{
    kVulkanLoader,
    kVkd3d,
    kVkd3dUtils,
    kVulkanLibraryCount
};

// Opens the three libraries once; false, with the line saying which one
// could not be opened and why printed once, when one cannot be.
bool LoadVulkanLibraries();
// Why the libraries could not be opened ("" when they could, or before the
// first try).
const char* VulkanLibrariesError();
// A function of an opened library. When the libraries cannot be opened or
// the function is missing, that is printed and the process ends: a caller
// reaches this only after LoadVulkanLibraries succeeded.
void* VulkanLibrarySymbol(VulkanLibrary library, const char* name);
