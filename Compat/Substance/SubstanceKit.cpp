/*
 * Computes simple textures on the CPU from small binary packages and links such packages into one.
 * On the linker side assemblies are merged, outputs are added or selected, and the link call
 * writes bytes that substanceHandleInit can read. On the engine side a handle keeps input values
 * and pushed output UIDs until StartComputation renders those outputs and calls back;
 * GetOutputTexture then builds the mips and encodes them. Handles point at contexts they do not
 * own, so a context must outlive its handles. Engine and linker calls go through Record, whose
 * lock guards the call record only, not handles or contexts.
 */
#include "Compat/Substance/SubstanceKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace SubstanceKit
{
namespace
{
const uint32_t kMaxEntries = 4096;
const uint32_t kMaxSide = 4096;
// Bytes of one entry as WritePackage lays it out, 24 for an input and 32 for an output;
// ReadPackage checks its counts against them, so they must change together.
const size_t kInputBytes = 4 + 4 + 16;
const size_t kOutputBytes = 4 + 2 + 2 + 1 + 3 + 16 + 4;

std::mutex gRecordLock;
bool gRecording = false;
std::thread::id gRecordingThread;
std::vector<RecordedCall> gCalls;

// A file named by QUELT_SUBSTANCE_KIT_CALL_LOG gets one line per call, so
// that a test of a whole player sees what the kit was asked.
FILE* CallLog()
{
    // Opened once, on the first call, and kept open, so a later change of the variable has no
    // effect. An unset or empty variable gives null, and so does a file that can't be opened.
    static FILE* log = []() -> FILE*
    {
        const char* path = std::getenv("QUELT_SUBSTANCE_KIT_CALL_LOG");
        return path != nullptr && path[0] != 0 ? std::fopen(path, "ae") : nullptr;
    }();
    return log;
}

void Record(const char* name)
{
    std::lock_guard<std::mutex> lock(gRecordLock);
    if (gRecording)
        gCalls.push_back(RecordedCall{name, std::this_thread::get_id() == gRecordingThread});
    // Independent of gRecording: the log fills even when nothing is being recorded in memory.
    if (FILE* log = CallLog())
    {
        std::fprintf(log, "%s\n", name);
        std::fflush(log);
    }
}

// Appends values low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
// Reader undoes it.
struct Writer
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
};

// Takes values off the front of a byte range it does not own. Each read checks the bytes left
// first; a failed one returns false and leaves p, left and the target unchanged.
struct Reader
{
    const uint8_t* p;
    size_t left;
    bool U32(uint32_t& v)
    {
        if (left < 4)
            return false;
        // Widened before shifting: a byte of 128 or more shifted by 24 would not fit an int.
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (left < 2)
            return false;
        v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        left -= 2;
        return true;
    }
    bool U8(uint8_t& v)
    {
        if (left < 1)
            return false;
        v = *p++;
        --left;
        return true;
    }
    bool F32(float& f)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&f, &bits, 4);
        return true;
    }
};

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5 and so 128. The negated test also
// sends NaN to 0.
uint8_t ToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}

const PackageInput* FindInput(const std::vector<PackageInput>& inputs, uint32_t uid)
{
    for (const PackageInput& input : inputs)
        if (input.uid == uid)
            return &input;
    return nullptr;
}
} // namespace

std::vector<uint8_t> WritePackage(const Package& package)
{
    Writer w;
    w.U32(kPackageMagic);
    w.U32(uint32_t(package.inputs.size()));
    for (const PackageInput& input : package.inputs)
    {
        w.U32(input.uid);
        w.U32(input.type);
        for (float v : input.value)
            w.F32(v);
    }
    w.U32(uint32_t(package.outputs.size()));
    for (const PackageOutput& output : package.outputs)
    {
        w.U32(output.uid);
        w.U16(output.width);
        w.U16(output.height);
        w.bytes.push_back(output.formula);
        w.bytes.push_back(output.formatCode);
        w.bytes.push_back(output.mipCount);
        // Pad byte that brings an output to 32 bytes; ReadPackage reads it and ignores its value.
        w.bytes.push_back(0);
        for (float v : output.parameter)
            w.F32(v);
        w.U32(output.sourceInput);
    }
    return w.bytes;
}

