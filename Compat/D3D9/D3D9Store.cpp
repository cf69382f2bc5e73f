// The device stand-in's object base, debug log, format facts and byte stores.
#include "Compat/D3D9/D3D9Objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace d3d9_device
{
namespace
{
// Backs the objects of a Direct3D 9 device with two kinds of storage: byte arrays in system memory
// and images made through core->gpu. GetFormatFacts first translates a D3DFORMAT into an image
// format, a block layout and flags, and Store sizes and moves its bytes by those facts. Lock hands
// out a pointer into the memory copy or into a temporary one read back from the image, and Unlock
// uploads the locked box. The 16-bit formats live in images as 32-bit B8G8R8A8, so their texels
// are widened on the way in and narrowed on the way out. The log text and the live object count
// are process-wide; a mutex guards the text and the count is atomic.
std::mutex gLogMutex;
std::string gLog;
std::atomic<int> gLive{0};

// DXGI_FORMAT values.
constexpr uint32_t kR32G32B32A32Float = 2, kR16G16B16A16Float = 10, kR16G16B16A16Unorm = 11, kR32G32Float = 16,
                   kR10G10B10A2Unorm = 24, kR8G8B8A8Unorm = 28, kR16G16Float = 34, kR16G16Unorm = 35, kD32Float = 40,
                   kR32Float = 41, kD24UnormS8 = 45, kR8G8Unorm = 49, kR16Float = 54, kD16Unorm = 55, kR16Unorm = 56,
                   kR8Unorm = 61, kA8Unorm = 65, kBc1 = 71, kBc2 = 74, kBc3 = 77, kB8G8R8A8 = 87;

// Rebiases the exponent from 127 to 15 and drops the low 13 mantissa bits, so it truncates and
// does not round. 1.0f has exponent 127, which becomes 15, and 15 << 10 gives 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Values too small for a normal half, zero among them, become a signed zero; no denormals are
    // made.
    if (exponent <= 0)
        return uint16_t(sign);
    // Too large values become infinity. NaN takes this path too, as its mantissa is not kept.
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | uint32_t(exponent) << 10 | mantissa >> 13);
}
} // namespace

// Formats into a fixed buffer, so a message longer than 511 characters is cut, not overrun. The
// lock is taken after formatting and covers both the append and the stderr line, which keeps the
// two outputs in the same order across threads.
void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog += line;
    gLog += '\n';
    std::fprintf(stderr, "D3D9: %s\n", line);
}

// Registers the object in its core's live set as a plain pointer; the set owns nothing, so the
// destructor must take the pointer out again. An object without a core is still counted in gLive.
ObjectBase::ObjectBase(std::shared_ptr<Core> core, const char* kind) : m_Core(std::move(core)), m_Kind(kind)
{
    ++gLive;
    if (m_Core != nullptr)
        m_Core->live.insert(this);
}

ObjectBase::~ObjectBase()
{
    --gLive;
    if (m_Core != nullptr)
        m_Core->live.erase(this);
}

