// Programs (DXBC handed to vkd3d unchanged), input layouts checked against
// the vertex program's input signature, and the pipeline states, root
// signatures and descriptor rings that draws and dispatches use.
#include "Compat/D3D11/D3D11Layer.h"
#include "Compat/D3D12/D3D12BufferDesc.h"

#include <algorithm>
#include <strings.h>

namespace
{
// Counts the graphics and compute pipeline states the device really made; lookups answered from a
// cache and failed creations leave it alone, so a test can tell reuse from rebuilding. It is
// shared by the whole process, so compare differences, not totals.
std::atomic<int> gPipelineStatesMade{0};
} // namespace

int GetD3D11PipelineStatesMadeForTests()
{
    return gPipelineStatesMade.load();
}

namespace d3d11_layer
{
namespace
{
// Programs larger than this are refused before anything is copied.
constexpr SIZE_T kMaxProgramBytes = SIZE_T(16) << 20;
// Together with 128 entries a stream this gives the limit of 4 * 128 = 512 declaration entries
// checked in CreateStreamOutputShader.
constexpr UINT kSoStreams = 4;
// Descriptors in the two shader-visible rings and in the CPU-side sampler cache. 2048 is the most
// samplers Direct3D 12 lets a shader-visible heap hold, so the sampler ring cannot simply be made
// larger.
constexpr UINT kViewRing = 65536, kSamplerRing = 2048, kCpuSamplers = 1024;

// Numbers programs and input layouts from one sequence, starting at 1 so that 0 is not handed out.
// Caches can key on the number where an address could come back for a new object after the old one
// is freed.
std::atomic<uint64_t> g_NextId{1};

// Logs the reason and yields E_INVALIDARG, so that a check can refuse a call in one return
// statement.
HRESULT Refuse(const char* call, const char* why)
{
    DebugLog("%s: %s", call, why);
    return E_INVALIDARG;
}

// Copies the bytes because offsets inside a container need not be aligned for a 32-bit load. The
// caller must have checked that four bytes are there; the value is taken in the host's byte order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One object with two faces: the COM interface the application holds and the ShaderRecord the
// layer reads. GetShader gets from the first to the second by dynamic_cast, so both have to stay
// bases of the same class.
template <typename Interface> class Shader final : public Child<Interface>, public ShaderRecord
{
public:
    Shader(const std::shared_ptr<Core>& c, const char* kind) : Child<Interface>(c, kind) {}

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<Interface>()))
            return static_cast<Interface*>(this);
        // The base depends on the template parameter, so without `this->` the name would not be
        // looked up in it.
        return this->CastChild(iid);
    }
};

// Built like Shader: the application sees ID3D11InputLayout, and GetInputLayout casts across to
// the record.
class InputLayout final : public Child<ID3D11InputLayout>, public InputLayoutRecord
{
public:
    explicit InputLayout(const std::shared_ptr<Core>& c) : Child(c, "InputLayout") {}

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<ID3D11InputLayout>()))
            return static_cast<ID3D11InputLayout*>(this);
        return CastChild(iid);
    }
};

// The program type in the version token of a program chunk.
UINT ProgramType(ShaderStage stage)
{
    // Indexed by ShaderStage in the order vertex, hull, domain, geometry, pixel, compute, the same
    // order as kCalls in CreateShaderObject. Reordering the enum means reordering both tables.
    static const UINT kTypes[] = {1, 3, 4, 2, 0, 5};
    return kTypes[stage];
}

// The enums are cast, not mapped, because Direct3D 12 kept Direct3D 11's numeric values for blend
// factors and operations.
D3D12_BLEND_DESC BlendOf(const D3D11_BLEND_DESC& in)
{
    D3D12_BLEND_DESC out{};
    out.AlphaToCoverageEnable = in.AlphaToCoverageEnable;
    out.IndependentBlendEnable = in.IndependentBlendEnable;
    // All eight targets are copied even when IndependentBlendEnable is off; the device then uses
    // target 0 for every target.
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC& a = in.RenderTarget[i];
        D3D12_RENDER_TARGET_BLEND_DESC& b = out.RenderTarget[i];
        b.BlendEnable = a.BlendEnable;
        b.SrcBlend = static_cast<D3D12_BLEND>(a.SrcBlend);
        b.DestBlend = static_cast<D3D12_BLEND>(a.DestBlend);
        b.BlendOp = static_cast<D3D12_BLEND_OP>(a.BlendOp);
        b.SrcBlendAlpha = static_cast<D3D12_BLEND>(a.SrcBlendAlpha);
        b.DestBlendAlpha = static_cast<D3D12_BLEND>(a.DestBlendAlpha);
        b.BlendOpAlpha = static_cast<D3D12_BLEND_OP>(a.BlendOpAlpha);
        // D3D11_BLEND_DESC has no logic operation. LogicOpEnable stays FALSE from the zeroed
        // struct, and the operation is given a valid value.
        b.LogicOp = D3D12_LOGIC_OP_NOOP;
        b.RenderTargetWriteMask = a.RenderTargetWriteMask;
    }
    return out;
}

D3D12_DEPTH_STENCILOP_DESC StencilOf(const D3D11_DEPTH_STENCILOP_DESC& in)
{
    // Not zeroed, so a field added to this struct would have to be assigned here as well.
    D3D12_DEPTH_STENCILOP_DESC out;
    out.StencilFailOp = static_cast<D3D12_STENCIL_OP>(in.StencilFailOp);
    out.StencilDepthFailOp = static_cast<D3D12_STENCIL_OP>(in.StencilDepthFailOp);
    out.StencilPassOp = static_cast<D3D12_STENCIL_OP>(in.StencilPassOp);
    out.StencilFunc = static_cast<D3D12_COMPARISON_FUNC>(in.StencilFunc);
    return out;
}

// Serializes the description as version 1.0 and creates the root signature from the bytes. The
// description is only read during the call, so its parameters and ranges can live on the caller's
// stack.
HRESULT MakeRoot(ID3D12Device* device, const D3D12_ROOT_SIGNATURE_DESC& desc, ID3D12RootSignature** out)
{
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, &errors);
    // Read before the result is checked, since the text is what explains a failed serialization.
    // It is printed with an explicit length and so needs no terminator.
    if (errors != nullptr)
    {
        DebugLog("root signature: %.*s", static_cast<int>(errors->GetBufferSize()),
                 static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
    }
    if (FAILED(hr))
        return hr;
    hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IidOf<ID3D12RootSignature>(),
                                     reinterpret_cast<void**>(out));
    blob->Release();
    return hr;
}