// Parses what WritePackage makes and refuses bytes left over at the end. The package is emptied
// first, and after a false return may hold the entries read up to then, so use it only on true.
bool ReadPackage(const uint8_t* bytes, size_t size, Package& package)
{
    package = Package();
    if (bytes == nullptr)
        return false;
    Reader r{bytes, size};
    uint32_t magic = 0, inputs = 0, outputs = 0;
    // The count is checked against the bytes left before the resize, so a short input can't ask
    // for a large allocation: 4096 inputs need 98304 bytes to follow.
    if (!r.U32(magic) || magic != kPackageMagic || !r.U32(inputs) || inputs > kMaxEntries ||
        uint64_t(inputs) * kInputBytes > r.left)
        return false;
    package.inputs.resize(inputs);
    for (PackageInput& input : package.inputs)
    {
        if (!r.U32(input.uid) || !r.U32(input.type) || input.type > 10)
            return false;
        for (float& v : input.value)
            if (!r.F32(v))
                return false;
    }
    if (!r.U32(outputs) || outputs > kMaxEntries || uint64_t(outputs) * kOutputBytes > r.left)
        return false;
    package.outputs.resize(outputs);
    for (PackageOutput& output : package.outputs)
    {
        uint8_t pad;
        if (!r.U32(output.uid) || !r.U16(output.width) || !r.U16(output.height) || !r.U8(output.formula) ||
            !r.U8(output.formatCode) || !r.U8(output.mipCount) || !r.U8(pad))
            return false;
        for (float& v : output.parameter)
            if (!r.F32(v))
                return false;
        if (!r.U32(output.sourceInput))
            return false;
        if (output.width == 0 || output.height == 0 || output.width > kMaxSide || output.height > kMaxSide ||
            output.formula > kFormulaCopyImage)
            return false;
    }
    return r.left == 0;
}

// Renders the top level as RGBA, four bytes a pixel. The values are the handle's current ones, not
// the package's defaults. When sourceInput names no input, the fill and the gradient fall back on
// the output's own parameters.
std::vector<uint8_t> ComputeOutput(const PackageOutput& output, const Package&, const std::vector<PackageInput>& values,
                                   const InputImage* image)
{
    const int w = output.width, h = output.height;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    const PackageInput* source = FindInput(values, output.sourceInput);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            switch (output.formula)
            {
            case kFormulaFill:
            {
                const float* c = source != nullptr ? source->value : output.parameter;
                for (int i = 0; i < 4; ++i)
                    p[i] = ToByte(c[i]);
                break;
            }
            case kFormulaGradient:
            {
                const float scale = source != nullptr ? source->value[0] : output.parameter[0];
                // Runs from 0 to scale over the side: at w = 5 and scale 1, x = 2 gives 0.5. A
                // side of one pixel would divide by zero and gets 0.
                p[0] = ToByte(w > 1 ? float(x) / float(w - 1) * scale : 0.0f);
                p[1] = ToByte(h > 1 ? float(y) / float(h - 1) * scale : 0.0f);
                p[2] = 0;
                p[3] = 255;
                break;
            }
            case kFormulaChecker:
            {
                // At least 1, as the cell size is a divisor. With cell 2, pixel (3, 0) lies in
                // cell (1, 0), an odd sum, and takes parameter[2].
                const int cell = std::max(1, int(output.parameter[0]));
                const float grey = ((x / cell + y / cell) & 1) == 0 ? output.parameter[1] : output.parameter[2];
                p[0] = p[1] = p[2] = ToByte(grey);
                p[3] = 255;
                break;
            }
            // Copies the image, scaled by nearest pixel; with no usable image the pixels stay
            // zero, alpha included.
            default:
                if (image != nullptr && image->width > 0 && image->height > 0 &&
                    image->pixels.size() >= size_t(image->width) * image->height * 4)
                {
                    const int sx = x * image->width / w, sy = y * image->height / h;
                    std::memcpy(p, &image->pixels[(size_t(sy) * image->width + sx) * 4], 4);
                }
                break;
            }
        }
    return pixels;
}

