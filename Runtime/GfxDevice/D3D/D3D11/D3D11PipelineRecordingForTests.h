/*
 * Stands in for the device in tests of the pipeline parts. Creations go through Make, which owns
 * the objects in one list and can refuse a set number of them; the opaque pointers handed out are
 * those objects, cast. Maps, unmaps and state settings are appended to public vectors in call
 * order for tests to inspect. Released objects stay in the list, so their counts and descriptions
 * can still be read.
 */
#pragma once
// A recording stand-in of the pipeline calls (D3D11PipelineApi): objects
// count their references and keep their descriptions, buffers their bytes;
// creations and maps can be made to fail. Tests only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace d3d11test
{
// One type serves all kinds of object; only the fields that belong to its kind are filled in, the
// others keep their defaults.
struct PipeObject
{
    // Starts with the creator's reference, as a real object does.
    int refs = 1;
    std::string kind;
    std::string name;
    D3D11BlendDesc blend;
    D3D11DepthStencilDesc depthStencil;
    D3D11RasterizerDesc raster;
    D3D11BufferDesc buffer;
    std::vector<uint8_t> bytes;
    std::vector<D3D11InputElement> elements;
    // Copies of the semantic names, since the elements above keep only the caller's pointers.
    std::vector<std::string> semantics;
    std::vector<uint8_t> signature;
};

// Valid only for pointers that Make handed out. Null stays null, so an unbinding is recorded as a
// null entry.
inline PipeObject* Pipe(D3D11Object* object)
{
    return reinterpret_cast<PipeObject*>(object);
}

class RecordingPipelineApi : public D3D11PipelineApi
{
public:
    ~RecordingPipelineApi() override = default;

    // Nothing is deleted at zero. A release too many shows as a negative count in refs.
    uint32_t Release(D3D11Object* object) override { return uint32_t(--Pipe(object)->refs); }
    void SetDebugName(D3D11Object* object, const char* name) override { Pipe(object)->name = name; }

    int32_t CreateBlendState(const D3D11BlendDesc& desc, D3D11Object** state) override
    {
        PipeObject* o = Make("blend", state);
        if (o)
            o->blend = desc;
        return o ? 0 : kFail;
    }
    int32_t CreateDepthStencilState(const D3D11DepthStencilDesc& desc, D3D11Object** state) override
    {
        PipeObject* o = Make("depthstencil", state);
        if (o)
            o->depthStencil = desc;
        return o ? 0 : kFail;
    }
    int32_t CreateRasterizerState(const D3D11RasterizerDesc& desc, D3D11Object** state) override
    {
        PipeObject* o = Make("raster", state);
        if (o)
            o->raster = desc;
        return o ? 0 : kFail;
    }
    int32_t CreateBuffer(const D3D11BufferDesc& desc, const void* initialData, D3D11Object** buffer) override
    {
        PipeObject* o = Make("buffer", buffer);
        if (!o)
            return kFail;
        o->buffer = desc;
        // Without initial contents the bytes read as zero.
        o->bytes.assign(desc.byteWidth, 0);
        if (initialData)
            std::memcpy(o->bytes.data(), initialData, desc.byteWidth);
        return 0;
    }
    int32_t CreateInputLayout(const D3D11InputElement* elements, uint32_t count, const void* signature,
                              size_t signatureSize, D3D11Object** layout) override
    {
        PipeObject* o = Make("layout", layout);
        if (!o)
            return kFail;
        o->elements.assign(elements, elements + count);
        for (uint32_t i = 0; i < count; ++i)
            o->semantics.push_back(elements[i].semanticName);
        const uint8_t* s = static_cast<const uint8_t*>(signature);
        o->signature.assign(s, s + signatureSize);
        return 0;
    }
    int32_t Map(D3D11Object* buffer, uint32_t mapType, void** data) override
    {
        // Recorded before the checks, so failed attempts are listed too.
        maps.push_back({Pipe(buffer), mapType});
        *data = nullptr;
        if (failMaps > 0)
        {
            --failMaps;
            return kFail;
        }
        PipeObject* o = Pipe(buffer);
        // A static buffer cannot be mapped.
        if (o->buffer.usage != d3d11pipe::kUsageDynamic)
            return kFail;
        // Discarding gives no promise about the old contents. The filler makes code that relies on
        // them fail visibly, while the other map types keep the bytes as they are.
        if (mapType == d3d11pipe::kMapWriteDiscard)
            std::fill(o->bytes.begin(), o->bytes.end(), uint8_t(0xDD));
        *data = o->bytes.data();
        return 0;
    }
    void Unmap(D3D11Object* buffer) override { unmaps.push_back(Pipe(buffer)); }

    void SetBlendState(D3D11Object* state) override { blendSets.push_back(Pipe(state)); }
    void SetDepthStencilState(D3D11Object* state, uint32_t stencilRef) override
    {
        depthStencilSets.push_back({Pipe(state), stencilRef});
    }
    void SetRasterizerState(D3D11Object* state) override { rasterSets.push_back(Pipe(state)); }
    void SetConstantBuffer(int stage, int slot, D3D11Object* buffer) override
    {
        constantBufferSets.push_back({stage, slot, Pipe(buffer)});
    }
    void SetShader(int stage, D3D11Object* shader) override { shaderSets.push_back({stage, Pipe(shader)}); }

    // Objects of a kind still referenced.
    std::vector<PipeObject*> Live(const std::string& kind) const
    {
        // The pointers are borrowed from the list and last only as long as this object does.
        std::vector<PipeObject*> live;
        for (const auto& o : objects)
            if (o->kind == kind && o->refs > 0)
                live.push_back(o.get());
        return live;
    }
    // Counts released objects too, so comparing it with Live shows how many of a kind were given
    // up.
    size_t Made(const std::string& kind) const
    {
        size_t n = 0;
        for (const auto& o : objects)
            n += o->kind == kind;
        return n;
    }

    static constexpr int32_t kFail = int32_t(0x80070057u); // E_INVALIDARG
    // Number of coming creations to refuse, of whatever kind: with 2, the next two fail and the
    // third succeeds.
    int failCreates = 0;
    // Counts down in the same way for Map, separately from creations.
    int failMaps = 0;
    // Held by pointer so that an object's address, which is its handle, survives the vector's
    // growth.
    std::vector<std::unique_ptr<PipeObject>> objects;
    std::vector<std::pair<PipeObject*, uint32_t>> maps;
    std::vector<PipeObject*> unmaps;
    std::vector<PipeObject*> blendSets;
    std::vector<std::pair<PipeObject*, uint32_t>> depthStencilSets;
    std::vector<PipeObject*> rasterSets;
    struct ConstantBufferSet
    {
        int stage, slot;
        PipeObject* buffer;
    };
    std::vector<ConstantBufferSet> constantBufferSets;
    std::vector<std::pair<int, PipeObject*>> shaderSets;

private:
    // A refused creation uses up one of failCreates, adds no object and leaves the output null;
    // the callers turn the null result into kFail.
    PipeObject* Make(const char* kind, D3D11Object** out)
    {
        *out = nullptr;
        if (failCreates > 0)
        {
            --failCreates;
            return nullptr;
        }
        objects.push_back(std::make_unique<PipeObject>());
        objects.back()->kind = kind;
        *out = reinterpret_cast<D3D11Object*>(objects.back().get());
        return objects.back().get();
    }
};
} // namespace d3d11test
