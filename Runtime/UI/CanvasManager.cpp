/*
 * Keeps canvases in a draw-ordered list and walks it for their rect transform, camera placement,
 * update and drawing passes. Create installs free hook functions that forward to the single
 * gCanvasManager, and Destroy takes them out before deleting it. AddCanvas finds a place only for
 * overlays, so SortCanvases is what establishes the full order. Changed renderers wait in a set
 * per canvas until SyncDirtyRenderers empties it. Canvases and renderers are held as raw pointers
 * and never deleted here, so they must be removed before they die.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

namespace
{
CanvasManager* gCanvasManager = nullptr;

// The managed notification, through the module caches once the engine's
// assemblies are loaded (a player without scripts has none).
const ScriptingMethodMono* SendWillRenderCanvasesMethod()
{
    if (GetMonoManagerPtr() == nullptr || GetCoreScriptingClassesPtr() == nullptr)
        return nullptr;
    return &GetUIClassCache().sendWillRenderCanvases;
}

void SetGUIZTestMode(float mode)
{
    // Without a shared pass context the value is dropped. The property name is a function static,
    // built once by the first call that gets past this test.
    if (g_SharedPassContext == nullptr)
        return;
    static const ShaderLang::FastPropertyName name("quelt_GUIZTestMode");
    g_SharedPassContext->properties.SetFloat(name, mode);
}

void HookUpdateCanvasRectTransforms()
{
    if (gCanvasManager)
        gCanvasManager->UpdateCanvasRectTransforms();
}
void HookPlaceCameraCanvases()
{
    if (gCanvasManager)
        gCanvasManager->PlaceCameraCanvases();
}
void HookUpdateCanvases()
{
    if (gCanvasManager)
        gCanvasManager->UpdateCanvases();
}
void HookEmitWorldSpace()
{
    if (gCanvasManager)
        gCanvasManager->EmitWorldSpaceCanvases();
}
void HookEmitCamera()
{
    if (gCanvasManager)
        gCanvasManager->EmitScreenSpaceCameraCanvases();
}
void HookRenderOverlays(int display)
{
    if (gCanvasManager)
        gCanvasManager->RenderOverlays(display);
}
void HookStandaloneRender(const Camera& camera)
{
    if (gCanvasManager)
        gCanvasManager->EmitCanvasesForCamera(camera);
}
} // namespace

CanvasManager* GetCanvasManagerPtr()
{
    return gCanvasManager;
}

void CanvasManager::Create()
{
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = QUELT_NEW(CanvasManager, kMemRenderer)();
    gPlayerLoopCallbacks.UIRenderMode2Canvases = &HookEmitWorldSpace;
    gPlayerLoopCallbacks.UIRenderMode1Canvases = &HookEmitCamera;
    gPlayerLoopCallbacks.UIRenderOverlays = &HookRenderOverlays;
    gPlayerLoopCallbacks.UIPrepareCanvases = &HookUpdateCanvasRectTransforms;
    gPlayerLoopCallbacks.UIUpdateCanvasTransforms = &HookPlaceCameraCanvases;
    gPlayerLoopCallbacks.UIWillRenderCanvases = &HookUpdateCanvases;
    // Assigning the hooks above again would change nothing, but this is a list of callbacks, so
    // registration is checked first.
    CallbackArray1<const Camera&>& standalone = GlobalCallbacks::Get().beforeCameraStandaloneRender;
    if (!standalone.IsRegistered(&HookStandaloneRender))
        standalone.Register(&HookStandaloneRender);
}

void CanvasManager::Destroy()
{
    GlobalCallbacks::Get().beforeCameraStandaloneRender.Unregister(&HookStandaloneRender);
    // The hooks would reach a manager that is gone.
    if (gPlayerLoopCallbacks.UIWillRenderCanvases == &HookUpdateCanvases)
    {
        gPlayerLoopCallbacks.UIRenderMode2Canvases = nullptr;
        gPlayerLoopCallbacks.UIRenderMode1Canvases = nullptr;
        gPlayerLoopCallbacks.UIRenderOverlays = nullptr;
        gPlayerLoopCallbacks.UIPrepareCanvases = nullptr;
        gPlayerLoopCallbacks.UIUpdateCanvasTransforms = nullptr;
        gPlayerLoopCallbacks.UIWillRenderCanvases = nullptr;
    }
    if (gCanvasManager != nullptr)
        QUELT_DELETE(gCanvasManager, kMemRenderer);
    gCanvasManager = nullptr;
}

// A strict ordering, as stable_sort needs: equal keys give false both ways and so keep their
// insertion order. Among overlays, sorting order 1 comes before 5; among camera canvases, plane
// distance 100 comes before 10, so the nearer plane is drawn later. Any other mode has no key
// beyond the mode itself.
bool CanvasManagerLess(Canvas* a, Canvas* b)
{
    const int ra = a->GetEffectiveRenderMode(), rb = b->GetEffectiveRenderMode();
    if (ra != rb)
        return ra < rb;
    if (ra == kCanvasScreenSpaceOverlay)
        return a->GetEffectiveSortingOrder() < b->GetEffectiveSortingOrder();
    if (ra == kCanvasScreenSpaceCamera)
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    return false;
}

void CanvasManager::AddCanvas(Canvas& canvas)
{
    if (canvas.GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
    {
        const int order = canvas.GetEffectiveSortingOrder();
        // Goes in front of the first larger order, so equal orders keep their order of arrival:
        // adding 5 to overlays at 0, 5, 9 puts it at index 2.
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            if (m_Canvases[i]->GetEffectiveSortingOrder() > order)
            {
                m_Canvases.insert(m_Canvases.begin() + i, &canvas);
                return;
            }
    }
    m_Canvases.push_back(&canvas);
}

void CanvasManager::RemoveCanvas(Canvas& canvas)
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    if (at != m_Canvases.end())
        m_Canvases.erase(at);
    // The queue is keyed by address, so an entry left behind could be picked up by a later canvas
    // allocated at the same place.
    m_DirtyRenderers.erase(&canvas);
}

void CanvasManager::SortCanvases()
{
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CanvasManagerLess);
}

int CanvasManager::GetRenderOrder(const Canvas& canvas) const
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    // A canvas that is not listed yields the size of the list, one past the last real position: 3
    // when there are three canvases.
    return int(at - m_Canvases.begin());
}

void CanvasManager::MarkAllHierarchiesDirty()
{
    for (Canvas* canvas : m_Canvases)
    {
        canvas->GetElementList().flags |= kCanvasHierarchyChangedFlag;
        canvas->MarkNestedDirty();
    }
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    // A renderer without a canvas is not queued. The set holds a renderer once, however often it
    // is marked before the next sync.
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(&renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].erase(&renderer);
}

void CanvasManager::SyncDirtyRenderers(Canvas& canvas)
{
    auto at = m_DirtyRenderers.find(&canvas);
    if (at == m_DirtyRenderers.end())
        return;
    // A sync may queue again (none does today); take the set first.
    std::set<CanvasRenderer*> renderers;
    // The swap leaves an empty set under the key, so a renderer queued during the loop waits for
    // the next sync instead of changing the set being walked.
    renderers.swap(at->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncDirtyState();
}

void CanvasManager::UpdateCanvasRectTransforms()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i]->GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
            m_Canvases[i]->UpdateCameraPlacement();
}

void CanvasManager::UpdateCanvases()
{
    // Scripts are notified first, so that changes they make in the callback are in place before
    // UpdateCanvas runs below. The canvases are updated even when there is no method to call.
    const ScriptingMethodMono* method = SendWillRenderCanvasesMethod();
    if (method != nullptr && method->IsValid())
    {
        ScriptingMethodInvoker invoker(*method);
        ScriptingExceptionPtr exception = nullptr;
        invoker.Invoke(&exception);
    }
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvas(false);
}

void CanvasManager::EmitWorldSpaceCanvases()
{
    SetGUIZTestMode(4);
    // One counter variable serves the whole pass; it is not reset between canvases.
    int counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i]->GetEffectiveRenderMode() == kCanvasWorldSpace)
            m_Canvases[i]->EmitBatches(nullptr, counter, false);
}

void CanvasManager::EmitScreenSpaceCameraCanvases()
{
    SetGUIZTestMode(4);
    int counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i]->GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
            m_Canvases[i]->EmitBatches(m_Canvases[i]->GetRootCameraObject(), counter, false);
}

void CanvasManager::EmitCanvasesForCamera(const Camera& camera)
{
    SetGUIZTestMode(4);
    int counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& canvas = *m_Canvases[i];
        const int mode = canvas.GetEffectiveRenderMode();
        // World space canvases are emitted for whichever camera is rendering, camera canvases only
        // for the one that is their root camera. Overlays are left to RenderOverlays.
        if (mode == kCanvasWorldSpace || (mode == kCanvasScreenSpaceCamera && canvas.GetRootCameraObject() == &camera))
            canvas.EmitBatches(const_cast<Camera*>(&camera), counter, true);
    }
}

void CanvasManager::RenderOverlays(int display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !IsGfxDeviceCreated())
        return;
    const float w = float(screen->GetWidth()), h = float(screen->GetHeight());
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RoundRectToInt(Rectf(0, 0, w, h)));
    // A 100 by 50 screen gives (100, 50, 1.01, 1.02).
    device.GetBuiltinParamValues().GetVectorParam(kShaderVecScreenParams) =
        Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
    // The property is shared by all passes and the camera and world space ones write a different
    // value, so it has to be set again before drawing.
    SetGUIZTestMode(8);
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& canvas = *m_Canvases[i];
        if (canvas.GetEffectiveTargetDisplay() == display &&
            canvas.GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
            canvas.DrawOverlay();
    }
}