// Fills pixels with 8-bit RGBA from the raw data. False, with pixels untouched, for missing data,
// an empty size or a format not handled. The length of data can't be checked here: it must hold
// width * height * channels values, of two bytes each in the wide formats.
bool ConvertInputImage(InputImage& image)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    const int f = image.pixelFormat;
    // Bit 16 marks two-byte channels, so 28 is format 12 made wide. Zero channels means not
    // handled.
    const int channels = (f == 0 || f == 16) ? 4 : (f == 8 || f == 24) ? 3 : (f == 12 || f == 28) ? 1 : 0;
    if (channels == 0)
        return false;
    const bool wide = (f & 16) != 0;
    const size_t count = size_t(image.width) * size_t(image.height);
    image.pixels.assign(count * 4, 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(image.data);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t value[4] = {0, 0, 0, 255};
        for (int c = 0; c < channels; ++c)
        {
            const size_t at = i * size_t(channels) + size_t(c);
            // 16-bit values: their high byte.
            value[c] = wide ? uint8_t((bytes[at * 2] | bytes[at * 2 + 1] << 8) >> 8) : bytes[at];
        }
        // One channel is spread over red, green and blue as grey; alpha keeps its 255.
        if (channels == 1)
            value[1] = value[2] = value[0];
        std::memcpy(&image.pixels[i * 4], value, 4);
    }
    return true;
}

static bool IsBlockFormat(uint8_t formatCode)
{
    return formatCode == kFormatDXT1 || formatCode == kFormatDXT5;
}

// Gives one mip level in its delivered form: the RGBA bytes as they are, or blocks of 4 by 4
// pixels, 8 bytes each for DXT1 and 16 for DXT5. Sizes round up, so a 5 by 1 level takes two
// blocks.
static std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgba, int width, int height, uint8_t formatCode)
{
    if (!IsBlockFormat(formatCode))
        return rgba;
    const bool alpha = formatCode == kFormatDXT5;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    std::vector<uint8_t> out(size_t(blocksX) * blocksY * (alpha ? 16 : 8));
    uint8_t* dest = out.data();
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            // Edge blocks repeat the last row and column.
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const int sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                    std::memcpy(&block[(y * 4 + x) * 4], &rgba[(size_t(sy) * width + sx) * 4], 4);
                }
            stb_compress_dxt_block(dest, block, alpha ? 1 : 0, STB_DXT_NORMAL);
            dest += alpha ? 16 : 8;
        }
    return out;
}

// Next mip level by box filter. Sides halve rounding down, but not below 1: from 5 by 1 comes 2 by
// 1, each pixel the mean of two, and the fifth column is left out.
std::vector<uint8_t> HalveLevel(const std::vector<uint8_t>& rgba, int width, int height)
{
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    const int spanX = width > 1 ? 2 : 1, spanY = height > 1 ? 2 : 1;
    const int count = spanX * spanY;
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < spanY; ++dy)
                    for (int dx = 0; dx < spanX; ++dx)
                        sum += rgba[((size_t(y) * spanY + dy) * width + size_t(x) * spanX + dx) * 4 + c];
                // Adding half of count rounds to nearest: a sum of 6 over 4 gives (6 + 2) / 4 = 2.
                out[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + count / 2) / count);
            }
    return out;
}

// Zero asks for the full chain down to 1 by 1, and a larger count is cut to it. A 256 by 64 output
// has 9 levels at most.
int DeliveredMipCount(const PackageOutput& output)
{
    int full = 1;
    for (int side = std::max(output.width, output.height); side > 1; side /= 2)
        ++full;
    return output.mipCount == 0 ? full : std::min(int(output.mipCount), full);
}

// ---- Engine ----

struct Context
{
    void* user = nullptr;
    OutputCallback output = nullptr;
    MallocCallback malloc = nullptr;
    FreeCallback free = nullptr;
    InputImageCallback inputImage = nullptr;
    BudgetCallback budgetExceeded = nullptr;
};