// Fills a local copy and assigns *facts only on success, so a caller's facts stay as they were
// when the format is unknown. Several Direct3D formats may share one image format: the X variants
// map to the same one as their alpha twins.
bool GetFormatFacts(D3DFORMAT format, FormatFacts* facts)
{
    FormatFacts f;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        f.dxgi = kB8G8R8A8;
        break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        f.dxgi = kR8G8B8A8Unorm;
        break;
    case D3DFMT_R5G6B5:
        // packed is a row number in the table of Widths and also selects the filler bits in
        // ReduceTexels, so these numbers must change together.
        f.packed = 1;
        break;
    case D3DFMT_A1R5G5B5:
        f.packed = 2;
        break;
    case D3DFMT_X1R5G5B5:
        f.packed = 3;
        break;
    case D3DFMT_A4R4G4B4:
        f.packed = 4;
        break;
    case D3DFMT_X4R4G4B4:
        f.packed = 5;
        break;
    case D3DFMT_A2B10G10R10:
        f.dxgi = kR10G10B10A2Unorm;
        break;
    case D3DFMT_A8:
        f.dxgi = kA8Unorm;
        break;
    case D3DFMT_L8:
        f.dxgi = kR8Unorm;
        break;
    case D3DFMT_A8L8:
        f.dxgi = kR8G8Unorm;
        break;
    case D3DFMT_L16:
        f.dxgi = kR16Unorm;
        break;
    case D3DFMT_G16R16:
        f.dxgi = kR16G16Unorm;
        break;
    case D3DFMT_A16B16G16R16:
        f.dxgi = kR16G16B16A16Unorm;
        break;
    case D3DFMT_R16F:
        f.dxgi = kR16Float;
        break;
    case D3DFMT_G16R16F:
        f.dxgi = kR16G16Float;
        break;
    case D3DFMT_A16B16G16R16F:
        f.dxgi = kR16G16B16A16Float;
        break;
    case D3DFMT_R32F:
        f.dxgi = kR32Float;
        break;
    case D3DFMT_G32R32F:
        f.dxgi = kR32G32Float;
        break;
    case D3DFMT_A32B32G32R32F:
        f.dxgi = kR32G32B32A32Float;
        break;
    case D3DFMT_DXT1:
        f.dxgi = kBc1;
        break;
    case D3DFMT_DXT3:
        f.dxgi = kBc2;
        break;
    case D3DFMT_DXT5:
        f.dxgi = kBc3;
        break;
    case D3DFMT_D16_LOCKABLE:
        // Only the lockable flag differs from plain D16, so the case falls through for the rest.
        // Store::Lock refuses depth formats without this flag.
        f.lockableDepth = true;
        [[fallthrough]];
    case D3DFMT_D16:
    case D3DFMT_DF16:
        f.dxgi = kD16Unorm;
        f.depth = true;
        break;
    case D3DFMT_D24S8:
    case D3DFMT_INTZ:
        f.stencil = true;
        [[fallthrough]];
    case D3DFMT_D24X8:
        f.dxgi = kD24UnormS8;
        f.depth = true;
        break;
    case D3DFMT_D32F_LOCKABLE:
        f.lockableDepth = true;
        [[fallthrough]];
    case D3DFMT_D32:
        f.dxgi = kD32Float;
        f.depth = true;
        break;
    case D3DFMT_NULL:
        // No image format at all: Store::Init makes no image for it, and reads and writes succeed
        // without one. The 4 bytes per block still give it a pitch.
        f.dxgi = 0;
        f.blockBytes = 4;
        *facts = f;
        return true;
    default:
        return false;
    }
    if (f.packed != 0)
    {
        // blockBytes is the size the application sees, 2 bytes a texel, while the image holds 4.
        // ReadBox and WriteImage bridge the two by doubling the row pitch.
        f.dxgi = kB8G8R8A8;
        f.blockBytes = 2;
        *facts = f;
        return true;
    }
    if (!d3d9_gpu::FormatLayout(f.dxgi, &f.blockBytes, &f.blockEdge))
        return false;
    *facts = f;
    return true;
}

namespace
{
// Scales a channel of the given width to 0..255, rounding to nearest. With 5 bits, 16 gives (16 *
// 255 + 15) / 31 = 132. A width of 0 returns 255 before the division, whose divisor would be zero.
uint32_t Expand(uint32_t value, int bits)
{
    return bits == 0 ? 255u : (value * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}
// The inverse of Expand, also rounded: 132 at 5 bits gives (132 * 31 + 127) / 255 = 16, so a value
// that was widened comes back unchanged.
uint32_t Reduce(uint32_t value, int bits)
{
    return (value * ((1u << bits) - 1) + 127u) / 255u;
}
// Channel widths (alpha, red, green, blue) of the packed layouts.
void Widths(uint32_t packed, int w[4])
{
    // Indexed by FormatFacts::packed, 1 to 5; row 0 only keeps the numbering aligned. There is no
    // range check, so a larger index would read past the table.
    static const int table[6][4] = {{0, 0, 0, 0}, {0, 5, 6, 5}, {1, 5, 5, 5}, {0, 5, 5, 5}, {4, 4, 4, 4}, {0, 4, 4, 4}};
    std::memcpy(w, table[packed], sizeof(table[0]));
}
} // namespace

// 16-bit texels to B8G8R8A8 ones and back.
void ExpandTexels(uint32_t packed, const uint8_t* in, size_t count, uint8_t* out)
{
    int w[4];
    Widths(packed, w);
    // Each channel sits above the ones after it, with blue at bit 0. For 5-6-5 this gives red at
    // 11 and green at 5; the alpha shift of 16 goes unused because its width is 0.
    const int shifts[4] = {w[1] + w[2] + w[3], w[2] + w[3], w[3], 0};
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t v = uint32_t(in[i * 2]) | uint32_t(in[i * 2 + 1]) << 8;
        uint32_t c[4];
        // A layout without alpha reads as opaque, 255.
        for (int k = 0; k < 4; ++k)
            c[k] = w[k] == 0 ? 255u : Expand((v >> shifts[k]) & ((1u << w[k]) - 1), w[k]);
        out[i * 4 + 0] = uint8_t(c[3]);
        out[i * 4 + 1] = uint8_t(c[2]);
        out[i * 4 + 2] = uint8_t(c[1]);
        out[i * 4 + 3] = uint8_t(c[0]);
    }
}

