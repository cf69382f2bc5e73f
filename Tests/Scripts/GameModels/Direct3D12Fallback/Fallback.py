"""The device a windowed game runs on when "-force-d3d12" is given.

Start-up tries the forced renderer first; only when its factory makes no
device does it go on down the game's build settings list of graphics APIs (a
game the builder makes to be seen lists OpenGL Core, renderer 17, first,
then the null device, 4). The Direct3D 12 factory makes its device over
vkd3d on the software Vulkan device here, so the forced renderer is the one.
Direct3D 12 is renderer 18.
"""

OPENGL_CORE = 17
NULL_DEVICE = 4
DIRECT3D_12 = 18
WINDOWED_LIST = [OPENGL_CORE, NULL_DEVICE]


def expected():
    factory_makes_device = True
    chosen = DIRECT3D_12 if factory_makes_device else WINDOWED_LIST[0]
    return {
        "graphicsDeviceType": chosen,
        "isDirect3D12": chosen == DIRECT3D_12,
    }