// One loaded package and its run state. values starts as a copy of package.inputs and keeps its
// order, so an index means the same input in both; computed runs parallel to package.outputs, with
// an empty entry for what was not computed.
struct Handle
{
    Context* context = nullptr;
    Package package;
    std::vector<PackageInput> values;
    std::vector<uint32_t> pushedOutputs;
    // The budget of the last SetMemoryBudget (0: none), in bytes.
    uint64_t budget = 0;
    // The outputs of the last computation.
    std::vector<std::vector<uint8_t>> computed;
};

int CreateContext(Context** slot, void* user, uint32_t, uint32_t)
{
    Record("CreateContext");
    if (slot == nullptr)
        return 1;
    *slot = new Context;
    (*slot)->user = user;
    return 0;
}

// The kind decides which signature function is cast to, and nothing can check it, so the caller
// must pass the matching one. An unknown kind is ignored and still returns 0.
int SetContextCallback(Context* context, int kind, void* function)
{
    Record("SetContextCallback");
    if (context == nullptr)
        return 1;
    switch (kind)
    {
    case kCallbackOutputComputed:
        context->output = reinterpret_cast<OutputCallback>(function);
        break;
    case kCallbackMalloc:
        context->malloc = reinterpret_cast<MallocCallback>(function);
        break;
    case kCallbackFree:
        context->free = reinterpret_cast<FreeCallback>(function);
        break;
    case kCallbackInputImage:
        context->inputImage = reinterpret_cast<InputImageCallback>(function);
        break;
    case kCallbackBudgetExceeded:
        context->budgetExceeded = reinterpret_cast<BudgetCallback>(function);
        break;
    default:
        break;
    }
    return 0;
}

// Handles made with the context still point to it, so release them first. Null does nothing.
int ReleaseContext(Context* context)
{
    Record("ReleaseContext");
    delete context;
    return 0;
}

// Loads linked bytes, which are copied into the handle and needn't outlive the call. The slot is
// set on success only; 2 means bytes that ReadPackage refused.
int substanceHandleInit(Handle** slot, Context* context, const uint8_t* linked, size_t size, void*)
{
    Record("substanceHandleInit");
    if (slot == nullptr || context == nullptr)
        return 1;
    Package package;
    if (!ReadPackage(linked, size, package))
        return 2;
    Handle* handle = new Handle;
    handle->context = context;
    handle->package = package;
    handle->values = package.inputs;
    *slot = handle;
    return 0;
}

int GetInputDesc(Handle* handle, uint32_t index, InputDesc* desc)
{
    Record("GetInputDesc");
    if (handle == nullptr || desc == nullptr || index >= handle->package.inputs.size())
        return 1;
    desc->uid = handle->package.inputs[index].uid;
    desc->type = handle->package.inputs[index].type;
    return 0;
}

int ReleaseHandle(Handle* handle)
{
    Record("ReleaseHandle");
    delete handle;
    return 0;
}

// Reads the budget as a 64-bit number, low byte first, from bytes 72 to 79, so hardwareResources
// must hold at least 80 bytes.
int SetMemoryBudget(Handle* handle, int, const uint8_t* hardwareResources, void*, int)
{
    Record("SetMemoryBudget");
    if (handle == nullptr || hardwareResources == nullptr)
        return 1;
    handle->budget = 0;
    for (int i = 0; i < 8; ++i)
        handle->budget |= uint64_t(hardwareResources[72 + i]) << (8 * i);
    return 0;
}

// Changes the handle's value, not the package's default; it stays for later computations until
// pushed again. The type must equal the declared one.
int PushInputValue(Handle* handle, int, uint32_t index, uint32_t type, const void* value, void*)
{
    Record("PushInputValue");
    if (handle == nullptr || index >= handle->values.size() || handle->values[index].type != type)
        return 1;
    // Type 5 is an image, fetched by callback in StartComputation, so its value is not touched
    // here; a null value keeps the old one.
    if (value == nullptr || type == 5)
        return 0;
    PackageInput& input = handle->values[index];
    // Integers are stored as floats: type 4 holds one, types 8 to 10 hold type - 6, so 9 brings
    // three and the fourth becomes 0.
    if (type == 4 || type >= 8)
    {
        int32_t v[4] = {0, 0, 0, 0};
        std::memcpy(v, value, sizeof(int32_t) * (type == 4 ? 1 : type - 6));
        for (int i = 0; i < 4; ++i)
            input.value[i] = float(v[i]);
    }
    else
        std::memcpy(input.value, value, sizeof(float) * (type + 1));
    return 0;
}

