/*
 * Keeps two ordered lists of image filters, one for after the opaque objects and one for the end
 * of the render, and runs a list as a chain where one filter's output is the next one's source.
 * Prepare comes first and takes two pooled targets, GetTargetTexture tells which of them is in
 * use, and DoRender runs a pass. The opaque pass leaves the targets taken because the final pass
 * reads from them; the final pass returns them. Targets swapped or given back inside a chain must
 * also be updated in the members, or they would be returned twice.
 */
#include "Runtime/Rendering/ImageFilters.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
bool gSupportWarned = false;

bool SupportsImageFilters()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderToTexture && caps.npotRenderTextures != 0;
}

// The filter's place among its game object's components; -1 when not found.
int FilterKey(const ImageFilter& filter)
{
    // A behaviour that is not a component, or has no game object, gets -1 and sorts before those
    // with a place.
    const Quelt::Component* component = dynamic_cast<const Quelt::Component*>(filter.behaviour);
    const Quelt::GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return -1;
    for (int i = 0, n = go->GetComponentCount(); i < n; ++i)
        if (go->GetComponentPtrAtIndex(i) == component)
            return i;
    return -1;
}

void InsertOrdered(dynamic_array<ImageFilter>& filters, const ImageFilter& filter)
{
    const int key = FilterKey(filter);
    size_t at = 0;
    // Searches from the back for the last filter whose key is not greater and inserts behind it,
    // so equal keys keep the order they were added in. Adding key 2 to 0, 2, 5 stops at index 1
    // and inserts at 2, giving 0, 2, 2, 5.
    for (size_t i = filters.size(); i-- > 0;)
        if (FilterKey(filters[i]) <= key)
        {
            at = i + 1;
            break;
        }
    filters.insert(filters.begin() + at, filter);
}

void RemoveMatching(dynamic_array<ImageFilter>& filters, const ImageFilter& filter)
{
    // Runs backwards so that erasing does not shift entries still to be visited; duplicates are
    // all removed.
    for (size_t i = filters.size(); i-- > 0;)
        if (filters[i].behaviour == filter.behaviour && filters[i].callback == filter.callback)
            filters.erase(filters.begin() + i);
}

RenderTexture* TakeTemporary(int depthFormat, bool hdr, int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* texture =
        pool->GetTempBuffer(-1, -1, depthFormat, hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat(), 0,
                            kRTReadWriteDefault, antiAliasing);
    if (texture != nullptr)
    {
        texture->SetName("ImageEffects Temp");
        texture->CorrectVerticalTexelSize(true);
    }
    return texture;
}

void GiveBack(RenderTexture* texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
}

bool SameDepthShape(RenderSurfaceHandle a, RenderSurfaceHandle b)
{
    // An invalid surface counts as one sample and size 0 by 0, so it does not match a real
    // surface.
    const int samplesA = a.IsValid() ? a.object->samples : 1, samplesB = b.IsValid() ? b.object->samples : 1;
    const int wa = a.IsValid() ? a.object->width : 0, wb = b.IsValid() ? b.object->width : 0;
    const int ha = a.IsValid() ? a.object->height : 0, hb = b.IsValid() ? b.object->height : 0;
    return samplesA == samplesB && wa == wb && ha == hb;
}
} // namespace

ImageFilters::~ImageFilters()
{
    ReleaseTargets();
}

