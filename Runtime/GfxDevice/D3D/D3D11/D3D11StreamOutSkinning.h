#pragma once
// GPU skinning on the Direct3D 11 device through stream output. Each skinned
// renderer owns a GpuSkinningInfoD3D11 (its bone rows in a texture buffer);
// the device owns one StreamOutSkinningD3D11, which makes the stream-output
// programs of the twelve built-in vertex programs once per (channel set,
// bones a vertex) and saves and restores the pipeline state around the
// skinning draws; SkinOnGPUD3D11 runs one mesh's vertices as points through
// them into a stream-output vertex buffer. The device and context given
// outlive these objects (no reference is taken on them). Failures are
// console lines ("d3d11: ..."); nothing is kept of a failed creation, so it
// is tried again. Thread that owns the device only.

#include "Compat/D3D11/D3D11.h"

#include <cstddef>
#include <cstdint>
#include <map>

class Matrix4x4f;
class VertexDeclarationCacheD3D11;
struct D3D11Object;

// One built-in program: a DXBC vertex program container.
struct D3D11SkinningShaderBlob
{
    const uint8_t* data;
    size_t size;
};
constexpr int kSkinningShaderCount = 12;
// The built-in skinning vertex programs, entry channel set x 3 + bone index
// (channel sets 0 to 3 of masks 1, 3, 131, 129; bone index 0, 1, 2 for 1, 2,
// 4 bones a vertex): the builder's assembled programs, written into the
// build by Tools/DxbcTables.
extern const D3D11SkinningShaderBlob kSkinningShaderBlobs[kSkinningShaderCount];

// The channel set of a mask (1 → 0, 3 → 1, 131 → 2, 129 → 3), else -1; the
// bone index of a bone count (1 → 0, 2 → 1, 4 → 2), else -1.
int D3D11SkinningChannelSet(uint32_t channelMask);
int D3D11SkinningBoneIndex(int bonesPerVertex);
// Bytes a vertex of the mask's channels captures (12, +12 with the
// normal, +16 with the tangent); bytes of a skin-stream vertex (4, 16, 32).
uint32_t D3D11SkinningOutputStride(uint32_t channelMask);
uint32_t D3D11SkinningSkinStride(int bonesPerVertex);

// The bone rows of one skinned renderer (memory label GfxDevice): the
// first three rows of each bone's matrix, 48 bytes a bone, in a dynamic
// buffer read through a float4 buffer view.
class GpuSkinningInfoD3D11
{
public:
    GpuSkinningInfoD3D11(ID3D11Device* device, ID3D11DeviceContext* context);
    virtual ~GpuSkinningInfoD3D11();
    GpuSkinningInfoD3D11(const GpuSkinningInfoD3D11&) = delete;
    GpuSkinningInfoD3D11& operator=(const GpuSkinningInfoD3D11&) = delete;

    // Makes the buffer when there is none or the bone count changed, then
    // writes the bones. False (logged, nothing written) for no bones, a
    // count past the buffer limit, or a failed creation or map.
    bool UpdatePose(const Matrix4x4f* matrices, int boneCount);

    int GetBoneCount() const { return m_BoneCount; }
    ID3D11Buffer* GetBoneBuffer() const { return m_BoneBuffer; }
    ID3D11ShaderResourceView* GetBoneView() const { return m_BoneView; }

private:
    void Release();

    ID3D11Device* m_Device;
    ID3D11DeviceContext* m_Context;
    int m_BoneCount = 0;
    ID3D11Buffer* m_BoneBuffer = nullptr;
    ID3D11ShaderResourceView* m_BoneView = nullptr;
};

// The device's skinning programs and saved state (memory label Skinning).
class StreamOutSkinningD3D11
{
public:
    struct Shaders
    {
        ID3D11GeometryShader* geometry; // owned
        ID3D11VertexShader* vertex;     // owned
        ID3D11InputLayout* layout;      // owned by its vertex declaration
    };

    // `d3d11Level` as the capabilities hold it (5: feature level 11.0, where
    // nothing is rasterised; below, stream 0 is).
    StreamOutSkinningD3D11(ID3D11Device* device, ID3D11DeviceContext* context,
                           VertexDeclarationCacheD3D11& declarations, int d3d11Level);
    ~StreamOutSkinningD3D11();
    StreamOutSkinningD3D11(const StreamOutSkinningD3D11&) = delete;
    StreamOutSkinningD3D11& operator=(const StreamOutSkinningD3D11&) = delete;

    // The cached programs of (mask, bones a vertex); null for a mask of no
    // channel set, a bone count other than 1, 2 or 4, or a failed creation.
    const Shaders* GetShaders(uint32_t channelMask, int bonesPerVertex);

    // The draw's steps, in SkinOnGPUD3D11's order.
    void SaveStateOnce();
    void BindShaders(const Shaders& shaders);
    void DrawPoints(ID3D11InputLayout* layout, int vertexCount);
    void RestoreState();

    ID3D11DeviceContext* GetContext() const { return m_Context; }
    bool HasSavedState() const { return m_Saved; }
    const Shaders* GetBoundShaders() const { return m_Bound; }
    size_t GetShaderCount() const { return m_Shaders.size(); }

private:
    void DropSavedState();

    ID3D11Device* m_Device;
    ID3D11DeviceContext* m_Context;
    VertexDeclarationCacheD3D11& m_Declarations;
    int m_Level;
    std::map<uint32_t, Shaders> m_Shaders;
    bool m_Saved = false;
    ID3D11VertexShader* m_SavedVertex = nullptr;
    ID3D11GeometryShader* m_SavedGeometry = nullptr;
    ID3D11PixelShader* m_SavedPixel = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY m_SavedTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11ShaderResourceView* m_SavedResource = nullptr;
    const Shaders* m_Bound = nullptr;
    ID3D11DepthStencilState* m_NoDepth = nullptr;
};

// The device's SkinOnGPU: `vertexCount` vertices of `source` (its stride)
// with their skin stream `skin` (4, 16 or 32 bytes a vertex) skinned by the
// pose into `destination` (a stream-output vertex buffer), the mask's
// channels only. With `restore` the pipeline state saved before the first
// of a series of skinning draws is put back. Buffers are the back-end's
// (GfxBufferD3D11::GetBuffer); a call with one missing, no pose, no
// vertices or no programs skins nothing.
void SkinOnGPUD3D11(StreamOutSkinningD3D11& skinning, D3D11Object* source, int sourceStride, D3D11Object* skin,
                    const GpuSkinningInfoD3D11* info, D3D11Object* destination, int vertexCount, int bonesPerVertex,
                    uint32_t channelMask, bool restore);
