#pragma once
// D3D11SwapChain.h's set-up and resize in plain types, for the window
// side (whose Win32 stand-in types never meet vkd3d's in one source file).

bool SetupD3D11SwapChainForX11Mode(void* display, unsigned long window, int windowWidth, int windowHeight, int width,
                                   int height, int refreshRate, bool fullscreen, bool stereo, bool linear,
                                   int syncInterval, int antiAliasing, int* colorBytes, int* frontBytes,
                                   int* depthBytes, int* samples);
bool ResizeD3D11SwapChainToSize(int width, int height);
