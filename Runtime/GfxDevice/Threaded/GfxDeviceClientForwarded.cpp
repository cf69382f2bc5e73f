// The device client's operations the stream does not carry yet: each runs on
// the real device from the calling thread.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInternal.h"

#include <cstdint>

// Runs operations directly on the real device and returns when they are done. Without threading
// each is a plain call; with threading WithRealDevice takes the device over from the worker, makes
// the call on this thread and gives the device back, even when the call returns a value. The
// hand-over waits for the worker, so each such call costs a stall. The VR relays differ: they
// write a command whenever the client serializes.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    if (!m_Threaded)
        return m_RealDevice->CreateGpuProgram(programType, source, output);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateGpuProgram(programType, source, output); });
}

// The hand-over command is queued behind everything already in the main stream, so the worker has
// run those commands before the data is released.
void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTextureData(data);
    return WithRealDevice([&](GfxDevice& real) { return real.ReleaseSharedTextureData(data); });
}

// As with the texture data, the release waits for the commands queued earlier in the main stream,
// which may still use the job data.
void GfxDeviceClient::ReleaseSharedTempJobData(SharedTempJobData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTempJobData(data);
    return WithRealDevice([&](GfxDevice& real) { return real.ReleaseSharedTempJobData(data); });
}

// The result is the real device's own object, with no client wrapper around it. That is why the
// other skinning calls pass it on untranslated.
GpuSkinningInfo* GfxDeviceClient::CreateGpuSkinningInfo()
{
    if (!m_Threaded)
        return m_RealDevice->CreateGpuSkinningInfo();
    return WithRealDevice([&](GfxDevice& real) { return real.CreateGpuSkinningInfo(); });
}

// Takes the pointer that CreateGpuSkinningInfo returned. Queued main stream commands have run
// before it is deleted.
void GfxDeviceClient::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (!m_Threaded)
        return m_RealDevice->DeleteGpuSkinningInfo(info);
    return WithRealDevice([&](GfxDevice& real) { return real.DeleteGpuSkinningInfo(info); });
}

// The bones are passed by pointer and no stream record is made of them, so the array has to stay
// valid only as far as the real device itself needs it.
void GfxDeviceClient::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinPoseBuffer(info, bones, boneCount);
    return WithRealDevice([&](GfxDevice& real) { return real.UpdateSkinPoseBuffer(info, bones, boneCount); });
}

// The three buffers are client objects and must be translated with RealBuffer before the real
// device sees them; info already belongs to the real device.
void GfxDeviceClient::SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                                GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                                bool lastThisFrame)
{
    if (!m_Threaded)
        return m_RealDevice->SkinOnGPU(RealBuffer(source), sourceStream, RealBuffer(source2), info,
                                       RealBuffer(destination), vertexCount, boneCount, bonesPerVertex, lastThisFrame);
    return WithRealDevice(
        [&](GfxDevice& real)
        {
            // Translated inside the lambda, after the hand-over: by then the worker has run the
            // buffer commands that were queued before this call.
            return real.SkinOnGPU(RealBuffer(source), sourceStream, RealBuffer(source2), info, RealBuffer(destination),
                                  vertexCount, boneCount, bonesPerVertex, lastThisFrame);
        });
}

// The caller needs the tile size as a result, which a command written for later could not give.
TextureTileSize GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                     int colorSpace)
{
    if (!m_Threaded)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.CreateSparseTexture(texture, width, height, format, mipCount, colorSpace); });
}

// Each tile costs a hand-over of its own: 16 tiles uploaded one by one make the worker stop 16
// times. Inside an outer AcquireThreadOwnership the inner ones only count up and down.
void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              size_t dataSize, int rowPitch)
{
    if (!m_Threaded)
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    return WithRealDevice(
        [&](GfxDevice& real)
        { return real.UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch); });
}

// The context becomes active through a call made on this thread, not on the worker's.
void GfxDeviceClient::SetActiveContext(void* context)
{
    if (!m_Threaded)
        return m_RealDevice->SetActiveContext(context);
    return WithRealDevice([&](GfxDevice& real) { return real.SetActiveContext(context); });
}