void ReduceTexels(uint32_t packed, const uint8_t* in, size_t count, uint8_t* out)
{
    int w[4];
    Widths(packed, w);
    const int shifts[4] = {w[1] + w[2] + w[3], w[2] + w[3], w[3], 0};
    for (size_t i = 0; i < count; ++i)
    {
        // Reorders the B, G, R, A bytes into the alpha, red, green, blue order of Widths, so one
        // index k serves the value, the width and the shift.
        const uint32_t c[4] = {in[i * 4 + 3], in[i * 4 + 2], in[i * 4 + 1], in[i * 4 + 0]};
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            if (w[k] != 0)
                v |= Reduce(c[k], w[k]) << shifts[k];
        // The unused top bits of the X layouts read as set.
        if (packed == 3)
            v |= 0x8000u;
        if (packed == 5)
            v |= 0xF000u;
        out[i * 2] = uint8_t(v);
        out[i * 2 + 1] = uint8_t(v >> 8);
    }
}

// Writes one texel of the given format from an A8R8G8B8 color. The caller provides room for the
// largest case, 16 bytes. False means the format has no case here and the texel is left untouched.
bool PackColor(const FormatFacts& facts, D3DCOLOR color, uint8_t* texel)
{
    const uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    auto put16 = [&](uint32_t v)
    {
        texel[0] = uint8_t(v);
        texel[1] = uint8_t(v >> 8);
    };
    auto put32 = [&](uint32_t v) { std::memcpy(texel, &v, 4); };
    auto unit = [](uint32_t v) { return float(v) / 255.0f; };
    if (facts.packed != 0)
    {
        const uint8_t bgra[4] = {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)};
        ReduceTexels(facts.packed, bgra, 1, texel);
        return true;
    }
    switch (facts.dxgi)
    {
    case kB8G8R8A8:
        // A D3DCOLOR stored little-endian already lies in memory as B, G, R, A.
        put32(color);
        return true;
    case kR8G8B8A8Unorm:
        put32(a << 24 | b << 16 | g << 8 | r);
        return true;
    case kR10G10B10A2Unorm:
        // Alpha keeps its top two bits, while the colors scale from 255 to 1023: 128 becomes 128 *
        // 1023 / 255 = 513, rounded down.
        put32((a >> 6) << 30 | (b * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | r * 1023 / 255);
        return true;
    case kR8Unorm:
        texel[0] = uint8_t(r);
        return true;
    case kA8Unorm:
        texel[0] = uint8_t(a);
        return true;
    case kR8G8Unorm:
        // Luminance takes the red channel and goes in the first byte, alpha in the second, as A8L8
        // lays them out.
        texel[0] = uint8_t(r);
        texel[1] = uint8_t(a);
        return true;
    case kR16Unorm:
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535 and 128
        // becomes 0x8080.
        put16(r * 257);
        return true;
    case kR16Float:
        put16(FloatToHalf(unit(r)));
        return true;
    case kR32Float:
    {
        const float v = unit(r);
        std::memcpy(texel, &v, 4);
        return true;
    }
    case kR16G16B16A16Float:
    {
        const uint16_t h[4] = {FloatToHalf(unit(r)), FloatToHalf(unit(g)), FloatToHalf(unit(b)), FloatToHalf(unit(a))};
        std::memcpy(texel, h, 8);
        return true;
    }
    case kR32G32B32A32Float:
    {
        const float v[4] = {unit(r), unit(g), unit(b), unit(a)};
        std::memcpy(texel, v, 16);
        return true;
    }
    default:
        return false;
    }
}

Store::Store(std::shared_ptr<Core> c, D3DFORMAT f, const FormatFacts& ff, D3DPOOL p, DWORD u)
    : core(std::move(c)), format(f), facts(ff), pool(p), usage(u)
{
}