void ImageFilters::ResetSupportWarningForTests()
{
    gSupportWarned = false;
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    InsertOrdered(filter.afterOpaque ? m_OpaqueFilters : m_Filters, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveMatching(m_OpaqueFilters, filter);
    RemoveMatching(m_Filters, filter);
}

void ImageFilters::ReleaseTargets()
{
    // The second target goes back to the pool, where another user may take it, so the result must
    // not keep pointing at it.
    if (m_Result == m_SecondTarget)
        m_Result = nullptr;
    GiveBack(m_FirstTarget);
    GiveBack(m_SecondTarget);
    m_FirstTarget = m_SecondTarget = nullptr;
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    // With force, targets are taken even when there are no filters.
    if (IsEmpty() && !force)
        return;
    if (!SupportsImageFilters())
    {
        if (!gSupportWarned)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        gSupportWarned = true;
        return;
    }
    // A render that never reached its final pass left its targets taken.
    ReleaseTargets();
    m_FirstTarget = TakeTemporary(2, hdr, antiAliasing);
    // The first target is taken before this loop because the scene is drawn into it in full range.
    // The second receives the output of the opaque filters, so one of them converting to LDR is
    // enough to make it LDR.
    for (const ImageFilter& filter : m_OpaqueFilters)
        if (filter.transformsToLDR)
            hdr = false;
    m_SecondTarget = TakeTemporary(0, hdr, antiAliasing);
}

RenderTexture* ImageFilters::GetTargetTexture(bool needsRenderTexture, bool screenComposited) const
{
    // Mirrors the choice of destination in DoRender: the second target is in use only when opaque
    // filters exist and something still follows them. With one opaque filter, no later ones and no
    // render texture needed, the first is returned.
    if (m_OpaqueFilters.empty() || (!needsRenderTexture && (m_Filters.empty() || screenComposited)))
        return m_FirstTarget;
    return m_SecondTarget;
}

void ImageFilters::DoRender(RenderTexture* finalDestination, bool needsRenderTexture, bool opaquePass,
                            bool screenCompositing, bool hdr)
{
    if (!SupportsImageFilters())
        return;
    GfxDevice& device = GetGfxDevice();
    // Stands as the result when the pass neither filters nor copies anything.
    m_Result = RenderTexture::GetActive(0);
    RenderTexture* source = nullptr;
    RenderTexture* final = finalDestination;
    if (opaquePass)
    {
        source = m_FirstTarget;
        if ((!m_Filters.empty() && !screenCompositing) || needsRenderTexture)
            final = m_SecondTarget;
    }
    else
    {
        // Holds in exactly the cases where the opaque pass wrote to the second target, so the
        // final pass picks up where that one stopped.
        const bool fromSecond = !m_OpaqueFilters.empty() && (!m_Filters.empty() || needsRenderTexture) &&
                                (!screenCompositing || needsRenderTexture);
        source = fromSecond ? m_SecondTarget : m_FirstTarget;
    }

    ImageFilterChainState& chain = GetImageFilterChainState();
    // The chain state is shared, so it is saved here and put back at the end; a render nested in a
    // callback leaves the outer chain's state intact.
    const ImageFilterChainState saved = chain;
    chain.currentSource = source;
    chain.finalDestination = final;
    chain.inFilter = false;
    // Callbacks may add or remove filters while the chain runs.
    const dynamic_array<ImageFilter> filters(opaquePass ? m_OpaqueFilters : m_Filters);
    RenderTexture* const chainSource = source;
    RenderTexture* spare = nullptr;
    bool chainHDR = hdr;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* destination = final;
        // Filters before the last write to a spare texture, and the old source then becomes the
        // next spare. With three filters, source S and final F, one temporary T is enough: S to T,
        // T to S, S to F. The scene image in S is therefore overwritten by the second filter.
        if (i + 1 < filters.size())
        {
            if (filter.transformsToLDR && chainHDR)
            {
                // The spare left from earlier steps is still HDR, so it is exchanged for an LDR
                // one. If it was one of the two targets, the member follows the exchange.
                if (spare != nullptr)
                {
                    RenderTexture* ldr = TakeTemporary(0, false, 1);
                    if (spare == m_FirstTarget)
                        m_FirstTarget = ldr;
                    else if (spare == m_SecondTarget)
                        m_SecondTarget = ldr;
                    GiveBack(spare);
                    spare = ldr;
                }
                chainHDR = false;
            }
            if (spare == nullptr)
                spare = TakeTemporary(0, chainHDR, 1);
            destination = spare;
        }

        chain.inFilter = true;
        chain.currentSource = source;
        RenderSurfaceHandle color, depth;
        if (ResolveBlitDestination(destination, color, depth))
        {
            // Old colour is dropped before the filter runs, so a filter must write the whole
            // destination and cannot blend with what was there. The back buffer is exempt.
            if (color.IsValid() && !color.object->backBuffer)
                device.DiscardContents(color);
            if (depth.IsValid())
            {
                // Depth shared with the source is still the scene's depth and must survive the
                // filter; depth used by the destination alone can go.
                const bool sourceDepth = source != nullptr && depth.object == source->GetDepthSurfaceHandle().object;
                if (sourceDepth || depth.object->backBuffer)
                    device.MarkSurfaceRestoreExpected(depth);
                else
                    device.DiscardContents(depth);
            }
            filter.callback(filter.behaviour, source, destination);
        }
        chain.inFilter = false;

        // Once the chain has turned LDR, the source is returned instead of becoming the next
        // spare, and a following filter that needs one takes a fresh LDR texture. Clearing the
        // member first keeps ReleaseTargets from returning it again.
        if (filter.transformsToLDR && hdr && !chainHDR && source != nullptr)
        {
            if (source == m_FirstTarget)
                m_FirstTarget = nullptr;
            else if (source == m_SecondTarget)
                m_SecondTarget = nullptr;
            GiveBack(source);
            source = nullptr;
        }
        else if (source != nullptr)
            source->CorrectVerticalTexelSize(true);
        RenderTexture* previous = source;
        source = destination;
        // A spare the last filter did not write would be lost when the old
        // source takes its place: it goes back to the pool.
        if (spare != nullptr && spare != destination && spare != previous && spare != m_FirstTarget &&
            spare != m_SecondTarget)
            GiveBack(spare);
        spare = previous;
    }

    bool copied = false;
    // With no filter to write the destination, the image has to be copied there when a render
    // texture is needed.
    if (!opaquePass && needsRenderTexture && filters.empty())
    {
        BlitCopyTexture(source, final);
        copied = true;
    }
    // The chain's output keeps the scene's depth for what draws after it.
    if (chainSource != nullptr && final != nullptr && chainSource->GetDepthSurfaceHandle().IsValid())
    {
        const RenderSurfaceHandle sourceDepth = chainSource->GetDepthSurfaceHandle();
        const RenderSurfaceHandle activeDepth = device.GetActiveRenderDepthSurface();
        // Depth is swapped only if sample count and size match, since the colour surface stays
        // bound and the two must fit together. A 4-sample source depth is not bound with a
        // 1-sample colour target.
        if (activeDepth.object != sourceDepth.object && SameDepthShape(activeDepth, sourceDepth))
        {
            const RenderSurfaceHandle color = device.GetActiveRenderColorSurface(0);
            RenderTexture* textures[1] = {final};
            RenderTexture::SetActive(1, &color, sourceDepth, textures, 0, -1, 0);
        }
    }
    if (!filters.empty() || copied)
        m_Result = final;

    // Returns temporaries the chain took for itself. The two targets are left to ReleaseTargets,
    // and the destinations belong to the caller.
    for (RenderTexture* leftover : {spare, source})
        if (leftover != nullptr && leftover != m_FirstTarget && leftover != m_SecondTarget && leftover != final &&
            leftover != finalDestination && !(leftover == source && source == spare))
            GiveBack(leftover);
    if (!opaquePass)
        ReleaseTargets();
    chain = saved;
}