// Replaces the earlier list rather than adding to it. UIDs aren't checked; one that matches no
// output is passed over in StartComputation.
int PushOutputs(Handle* handle, int, const uint32_t* uids, uint32_t count, void*)
{
    Record("PushOutputs");
    if (handle == nullptr || (count != 0 && uids == nullptr))
        return 1;
    handle->pushedOutputs.assign(uids, uids + count);
    return 0;
}

// Runs in the calling thread and returns when the outputs are done. Earlier results are dropped
// first, even when nothing is pushed, so fetch them before the next call.
int StartComputation(Handle* handle, int)
{
    Record("StartComputation");
    if (handle == nullptr)
        return 1;
    Context& context = *handle->context;
    handle->computed.assign(handle->package.outputs.size(), std::vector<uint8_t>());
    // Only what was pushed is computed: a computation with nothing pushed
    // commits a budget.
    uint64_t bytes = 0;
    // Counts the top level at 4 bytes a pixel, whatever the format or mips: a 1024 by 1024 output
    // adds 4 MiB.
    for (const PackageOutput& output : handle->package.outputs)
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), output.uid) !=
            handle->pushedOutputs.end())
            bytes += uint64_t(output.width) * output.height * 4;
    // Going over the budget is only reported; the outputs are computed all the same.
    if (handle->budget != 0 && bytes > handle->budget && context.budgetExceeded != nullptr)
        context.budgetExceeded(handle, context.user);
    for (uint32_t i = 0; i < handle->package.outputs.size(); ++i)
    {
        const PackageOutput& output = handle->package.outputs[i];
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), output.uid) ==
            handle->pushedOutputs.end())
            continue;
        InputImage image;
        bool haveImage = false;
        if (output.formula == kFormulaCopyImage && context.inputImage != nullptr)
            for (uint32_t k = 0; k < handle->values.size(); ++k)
                if (handle->values[k].uid == output.sourceInput && handle->values[k].type == 5)
                {
                    // Size and format are set beforehand for the callback to read or replace;
                    // ConvertInputImage then goes by what it left.
                    image.width = output.width;
                    image.height = output.height;
                    image.pixelFormat = uint8_t(handle->values[k].value[0]);
                    context.inputImage(handle, k, &image, context.user);
                    haveImage = ConvertInputImage(image);
                }
        // Stored before the output callback runs, so that the callback can already fetch it with
        // GetOutputTexture.
        handle->computed[i] = ComputeOutput(output, handle->package, handle->values, haveImage ? &image : nullptr);
        if (context.output != nullptr)
            context.output(handle, i, context.user);
    }
    handle->pushedOutputs.clear();
    return 0;
}

int FlushPending(Handle* handle)
{
    Record("FlushPending");
    return handle != nullptr ? 0 : 1;
}

int GetOutputDesc(Handle* handle, uint32_t outputIndex, OutputDesc* desc)
{
    Record("GetOutputDesc");
    if (handle == nullptr || desc == nullptr || outputIndex >= handle->package.outputs.size())
        return 1;
    const PackageOutput& output = handle->package.outputs[outputIndex];
    desc->uid = output.uid;
    desc->width = output.width;
    desc->height = output.height;
    return 0;
}