// Undoes what Init did, even an Init that failed: the count is taken back only if it was raised,
// and the image is destroyed only if it was made.
Store::~Store()
{
    if (countsForReset)
        --core->defaultPoolObjects;
    if (image != nullptr)
        core->gpu->DestroyImage(image);
}

// Sets the shape first, since the pitch helpers below size the memory from it. Afterwards a
// system-memory or scratch store has memory only, a default-pool one an image only, and a managed
// one both. On false the store is still fit to be destroyed, but has no image.
bool Store::Init(UINT w, UINT h, UINT d, UINT l, UINT lay, UINT s, bool c, bool v, bool sampled)
{
    width = w;
    height = h;
    depth = d;
    levels = l;
    layers = lay;
    samples = s;
    cube = c;
    volume = v;
    // One lock state for each level of each layer. A subresource number runs through the levels of
    // one layer before the next, which is why the code finds the level as sub % levels.
    m_Locks.resize(levels * layers);
    // System-memory and scratch resources are memory only; managed ones
    // keep a system copy beside the device's, as Direct3D 9's do.
    if (pool != D3DPOOL_DEFAULT)
    {
        memory.resize(levels * layers);
        for (UINT layer = 0; layer < layers; ++layer)
            for (UINT level = 0; level < levels; ++level)
                memory[Sub(level, layer)].assign(size_t(SlicePitch(level)) * Depth(level), 0);
    }
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
        return true;
    // Counted before the image is made, so that a failed creation is still balanced by the
    // destructor, which looks at this flag. Managed stores are not counted.
    countsForReset = pool == D3DPOOL_DEFAULT;
    if (countsForReset)
        ++core->defaultPoolObjects;
    if (facts.dxgi == 0)
        return true; // the NULL format: a target nothing is written to
    d3d9_gpu::ImageDesc desc;
    desc.format = facts.dxgi;
    desc.width = w;
    desc.height = h;
    desc.depth = d;
    desc.mips = l;
    desc.layers = lay;
    desc.samples = s;
    desc.cube = c;
    desc.volume = v;
    desc.renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    desc.depthStencil = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    // A multisampled image is never marked as sampled, whatever the caller asks.
    desc.sampled = sampled && s == 1;
    desc.autoMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && l > 1;
    std::string error;
    image = core->gpu->CreateImage(desc, &error);
    if (image == nullptr)
    {
        Log("a %ux%ux%u image of format 0x%X: %s", w, h, d, format, error.c_str());
        return false;
    }
    return true;
}

// Rounds up to whole blocks, so a level narrower than a block still takes one. With 4-texel blocks
// of 8 bytes, a width of 10 gives (10 + 3) / 4 = 3 blocks, or 24 bytes.
UINT Store::RowPitch(UINT level) const
{
    return (Width(level) + facts.blockEdge - 1) / facts.blockEdge * facts.blockBytes;
}

UINT Store::SlicePitch(UINT level) const
{
    return RowPitch(level) * ((Height(level) + facts.blockEdge - 1) / facts.blockEdge);
}

// The tight row size of a box, without the level's pitch. ReadBox and WriteBox exchange their
// bytes in this packing, and BoxRows counts rows of blocks, not of texels.
UINT Store::BoxRowBytes(const d3d9_gpu::Box& box) const
{
    return (box.right - box.left + facts.blockEdge - 1) / facts.blockEdge * facts.blockBytes;
}

UINT Store::BoxRows(const d3d9_gpu::Box& box) const
{
    return (box.bottom - box.top + facts.blockEdge - 1) / facts.blockEdge;
}

