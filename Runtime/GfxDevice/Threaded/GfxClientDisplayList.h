#pragma once
// A display list recorded by the device client: a copy of the recording's
// command bytes (ending with the end-of-list command), its patches and the
// shader stage state at its end. Called through the client that made it;
// its bytes are patched and replayed only by the thread that owns the real
// device.

#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <vector>

class GfxDeviceClient;
struct GfxClientStreamContext;

class GfxClientDisplayList : public GfxDisplayList
{
public:
    // Takes over the references the recording held on the lists it calls.
    GfxClientDisplayList(GfxDeviceClient& client, const void* bytes, size_t size,
                         const GfxClientStreamContext& context);
    ~GfxClientDisplayList() override;

    void Call(const ShaderPropertySheet* properties) override;

    uint8_t* GetBytes() { return m_Bytes.data(); }
    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    size_t GetSize() const { return m_Bytes.size(); }
    const GfxPatchInfo& GetPatches() const { return m_Patches; }
    bool GetShadersSet() const { return m_ShadersSet; }
    const uint8_t* GetStageActive() const { return m_StageActive; }
    int GetStencilRef() const { return m_StencilRef; }

private:
    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Bytes;
    GfxPatchInfo m_Patches;
    bool m_ShadersSet;
    uint8_t m_StageActive[kGfxStageCount];
    int m_StencilRef;
    std::vector<GfxDisplayList*> m_CalledLists;
};
