#pragma once
// The Direct3D 11 device's constant buffers: one shadow copy and one
// dynamic buffer per layout (name and size) a loaded shader declared, shared
// by equal layouts. Values are compared before they are copied, so a value
// written again leaves the buffer clean; before a draw the dirty buffers
// that some stage uses are uploaded (discard) and the changed slots bound.
// An upload that cannot map keeps the buffer dirty and is tried again at the
// next draw. Device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ConstantBuffersD3D11
{
public:
    static const int kStageCount = 6; // 0 unused, 1 vertex ... 5 domain
    static const int kSlotCount = 16;
    static const int kMaxSize = 65535;

    explicit ConstantBuffersD3D11(D3D11PipelineApi& api) : m_Api(api) {}
    ~ConstantBuffersD3D11() { Clear(); }
    ConstantBuffersD3D11(const ConstantBuffersD3D11&) = delete;
    ConstantBuffersD3D11& operator=(const ConstantBuffersD3D11&) = delete;

    static uint32_t Key(int name, int size) { return uint32_t(size) << 16 | uint16_t(name); }

    // Sizes 1 to 65535; others are refused with a message.
    void RegisterBuffer(int name, int size);
    // The buffer's index, or -1; a slot 0 to 15 of a stage 1 to 5 binds it.
    int FindAndBindBuffer(int name, int stage, int slot, int size);
    void ResetBindings(int stage);
    // Bytes past the buffer's end are refused with a message.
    void SetValue(int index, int offset, const void* data, int bytes);
    void SetValueByKey(uint32_t key, int offset, const void* data, int bytes);
    void UploadAndBind();
    // The context holds nothing any more: the next draw binds all again.
    void ForgetBindings();
    void Clear();

    int GetCount() const { return int(m_Buffers.size()); }
    int FindIndex(uint32_t key) const;
    bool IsDirty(int index) const { return m_Buffers[size_t(index)].dirty; }
    D3D11Object* GetBuffer(int index) const { return m_Buffers[size_t(index)].buffer; }
    const std::vector<uint8_t>& GetShadow(int index) const { return m_Buffers[size_t(index)].shadow; }

private:
    struct Buffer
    {
        int slot[kStageCount];
        uint32_t stageMask;
        bool dirty;
        std::vector<uint8_t> shadow;
        D3D11Object* buffer;
    };

    D3D11PipelineApi& m_Api;
    std::vector<uint32_t> m_Keys;
    std::vector<Buffer> m_Buffers;
    D3D11Object* m_Bound[kStageCount][kSlotCount] = {};
};