// The name is passed as a pointer for the length of the call, unlike SetTextureName, which writes
// the characters into the stream.
void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Threaded)
        return m_RealDevice->SetGpuProgramName(program, name);
    return WithRealDevice([&](GfxDevice& real) { return real.SetGpuProgramName(program, name); });
}

// Unlike IssuePluginEvent, which is queued, this has reached the real device by the time it
// returns.
void GfxDeviceClient::IssuePluginEventCallback(RenderPluginCallback callback, int eventID)
{
    if (!m_Threaded)
        return m_RealDevice->IssuePluginEventCallback(callback, eventID);
    return WithRealDevice([&](GfxDevice& real) { return real.IssuePluginEventCallback(callback, eventID); });
}

// The data goes straight to the real device without passing through the stream, so its size is not
// bound by the stream's.
void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!m_Threaded)
        return m_RealDevice->SetComputeBufferData(buffer, data, size);
    return WithRealDevice([&](GfxDevice& real) { return real.SetComputeBufferData(buffer, data, size); });
}

// The caller reads destination right after the return, so the call has to be complete by then.
// Commands queued earlier in the main stream have been handed to the real device first.
void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!m_Threaded)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size);
    return WithRealDevice([&](GfxDevice& real) { return real.GetComputeBufferData(buffer, destination, size); });
}

// Both ids go through unchanged; compute buffers, unlike GfxBuffer objects, need no translation
// here.
void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_Threaded)
        return m_RealDevice->CopyComputeBufferCount(source, destination, offset);
    return WithRealDevice([&](GfxDevice& real) { return real.CopyComputeBufferCount(source, destination, offset); });
}

// The index is passed on unchecked; its range is for the real device to judge.
void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!m_Threaded)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    return WithRealDevice([&](GfxDevice& real) { return real.SetRandomWriteTargetTexture(index, texture); });
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!m_Threaded)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    return WithRealDevice([&](GfxDevice& real) { return real.SetRandomWriteTargetBuffer(index, buffer); });
}

// Takes effect after the main stream's earlier commands, so draws queued before it still run with
// their targets bound.
void GfxDeviceClient::ClearRandomWriteTargets()
{
    if (!m_Threaded)
        return m_RealDevice->ClearRandomWriteTargets();
    return WithRealDevice([&](GfxDevice& real) { return real.ClearRandomWriteTargets(); });
}

// The handle returned is the real device's own, and the other compute calls hand it back as it is.
ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeProgram(code, codeSize);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeProgram(code, codeSize); });
}

// The handle is a reference and the lambda captures it as one, so a change the real device makes
// to it reaches the caller's variable.
void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeProgram(handle);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeProgram(handle); });
}

// The kernel is the caller's object, captured by reference, and whatever the real device resolves
// is written straight into it before the return.
void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                     void* constantBuffers, void* resources, bool keepExisting)
{
    if (!m_Threaded)
        return m_RealDevice->ResolveComputeProgramResources(handle, kernel, constantBuffers, resources, keepExisting);
    return WithRealDevice(
        [&](GfxDevice& real)
        { return real.ResolveComputeProgramResources(handle, kernel, constantBuffers, resources, keepExisting); });
}

// The ids are written into the caller's array during the call, so they can be used as soon as it
// returns.
void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                   ComputeConstantBufferID* outBuffers)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeConstantBuffers(count, sizes, outBuffers);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeConstantBuffers(count, sizes, outBuffers); });
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeConstantBuffers(count, buffers);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeConstantBuffers(count, buffers); });
}

// The buffer's id is chosen by the caller and not returned, so the same value must be used in
// later calls for this buffer.
void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
    return WithRealDevice([&](GfxDevice& real) { return real.CreateComputeBuffer(buffer, count, stride, flags); });
}

// Commands already in the main stream have run by then, so none of them meets a destroyed buffer.
void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (!m_Threaded)
        return m_RealDevice->DestroyComputeBuffer(buffer);
    return WithRealDevice([&](GfxDevice& real) { return real.DestroyComputeBuffer(buffer); });
}

// The parameter and its values are read through the caller's pointers; the client keeps no copy of
// either.
void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                                        const void* values)
{
    if (!m_Threaded)
        return m_RealDevice->SetComputeUniform(handle, param, size, values);
    return WithRealDevice([&](GfxDevice& real) { return real.SetComputeUniform(handle, param, size, values); });
}