// Checks everything before it marks the subresource as locked, so a refused lock needs no Unlock.
// The pointer is cleared first and stays null on the refusals that follow.
HRESULT Store::Lock(UINT sub, const D3DBOX* in, DWORD flags, bool lockable, D3DLOCKED_BOX* out)
{
    if (out == nullptr || sub >= levels * layers)
        return D3DERR_INVALIDCALL;
    out->pBits = nullptr;
    LockState& state = m_Locks[sub];
    if (state.locked)
    {
        Log("a second lock of subresource %u", sub);
        return D3DERR_INVALIDCALL;
    }
    const bool cpuPool = pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH;
    const bool cpuReachable = cpuPool || pool == D3DPOOL_MANAGED || (usage & D3DUSAGE_DYNAMIC) != 0 || lockable;
    // CPU pools need no image, but other pools do, which shuts out the NULL format. Depth formats
    // must be lockable ones, and multisampled stores are refused in any pool.
    if (!cpuReachable || (facts.depth && !facts.lockableDepth) || (image == nullptr && !cpuPool) || samples > 1)
    {
        Log("a lock of a resource the CPU cannot reach (pool %u, usage 0x%X, format 0x%X)", pool, usage, format);
        return D3DERR_INVALIDCALL;
    }
    const UINT level = sub % levels;
    d3d9_gpu::Box box{0, 0, 0, Width(level), Height(level), Depth(level)};
    if (in != nullptr)
    {
        const UINT edge = facts.blockEdge;
        const bool inside = in->Left < in->Right && in->Top < in->Bottom && in->Front < in->Back &&
                            in->Right <= box.right && in->Bottom <= box.bottom && in->Back <= box.back;
        // Block-compressed boxes start on the grid and end on it or at the edge.
        const bool aligned = edge == 1 || (in->Left % edge == 0 && in->Top % edge == 0 &&
                                           (in->Right % edge == 0 || in->Right == box.right) &&
                                           (in->Bottom % edge == 0 || in->Bottom == box.bottom));
        if (!inside || !aligned)
        {
            Log("a lock of (%u, %u, %u)-(%u, %u, %u) outside the %ux%ux%u level %u", in->Left, in->Top, in->Front,
                in->Right, in->Bottom, in->Back, box.right, box.bottom, box.back, level);
            return D3DERR_INVALIDCALL;
        }
        box = {in->Left, in->Top, in->Front, in->Right, in->Bottom, in->Back};
    }
    const UINT rowPitch = RowPitch(level), slicePitch = SlicePitch(level);
    uint8_t* base;
    if (!memory.empty())
        base = memory[sub].data();
    else
    {
        // With no memory copy, the whole level is staged here, so the pitches are the same as for
        // a memory lock. Unless the caller discards, the image is read first: Unlock uploads the
        // whole box, and texels the caller left alone must keep their values.
        state.bytes.assign(size_t(slicePitch) * Depth(level), 0);
        if ((flags & D3DLOCK_DISCARD) == 0 && !ReadSub(sub, &state.bytes))
            return D3DERR_INVALIDCALL;
        base = state.bytes.data();
    }
    state.locked = true;
    state.write = (flags & D3DLOCK_READONLY) == 0;
    state.box = box;
    out->RowPitch = int(rowPitch);
    out->SlicePitch = int(slicePitch);
    // Points at the box's first block, not the level's. With 4-texel blocks of 16 bytes, a left
    // edge of 8 moves the pointer by 8 / 4 * 16 = 32 bytes.
    out->pBits = base + size_t(box.front) * slicePitch + size_t(box.top / facts.blockEdge) * rowPitch +
                 size_t(box.left / facts.blockEdge) * facts.blockBytes;
    return D3D_OK;
}

HRESULT Store::Unlock(UINT sub)
{
    if (sub >= levels * layers || !m_Locks[sub].locked)
        return D3DERR_INVALIDCALL;
    LockState& state = m_Locks[sub];
    state.locked = false;
    // Read-only locks upload nothing, and memory-only stores have no image to update: the caller
    // wrote straight into their memory.
    if (image != nullptr && state.write)
    {
        const UINT level = sub % levels;
        const UINT rowPitch = RowPitch(level), slicePitch = SlicePitch(level);
        const UINT rowBytes = BoxRowBytes(state.box), rows = BoxRows(state.box);
        // The locked bytes lie at the level's pitch but WriteImage takes tight rows, so the box is
        // gathered row by row first.
        std::vector<uint8_t> packedBox;
        packedBox.reserve(size_t(rowBytes) * rows * (state.box.back - state.box.front));
        const uint8_t* bytes = !memory.empty() ? memory[sub].data() : state.bytes.data();
        for (UINT z = state.box.front; z < state.box.back; ++z)
            for (UINT row = 0; row < rows; ++row)
            {
                const uint8_t* from = bytes + size_t(z) * slicePitch +
                                      size_t(state.box.top / facts.blockEdge + row) * rowPitch +
                                      size_t(state.box.left / facts.blockEdge) * facts.blockBytes;
                packedBox.insert(packedBox.end(), from, from + rowBytes);
            }
        WriteImage(sub, state.box, packedBox.data());
    }
    state.bytes.clear();
    // clear() alone would keep the allocation, leaving a level-sized buffer behind for each
    // subresource ever locked.
    state.bytes.shrink_to_fit();
    return D3D_OK;
}