// Base register and register space stay 0. The append offset places a range straight after the one
// before it in its table, which the compute table relies on; RootFor overwrites the offset with
// fixed places.
D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count)
{
    D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = type;
    range.NumDescriptors = count;
    range.OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
    return range;
}

// All the slots the layer offers a stage.
ProgramSlots AllSlots(ShaderStage stage)
{
    ProgramSlots all;
    all.constants = Pipelines::kConstants;
    all.views = Pipelines::Views(stage);
    // Pixel and compute are the last two stages of the enum, so this comparison gives random-write
    // slots to those two and none to the earlier ones.
    all.uavs = stage >= kStagePixel ? Pipelines::kUavs : 0;
    all.samplers = Pipelines::kSamplers;
    return all;
}

// The declared slots of a container ReadDxbc accepted.
ProgramSlots SlotsOf(const uint8_t* bytes, ShaderStage stage)
{
    // Nothing is checked again here: the offsets are usable only because ReadDxbc has already
    // bounded the chunk table and every chunk header by the container's total size.
    const uint32_t total = ReadU32(bytes + 24), chunks = ReadU32(bytes + 28);
    for (uint32_t i = 0; i < chunks; ++i)
    {
        const uint32_t offset = ReadU32(bytes + 32 + 4 * i);
        if (std::memcmp(bytes + offset, "SHDR", 4) != 0 && std::memcmp(bytes + offset, "SHEX", 4) != 0)
            continue;
        ProgramSlots slots;
        // Bytes left after the 8-byte chunk header. The subtraction cannot wrap, as ReadDxbc
        // refuses an offset greater than total - 8.
        const uint32_t length = std::min(ReadU32(bytes + offset + 4), total - 8 - offset);
        if (ReadDeclaredSlots(bytes + offset + 8, length, &slots))
            return slots;
        // The first program chunk decides. If its tokens cannot be read, the stage gets every slot
        // the layer offers, which costs descriptors but leaves no declared slot out.
        break;
    }
    return AllSlots(stage);
}

// The smallest power of two from `count` on, at most `most`.
UINT Bucket(UINT count, UINT most)
{
    // Rounding lets programs with similar counts share one root signature. With `most` at 14, a
    // count of 0 stays 0, 5 becomes 8, and 9 first becomes 16 and is then cut to 14.
    UINT bucket = count > 0 ? 1 : 0;
    while (bucket < count)
        bucket *= 2;
    return std::min(bucket, most);
}
} // namespace

// Walks a program's tokens and keeps, for each kind of slot, the highest declared register plus
// one. It returns false for whatever it cannot read with certainty, and `out` is written only on
// success, so the caller can fall back to AllSlots.
bool ReadDeclaredSlots(const uint8_t* program, size_t bytes, ProgramSlots* out)
{
    // Tokens: the version, the length in tokens, then instructions whose
    // first token holds the opcode (bits 0-10) and the length (bits 24-30;
    // custom data gives it in the second token).
    constexpr uint32_t kCustomData = 53, kResource = 88, kConstantBuffer = 89, kSampler = 90, kUavTyped = 156,
                       kUavRaw = 157, kUavStructured = 158, kResourceRaw = 161, kResourceStructured = 162;
    if (program == nullptr || bytes < 8)
        return false;
    // The shorter of the bytes given and the length the program states for itself, so neither a
    // cut chunk nor an overlong length leads to a read past the end.
    const size_t tokens = std::min<size_t>(bytes / 4, ReadU32(program + 4));
    if (tokens < 2 || (ReadU32(program) & 0xFFu) > 0x50u) // 5.1's register spaces: not read here
        return false;
    ProgramSlots slots;
    // Words 0 and 1 are the version and the length; instructions start at word 2.
    size_t at = 2;
    while (at < tokens)
    {
        const uint32_t token = ReadU32(program + 4 * at);
        const uint32_t opcode = token & 0x7FFu;
        size_t length = (token >> 24) & 0x7Fu;
        // Custom data can be longer than the 127 tokens that seven bits express, hence the
        // separate length. When that second token would lie past the end, 0 is used and the next
        // check refuses the program.
        if (opcode == kCustomData)
            length = at + 1 < tokens ? ReadU32(program + 4 * (at + 1)) : 0;
        // A length of 0 would keep the loop on the same token for ever, and a length past the end
        // would carry the reads below out of the program. `at` is below `tokens` here, so the
        // subtraction cannot wrap.
        if (length == 0 || length > tokens - at)
            return false;
        // Any other opcode gives null and is stepped over by its length alone.
        UINT* slot = opcode == kConstantBuffer                                                        ? &slots.constants
                     : opcode == kSampler                                                             ? &slots.samplers
                     : opcode == kResource || opcode == kResourceRaw || opcode == kResourceStructured ? &slots.views
                     : opcode == kUavTyped || opcode == kUavRaw || opcode == kUavStructured           ? &slots.uavs
                                                                                                      : nullptr;
        if (slot != nullptr)
        {
            // The operand after the opcode's extended tokens: its first index,
            // an immediate, is the register.
            size_t operand = at + 1;
            // Bit 31 of a token says that an extended token follows. With one such token the loop
            // reads word at + 1, finds its bit 31 clear and stops with `operand` at at + 2;
            // without any, `operand` stays at at + 1.
            for (uint32_t t = token; (t & 0x80000000u) != 0 && operand < at + length;)
                t = ReadU32(program + 4 * operand++);
            if (operand >= at + length)
                return false;
            const uint32_t description = ReadU32(program + 4 * operand);
            // Bit 31 of the operand token announces one extra token of its own, which moves the
            // first index from one word to two words further on.
            const size_t index = operand + ((description & 0x80000000u) != 0 ? 2 : 1);
            // Bits 20-21 tell how many indices the operand has, bits 22-24 how the first is
            // encoded, where 0 is a plain 32-bit immediate. No index or another encoding means the
            // register cannot be read here.
            const uint32_t dimension = (description >> 20) & 3u, representation = (description >> 22) & 7u;
            if (dimension == 0 || representation != 0 || index >= at + length)
                return false;
            const uint32_t reg = ReadU32(program + 4 * index);
            // Direct3D 11 has no more than 128 slots of any kind. The bound also keeps reg + 1
            // below from overflowing; the tighter limits per kind are applied later by Bucket.
            if (reg >= 128)
                return false;
            *slot = std::max<UINT>(*slot, reg + 1);
            if (opcode == kConstantBuffer && reg == 0)
            {
                // cb0[size]: the size is the second index, an immediate.
                const bool sized = dimension == 2 && ((description >> 25) & 7u) == 0 && index + 1 < at + length;
                // The size counts four-component registers: `dcl_constantbuffer cb0[1]` has two
                // indices, 0 and 1, and gives 1. UINT_MAX stands for a size that could not be
                // read.
                slots.firstConstants = sized ? ReadU32(program + 4 * (index + 1)) : UINT_MAX;
            }
        }
        // Steps by the instruction's stated length, not by how far the operand was read, so
        // operands that are not looked at do no harm.
        at += length;
    }
    *out = slots;
    // A program without declarations also succeeds, with its counts left at their initial values.
    return true;
}

