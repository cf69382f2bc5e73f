#pragma once
// Compute of the OpenGL / OpenGL ES device: compute programs, compute
// buffers kept as shader-storage buffers, the random-write target table
// that draws bind as images and storage buffers, and the atomic counter
// buffers. The device holds one ComputeStateGLES; its operations are in
// ComputeGLES.cpp. Device thread.

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BarriersGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstddef>
#include <cstdint>
#include <map>

class DataBufferGLES;

// Compute buffer flag: usable as indirect draw arguments.
const uint32_t kComputeBufferIndirectArgsGLES = 0x100;

struct ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    // The atomic counter binding and the counter's byte offset; -1 for none.
    int counterBinding = -1;
    int counterOffset = -1;
    size_t count = 0;
    size_t stride = 0;
    uint32_t flags = 0;
    uint64_t writeStamp = 0;
};

// What a compute program handle points at.
struct ComputeProgramGLES
{
    GLuint program = 0;
};

// The entries UpdateComputeResources takes, shared with the compute shader.
typedef ComputeTextureResource ComputeTextureBindingGLES;
typedef ComputeBufferResource ComputeResourceBindingGLES;
const uint32_t kComputeBindingImageGLES = kComputeResourceImageBit;

const int kRandomWriteTargetCountGLES = 8;
const int kAtomicCounterBufferCountGLES = 8;
const size_t kAtomicCounterBufferBytesGLES = 1024;

struct ComputeStateGLES
{
    BarrierTrackerGLES barriers;
    std::map<ComputeBufferID, ComputeBufferGLES> buffers;
    // Uniform buffers of compute constant buffer ids.
    std::map<uint32_t, DataBufferGLES*> constantBuffers;
    uint32_t nextConstantBuffer = 0;
    TextureID targetTextures[kRandomWriteTargetCountGLES] = {};
    ComputeBufferID targetBuffers[kRandomWriteTargetCountGLES] = {};
    int highestTarget = -1;
    DataBufferGLES* counterBuffers[kAtomicCounterBufferCountGLES] = {};
    // Within an indirect draw's before-draw step.
    bool indirectDraw = false;
};