// All arrays are passed through as they are. The client neither reads the mask nor checks the
// offsets against dataSize.
void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers,
                                                   uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets,
                                                          bindPoints);
    return WithRealDevice(
        [&](GfxDevice& real) {
            return real.UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets,
                                                     bindPoints);
        });
}

// The untyped arrays are passed on unread, so their layout is a matter between the caller and the
// real device alone.
void GfxDeviceClient::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                             const void* samplers, int inputCount, const void* inputBuffers,
                                             int outputCount, const void* outputBuffers)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount,
                                                    inputBuffers, outputCount, outputBuffers);
    return WithRealDevice(
        [&](GfxDevice& real)
        {
            return real.UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount, inputBuffers,
                                               outputCount, outputBuffers);
        });
}

// The handle is changed in place through the reference, so the caller needs the result before it
// goes on.
void GfxDeviceClient::ComputeHandleHook(uint64_t& handle)
{
    if (!m_Threaded)
        return m_RealDevice->ComputeHandleHook(handle);
    return WithRealDevice([&](GfxDevice& real) { return real.ComputeHandleHook(handle); });
}

// Since m_Threaded is tested and not m_Serialize, a dispatch made during a recording does not
// become part of the list: it runs at once, before the commands recorded so far.
void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    if (!m_Threaded)
        return m_RealDevice->DispatchComputeProgram(handle, x, y, z);
    return WithRealDevice([&](GfxDevice& real) { return real.DispatchComputeProgram(handle, x, y, z); });
}

// The arguments are read from a compute buffer, so only its id and an offset pass through here.
void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                               uint32_t argsOffset)
{
    if (!m_Threaded)
        return m_RealDevice->DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.DrawNullGeometryIndirect(topology, argsBuffer, argsOffset); });
}

// The three VR relays run on the rendering thread in command order: the VR
// device's plug-in calls there belong to the real device's thread.
void GfxDeviceClient::IssueVREvent(int eventID)
{
    // With m_Serialize as the test, the event is also recorded into a display list when the client
    // is not threaded.
    if (!m_Serialize)
        return m_RealDevice->IssueVREvent(eventID);
    WriteCommand(kGfxCmd_IssueVREvent);
    WriteU32(uint32_t(eventID));
}

void GfxDeviceClient::SubmitVRFrame(int frameIndex)
{
    if (!m_Serialize)
        return m_RealDevice->SubmitVRFrame(frameIndex);
    WriteCommand(kGfxCmd_SubmitVRFrame);
    // The cast keeps the bits: a frame index of -1 travels as 4294967295 and turns back into -1
    // when cast to a signed int.
    WriteU32(uint32_t(frameIndex));
}

void* GfxDeviceClient::QueryVRDevice(int value)
{
    if (!m_Serialize)
        return m_RealDevice->QueryVRDevice(value);
    // Recorded, its answer (null from every VR device) is not waited for.
    WriteCommand(kGfxCmd_QueryVRDevice);
    WriteU32(uint32_t(value));
    // Callers must accept null here even if a direct call would have returned a pointer.
    return nullptr;
}

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    if (!m_Threaded)
        return m_RealDevice->AsyncResourceUpload(timeSliceMs, bufferSizeMB);
    return WithRealDevice([&](GfxDevice& real) { return real.AsyncResourceUpload(timeSliceMs, bufferSizeMB); });
}

// The fence is used by reference within the call, so it needs no place in the stream.
void GfxDeviceClient::SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB)
{
    if (!m_Threaded)
        return m_RealDevice->SyncAsyncResourceUpload(fence, bufferSizeMB);
    return WithRealDevice([&](GfxDevice& real) { return real.SyncAsyncResourceUpload(fence, bufferSizeMB); });
}

// The native value is passed on as it is; the client keeps no record of the texture it now stands
// for.
void GfxDeviceClient::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                                      TextureDimension dimension)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateExternalTextureFromNative(texture, nativeTexture, dimension);
    return WithRealDevice([&](GfxDevice& real)
                          { return real.UpdateExternalTextureFromNative(texture, nativeTexture, dimension); });
}