// ---- Programs ----

bool ReadDxbc(const void* code, SIZE_T size, ShaderStage stage, std::vector<SignatureElement>* inputs, const char** why,
              bool signatureIsEnough)
{
    // Checks the container from the outside in, so that each read is covered by an earlier check,
    // and appends the input signature's elements to `inputs`. On failure `*why` names the reason
    // and `inputs` may already hold some elements. The returns use the comma operator: the text is
    // assigned first, then false is returned.
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    // The fixed header takes 32 bytes, with the total size at byte 24 and the chunk count at byte
    // 28; the chunk offsets follow it.
    if (bytes == nullptr || size < 32 || std::memcmp(bytes, "DXBC", 4) != 0)
        return *why = "not a DXBC container", false;
    const uint32_t total = ReadU32(bytes + 24), chunks = ReadU32(bytes + 28);
    // The lower bound matters as much as the upper one: total - 32 and total - 8 below would wrap
    // for a smaller total.
    if (total > size || total < 32)
        return *why = "the container's size is past the bytes given", false;
    // Dividing the space left, instead of multiplying the count by 4, keeps a huge count from
    // overflowing past the check. With a total of 100 at most 17 chunks fit.
    if (chunks > (total - 32) / 4)
        return *why = "more chunks than the container holds", false;
    bool program = false, signature = false;
    for (uint32_t i = 0; i < chunks; ++i)
    {
        const uint32_t offset = ReadU32(bytes + 32 + 4 * i);
        // The first test makes room for the 8-byte chunk header, so the second may read the length
        // from it. With a total of 100, an offset of 60 leaves 32 bytes for the chunk's contents.
        if (offset > total - 8 || ReadU32(bytes + offset + 4) > total - 8 - offset)
            return *why = "a chunk past the container's end", false;
        const uint8_t* chunk = bytes + offset + 8;
        const uint32_t length = ReadU32(bytes + offset + 4);
        if (std::memcmp(bytes + offset, "SHDR", 4) == 0 || std::memcmp(bytes + offset, "SHEX", 4) == 0)
        {
            // The top 16 bits of the version token hold the program type: 0x00010050 is a vertex
            // program of model 5.0, as 0x00010050 >> 16 is 1.
            if (length < 8 || ReadU32(chunk) >> 16 != ProgramType(stage))
                return *why = "the program is of another stage", false;
            program = true;
        }
        else if (std::memcmp(bytes + offset, "ISGN", 4) == 0 && !signature)
        {
            // Set before the contents are read, so a second ISGN chunk is passed over and cannot
            // add its elements to the first one's.
            signature = true;
            if (length < 8)
                return *why = "a truncated input signature", false;
            const uint32_t count = ReadU32(chunk);
            // An 8-byte header, then 24 bytes for each element. The division again avoids an
            // overflow in 24 * count.
            if (count > (length - 8) / 24)
                return *why = "an input signature with more elements than its chunk holds", false;
            for (uint32_t e = 0; e < count; ++e)
            {
                const uint8_t* element = chunk + 8 + 24 * e;
                const uint32_t nameAt = ReadU32(element);
                // Name offsets count from the start of the chunk's contents, not from the start of
                // the container.
                if (nameAt >= length)
                    return *why = "a semantic name past the input signature", false;
                // The name is copied as a C string below, which is only sound once a terminator is
                // known to lie inside the chunk.
                const void* end = std::memchr(chunk + nameAt, 0, length - nameAt);
                if (end == nullptr)
                    return *why = "an unterminated semantic name", false;
                SignatureElement out;
                out.name.assign(reinterpret_cast<const char*>(chunk + nameAt));
                out.index = ReadU32(element + 4);
                out.systemValue = ReadU32(element + 8);
                out.reg = ReadU32(element + 16);
                out.mask = element[20];
                inputs->push_back(out);
            }
        }
    }
    // An input layout also takes an input signature kept on its own.
    if (!program && !(signatureIsEnough && signature))
        return *why = "no program chunk", false;
    return true;
}

// The cast goes sideways, from the COM interface to the record beside it in the same object. It
// gives null for a null shader and for an object that is not one of the layer's programs.
ShaderRecord* GetShader(IUnknown* shader)
{
    return shader != nullptr ? dynamic_cast<ShaderRecord*>(shader) : nullptr;
}

// Makes the program object for a stage. Every check comes before the allocation, so a refused call
// creates nothing and leaves `*out` null.
HRESULT CreateShaderObject(const std::shared_ptr<Core>& core, ShaderStage stage, const void* code, SIZE_T size,
                           void** out)
{
    static const char* const kCalls[] = {"CreateVertexShader",   "CreateHullShader",  "CreateDomainShader",
                                         "CreateGeometryShader", "CreatePixelShader", "CreateComputeShader"};
    const char* call = kCalls[stage];
    if (out != nullptr)
        *out = nullptr;
    if (size > kMaxProgramBytes)
        return Refuse(call, "a program larger than 16 MB");
    std::vector<SignatureElement> inputs;
    const char* why = nullptr;
    if (!ReadDxbc(code, size, stage, &inputs, &why))
        return Refuse(call, why);
    if ((stage == kStageHull || stage == kStageDomain) && core->level < D3D_FEATURE_LEVEL_11_0)
        return Refuse(call, "tessellation needs level 11_0");
    // As in Direct3D 11, a null `out` asks for validation only and S_FALSE reports that the
    // program passed. CreateStreamOutputShader uses this to run the same checks.
    if (out == nullptr)
        return S_FALSE;
    ShaderRecord* record = nullptr;
    // Each case makes the class for its interface and keeps two pointers to it. They can differ in
    // value, since the interface and the record are separate bases, so `*out` must be set from the
    // concrete type and not from `record`.
    switch (stage)
    {
    case kStageVertex:
    {
        auto* made = new Shader<ID3D11VertexShader>(core, "VertexShader");
        *out = static_cast<ID3D11VertexShader*>(made);
        record = made;
        break;
    }
    case kStageHull:
    {
        auto* made = new Shader<ID3D11HullShader>(core, "HullShader");
        *out = static_cast<ID3D11HullShader*>(made);
        record = made;
        break;
    }
    case kStageDomain:
    {
        auto* made = new Shader<ID3D11DomainShader>(core, "DomainShader");
        *out = static_cast<ID3D11DomainShader*>(made);
        record = made;
        break;
    }
    case kStageGeometry:
    {
        auto* made = new Shader<ID3D11GeometryShader>(core, "GeometryShader");
        *out = static_cast<ID3D11GeometryShader*>(made);
        record = made;
        break;
    }
    case kStagePixel:
    {
        auto* made = new Shader<ID3D11PixelShader>(core, "PixelShader");
        *out = static_cast<ID3D11PixelShader*>(made);
        record = made;
        break;
    }
    default:
    {
        auto* made = new Shader<ID3D11ComputeShader>(core, "ComputeShader");
        *out = static_cast<ID3D11ComputeShader*>(made);
        record = made;
        break;
    }
    }
    record->stage = stage;
    record->id = g_NextId++;
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    // Copies the container's own size, not `size`: bytes after the container are dropped, and
    // ReadDxbc has made sure that this size is not past the bytes given. The copy lets the caller
    // free its code, while pipeline states are built from the record later.
    record->bytecode.assign(bytes, bytes + ReadU32(bytes + 24));
    record->inputs = std::move(inputs);
    record->slots = SlotsOf(bytes, stage);
    return S_OK;
}

