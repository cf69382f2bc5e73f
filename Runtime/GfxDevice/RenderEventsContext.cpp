/*
 * Keeps a list of command buffers per event and runs a list when its event is raised. Adding takes
 * a reference for each entry and removal, up to the destructor, gives it back, so a buffer lives
 * at least as long as it is listed. Methods that take an event treat one out of range as having an
 * empty list. Temporary textures that the buffers got while running stay taken until
 * ReleaseTempRenderTextures is called.
 */
#include "Runtime/GfxDevice/RenderEventsContext.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>

RenderEventsContext::RenderEventsContext(int eventCount) : m_Lists(size_t(std::max(eventCount, 0))) {}

RenderEventsContext::RenderEventsContext(const RenderEventsContext& other) : m_Lists(other.m_Lists.size())
{
    for (size_t e = 0; e < other.m_Lists.size(); ++e)
        for (RenderingCommandBuffer* buffer : other.m_Lists[e])
            m_Lists[e].push_back(new RenderingCommandBuffer(*buffer));
}

RenderEventsContext::~RenderEventsContext()
{
    RemoveAllCommandBuffers();
}

void RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr)
    {
        ErrorString("A null command buffer was passed to Camera.AddCommandBuffer");
        return;
    }
    if (!InRange(event))
        return;
    std::vector<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    // Room is made before the reference is taken, so the push_back cannot reallocate, or fail,
    // once AddRef has run.
    if (list.size() == list.capacity())
        list.reserve(list.empty() ? 1 : list.capacity() * 2);
    buffer->AddRef();
    list.push_back(buffer);
}

void RenderEventsContext::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (!InRange(event))
        return;
    std::vector<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    // Compacts in place: removing A from [A, B, A, C] releases A twice and leaves [B, C].
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            list[i]->Release();
        else
            list[kept++] = list[i];
    }
    list.resize(kept);
}

void RenderEventsContext::RemoveCommandBuffers(int event)
{
    if (!InRange(event))
        return;
    std::vector<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
    // The swap frees the list's storage, which clear() would keep.
    std::vector<RenderingCommandBuffer*>().swap(list);
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (int e = 0; e < int(m_Lists.size()); ++e)
        RemoveCommandBuffers(e);
}

const std::vector<RenderingCommandBuffer*>& RenderEventsContext::GetCommandBuffers(int event) const
{
    static const std::vector<RenderingCommandBuffer*> kNone;
    return InRange(event) ? m_Lists[size_t(event)] : kNone;
}

int RenderEventsContext::GetTotalCommandBufferCount() const
{
    size_t count = 0;
    for (const std::vector<RenderingCommandBuffer*>& list : m_Lists)
        count += list.size();
    return int(count);
}

void RenderEventsContext::ExecuteCommandBuffers(int event, ShaderPassContext& context) const
{
    if (!InRange(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[size_t(event)])
        buffer->ExecuteCommandBuffer(context);
}

void RenderEventsContext::ReleaseTempRenderTextures() const
{
    // A buffer listed twice does no harm here, since its first call empties its own list of
    // temporaries.
    for (const std::vector<RenderingCommandBuffer*>& list : m_Lists)
        for (RenderingCommandBuffer* buffer : list)
            buffer->ReleaseTempRenderTextures();
}