bool Store::ReadSub(UINT sub, std::vector<uint8_t>* bytes)
{
    const UINT level = sub % levels;
    return ReadBox(sub, {0, 0, 0, Width(level), Height(level), Depth(level)}, bytes);
}

// Prefers the memory copy when there is one, so a managed store is read without the GPU. The
// result is resized to the box and tightly packed.
bool Store::ReadBox(UINT sub, const d3d9_gpu::Box& box, std::vector<uint8_t>* bytes)
{
    const UINT rowBytes = BoxRowBytes(box), rows = BoxRows(box), slices = box.back - box.front;
    bytes->assign(size_t(rowBytes) * rows * slices, 0);
    if (memory.empty() && image != nullptr && facts.packed != 0)
    {
        const size_t texels = size_t(box.right - box.left) * rows * slices;
        std::vector<uint8_t> wide(texels * 4);
        // The image's rows are twice as wide as the packed ones: 10 texels are 20 bytes for the
        // caller and 40 here.
        if (!core->gpu->Read(image, sub, box, wide.data(), rowBytes * 2, rowBytes * 2 * rows))
            return false;
        ReduceTexels(facts.packed, wide.data(), texels, bytes->data());
        return true;
    }
    if (memory.empty() && image != nullptr)
        return core->gpu->Read(image, sub, box, bytes->data(), rowBytes, rowBytes * rows);
    // With neither memory nor image, only the NULL format succeeds, and it reads as zeros.
    if (memory.empty())
        return facts.dxgi == 0;
    const UINT level = sub % levels;
    const UINT rowPitch = RowPitch(level), slicePitch = SlicePitch(level);
    for (UINT z = 0; z < slices; ++z)
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(bytes->data() + (size_t(z) * rows + row) * rowBytes,
                        memory[sub].data() + size_t(box.front + z) * slicePitch +
                            size_t(box.top / facts.blockEdge + row) * rowPitch +
                            size_t(box.left / facts.blockEdge) * facts.blockBytes,
                        rowBytes);
    return true;
}

bool Store::WriteImage(UINT sub, const d3d9_gpu::Box& box, const uint8_t* bytes)
{
    const UINT rowBytes = BoxRowBytes(box), rows = BoxRows(box), slices = box.back - box.front;
    // Success, not failure, so that WriteBox can go on to fill the memory of a store that has no
    // image.
    if (image == nullptr)
        return true;
    if (facts.packed != 0)
    {
        const size_t texels = size_t(box.right - box.left) * rows * slices;
        std::vector<uint8_t> wide(texels * 4);
        ExpandTexels(facts.packed, bytes, texels, wide.data());
        return core->gpu->Write(image, sub, box, wide.data(), rowBytes * 2, rowBytes * 2 * rows);
    }
    return core->gpu->Write(image, sub, box, bytes, rowBytes, rowBytes * rows);
}

// Updates the image first and the memory second, so a failed upload leaves the memory copy as it
// was. The input rows are tight, as ReadBox returns them.
bool Store::WriteBox(UINT sub, const d3d9_gpu::Box& box, const uint8_t* bytes)
{
    const UINT rowBytes = BoxRowBytes(box), rows = BoxRows(box), slices = box.back - box.front;
    if (!WriteImage(sub, box, bytes))
        return false;
    if (memory.empty())
        return image != nullptr || facts.dxgi == 0;
    const UINT level = sub % levels;
    const UINT rowPitch = RowPitch(level), slicePitch = SlicePitch(level);
    for (UINT z = 0; z < slices; ++z)
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(memory[sub].data() + size_t(box.front + z) * slicePitch +
                            size_t(box.top / facts.blockEdge + row) * rowPitch +
                            size_t(box.left / facts.blockEdge) * facts.blockBytes,
                        bytes + (size_t(z) * rows + row) * rowBytes, rowBytes);
    return true;
}
} // namespace d3d9_device

int GetLiveD3D9ObjectCountForTests()
{
    return d3d9_device::gLive.load();
}

std::string TakeD3D9DebugLogForTests()
{
    // The swap hands over the text and empties the log under one lock, so no line is lost or
    // returned twice.
    std::lock_guard<std::mutex> lock(d3d9_device::gLogMutex);
    std::string out;
    out.swap(d3d9_device::gLog);
    return out;
}