// Makes a geometry shader object that carries a stream-output declaration. The code may be a
// geometry program or a vertex program, and `vertexProgram` remembers which, because RootFor and
// Graphics then treat the geometry slot differently.
HRESULT CreateStreamOutputShader(const std::shared_ptr<Core>& core, const void* code, SIZE_T size,
                                 const D3D11_SO_DECLARATION_ENTRY* entries, UINT count, const UINT* strides,
                                 UINT stridesCount, UINT rasterizedStream, ID3D11GeometryShader** out)
{
    const char* call = "CreateGeometryShaderWithStreamOutput";
    if (out != nullptr)
        *out = nullptr;
    if (core->level < D3D_FEATURE_LEVEL_10_0)
        return Refuse(call, "stream output needs level 10_0");
    // Entries are mandatory while strides are optional, so a null `strides` is accepted only
    // together with a count of 0.
    if (count == 0 || count > kSoStreams * 128 || entries == nullptr || stridesCount > D3D11_SO_BUFFER_SLOT_COUNT ||
        (stridesCount > 0 && strides == nullptr))
        return Refuse(call, "no declaration, more than 512 entries or more than 4 strides");
    for (UINT i = 0; i < stridesCount; ++i)
        if (strides[i] % 4 != 0 || strides[i] > 2048)
            return Refuse(call, "a stride that is not a multiple of 4 up to 2048");
    for (UINT i = 0; i < count; ++i)
    {
        // Start and count are judged together: starting at component 2 with three components
        // reaches 5 and is refused, although either number alone would pass.
        const D3D11_SO_DECLARATION_ENTRY& e = entries[i];
        if (e.Stream >= kSoStreams || e.OutputSlot >= D3D11_SO_BUFFER_SLOT_COUNT || e.ComponentCount < 1 ||
            e.StartComponent + e.ComponentCount > 4)
            return Refuse(call, "an entry past stream 3, slot 3 or the four components");
    }
    if (rasterizedStream != D3D11_SO_NO_RASTERIZED_STREAM && rasterizedStream >= kSoStreams)
        return Refuse(call, "a rasterized stream past 3");
    // The program: a geometry program, or a vertex program whose output is captured.
    std::vector<SignatureElement> inputs;
    const char* why = nullptr;
    bool vertex = false;
    if (size > kMaxProgramBytes)
        return Refuse(call, "a program larger than 16 MB");
    // Tried as a geometry program first. Only when that fails is the same code read as a vertex
    // program.
    if (!ReadDxbc(code, size, kStageGeometry, &inputs, &why))
    {
        // The failed read may have appended elements before it stopped, and they must not mix with
        // those of the second read.
        inputs.clear();
        const char* vertexWhy = nullptr;
        // When both readings fail, the reason from the geometry reading is the one reported.
        if (!ReadDxbc(code, size, kStageVertex, &inputs, &vertexWhy))
            return Refuse(call, why);
        vertex = true;
    }
    ID3D11GeometryShader* made = nullptr;
    // Runs the stage's own checks without making an object, as `out` is null. Success comes back
    // as S_FALSE, which FAILED does not treat as an error.
    HRESULT hr = CreateShaderObject(core, vertex ? kStageVertex : kStageGeometry, code, size, nullptr);
    if (FAILED(hr))
        return hr;
    if (out == nullptr)
        return S_FALSE;
    auto* shader = new Shader<ID3D11GeometryShader>(core, "GeometryShader");
    made = shader;
    shader->stage = kStageGeometry;
    shader->id = g_NextId++;
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    shader->bytecode.assign(bytes, bytes + ReadU32(bytes + 24));
    shader->inputs = std::move(inputs);
    // The slots belong to the stage the code was written for, which for a captured vertex program
    // is not the stage the object is bound to.
    shader->slots = SlotsOf(bytes, vertex ? kStageVertex : kStageGeometry);
    shader->streamOutput = true;
    shader->vertexProgram = vertex;
    // All names are stored before any entry takes a c_str() from them. If the vector grew
    // afterwards, short strings would move with their characters and leave the entries dangling,
    // so soNames must not change once soEntries is filled.
    shader->soNames.reserve(count);
    // A null name is stored as an empty string to keep soNames and the entries at the same
    // indices.
    for (UINT i = 0; i < count; ++i)
        shader->soNames.emplace_back(entries[i].SemanticName != nullptr ? entries[i].SemanticName : "");
    for (UINT i = 0; i < count; ++i)
    {
        const D3D11_SO_DECLARATION_ENTRY& e = entries[i];
        // A null name is a gap of components.
        shader->soEntries.push_back({e.Stream, e.SemanticName != nullptr ? shader->soNames[i].c_str() : nullptr,
                                     e.SemanticIndex, e.StartComponent, e.ComponentCount, e.OutputSlot});
    }
    shader->soStrides.assign(strides, strides + stridesCount);
    shader->rasterizedStream = rasterizedStream;
    *out = made;
    return S_OK;
}

// ---- Input layouts ----

InputLayoutRecord* GetInputLayout(ID3D11InputLayout* layout)
{
    // Null for a null layout or one that is not the layer's own, as in GetShader.
    return layout != nullptr ? dynamic_cast<InputLayoutRecord*>(layout) : nullptr;
}