// Packs the mip levels of a computed output, largest first and without gaps, into memory from the
// malloc callback. No pointer to it is kept, so freeing it falls to the caller. 2 means no such
// output or none in the last computation, 3 that the allocation failed; buffer is then unchanged.
int GetOutputTexture(Handle* handle, int, uint32_t uid, int, TextureBuffer* buffer)
{
    Record("GetOutputTexture");
    if (handle == nullptr || buffer == nullptr || handle->context->malloc == nullptr)
        return 1;
    for (size_t i = 0; i < handle->package.outputs.size(); ++i)
    {
        if (handle->package.outputs[i].uid != uid || i >= handle->computed.size() || handle->computed[i].empty())
            continue;
        const PackageOutput& output = handle->package.outputs[i];
        const int levels = DeliveredMipCount(output);
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> level = handle->computed[i];
        int width = output.width, height = output.height;
        for (int m = 0; m < levels; ++m)
        {
            if (m > 0)
            {
                // Halved from the raw level before it, not from encoded blocks, so block losses
                // don't add up. Width and height must still be the old ones here.
                level = HalveLevel(level, width, height);
                width = std::max(width / 2, 1);
                height = std::max(height / 2, 1);
            }
            const std::vector<uint8_t> encoded = Encode(level, width, height, output.formatCode);
            pixels.insert(pixels.end(), encoded.begin(), encoded.end());
        }
        uint8_t* memory = static_cast<uint8_t*>(handle->context->malloc(pixels.size(), 16));
        if (memory == nullptr)
            return 3;
        std::memcpy(memory, pixels.data(), pixels.size());
        buffer->pixels = memory;
        buffer->size = pixels.size();
        buffer->width = output.width;
        buffer->height = output.height;
        // Uncompressed pixels go out as RGBA whatever code the output carries, so the format is
        // reported as 0.
        buffer->pixelFormat = IsBlockFormat(output.formatCode) ? output.formatCode : 0;
        buffer->channelOrder = 0;
        buffer->mipCount = uint8_t(levels);
        return 0;
    }
    return 2;
}

// ---- Linker ----

struct LinkerContext
{
    CollisionCallback collision = nullptr;
    void* user = nullptr;
};

struct LinkerHandle
{
    LinkerContext* context = nullptr;
    Package merged;
    std::vector<uint32_t> selected;
    // Owns the bytes that the link call hands out.
    std::vector<uint8_t> linked;
    // Shuffled outputs and the UID each was made from.
    std::vector<std::pair<uint32_t, uint32_t>> shuffledFrom;
};

int CreateLinkerContext(LinkerContext** slot, uint32_t, uint32_t)
{
    Record("CreateLinkerContext");
    if (slot == nullptr)
        return 1;
    *slot = new LinkerContext;
    return 0;
}

int SetLinkerCallback(LinkerContext* context, int, void* function, void* user)
{
    Record("SetLinkerCallback");
    if (context == nullptr)
        return 1;
    context->collision = reinterpret_cast<CollisionCallback>(function);
    context->user = user;
    return 0;
}

int CreateLinkerHandle(LinkerHandle** slot, LinkerContext* context)
{
    Record("CreateLinkerHandle");
    if (slot == nullptr || context == nullptr)
        return 1;
    *slot = new LinkerHandle;
    (*slot)->context = context;
    return 0;
}

// Merges one assembly into the handle. Inputs with the same UID become one, and the first pushed
// keeps its value; outputs are kept apart by renaming.
int substanceLinkerHandlePushAssemblyMemory(LinkerHandle* handle, const uint8_t* bytes, size_t size)
{
    Record("substanceLinkerHandlePushAssemblyMemory");
    Package package;
    if (handle == nullptr || !ReadPackage(bytes, size, package))
        return 1;
    Package& merged = handle->merged;
    for (const PackageInput& input : package.inputs)
        if (FindInput(merged.inputs, input.uid) == nullptr)
            merged.inputs.push_back(input);
    for (PackageOutput output : package.outputs)
    {
        bool clash = false;
        uint32_t highest = 0;
        // Looks at the outputs merged so far, this package's earlier ones included: with 5 and 9
        // there, another 5 becomes 10.
        for (const PackageOutput& other : merged.outputs)
        {
            clash |= other.uid == output.uid;
            highest = std::max(highest, other.uid);
        }
        if (clash)
        {
            // A clashing output takes the next free UID and says so.
            const uint32_t renamed = highest + 1;
            if (handle->context->collision != nullptr)
                handle->context->collision(0, output.uid, renamed, handle->context->user);
            output.uid = renamed;
        }
        if (merged.outputs.size() >= kMaxEntries)
            return 2;
        merged.outputs.push_back(output);
    }
    return 0;
}

