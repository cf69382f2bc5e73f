#pragma once
// The kit's calls as the procedural materials make them (every call answers
// 0 on success): an engine context with callbacks and handles over linked
// data, and a linker that turns package assemblies into linked data. The
// package format is ours: "QSB1", then the inputs (UID, kit type, default
// value) and the outputs (UID, size, formula and its parameters). Outputs
// are computed synchronously and deterministically as 8-bit RGBA, so that a
// test can compute every pixel itself. Calls of one context or handle come
// from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SubstanceKit
{
const uint32_t kPackageMagic = 0x31425351; // "QSB1"

enum Formula : uint8_t
{
    // The colour of the source input (four floats), else the parameters.
    kFormulaFill = 0,
    // Red x / (w - 1) and green y / (h - 1), each times the source input's
    // first value (else the first parameter); blue 0, alpha 1.
    kFormulaGradient = 1,
    // Squares of the first parameter's size in texels: light (parameters 1
    // as grey) where (x / size + y / size) is even, else dark (parameter 2).
    kFormulaChecker = 2,
    // The source image input's pixels, scaled to the output's size by the
    // nearest texel.
    kFormulaCopyImage = 3,
};

struct PackageInput
{
    uint32_t uid = 0;
    uint32_t type = 0; // 0 to 3 floats, 4 and 8 to 10 integers, 5 image
    float value[4] = {0, 0, 0, 0};
};

struct PackageOutput
{
    uint32_t uid = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t formula = kFormulaFill;
    float parameter[4] = {0, 0, 0, 1};
    uint32_t sourceInput = 0; // an input UID, 0 for none
    // What a shuffle asked for: kFormatDXT1 and kFormatDXT5 are delivered
    // as those blocks, every other code as RGBA8.
    uint8_t formatCode = 0;
    // Levels a shuffle asked for: 0 the full chain down to 1 x 1, else that
    // many (at most the full chain).
    uint8_t mipCount = 1;
};
const uint8_t kFormatDXT1 = 1;
const uint8_t kFormatDXT5 = 17;

struct Package
{
    std::vector<PackageInput> inputs;
    std::vector<PackageOutput> outputs;
};

// Our package bytes.
std::vector<uint8_t> WritePackage(const Package& package);
// False for bytes that are not a whole package (bad magic, counts past the
// bytes, sizes of 0 or above 4096, more than 4096 inputs or outputs).
bool ReadPackage(const uint8_t* bytes, size_t size, Package& package);

// An image input's request: the kit asks for width x height pixels in a
// format (0 and 16 RGBA, 8 and 24 RGB, 12 and 28 luminance; the 16 bit means
// 16 bits per channel), the image input's first value being the format; the
// callback points data at them (the caller's memory, read at once). The kit
// turns them into pixels, RGBA8, which the copying formula reads.
struct InputImage
{
    int width = 0;
    int height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelOrder = 0;
    const void* data = nullptr;
    std::vector<uint8_t> pixels;
};
// RGBA8 from the request's answer; false for a format not listed above.
bool ConvertInputImage(InputImage& image);
// The level below a level of RGBA8 pixels: each texel the mean of the 2 x 2
// (or 2 x 1, 1 x 2) texels above it, rounded to nearest.
std::vector<uint8_t> HalveLevel(const std::vector<uint8_t>& rgba, int width, int height);
// The levels an output delivers for its size and asked mip count.
int DeliveredMipCount(const PackageOutput& output);

std::vector<uint8_t> ComputeOutput(const PackageOutput& output, const Package& package,
                                   const std::vector<PackageInput>& values, const InputImage* image);

// ---- Engine ----
struct Context;
struct Handle;

// Callback kinds.
enum
{
    kCallbackOutputComputed = 2,
    kCallbackBudgetExceeded = 3,
    kCallbackMalloc = 5,
    kCallbackFree = 6,
    kCallbackInputImage = 9,
    kCallbackNothing = 10,
};
typedef void (*OutputCallback)(Handle* handle, uint32_t outputIndex, void* user);
typedef void* (*MallocCallback)(size_t size, size_t alignment);
typedef void (*FreeCallback)(void* pointer);
// Fills the image of the image input at the index.
typedef void (*InputImageCallback)(Handle* handle, uint32_t inputIndex, InputImage* request, void* user);
// The computation needs more than the handle's budget (called once, before
// it computes).
typedef void (*BudgetCallback)(Handle* handle, void* user);

struct InputDesc
{
    uint32_t uid;
    uint32_t type;
};
struct OutputDesc
{
    uint32_t uid;
    uint16_t width;
    uint16_t height;
};
// What GetOutputTexture fills: the pixels come from the allocation callback.
struct TextureBuffer
{
    uint8_t* pixels = nullptr;
    size_t size = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelOrder = 0;
    uint8_t mipCount = 1;
};

int CreateContext(Context** slot, void* user, uint32_t version, uint32_t flags);
int SetContextCallback(Context* context, int kind, void* function);
int ReleaseContext(Context* context);
int substanceHandleInit(Handle** slot, Context* context, const uint8_t* linked, size_t size, void* reserved);
int GetInputDesc(Handle* handle, uint32_t index, InputDesc* desc);
int ReleaseHandle(Handle* handle);
int SetMemoryBudget(Handle* handle, int options, const uint8_t* hardwareResources, void* reserved, int count);
int PushInputValue(Handle* handle, int options, uint32_t index, uint32_t type, const void* value, void* reserved);
int PushOutputs(Handle* handle, int options, const uint32_t* uids, uint32_t count, void* reserved);
int StartComputation(Handle* handle, int options);
int FlushPending(Handle* handle);
int GetOutputDesc(Handle* handle, uint32_t outputIndex, OutputDesc* desc);
int GetOutputTexture(Handle* handle, int options, uint32_t uid, int mode, TextureBuffer* buffer);

// ---- Linker ----
struct LinkerContext;
struct LinkerHandle;
// kind, old UID, new UID.
typedef void (*CollisionCallback)(int kind, uint32_t oldUID, uint32_t newUID, void* user);

int CreateLinkerContext(LinkerContext** slot, uint32_t version, uint32_t flags);
int SetLinkerCallback(LinkerContext* context, int kind, void* function, void* user);
int CreateLinkerHandle(LinkerHandle** slot, LinkerContext* context);
int substanceLinkerHandlePushAssemblyMemory(LinkerHandle* handle, const uint8_t* bytes, size_t size);
// One destination channel of a shuffled output: where it comes from and a
// pair of floats (applied when the record's flag says so).
struct ShuffleChannel
{
    uint32_t sourceUID;
    uint32_t sourceChannel;
    float first;
    float second;
};
struct ShuffleRecord
{
    ShuffleChannel channels[4];
    uint32_t applyPairs;
};
// Adds an output computed like the output of the red entry's source UID,
// under a new UID; selecting the source selects it too.
int ShuffleOutput(LinkerHandle* handle, uint32_t* newUID, int formatCode, int mipCount, int mode,
                  const ShuffleRecord* record);
int SetConstantInputValue(LinkerHandle* handle, uint32_t inputUID, const int32_t value[4]);
// mode 2 clears the selection, mode 1 selects the output of the UID.
int substanceLinkerHandleSelectOutputs(LinkerHandle* handle, int mode, uint32_t uid);
// The linked bytes belong to the handle until it is destroyed.
int substanceLinkerHandleLink(LinkerHandle* handle, const uint8_t** bytes, size_t* size);
int DestroyLinkerHandle(LinkerHandle* handle);
int ReleaseLinkerContext(LinkerContext* context);

// ---- For tests: every call's name and whether it ran on the thread that
// started the recording. ----
struct RecordedCall
{
    std::string name;
    bool onRecordingThread;
};
void StartRecordingCalls();
std::vector<RecordedCall> StopRecordingCalls();
} // namespace SubstanceKit
