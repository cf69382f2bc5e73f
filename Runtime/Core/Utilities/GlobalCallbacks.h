#pragma once
// The engine-wide lists of global events. Modules register at set-up and
// unregister at clean-up, on the main thread; the code that raises an event
// invokes its list. Only logMessage is invoked from every thread that logs.

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

class Camera;
class ModuleManager;
class ClassRegistrationContext;
class AwakeFromLoadQueue;
class BaseRenderer;
class QueltScene;
class IndexList;
struct RendererCullData;
struct GarbageCollectorThreadState;

class GlobalCallbacks
{
public:
    // The scene loading mode (RuntimeSceneManager::LoadingMode, owned by the
    // player runtime above the core) is passed as its int value.
    typedef CallbackArray3<const int, AwakeFromLoadQueue&, int> SceneAwakeCallbacks;
    typedef CallbackArray3<BaseRenderer**, uint64_t, const Camera*> WillRenderCallbacks;

    GlobalCallbacks() {}
    static GlobalCallbacks& Get();

    enum
    {
        kRendererTypeCount = 11
    };

    CallbackArray didLoadScene;                                              // 0
    CallbackArray didReloadMonoDomain;                                       // 1
    CallbackArray1<const int> sceneUnloaded;                                 // 2
    CallbackArray unloadSceneObjects;                                        // 3
    CallbackArray preloadThreadWake;                                         // 4
    SceneAwakeCallbacks beforeAwakeFromLoadOfScene;                          // 5
    SceneAwakeCallbacks afterAwakeFromLoadOfScene;                           // 6
    CallbackArray1<GarbageCollectorThreadState&> garbageCollectSharedAssets; // 7
    CallbackArray levelLoaded;                                               // 8
    CallbackArray reserved9;                                                 // 9: neither filled nor invoked
    CallbackArray initializedEngineNoGraphics;                               // 10
    CallbackArray beforeGraphicsDeviceCreation;                              // 11
    CallbackArray initializedEngineGraphics;                                 // 12
    CallbackArray beforeCleanupAllObjects;                                   // 13
    CallbackArray reserved14;                                                // 14-17: neither filled nor invoked
    CallbackArray reserved15;
    CallbackArray reserved16;
    CallbackArray reserved17;
    CallbackArray1<bool> playerPause; // 18
    CallbackArray playerQuit;         // 19
    CallbackArray reserved20;         // 20-21: neither filled nor invoked
    CallbackArray reserved21;
    CallbackArray exitPlayMode;                                                // 22
    CallbackArray1<Camera*> beforeCameraRender;                                // 23
    CallbackArray1<const Camera&> beforeCameraStandaloneRender;                // 24
    CallbackArray2<const IndexList*, const RendererCullData*> cullingFinished; // 25
    WillRenderCallbacks willRenderRenderers[kRendererTypeCount];               // 26-36, one per renderer type
    CallbackArray4<const QueltStr&, const QueltStr&, int, bool> logMessage;    // 37
    CallbackArray2<QueltScene*, QueltScene*> activeSceneChanged;               // 38
    PluginCallbackArray1 graphicsDeviceEvent;                                  // 39
    // A light's shadow casters: its five per-group index lists and the
    // scene's node arrays, when its shadow map job is made.
    CallbackArray2<const IndexList*, const RendererCullData*> culledShadowCasters; // 40
    // Renderers of one type about to be drawn as a light's casters.
    WillRenderCallbacks willRenderShadowCasters[kRendererTypeCount]; // 41-51, one per renderer type
};

// Callback lists that modules use for their own class set-up.
typedef CallbackArray1<ModuleManager&> ModuleManagerCallbacks;
typedef CallbackArray1<ClassRegistrationContext&> ClassRegistrationCallbacks;
