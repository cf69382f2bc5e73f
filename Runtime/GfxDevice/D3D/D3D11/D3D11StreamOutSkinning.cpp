/*
 * Skins meshes on the GPU by drawing their vertices as points and capturing the vertex program's
 * output in a buffer. UpdatePose first fills the bone buffer; SkinOnGPUD3D11 then fetches the
 * programs, binds the target, saves the caller's state, binds programs, bones and vertex streams,
 * draws, and unbinds the target. Saved state and the bound programs persist between calls until
 * one passes restore, so a series of draws reads and puts back the pipeline once. The channel set,
 * output stride and capture declaration all derive from one channel mask and must agree.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StreamOutSkinning.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11VertexDeclarations.h"

#include <cstring>

namespace
{
// A Direct3D 11 resource holds at most 128 MB.
constexpr int kMaxSkinPoseBones = (128 << 20) / 48;

// Bit 0 of a mask is the position, so mask 131 is 1 + 2 + 128: position, normal and tangent.
constexpr uint32_t kSkinNormalBit = 1u << 1;
constexpr uint32_t kSkinTangentBit = 1u << 7;

// Takes the pointer by reference and leaves it null, so releasing the same member twice does
// nothing the second time.
template <typename T> void ReleaseSkinningObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

ID3D11Buffer* AsSkinningBuffer(D3D11Object* buffer)
{
    // The cast is unchecked: the caller must pass an object that holds a buffer.
    return static_cast<ID3D11Buffer*>(AsD3D11Child(buffer));
}
} // namespace

int D3D11SkinningChannelSet(uint32_t channelMask)
{
    // The whole mask must match, not just the known bits: 2 (no position) and 7 (an extra bit)
    // both give -1.
    switch (channelMask)
    {
    case 1:
        return 0;
    case 1 | kSkinNormalBit:
        return 1;
    case 1 | kSkinNormalBit | kSkinTangentBit:
        return 2;
    case 1 | kSkinTangentBit:
        return 3;
    default:
        return -1;
    }
}

int D3D11SkinningBoneIndex(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
}

uint32_t D3D11SkinningOutputStride(uint32_t channelMask)
{
    // Floats of 4 bytes: mask 131 gives 12 + 12 + 16 = 40, mask 129 gives 12 + 16 = 28. The sum
    // must equal the components declared in GetShaders.
    return 12u + ((channelMask & kSkinNormalBit) ? 12u : 0u) + ((channelMask & kSkinTangentBit) ? 16u : 0u);
}

uint32_t D3D11SkinningSkinStride(int bonesPerVertex)
{
    // Other bone counts give 1; GetShaders makes no programs for them.
    return bonesPerVertex == 1 ? 4u : bonesPerVertex == 2 ? 16u : bonesPerVertex == 4 ? 32u : 1u;
}

// ---- GpuSkinningInfoD3D11 ----

GpuSkinningInfoD3D11::GpuSkinningInfoD3D11(ID3D11Device* device, ID3D11DeviceContext* context)
    : m_Device(device), m_Context(context)
{
}

GpuSkinningInfoD3D11::~GpuSkinningInfoD3D11()
{
    Release();
}

void GpuSkinningInfoD3D11::Release()
{
    ReleaseSkinningObject(m_BoneView);
    ReleaseSkinningObject(m_BoneBuffer);
    // No accepted bone count equals 0, so the next UpdatePose makes a new buffer.
    m_BoneCount = 0;
}

bool GpuSkinningInfoD3D11::UpdatePose(const Matrix4x4f* matrices, int boneCount)
{
    // A rejected call leaves the earlier buffer, view and count as they were.
    if (matrices == nullptr || boneCount <= 0 || boneCount > kMaxSkinPoseBones)
    {
        printf_console("d3d11: a skin pose of %d bones is not uploaded\n", boneCount);
        return false;
    }
    // Buffer and view are sized for exactly this many bones, so a smaller pose also makes new
    // ones.
    if (m_BoneBuffer == nullptr || boneCount != m_BoneCount)
    {
        Release();
        D3D11_BUFFER_DESC desc = {};
        // Three rows of four floats a bone: 50 bones take 2400 bytes, which the view below reads
        // as 150 float4 elements.
        desc.ByteWidth = UINT(boneCount) * 48;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        HRESULT hr = m_Device->CreateBuffer(&desc, nullptr, &m_BoneBuffer);
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create skin pose buffer of %d bones [0x%X]\n", boneCount, unsigned(hr));
            m_BoneBuffer = nullptr;
            return false;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = UINT(boneCount) * 3;
        hr = m_Device->CreateShaderResourceView(m_BoneBuffer, &view, &m_BoneView);
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create skin pose view of %d bones [0x%X]\n", boneCount, unsigned(hr));
            m_BoneView = nullptr;
            // Drops the buffer too; kept without a view, it would make the next call with no bones
            // recorded start from a half-made pair.
            Release();
            return false;
        }
        m_BoneCount = boneCount;
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discarding gives fresh memory, so draws already queued keep the pose they were issued with.
    // The old contents are gone, hence all bones are written each time.
    const HRESULT hr = m_Context->Map(m_BoneBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr) || mapped.pData == nullptr)
    {
        printf_console("d3d11: failed to lock skin pose buffer of %d bones [0x%X]\n", boneCount, unsigned(hr));
        return false;
    }
    // The first three rows of each matrix (the rows of its transpose's
    // columns, as the matrix is stored by columns), x, y, z, w each.
    float* out = static_cast<float*>(mapped.pData);
    // Row r of bone b starts at float 12b + 4r: bone 2, row 1 starts at float 28, which is element
    // 7 of the view.
    for (int bone = 0; bone < boneCount; ++bone)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = matrices[bone].Get(row, column);
    m_Context->Unmap(m_BoneBuffer, 0);
    return true;
}

// ---- StreamOutSkinningD3D11 ----

StreamOutSkinningD3D11::StreamOutSkinningD3D11(ID3D11Device* device, ID3D11DeviceContext* context,
                                               VertexDeclarationCacheD3D11& declarations, int d3d11Level)
    : m_Device(device), m_Context(context), m_Declarations(declarations), m_Level(d3d11Level)
{
}

StreamOutSkinningD3D11::~StreamOutSkinningD3D11()
{
    DropSavedState();
    // The layouts are not released here, as the vertex declarations own them.
    for (auto& entry : m_Shaders)
    {
        ReleaseSkinningObject(entry.second.geometry);
        ReleaseSkinningObject(entry.second.vertex);
    }
    ReleaseSkinningObject(m_NoDepth);
}

const StreamOutSkinningD3D11::Shaders* StreamOutSkinningD3D11::GetShaders(uint32_t channelMask, int bonesPerVertex)
{
    // The bone count sits above the low 16 bits: mask 131 with 4 bones gives 131 + 262144 =
    // 262275.
    const uint32_t key = channelMask + uint32_t(bonesPerVertex) * 65536u;
    auto found = m_Shaders.find(key);
    if (found != m_Shaders.end())
        return &found->second;
    const int set = D3D11SkinningChannelSet(channelMask);
    const int boneIndex = D3D11SkinningBoneIndex(bonesPerVertex);
    if (set < 0 || boneIndex < 0)
        return nullptr;
    // Mask 131 with 4 bones is set 2, bone index 2, so entry 2 * 3 + 2 = 8.
    const D3D11SkinningShaderBlob& blob = kSkinningShaderBlobs[set * 3 + boneIndex];

    // POSITION, then the normal as TEXCOORD 0, then the tangent as the next
    // TEXCOORD.
    D3D11_SO_DECLARATION_ENTRY entries[3];
    UINT count = 0;
    entries[count++] = {0, "POSITION", 0, 0, 3, 0};
    const bool normal = (channelMask & kSkinNormalBit) != 0;
    if (normal)
        entries[count++] = {0, "TEXCOORD", 0, 0, 3, 0};
    // The tangent is TEXCOORD 1 for mask 131 but TEXCOORD 0 for mask 129, where no normal comes
    // before it.
    if (channelMask & kSkinTangentBit)
        entries[count++] = {0, "TEXCOORD", normal ? 1u : 0u, 0, 4, 0};
    const UINT stride = D3D11SkinningOutputStride(channelMask);

    Shaders shaders = {nullptr, nullptr, nullptr};
    HRESULT hr = m_Device->CreateVertexShader(blob.data, blob.size, nullptr, &shaders.vertex);
    // Given vertex program bytecode, this call makes a pass-through geometry stage that only
    // captures the listed outputs. The flag for no rasterised stream needs feature level 11.0;
    // below it, 0 names stream 0.
    if (SUCCEEDED(hr))
        hr = m_Device->CreateGeometryShaderWithStreamOutput(blob.data, blob.size, entries, count, &stride, 1,
                                                            m_Level >= 5 ? D3D11_SO_NO_RASTERIZED_STREAM : 0, nullptr,
                                                            &shaders.geometry);
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to create skinning shaders for channels 0x%X, %d bones [0x%X]\n", channelMask,
                       bonesPerVertex, unsigned(hr));
        ReleaseSkinningObject(shaders.vertex);
        ReleaseSkinningObject(shaders.geometry);
        return nullptr;
    }
    // The layout is made against the same bytecode, whose input signature it has to match.
    D3D11Object* layout =
        m_Declarations.GetSkinningInputLayout(channelMask, blob.data, blob.size, true, bonesPerVertex);
    if (layout == nullptr)
    {
        printf_console("d3d11: no input layout for skinning channels 0x%X, %d bones\n", channelMask, bonesPerVertex);
        ReleaseSkinningObject(shaders.vertex);
        ReleaseSkinningObject(shaders.geometry);
        return nullptr;
    }
    shaders.layout = static_cast<ID3D11InputLayout*>(AsD3D11Child(layout));
    // Map nodes do not move, so the returned pointer stays valid as more programs are added;
    // BindShaders compares these addresses.
    return &m_Shaders.emplace(key, shaders).first->second;
}

void StreamOutSkinningD3D11::SaveStateOnce()
{
    // Later draws of a series would read back the skinning programs, so only the first one saves.
    if (m_Saved)
        return;
    // The Get calls add a reference to each object, which DropSavedState gives back.
    m_Context->VSGetShader(&m_SavedVertex, nullptr, nullptr);
    m_Context->GSGetShader(&m_SavedGeometry, nullptr, nullptr);
    m_Context->PSGetShader(&m_SavedPixel, nullptr, nullptr);
    m_Context->IAGetPrimitiveTopology(&m_SavedTopology);
    m_Context->VSGetShaderResources(0, 1, &m_SavedResource);
    m_Saved = true;
}

void StreamOutSkinningD3D11::BindShaders(const Shaders& shaders)
{
    // Holds only while nothing else sets shaders between the draws of a series; RestoreState
    // clears the record.
    if (m_Bound == &shaders)
        return;
    m_Context->VSSetShader(shaders.vertex, nullptr, 0);
    m_Context->GSSetShader(shaders.geometry, nullptr, 0);
    // With no pixel shader and depth and stencil off, nothing is rasterised even where stream 0
    // goes on to the rasteriser.
    m_Context->PSSetShader(nullptr, nullptr, 0);
    m_Bound = &shaders;
}

void StreamOutSkinningD3D11::DrawPoints(ID3D11InputLayout* layout, int vertexCount)
{
    m_Context->IASetInputLayout(layout);
    // Made at the first draw and kept. After a failure the draw goes on with the current depth
    // state, and the next draw tries again.
    if (m_NoDepth == nullptr)
    {
        D3D11_DEPTH_STENCIL_DESC desc = {};
        desc.DepthEnable = FALSE;
        desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
        desc.StencilEnable = FALSE;
        desc.StencilReadMask = 0xFF;
        desc.StencilWriteMask = 0xFF;
        const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                 D3D11_COMPARISON_ALWAYS};
        desc.FrontFace = face;
        desc.BackFace = face;
        const HRESULT hr = m_Device->CreateDepthStencilState(&desc, &m_NoDepth);
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create the skinning depth-stencil state [0x%X]\n", unsigned(hr));
            m_NoDepth = nullptr;
        }
    }
    ID3D11DepthStencilState* previous = nullptr;
    UINT stencilRef = 0;
    // Saved and put back within each draw, apart from SaveStateOnce's state. The Get call adds a
    // reference, released at the end.
    m_Context->OMGetDepthStencilState(&previous, &stencilRef);
    if (m_NoDepth != nullptr)
        m_Context->OMSetDepthStencilState(m_NoDepth, 0);
    // As points, each source vertex is processed once and captured in order, so output vertex i
    // belongs to input vertex i.
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    m_Context->Draw(UINT(vertexCount), 0);
    m_Context->OMSetDepthStencilState(previous, stencilRef);
    ReleaseSkinningObject(previous);
}

void StreamOutSkinningD3D11::RestoreState()
{
    if (m_Saved)
    {
        // A saved null is set as well, which unbinds the skinning object. The input layout and
        // vertex buffers are not among the saved state.
        m_Context->VSSetShader(m_SavedVertex, nullptr, 0);
        m_Context->GSSetShader(m_SavedGeometry, nullptr, 0);
        m_Context->PSSetShader(m_SavedPixel, nullptr, 0);
        m_Context->IASetPrimitiveTopology(m_SavedTopology);
        m_Context->VSSetShaderResources(0, 1, &m_SavedResource);
        // The context holds its own references by now, so the saved ones can go.
        DropSavedState();
    }
    // Cleared even when nothing was saved, so the next BindShaders sets its programs again.
    m_Bound = nullptr;
}

void StreamOutSkinningD3D11::DropSavedState()
{
    // Only releases; the destructor uses it to let go of the state without touching the context.
    ReleaseSkinningObject(m_SavedVertex);
    ReleaseSkinningObject(m_SavedGeometry);
    ReleaseSkinningObject(m_SavedPixel);
    ReleaseSkinningObject(m_SavedResource);
    m_SavedTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_Saved = false;
}

void SkinOnGPUD3D11(StreamOutSkinningD3D11& skinning, D3D11Object* source, int sourceStride, D3D11Object* skin,
                    const GpuSkinningInfoD3D11* info, D3D11Object* destination, int vertexCount, int bonesPerVertex,
                    uint32_t channelMask, bool restore)
{
    if (source == nullptr || skin == nullptr || destination == nullptr || info == nullptr ||
        info->GetBoneView() == nullptr || vertexCount <= 0 || sourceStride <= 0)
    {
        // A skipped call may be the last of its series, so it still has to put back what earlier
        // draws saved.
        if (restore)
            skinning.RestoreState();
        return;
    }
    const StreamOutSkinningD3D11::Shaders* shaders = skinning.GetShaders(channelMask, bonesPerVertex);
    if (shaders == nullptr)
    {
        printf_console("d3d11: no GPU skinning for channels 0x%X with %d bones a vertex\n", channelMask,
                       bonesPerVertex);
        if (restore)
            skinning.RestoreState();
        return;
    }
    ID3D11DeviceContext* context = skinning.GetContext();
    ID3D11Buffer* target = AsSkinningBuffer(destination);
    const UINT targetOffset = 0;
    context->SOSetTargets(1, &target, &targetOffset);
    // Must come before the programs and the bone view are bound, or those would be saved as the
    // caller's state.
    skinning.SaveStateOnce();
    skinning.BindShaders(*shaders);
    ID3D11ShaderResourceView* bones = info->GetBoneView();
    context->VSSetShaderResources(0, 1, &bones);
    // Slot 0 carries the mesh vertices and slot 1 the skin stream, both read from their start.
    ID3D11Buffer* streams[2] = {AsSkinningBuffer(source), AsSkinningBuffer(skin)};
    const UINT strides[2] = {UINT(sourceStride), D3D11SkinningSkinStride(bonesPerVertex)};
    const UINT offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, streams, strides, offsets);
    skinning.DrawPoints(shaders->layout, vertexCount);
    if (restore)
        skinning.RestoreState();
    // Unbinds the target, since a buffer cannot be a stream-output target and a vertex input at
    // the same time.
    context->SOSetTargets(0, nullptr, nullptr);
}
