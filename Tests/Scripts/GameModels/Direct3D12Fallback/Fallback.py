"""The device a windowed game runs on when "-force-d3d12" cannot be met.

Start-up tries the forced renderer first; when its factory makes no device,
it goes on down the game's build settings list of graphics APIs. A game the
builder makes to be seen lists OpenGL Core (renderer 17) first, then the
null device (4); OpenGL Core draws here through Mesa, so that is the one.
Direct3D 12 is renderer 18.
"""

OPENGL_CORE = 17
NULL_DEVICE = 4
DIRECT3D_12 = 18
WINDOWED_LIST = [OPENGL_CORE, NULL_DEVICE]


def expected():
    chosen = WINDOWED_LIST[0]
    return {
        "graphicsDeviceType": chosen,
        "isNotDirect3D12": chosen != DIRECT3D_12,
    }
