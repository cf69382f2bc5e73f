"""The device a windowed game runs on when "-force-d3d11" is given.

Start-up tries the forced renderer first; only when its factory makes no
device does it go on down the game's build settings list of graphics APIs (a
game the builder makes to be seen lists OpenGL Core first, then the null
device). The Direct3D 11 factory makes its device over the Direct3D 11 layer
(vkd3d on the software Vulkan device here), describes it and hands over the
device object, so the forced renderer is the one.

Presenting: the screen set-up makes the window's swap chain over the
window's X11 window; each frame ends with a present of it. When the swap
chain can be made the game runs its frames on Direct3D 11 and quits by
itself. When it cannot (no X11 window, a removed device), the screen set-up
walks down its fallback chain of sizes and then fails for good: the renderer
is never swapped for another once its device was handed over, and a present
without a swap chain shows nothing (the frame still ends, the GPU index still
advances).
"""

RENDERER_NUMBERS = {
    "OpenGL": 0,
    "Direct3D 9": 1,
    "Direct3D 11": 2,
    "Null": 4,
    "OpenGL Core": 17,
    "Direct3D 12": 18,
}
WINDOWED_LIST = ["OpenGL Core", "Null"]


def expected():
    factory_hands_over_device = True
    chosen = "Direct3D 11" if factory_hands_over_device else WINDOWED_LIST[0]
    return {
        "graphicsDeviceType": RENDERER_NUMBERS[chosen],
        "isDirect3D11": chosen == "Direct3D 11",
    }
