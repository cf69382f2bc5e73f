/*
 * Calls one static managed method per frame through a player loop callback. The method is looked
 * up once and cached; the class cache callbacks drop it when a reload begins and look it up again
 * once assemblies are loaded.
 */
#include "Runtime/Transport/TransportFrameHook.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingCallWithoutArguments.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
struct StaticUpdateHandle
{
    ScriptingMethodMono method;
    bool lookedUp = false;
};

StaticUpdateHandle* gStaticUpdate = nullptr;

void LookUp()
{
    gStaticUpdate->method = ScriptingMethodMono();
    if (IsScriptingRuntimeLoaded())
    {
        // A missing assembly or method is not an error: the layer is optional.
        ScriptingClassPtr klass =
            Scripting::FindClassOptional("QueltEngine.Networking.dll", "QueltEngine.Networking", "NetworkIdentity");
        if (klass != nullptr)
            gStaticUpdate->method = Scripting::FindMethodByName(klass, "QNetStaticUpdate", 0);
    }
    // Set even when nothing was found, so a missing layer costs one search and not one per frame.
    gStaticUpdate->lookedUp = true;
}

void OnAssembliesLoaded()
{
    LookUp();
}

void OnReloadBegins()
{
    gStaticUpdate->method = ScriptingMethodMono();
    gStaticUpdate->lookedUp = false;
}

void QNetFrameUpdate()
{
    // The handle must exist before the callbacks are registered, since both write through it. It
    // outlives RemoveFrameHook, so installing again does not register them twice.
    if (gStaticUpdate == nullptr)
    {
        gStaticUpdate = new StaticUpdateHandle();
        RegisterScriptingClassCacheCallbacks(&OnAssembliesLoaded, &OnReloadBegins);
    }
    if (!gStaticUpdate->lookedUp)
        LookUp();
    if (gStaticUpdate->method.IsValid())
        Scripting::InvokeWithoutArguments(gStaticUpdate->method, nullptr, nullptr, 0);
}
} // namespace

void InstallFrameHook()
{
    gPlayerLoopCallbacks.QNetUpdate = &QNetFrameUpdate;
}

void RemoveFrameHook()
{
    gPlayerLoopCallbacks.QNetUpdate = nullptr;
}

bool IsFrameHookInstalled()
{
    return gPlayerLoopCallbacks.QNetUpdate == &QNetFrameUpdate;
}