// Adds a copy of the output that the first channel names, with its own UID, format and mip count.
// The source stays, and the pair is noted for the link call.
int ShuffleOutput(LinkerHandle* handle, uint32_t* newUID, int formatCode, int mipCount, int,
                  const ShuffleRecord* record)
{
    Record("ShuffleOutput");
    if (handle == nullptr || newUID == nullptr || record == nullptr)
        return 1;
    const uint32_t source = record->channels[0].sourceUID;
    const PackageOutput* from = nullptr;
    uint32_t highest = 0;
    for (const PackageOutput& output : handle->merged.outputs)
    {
        if (output.uid == source)
            from = &output;
        highest = std::max(highest, output.uid);
    }
    if (from == nullptr || handle->merged.outputs.size() >= kMaxEntries)
        return 2;
    // Copied before the push_back below, which may move the vector and leave from dangling.
    PackageOutput shuffled = *from;
    shuffled.uid = highest + 1;
    shuffled.formatCode = uint8_t(formatCode);
    // A negative count becomes 0, which DeliveredMipCount takes as the full chain.
    shuffled.mipCount = uint8_t(std::clamp(mipCount, 0, 255));
    handle->merged.outputs.push_back(shuffled);
    handle->shuffledFrom.emplace_back(shuffled.uid, source);
    *newUID = shuffled.uid;
    return 0;
}

// Overwrites the default that the link call writes out; the integers become floats whatever the
// input's type. An input not merged yet gives 2.
int SetConstantInputValue(LinkerHandle* handle, uint32_t inputUID, const int32_t value[4])
{
    Record("SetConstantInputValue");
    if (handle == nullptr || value == nullptr)
        return 1;
    for (PackageInput& input : handle->merged.inputs)
        if (input.uid == inputUID)
        {
            for (int i = 0; i < 4; ++i)
                input.value[i] = float(value[i]);
            return 0;
        }
    return 2;
}

// Mode 1 adds a UID; mode 2 empties the selection, which the link call then takes as all outputs.
int substanceLinkerHandleSelectOutputs(LinkerHandle* handle, int mode, uint32_t uid)
{
    Record("substanceLinkerHandleSelectOutputs");
    if (handle == nullptr)
        return 1;
    if (mode == 2)
        handle->selected.clear();
    else if (mode == 1)
        handle->selected.push_back(uid);
    else
        return 2;
    return 0;
}

// Writes the merged inputs and the kept outputs as one package. The bytes stay owned by the handle
// and are valid until it links again or is destroyed.
int substanceLinkerHandleLink(LinkerHandle* handle, const uint8_t** bytes, size_t* size)
{
    Record("substanceLinkerHandleLink");
    if (handle == nullptr || bytes == nullptr || size == nullptr)
        return 1;
    Package linked;
    linked.inputs = handle->merged.inputs;
    auto selected = [&](uint32_t uid)
    { return std::find(handle->selected.begin(), handle->selected.end(), uid) != handle->selected.end(); };
    for (const PackageOutput& output : handle->merged.outputs)
    {
        bool keep = handle->selected.empty() || selected(output.uid);
        // A shuffled output is kept when its source was selected, even if its own UID was not.
        for (const auto& shuffle : handle->shuffledFrom)
            if (shuffle.first == output.uid && selected(shuffle.second))
                keep = true;
        if (keep)
            linked.outputs.push_back(output);
    }
    handle->linked = WritePackage(linked);
    *bytes = handle->linked.data();
    *size = handle->linked.size();
    return 0;
}

int DestroyLinkerHandle(LinkerHandle* handle)
{
    Record("DestroyLinkerHandle");
    delete handle;
    return 0;
}

int ReleaseLinkerContext(LinkerContext* context)
{
    Record("ReleaseLinkerContext");
    delete context;
    return 0;
}

// Drops what was recorded before and marks the calling thread, so that later calls can be told
// apart as its own or another thread's.
void StartRecordingCalls()
{
    std::lock_guard<std::mutex> lock(gRecordLock);
    gCalls.clear();
    gRecording = true;
    gRecordingThread = std::this_thread::get_id();
}

std::vector<RecordedCall> StopRecordingCalls()
{
    std::lock_guard<std::mutex> lock(gRecordLock);
    gRecording = false;
    std::vector<RecordedCall> calls;
    calls.swap(gCalls);
    return calls;
}
} // namespace SubstanceKit
