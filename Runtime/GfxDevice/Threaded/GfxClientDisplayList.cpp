/*
 * Copies a finished recording's bytes and end state into a list of its own, and sends each call of
 * the list back to the client it was made with.
 */
#include "Runtime/GfxDevice/Threaded/GfxClientDisplayList.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>

GfxClientDisplayList::GfxClientDisplayList(GfxDeviceClient& client, const void* bytes, size_t size,
                                           const GfxClientStreamContext& context)
    : m_Client(client), m_Bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size),
      m_Patches(context.patches), m_ShadersSet(context.shadersSet), m_StencilRef(context.stencilRef),
      m_CalledLists(context.calledLists)
{
    std::memcpy(m_StageActive, context.stageActive, sizeof(m_StageActive));
}

GfxClientDisplayList::~GfxClientDisplayList()
{
    // Releases once per entry, which matches the one reference the recording took for each.
    for (GfxDisplayList* called : m_CalledLists)
        called->Release();
}

void GfxClientDisplayList::Call(const ShaderPropertySheet* properties)
{
    m_Client.CallDisplayList(*this, properties);
}