// Checks the elements by themselves, then against the vertex program's inputs, and only then makes
// the layout. Elements the program does not read are accepted; an input without an element is not.
HRESULT CreateInputLayoutObject(const std::shared_ptr<Core>& core, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                const void* code, SIZE_T size, ID3D11InputLayout** out)
{
    const char* call = "CreateInputLayout";
    if (out != nullptr)
        *out = nullptr;
    if (count > 32 || (count > 0 && elements == nullptr))
        return Refuse(call, "more than 32 elements, or none given");
    std::vector<SignatureElement> inputs;
    const char* why = nullptr;
    // The size is tested first, so for an oversized program ReadDxbc does not run and `why` is
    // still null; that is how the message is chosen.
    if (size > kMaxProgramBytes || !ReadDxbc(code, size, kStageVertex, &inputs, &why, true))
        return Refuse(call, why != nullptr ? why : "a program larger than 16 MB");
    for (UINT i = 0; i < count; ++i)
    {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        FormatInfo format;
        // The null test on the name has to come before the search for duplicates below, which
        // compares this name with the earlier ones.
        if (e.SemanticName == nullptr || e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
            !GetFormatInfo(e.Format, &format) || format.typeless)
            return Refuse(call, "an element without a name, past slot 31 or of an unknown or typeless format");
        if (e.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA && e.InputSlotClass != D3D11_INPUT_PER_INSTANCE_DATA)
            return Refuse(call, "an unknown input class");
        if (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA && e.InstanceDataStepRate != 0)
            return Refuse(call, "a per-vertex element with an instance step rate");
        // Semantics match without regard to case, and the index is part of the identity: COLOR0
        // and color0 clash, COLOR0 and COLOR1 do not. Comparing all pairs is cheap with at most 32
        // elements.
        for (UINT j = 0; j < i; ++j)
            if (elements[j].SemanticIndex == e.SemanticIndex &&
                strcasecmp(elements[j].SemanticName, e.SemanticName) == 0)
                return Refuse(call, "the same semantic twice");
    }
    for (const SignatureElement& input : inputs)
    {
        if (input.systemValue != 0)
            continue; // fed by the device (SV_VertexID, SV_InstanceID)
        bool found = false;
        for (UINT i = 0; i < count && !found; ++i)
            found = elements[i].SemanticIndex == input.index &&
                    strcasecmp(elements[i].SemanticName, input.name.c_str()) == 0;
        if (!found)
        {
            DebugLog("%s: the vertex program reads %s%u, which no element gives", call, input.name.c_str(),
                     input.index);
            return E_INVALIDARG;
        }
    }
    if (out == nullptr)
        return S_FALSE;
    InputLayout* layout = new InputLayout(core);
    layout->id = g_NextId++;
    // The names are copied in full first, for the same reason as soNames: the elements below point
    // into these strings, and the caller's own may be gone by the time a pipeline state is made.
    layout->names.reserve(count);
    for (UINT i = 0; i < count; ++i)
        layout->names.emplace_back(elements[i].SemanticName);
    for (UINT i = 0; i < count; ++i)
    {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        D3D12_INPUT_ELEMENT_DESC d{};
        d.SemanticName = layout->names[i].c_str();
        d.SemanticIndex = e.SemanticIndex;
        d.Format = e.Format;
        d.InputSlot = e.InputSlot;
        // Passed on unchanged, including the append marker, which has the same value in both APIs.
        d.AlignedByteOffset = e.AlignedByteOffset;
        d.InputSlotClass = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA
                               ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                               : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        d.InstanceDataStepRate = e.InstanceDataStepRate;
        layout->elements.push_back(d);
    }
    *out = layout;
    return S_OK;
}

// ---- Pipelines ----

Pipelines::~Pipelines()
{
    // Objects go to the core's ReleaseLater and are not released here directly. The root paired
    // with each state is only borrowed from m_Roots, so it is not handed over a second time.
    for (auto& entry : m_Graphics)
        if (entry.second.first != nullptr)
            m_Core.ReleaseLater(entry.second.first);
    for (auto& entry : m_Roots)
        m_Core.ReleaseLater(entry.second->signature);
    for (auto& entry : m_Compute)
        if (entry.second != nullptr)
            m_Core.ReleaseLater(entry.second);
    for (auto& entry : m_Signatures)
        m_Core.ReleaseLater(entry.second);
    // Any of these may be null when Ready stopped halfway or stream output was not used.
    for (IUnknown* object : std::initializer_list<IUnknown*>{m_ComputeRoot, views.heap, samplers.heap,
                                                             m_CpuSamplers.heap, m_Counters, m_NullConstants})
        if (object != nullptr)
            m_Core.ReleaseLater(object);
}

// Makes what all draws and dispatches share, on first use. Graphics, Compute and ComputeRoot go
// through it, so the heaps, the null views and the compute root signature exist before anything
// depends on them.
bool Pipelines::Ready()
{
    if (m_Tried)
        return m_Ready;
    // Set before the work starts, so a failure is final: later calls return false at once and do
    // not repeat the allocations.
    m_Tried = true;
    ID3D12Device* device = m_Core.device;
    // Programs read from the first two heaps. The third is not shader-visible; SamplerFor keeps
    // its descriptors there.
    if (!views.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kViewRing, true) ||
        !samplers.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kSamplerRing, true) ||
        !m_CpuSamplers.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kCpuSamplers, false))
    {
        DebugLog("draws: the shader-visible descriptor heaps cannot be made");
        return false;
    }
    // Compute: one table of 14 constant buffers, the views and the 8
    // random-write views (the pixel stage's layout), and one of 16 samplers,
    // seen by the compute program.
    D3D12_DESCRIPTOR_RANGE compute[4] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, kConstants),
                                         Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, Views(kStageCompute)),
                                         Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, kUavs),
                                         Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, kSamplers)};
    D3D12_ROOT_PARAMETER parameters[2] = {};
    for (D3D12_ROOT_PARAMETER& parameter : parameters)
    {
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    // The samplers need a table of their own because Direct3D 12 does not allow them in one table
    // with other kinds of view. The first parameter takes ranges 0 to 2, the second takes range 3.
    parameters[0].DescriptorTable = {3, compute};
    parameters[1].DescriptorTable = {1, &compute[3]};
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 2;
    desc.pParameters = parameters;
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    if (FAILED(MakeRoot(device, desc, &m_ComputeRoot)))
    {
        DebugLog("dispatch: the root signature cannot be made");
        return false;
    }
    m_NullSrv = m_Core.views.Allocate();
    m_NullUav = m_Core.views.Allocate();
    // UINT32_MAX is the sign that the heap had no slot to give.
    if (m_NullSrv == UINT32_MAX || m_NullUav == UINT32_MAX)
        return false;
    // With no resource to take them from, the format and dimension must be spelled out. Reads
    // through such a null view give zeros.
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MipLevels = 1;
    device->CreateShaderResourceView(nullptr, &srv, m_Core.views.Cpu(m_NullSrv));
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
    device->CreateUnorderedAccessView(nullptr, nullptr, &uav, m_Core.views.Cpu(m_NullUav));
    // Zeros for a root constant buffer with no buffer bound.
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    // 65536 bytes are 4096 registers of 16 bytes, the most a program can address in one constant
    // buffer, so any index in range finds zeros.
    D3D12_RESOURCE_DESC zeros = D3D12BufferDesc(65536);
    void* data = nullptr;
    // The empty range tells the device that the CPU will not read through this mapping.
    D3D12_RANGE none{0, 0};
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &zeros, D3D12_RESOURCE_STATE_GENERIC_READ,
                                               nullptr, IidOf<ID3D12Resource>(),
                                               reinterpret_cast<void**>(&m_NullConstants))) ||
        FAILED(m_NullConstants->Map(0, &none, &data)))
    {
        DebugLog("draws: the zero constant buffer cannot be made");
        return false;
    }
    std::memset(data, 0, 65536);
    // Set last, so that an early return above leaves m_Ready false.
    m_Ready = true;
    return true;
}

