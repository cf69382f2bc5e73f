// The device client's display lists: recorded into a stream of their own and
// called; and the programs and constant buffers they refer to.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/GfxClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <cstring>

// Records commands into a stream of their own and turns them into a display list that can be
// called again. BeginRecording switches the client to the recording context; EndRecording builds
// the list from its bytes, resets that context, switches back and runs the new list once.
// CallDisplayList either writes the call with its patched values into the current stream or runs
// it at once on the worker object. A context must be reset before its next recording, since
// BeginRecording sets only some of its fields.
void GfxClientStreamContext::Reset()
{
    doNotCache = false;
    shadersSet = false;
    std::memset(stageActive, 0, sizeof(stageActive));
    stencilRef = 0;
    if (stream != nullptr)
        stream->ResetPositions();
    patches.Reset();
    // The pointers are dropped without a Release: by now EndRecording has passed the references on
    // with the list or released them itself.
    calledLists.clear();
}

bool GfxDeviceClient::BeginRecording()
{
    // Recordings do not nest, so the depth is 0 or 1 and a second begin fails without changing
    // anything.
    if (m_RecordingDepth != 0)
        return false;
    GfxClientStreamContext& context = m_StreamContexts[++m_RecordingDepth];
    m_IsRecording = true;
    // The recording starts from the caller's active stages, so IsShaderActive keeps answering as
    // before until a shader is set.
    std::memcpy(context.stageActive, m_CurrentContext->stageActive, sizeof(context.stageActive));
    context.shadersSet = false;
    context.stencilRef = 0;
    m_CurrentContext = &context;
    m_Serialize = true;
    m_CurrentStream = context.stream;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties)
{
    // Cleared first, so that every path returning false leaves the caller with null.
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    GfxClientStreamContext& context = *m_CurrentContext;
    WriteCommand(kGfxCmd_EndDisplayList);
    const bool doNotCache = context.doNotCache;
    GfxClientDisplayList* list = nullptr;
    if (context.stream->GetBuffer() != nullptr)
        list = QUELT_NEW(GfxClientDisplayList, kMemGfxDevice)(*this, context.stream->GetBuffer(),
                                                              context.stream->GetCurrentSize(), context);
    else
    {
        ErrorString("A display list could not be recorded: the recording ran out of memory.");
        for (GfxDisplayList* called : context.calledLists)
            called->Release();
    }
    // Reset comes after the list is built, because the list is made from this stream's bytes and
    // this context.
    context.Reset();
    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0;
    m_Serialize = m_Threaded || m_RecordingDepth != 0;
    m_CurrentContext = &m_StreamContexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;
    if (list == nullptr)
        return false;
    // The recorded calls reached nothing yet: they run now.
    list->Call(properties);
    // False does not mean that nothing ran: the list has been called, but the caller gets none to
    // keep.
    if (doNotCache || outDisplayList == nullptr)
    {
        list->Release();
        return false;
    }
    *outDisplayList = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(GfxClientDisplayList& list, const ShaderPropertySheet* properties)
{
    if (m_Serialize)
    {
        // Recorded, the reference belongs to the list being recorded;
        // written for the worker, the worker drops it at the list's end.
        list.AddRef();
        if (m_IsRecording)
            m_CurrentContext->calledLists.push_back(&list);
        WriteCommand(kGfxCmd_CallDisplayList);
        WritePointer(&list);
        // The values are taken from the properties now and follow the list pointer in the stream,
        // so the list's own bytes stay unchanged for other pending calls.
        list.GetPatches().WritePatchValues(*m_CurrentStream, properties, m_BuiltinParamValues);
        if (!m_IsRecording)
            Publish();
    }
    else if (m_Worker != nullptr)
    {
        list.GetPatches().ApplyPatchValues(list.GetBytes(), list.GetSize(), properties, m_BuiltinParamValues);
        m_Worker->CallImmediate(list);
    }
    // A list that set no shaders leaves the tracked stages as they were.
    if (list.GetShadersSet())
        std::memcpy(m_CurrentContext->stageActive, list.GetStageActive(), kGfxStageCount);
    SetStencilRefWhenDisabled(list.GetStencilRef());
}

bool GfxDeviceClient::IsShaderActive(int programType) const
{
    // The range check comes before the array access, so a type of -1 or kGfxStageCount gives
    // false.
    return programType >= 0 && programType < kGfxStageCount && m_CurrentContext->stageActive[programType] != 0;
}

void GfxDeviceClient::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    // A list holding this command may run only once, as a second call would destroy the same
    // program again. EndRecording sees the flag and hands no list out.
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_DestroySubProgram);
    WritePointer(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // The thread decides here, not m_Serialize: without threading the program is destroyed at
    // once, even during a recording.
    if (m_Threaded && !IsOnRealGfxDeviceThread())
    {
        WriteCommand(kGfxCmd_DestroyGpuProgram);
        WritePointer(program);
        return;
    }
    m_RealDevice->DestroyGpuProgram(program);
}

void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterConstantBuffer(nameID, size);
    WriteCommand(kGfxCmd_RegisterConstantBuffer);
    WriteU32(uint32_t(nameID));
    WriteU32(uint32_t(size));
}
