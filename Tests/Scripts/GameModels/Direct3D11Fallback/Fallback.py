"""The device a windowed game runs on when "-force-d3d11" is given.

Start-up tries the forced renderer first; only when its factory makes no
device does it go on down the game's build settings list of graphics APIs (a
game the builder makes to be seen lists OpenGL Core first, then the null
device). The Direct3D 11 factory makes its device over the Direct3D 11 layer
and describes it, but refuses to hand it over until its device object draws,
so the first entry of the list is the one.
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
    factory_hands_over_device = False
    chosen = "Direct3D 11" if factory_hands_over_device else WINDOWED_LIST[0]
    return {
        "graphicsDeviceType": RENDERER_NUMBERS[chosen],
        "isDirect3D11": chosen == "Direct3D 11",
    }