// Returns the root signature for the bound programs' rounded slot counts, making it when the shape
// is new. `shaders` holds the five graphics stages in enum order, null where unbound;
// `rootConstants` holds two word counts, vertex then pixel. The result stays owned by m_Roots.
const Pipelines::GraphicsRoot* Pipelines::RootFor(ShaderRecord* const* shaders, const UINT* rootConstants)
{
    // Per stage its rounded counts; a vertex program captured through the
    // geometry slot is no geometry stage.
    ProgramSlots shape[kStagePixel + 1] = {};
    for (int s = 0; s <= kStagePixel; ++s)
    {
        const ShaderRecord* shader = shaders[s];
        if (shader == nullptr || (s == kStageGeometry && shader->vertexProgram))
            continue;
        // Only the four counts are filled in. firstConstants keeps its initial value, so programs
        // that differ in the size of cb0 alone still share a shape; what matters of that size
        // reaches the key through rootConstants.
        shape[s].constants = Bucket(shader->slots.constants, kConstants);
        shape[s].views = Bucket(shader->slots.views, Views(s));
        shape[s].uavs = s == kStagePixel ? Bucket(shader->slots.uavs, kUavs) : 0;
        shape[s].samplers = Bucket(shader->slots.samplers, kSamplers);
    }
    // The raw bytes of the shape and the two word counts are the key, so equal counts meet in one
    // entry whichever programs they come from.
    std::string bytes(reinterpret_cast<const char*>(shape), sizeof(shape));
    bytes.append(reinterpret_cast<const char*>(rootConstants), 2 * sizeof(UINT));
    auto found = m_Roots.find(bytes);
    if (found != m_Roots.end())
        return found->second.get();

    static const D3D12_SHADER_VISIBILITY kVisibility[] = {
        D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_HULL, D3D12_SHADER_VISIBILITY_DOMAIN,
        D3D12_SHADER_VISIBILITY_GEOMETRY, D3D12_SHADER_VISIBILITY_PIXEL};
    // Held by pointer so that the address given to callers, and stored beside each pipeline state,
    // survives the map growing.
    auto root = std::make_unique<GraphicsRoot>();
    // UINT_MAX marks a stage without that table, since 0 is a real parameter index.
    std::fill(std::begin(root->viewTable), std::end(root->viewTable), UINT_MAX);
    std::fill(std::begin(root->samplerTable), std::end(root->samplerTable), UINT_MAX);
    // Room for the worst case: the two first constant buffers and, for five stages, a view table
    // and a sampler table each, 2 + 2 * 5 = 12.
    D3D12_ROOT_PARAMETER parameters[2 + 2 * (kStagePixel + 1)] = {};
    // The parameters point into this array, so it has to live until MakeRoot has serialized them.
    D3D12_DESCRIPTOR_RANGE ranges[kStagePixel + 1][4] = {};
    UINT count = 0;
    // The vertex and pixel stages' first constant buffer: root constants or
    // a root descriptor.
    for (int s : {kStageVertex, kStagePixel})
    {
        const int i = s == kStageVertex ? 0 : 1;
        D3D12_ROOT_PARAMETER& parameter = parameters[count];
        // A word count above 0 puts the values in the root signature itself; 0 means that a buffer
        // address is set instead.
        if (rootConstants[i] > 0)
        {
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
            parameter.Constants.ShaderRegister = 0;
            parameter.Constants.Num32BitValues = rootConstants[i];
        }
        else
        {
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
            parameter.Descriptor.ShaderRegister = 0;
        }
        parameter.ShaderVisibility = kVisibility[s];
        root->constantWords[i] = rootConstants[i];
        // Both stages take a parameter whether or not they use cb0, so the vertex one is at index
        // 0 and the pixel one at index 1 in every graphics root signature.
        root->constants[i] = count++;
    }
    // The tables lie in the ring as 14 constant buffers, the views, then the
    // pixel stage's random-write views: each range at its place.
    for (int s = 0; s <= kStagePixel; ++s)
    {
        D3D12_DESCRIPTOR_RANGE* range = ranges[s];
        UINT used = 0;
        // Where the first constant buffer is a root parameter, the table starts at register 1. A
        // count of 5 is rounded to 8 and gives a range of 7 from b1 at offset 1, so b1 lies at
        // offset 1 as it would if b0 were in the table.
        const UINT firstConstant = RootConstants(s) ? 1 : 0;
        if (shape[s].constants > firstConstant)
        {
            range[used] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, shape[s].constants - firstConstant);
            range[used].BaseShaderRegister = firstConstant;
            range[used++].OffsetInDescriptorsFromTableStart = firstConstant;
        }
        if (shape[s].views > 0)
        {
            range[used] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, shape[s].views);
            // The offset is fixed however few constant buffers are declared. Descriptors are thus
            // written at the same places for every shape, and unused places are simply not covered
            // by a range.
            range[used++].OffsetInDescriptorsFromTableStart = kConstants;
        }
        if (shape[s].uavs > 0)
        {
            range[used] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, shape[s].uavs);
            range[used++].OffsetInDescriptorsFromTableStart = kConstants + Views(s);
        }
        // A table without ranges is left out, and viewTable[s] then stays at UINT_MAX.
        if (used > 0)
        {
            D3D12_ROOT_PARAMETER& table = parameters[count];
            table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            table.DescriptorTable = {used, range};
            table.ShaderVisibility = kVisibility[s];
            root->viewTable[s] = count++;
        }
        if (shape[s].samplers > 0)
        {
            // The fourth element is kept for samplers; the view table uses at most the first
            // three, so the two tables do not overwrite each other's ranges.
            range[3] = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, shape[s].samplers);
            D3D12_ROOT_PARAMETER& table = parameters[count];
            table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            table.DescriptorTable = {1, &range[3]};
            table.ShaderVisibility = kVisibility[s];
            root->samplerTable[s] = count++;
        }
    }
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = count;
    desc.pParameters = parameters;
    // Set on all graphics root signatures, so one signature serves draws with or without an input
    // layout and with or without stream output.
    desc.Flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                                         D3D12_ROOT_SIGNATURE_FLAG_ALLOW_STREAM_OUTPUT);
    if (FAILED(MakeRoot(m_Core.device, desc, &root->signature)))
    {
        // Not cached: the next draw tries again.
        DebugLog("draws: the root signature cannot be made");
        return nullptr;
    }
    return m_Roots.emplace(bytes, std::move(root)).first->second.get();
}

