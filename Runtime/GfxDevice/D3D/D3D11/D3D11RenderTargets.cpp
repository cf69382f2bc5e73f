/*
 * Keeps the set of bound colour and depth targets and sends changes to the device, together with
 * the random-write views that share the output slots. Callers may bind placeholder surfaces for
 * the back buffer; SetRenderTargets swaps in the real surfaces it last saw and records the request
 * as it was made. Random-write setters only store IDs, which are turned into views when targets
 * are next applied. Clearing them applies the current targets again.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ActiveRenderTargetsD3D11::ActiveRenderTargetsD3D11(TextureStoreD3D11& store, std::function<void(TextureID)> unbind)
    : m_Store(store), m_Unbind(std::move(unbind))
{
}

ActiveRenderTargetsD3D11::~ActiveRenderTargetsD3D11()
{
    DestroyBackBufferPlaceholders();
}

// Makes the two records that stand for the back buffer before its real surfaces are known. They
// are created and freed as a pair, so testing the colour one is enough. They hold no textures or
// views.
void ActiveRenderTargetsD3D11::CreateBackBufferPlaceholders()
{
    if (m_PlaceholderColor)
        return;
    const size_t size = GetRenderSurfaceSizeD3D11();
    m_PlaceholderColor = static_cast<RenderColorSurfaceD3D11*>(QUELT_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    m_PlaceholderDepth = static_cast<RenderDepthSurfaceD3D11*>(QUELT_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    // The allocation is not cleared, and zero bytes are the empty state of a surface: null
    // pointers and no views.
    std::memset(static_cast<void*>(m_PlaceholderColor), 0, size);
    std::memset(static_cast<void*>(m_PlaceholderDepth), 0, size);
    m_PlaceholderColor->colorSurface = 1;
    for (RenderSurfaceBase* surface :
         {static_cast<RenderSurfaceBase*>(m_PlaceholderColor), static_cast<RenderSurfaceBase*>(m_PlaceholderDepth)})
    {
        surface->backBuffer = 1;
        surface->samples = 1;
        surface->dim = kTexDim2D;
    }
}

// Drops the references to the placeholders before freeing them, so that no bound or applied
// pointer is left to freed memory. The other bound colours keep their slots.
void ActiveRenderTargetsD3D11::DestroyBackBufferPlaceholders()
{
    if (!m_PlaceholderColor)
        return;
    if (m_AppliedFirstColor == m_PlaceholderColor)
        m_AppliedFirstColor = nullptr;
    for (int i = 0; i < m_ColorCount; ++i)
        if (m_Colors[i] == m_PlaceholderColor)
            m_Colors[i] = nullptr;
    if (m_Depth == m_PlaceholderDepth)
        m_Depth = nullptr;
    if (m_AppliedDepth == m_PlaceholderDepth)
        m_AppliedDepth = nullptr;
    QUELT_FREE(kMemGfxDevice, m_PlaceholderColor);
    QUELT_FREE(kMemGfxDevice, m_PlaceholderDepth);
    m_PlaceholderColor = nullptr;
    m_PlaceholderDepth = nullptr;
}

// Returns whether the size changed, and false when there are no placeholders. Both records are
// always written together, so the colour one answers for both; the comparison has to precede the
// writes.
bool ActiveRenderTargetsD3D11::SetBackBufferPlaceholderSize(int width, int height)
{
    if (!m_PlaceholderColor)
        return false;
    const bool changed = m_PlaceholderColor->width != width || m_PlaceholderColor->height != height;
    m_PlaceholderColor->width = m_PlaceholderDepth->width = width;
    m_PlaceholderColor->height = m_PlaceholderDepth->height = height;
    return changed;
}

// To be called before a real back-buffer surface is freed; otherwise a later bind of the
// placeholder would resolve to the stale pointer.
void ActiveRenderTargetsD3D11::ForgetBackBufferSurface(const RenderSurfaceBase* surface)
{
    if (surface == m_BackBufferColor)
        m_BackBufferColor = nullptr;
    if (surface == m_BackBufferDepth)
        m_BackBufferDepth = nullptr;
}

// Returns the real colour surface when slot 0 holds the placeholder. That is null if no real one
// has been seen yet or it was forgotten.
RenderColorSurfaceD3D11* ActiveRenderTargetsD3D11::GetFirstColorSurfaceResolved() const
{
    RenderColorSurfaceD3D11* first = m_ColorCount > 0 ? m_Colors[0] : nullptr;
    if (first && first == m_PlaceholderColor)
        return m_BackBufferColor;
    return first;
}

// Returns true when the set was taken as new, false when it was refused or equals the current one.
// The request is stored unresolved, with placeholders and face as given, so that the same request
// compares equal next time.
bool ActiveRenderTargetsD3D11::SetRenderTargets(int count, RenderColorSurfaceD3D11* const* colors,
                                                RenderDepthSurfaceD3D11* depth, int mip, int face, bool force)
{
    if (count < 0 || count > kMaxColorTargets || (count > 0 && !colors))
    {
        printf_console("d3d11: %i colour targets asked; 0 to %i can be bound\n", count, kMaxColorTargets);
        return false;
    }
    const bool srgb = m_DeviceSRGBWrite;
    // The sRGB write state takes part in the comparison because it selects other views of the same
    // surfaces.
    if (!force && count == m_ColorCount && srgb == m_SRGB && depth == m_Depth && face == m_Face && mip == m_Mip &&
        std::equal(colors, colors + count, m_Colors))
        return false;

    RenderColorSurfaceD3D11* first = count > 0 ? colors[0] : nullptr;
    RenderColorSurfaceD3D11* firstApplied = first;
    if (first && first->backBuffer)
    {
        // Only slot 0 is resolved. Without a known back buffer the placeholder itself is applied,
        // and having no views it yields a null target.
        if (first == m_PlaceholderColor && m_BackBufferColor)
            firstApplied = m_BackBufferColor;
    }
    else
        ++m_Switches;
    RenderDepthSurfaceD3D11* depthApplied = depth;
    if (depth && depth->backBuffer && depth == m_PlaceholderDepth && m_BackBufferDepth)
        depthApplied = m_BackBufferDepth;

    if (firstApplied)
    {
        // Direct3D 11 does not allow a resource to be bound for reading and as an output at once,
        // so the textures leave the shader stages before the targets are set.
        if (depthApplied)
            UnbindTexture(depthApplied->textureID);
        RenderColorSurfaceD3D11* applied[kMaxColorTargets] = {};
        for (int i = 0; i < count; ++i)
        {
            applied[i] = i == 0 ? firstApplied : colors[i];
            if (applied[i])
                UnbindTexture(applied[i]->textureID);
        }
        // The clamp keeps the face within its part of the key: a face of 8 would otherwise flip
        // the format bit. Mip 2, face 3 with linear writes gives 8 + 32 + 3 = 43.
        const int clampedFace = std::clamp(face, 0, 5);
        const uint32_t key = uint32_t((srgb ? 0 : 8) + mip * 16 + clampedFace);
        D3D11Object* views[kMaxColorTargets] = {};
        for (int i = 0; i < count; ++i)
            views[i] = applied[i] ? applied[i]->FindRenderTargetView(key) : nullptr;
        D3D11Object* depthView = depthApplied ? depthApplied->m_DepthStencilView : nullptr;

        D3D11ResourceApi& api = m_Store.GetApi();
        // Targets and unordered views share one range of output slots, so the unordered views
        // start after the last colour. With one colour and a highest slot of 3, slots 1 to 3 go to
        // uavs[0] to uavs[2]; slots below count are not bound.
        if (m_HighestSlot >= count)
        {
            D3D11Object* uavs[kRandomWriteSlots] = {};
            const int uavCount = m_HighestSlot - count + 1;
            for (int slot = count; slot <= m_HighestSlot; ++slot)
            {
                // An empty slot, or an ID the store no longer knows, is bound as null so that the
                // later slots keep their positions.
                D3D11Object* view = nullptr;
                if (m_RandomWriteTextures[slot] != kNoTextureID)
                {
                    if (const TextureRecordD3D11* record = m_Store.FindRecord(m_RandomWriteTextures[slot]))
                        view = record->m_UnorderedAccessView;
                }
                else if (m_RandomWriteBuffers[slot] != kNoComputeBufferID)
                {
                    if (const ComputeBufferD3D11* buffer = m_Store.FindComputeBuffer(m_RandomWriteBuffers[slot]))
                        view = buffer->unorderedView;
                }
                uavs[slot - count] = view;
            }
            api.SetRenderTargets(count, views, depthView, count, uavCount, uavs);
        }
        else
            api.SetRenderTargets(count, views, depthView, 0, 0, nullptr);
        std::copy(views, views + kMaxColorTargets, m_AppliedViews);
        m_AppliedDepthView = depthView;
        m_AppliedFirstColor = firstApplied;
        m_AppliedDepth = depthApplied;
        m_Store.SetActiveColorTexture(firstApplied->m_Texture);
    }

    // Targets that leave with automatic mips get them generated.
    for (int i = 0; i < m_ColorCount; ++i)
    {
        // m_Colors still holds the previous set here, so this loop has to run before the fill
        // below. It also runs after the new targets are set, when the old surface is no longer an
        // output.
        RenderColorSurfaceD3D11* old = m_Colors[i];
        if (!old || !(old->flags & kSurfaceFlagMipMaps) || !(old->flags & kSurfaceFlagAutoMips) ||
            !old->m_MipShaderResourceView)
            continue;
        // A surface that stays among the new targets is still being drawn to, so its mips wait
        // until it leaves.
        if (std::find(colors, colors + count, old) == colors + count)
            m_Store.GetApi().GenerateMips(old->m_MipShaderResourceView);
    }

    std::fill(m_Colors, m_Colors + kMaxColorTargets, nullptr);
    std::copy(colors, colors + count, m_Colors);
    m_ColorCount = count;
    m_Face = face;
    m_Depth = depth;
    m_Mip = mip;
    m_SRGB = srgb;
    if (first && first->backBuffer)
    {
        // A real back-buffer surface is remembered, so that a later bind of the placeholder
        // resolves to it. The placeholder itself is never stored as the real one.
        if (firstApplied != m_PlaceholderColor)
            m_BackBufferColor = firstApplied;
        if (depthApplied && depthApplied != m_PlaceholderDepth)
            m_BackBufferDepth = depthApplied;
        m_AppliedFirstColor = m_PlaceholderColor;
        m_AppliedDepth = m_PlaceholderDepth;
    }
    return true;
}

// Sends the current set again, past the equality test, for changes the comparison does not see,
// such as random-write slots.
bool ActiveRenderTargetsD3D11::ReapplyRenderTargets()
{
    RenderColorSurfaceD3D11* colors[kMaxColorTargets];
    // The copy is needed because SetRenderTargets clears m_Colors before reading the array it was
    // given.
    std::copy(m_Colors, m_Colors + kMaxColorTargets, colors);
    return SetRenderTargets(m_ColorCount, colors, m_Depth, m_Mip, m_Face, true);
}

// A slot holds either a texture or a buffer, so setting one clears the other. Nothing reaches the
// device here: the view is bound when targets are next applied.
bool ActiveRenderTargetsD3D11::SetRandomWriteTexture(int slot, TextureID id)
{
    if (slot < 0 || slot >= kRandomWriteSlots)
    {
        printf_console("d3d11: random-write slot %i refused: slots are 0 to %i\n", slot, kRandomWriteSlots - 1);
        return false;
    }
    m_RandomWriteTextures[slot] = id;
    m_RandomWriteBuffers[slot] = kNoComputeBufferID;
    m_HighestSlot = std::max(m_HighestSlot, slot);
    return true;
}

bool ActiveRenderTargetsD3D11::SetRandomWriteBuffer(int slot, ComputeBufferID id)
{
    if (slot < 0 || slot >= kRandomWriteSlots)
    {
        printf_console("d3d11: random-write slot %i refused: slots are 0 to %i\n", slot, kRandomWriteSlots - 1);
        return false;
    }
    m_RandomWriteBuffers[slot] = id;
    m_RandomWriteTextures[slot] = kNoTextureID;
    // The highest slot only grows until ClearRandomWriteTargets resets it, even if a slot is set
    // back to no ID.
    m_HighestSlot = std::max(m_HighestSlot, slot);
    return true;
}

bool ActiveRenderTargetsD3D11::ClearRandomWriteTargets()
{
    const bool wasUsed = m_HighestSlot >= 0;
    // Reset before reapplying: at -1 the target count is always above it, so SetRenderTargets
    // binds without unordered views.
    m_HighestSlot = -1;
    std::fill(m_RandomWriteTextures, m_RandomWriteTextures + kRandomWriteSlots, kNoTextureID);
    std::fill(m_RandomWriteBuffers, m_RandomWriteBuffers + kRandomWriteSlots, kNoComputeBufferID);
    if (wasUsed)
        ReapplyRenderTargets();
    return wasUsed;
}