ID3D12RootSignature* Pipelines::ComputeRoot()
{
    return Ready() ? m_ComputeRoot : nullptr;
}

// Has a meaning only after Ready has succeeded, as the slot is allocated there; the same holds for
// NullUav.
D3D12_CPU_DESCRIPTOR_HANDLE Pipelines::NullSrv()
{
    return m_Core.views.Cpu(m_NullSrv);
}

D3D12_CPU_DESCRIPTOR_HANDLE Pipelines::NullUav()
{
    return m_Core.views.Cpu(m_NullUav);
}

// Finds or makes the pipeline state for a key and gives its root signature through `root`. Both
// are null on failure, so the caller has to skip the draw.
ID3D12PipelineState* Pipelines::Graphics(const GraphicsKey& key, ShaderRecord* const* shaders,
                                         const InputLayoutRecord* layout, const GraphicsRoot** root)
{
    *root = nullptr;
    if (!Ready())
        return nullptr;
    // The whole struct is compared byte by byte, padding included, so a key must be zeroed before
    // it is filled; stray bytes would make equal states look different. On a hit `shaders` and
    // `layout` are not looked at, so the key alone must tell them apart.
    const std::string bytes(reinterpret_cast<const char*>(&key), sizeof(key));
    auto found = m_Graphics.find(bytes);
    if (found != m_Graphics.end())
    {
        *root = found->second.second;
        return found->second.first;
    }
    const GraphicsRoot* signature = RootFor(shaders, key.rootConstants);
    if (signature == nullptr)
        return nullptr;

    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = signature->signature;
    // In the order of ShaderStage, so that a stage number picks its field.
    D3D12_SHADER_BYTECODE* slots[] = {&desc.VS, &desc.HS, &desc.DS, &desc.GS, &desc.PS};
    // A captured vertex program in the geometry slot supplies no geometry bytecode; only its
    // stream-output declaration is used below.
    for (int s = 0; s <= kStagePixel; ++s)
        if (shaders[s] != nullptr && !(s == kStageGeometry && shaders[s]->vertexProgram))
            *slots[s] = {shaders[s]->bytecode.data(), shaders[s]->bytecode.size()};
    const ShaderRecord* so = shaders[kStageGeometry];
    if (so != nullptr && so->streamOutput)
    {
        // These point into the shader's record. They need to hold only for the creation call, as
        // do the bytecode and layout pointers.
        desc.StreamOutput.pSODeclaration = so->soEntries.data();
        desc.StreamOutput.NumEntries = static_cast<UINT>(so->soEntries.size());
        desc.StreamOutput.pBufferStrides = so->soStrides.data();
        desc.StreamOutput.NumStrides = static_cast<UINT>(so->soStrides.size());
        desc.StreamOutput.RasterizedStream = so->rasterizedStream;
    }
    desc.BlendState = BlendOf(key.blend);
    desc.SampleMask = key.sampleMask;
    // ScissorEnable has no field to go to: in Direct3D 12 the scissor test is always on, so
    // turning it off has to be expressed through the scissor rectangles.
    const D3D11_RASTERIZER_DESC& r = key.raster;
    desc.RasterizerState.FillMode = static_cast<D3D12_FILL_MODE>(r.FillMode);
    desc.RasterizerState.CullMode = static_cast<D3D12_CULL_MODE>(r.CullMode);
    desc.RasterizerState.FrontCounterClockwise = r.FrontCounterClockwise;
    desc.RasterizerState.DepthBias = r.DepthBias;
    desc.RasterizerState.DepthBiasClamp = r.DepthBiasClamp;
    desc.RasterizerState.SlopeScaledDepthBias = r.SlopeScaledDepthBias;
    desc.RasterizerState.DepthClipEnable = r.DepthClipEnable;
    desc.RasterizerState.MultisampleEnable = r.MultisampleEnable;
    desc.RasterizerState.AntialiasedLineEnable = r.AntialiasedLineEnable;
    const D3D11_DEPTH_STENCIL_DESC& d = key.depth;
    desc.DepthStencilState.DepthEnable = d.DepthEnable;
    desc.DepthStencilState.DepthWriteMask = static_cast<D3D12_DEPTH_WRITE_MASK>(d.DepthWriteMask);
    desc.DepthStencilState.DepthFunc = static_cast<D3D12_COMPARISON_FUNC>(d.DepthFunc);
    desc.DepthStencilState.StencilEnable = d.StencilEnable;
    desc.DepthStencilState.StencilReadMask = d.StencilReadMask;
    desc.DepthStencilState.StencilWriteMask = d.StencilWriteMask;
    desc.DepthStencilState.FrontFace = StencilOf(d.FrontFace);
    desc.DepthStencilState.BackFace = StencilOf(d.BackFace);
    if (layout != nullptr)
        desc.InputLayout = {layout->elements.data(), static_cast<UINT>(layout->elements.size())};
    desc.IBStripCutValue = static_cast<D3D12_INDEX_BUFFER_STRIP_CUT_VALUE>(key.stripCut);
    desc.PrimitiveTopologyType = static_cast<D3D12_PRIMITIVE_TOPOLOGY_TYPE>(key.topologyType);
    desc.NumRenderTargets = key.targetCount;
    // Direct3D 12 wants the formats at and past NumRenderTargets to be DXGI_FORMAT_UNKNOWN, so the
    // key must hold that value in its unused places.
    for (UINT i = 0; i < 8; ++i)
        desc.RTVFormats[i] = key.targets[i];
    desc.DSVFormat = key.depthFormat;
    desc.SampleDesc.Count = key.samples;
    ID3D12PipelineState* state = nullptr;
    if (FAILED(m_Core.device->CreateGraphicsPipelineState(&desc, IidOf<ID3D12PipelineState>(),
                                                          reinterpret_cast<void**>(&state))))
    {
        // Not cached: the next draw with the same state tries again.
        DebugLog("draws: the device refuses the pipeline state of these programs and states");
        return nullptr;
    }
    // Stored with its root signature, so that a hit needs no second lookup. The two must be set
    // together, as a state works only with the signature it was made from.
    m_Graphics.emplace(bytes, std::make_pair(state, signature));
    ++gPipelineStatesMade;
    *root = signature;
    return state;
}

ID3D12PipelineState* Pipelines::Compute(const ShaderRecord& shader)
{
    if (!Ready())
        return nullptr;
    // The id is the whole key, because compute programs share one root signature and no other
    // state enters the description.
    auto found = m_Compute.find(shader.id);
    if (found != m_Compute.end())
        return found->second;
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = m_ComputeRoot;
    desc.CS = {shader.bytecode.data(), shader.bytecode.size()};
    ID3D12PipelineState* state = nullptr;
    if (FAILED(m_Core.device->CreateComputePipelineState(&desc, IidOf<ID3D12PipelineState>(),
                                                         reinterpret_cast<void**>(&state))))
    {
        DebugLog("dispatch: the device refuses the compute program");
        return nullptr;
    }
    m_Compute.emplace(shader.id, state);
    ++gPipelineStatesMade;
    return state;
}

// Made on first use. A failure is not remembered, so the next call tries again.
ID3D12Resource* Pipelines::StreamOutCounters()
{
    if (m_Counters != nullptr)
        return m_Counters;
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(256);
    if (FAILED(m_Core.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                      D3D12_RESOURCE_STATE_STREAM_OUT, nullptr, IidOf<ID3D12Resource>(),
                                                      reinterpret_cast<void**>(&m_Counters))))
    {
        DebugLog("stream output: the filled-size buffer cannot be made");
        m_Counters = nullptr;
    }
    // Records the state the buffer was created in, as the starting point for later transitions.
    countersState = D3D12_RESOURCE_STATE_STREAM_OUT;
    return m_Counters;
}

// Command signatures are made once for each argument type and then kept.
ID3D12CommandSignature* Pipelines::Indirect(D3D12_INDIRECT_ARGUMENT_TYPE type)
{
    auto found = m_Signatures.find(static_cast<int>(type));
    if (found != m_Signatures.end())
        return found->second;
    D3D12_INDIRECT_ARGUMENT_DESC argument{};
    argument.Type = type;
    D3D12_COMMAND_SIGNATURE_DESC desc{};
    // The size of one argument record of 32-bit values: five for an indexed draw (20 bytes), four
    // for a draw (16) and three for a dispatch (12).
    desc.ByteStride = type == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED ? 20
                      : type == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW       ? 16
                                                                        : 12;
    desc.NumArgumentDescs = 1;
    desc.pArgumentDescs = &argument;
    ID3D12CommandSignature* signature = nullptr;
    // No root signature is passed, since the arguments hold only the call itself and change no
    // root parameter.
    if (FAILED(m_Core.device->CreateCommandSignature(&desc, nullptr, IidOf<ID3D12CommandSignature>(),
                                                     reinterpret_cast<void**>(&signature))))
    {
        DebugLog("indirect calls: the device refuses the command signature");
        return nullptr;
    }
    m_Signatures.emplace(static_cast<int>(type), signature);
    return signature;
}

// Hands out `count` neighbouring slots and returns the first. With 65500 slots used, a request for
// 100 does not fit in 65536, so the ring restarts and the result is 0. `count` must not exceed the
// ring. `*wrapped` is only ever set to true here, so the caller has to clear it first.
UINT Pipelines::ViewSlots(UINT count, bool* wrapped)
{
    if (m_ViewNext + count > kViewRing)
    {
        // The ring is reused once the work reading it is done.
        m_Core.Submit();
        // Submitting first is what lets the wait cover commands recorded so far. Without both, new
        // descriptors could overwrite ones the device is still reading.
        m_Core.WaitIdle();
        m_ViewNext = 0;
        *wrapped = true;
    }
    const UINT first = m_ViewNext;
    m_ViewNext += count;
    return first;
}

// The same scheme as ViewSlots on the smaller sampler ring, so it wraps after fewer slots.
UINT Pipelines::SamplerSlots(UINT count, bool* wrapped)
{
    if (m_SamplerNext + count > kSamplerRing)
    {
        m_Core.Submit();
        m_Core.WaitIdle();
        m_SamplerNext = 0;
        *wrapped = true;
    }
    const UINT first = m_SamplerNext;
    m_SamplerNext += count;
    return first;
}

// Returns a CPU descriptor for a sampler description, reusing the slot of an identical earlier
// one. Null asks for the default sampler, which is cached by its description like any other.
D3D12_CPU_DESCRIPTOR_HANDLE Pipelines::SamplerFor(const D3D11_SAMPLER_DESC* given)
{
    D3D11_SAMPLER_DESC desc{};
    if (given != nullptr)
        desc = *given;
    else
    {
        // Direct3D 11's default sampler: trilinear, clamped.
        desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        desc.MaxAnisotropy = 1;
        desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        desc.MaxLOD = D3D11_FLOAT32_MAX;
    }
    // The description consists of 4-byte fields without padding, so its bytes can serve as the
    // key. Floats are compared by their bits: 0.0 and -0.0 take two slots, which wastes one but is
    // not wrong.
    const std::string bytes(reinterpret_cast<const char*>(&desc), sizeof(desc));
    auto found = m_SamplerSlots.find(bytes);
    if (found != m_SamplerSlots.end())
        return m_CpuSamplers.Cpu(found->second);
    UINT slot = m_CpuSamplers.Allocate();
    if (slot == UINT32_MAX)
    {
        // Every distinct description has a slot; past 1024 the oldest go.
        m_SamplerSlots.clear();
        m_CpuSamplers.next = 0;
        m_CpuSamplers.free.clear();
        slot = m_CpuSamplers.Allocate();
    }
    D3D12_SAMPLER_DESC d{};
    d.Filter = static_cast<D3D12_FILTER>(desc.Filter);
    d.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(desc.AddressU);
    d.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(desc.AddressV);
    d.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(desc.AddressW);
    d.MipLODBias = desc.MipLODBias;
    d.MaxAnisotropy = desc.MaxAnisotropy;
    d.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(desc.ComparisonFunc);
    std::copy(desc.BorderColor, desc.BorderColor + 4, d.BorderColor);
    d.MinLOD = desc.MinLOD;
    d.MaxLOD = desc.MaxLOD;
    m_Core.device->CreateSampler(&d, m_CpuSamplers.Cpu(slot));
    m_SamplerSlots.emplace(bytes, slot);
    return m_CpuSamplers.Cpu(slot);
}
} // namespace d3d11_layer
