#pragma once
// What a back-end reads out of a compute program for the compute shader:
// the kernel's bindings by name, the variant's constant buffers with their
// members, and the loose uniforms (values outside any constant buffer) that
// SetComputeUniform sets. Filled by GfxDevice::ResolveComputeProgramResources
// (whose two untyped lists are a ComputeConstantBufferList and a
// ComputeParameterList), read on the thread that owns the device.

#include <cstdint>
#include <string>
#include <vector>

// A value inside a constant buffer, or a loose uniform. Type: 0 float,
// 1 int, other unsigned int. A loose uniform's location is the program's.
struct ComputeParameter
{
    std::string name;
    int type = 0;
    int location = -1;
    int offset = 0;
    int arraySize = 1;
    int rowCount = 1;
    int columnCount = 1;
};
typedef std::vector<ComputeParameter> ComputeParameterList;

// One constant buffer of the variant: its name, size and members.
struct ComputeConstantBuffer
{
    std::string name;
    int byteSize = 0;
    std::vector<ComputeParameter> params;
};
typedef std::vector<ComputeConstantBuffer> ComputeConstantBufferList;

struct ComputeNamedBinding
{
    std::string name;
    int binding = -1;
};

struct ComputeTextureBinding
{
    std::string name;
    int binding = -1;
    int dimension = 2;
    int sampler = -1;
};

// Buffer kinds: 4 is a storage buffer of the OpenGL back-ends.
struct ComputeBufferBinding
{
    std::string name;
    int binding = -1;
    int kind = 0;
};

// The kernel's lists; each entry a name with where the program reads it.
struct ComputeProgramKernel
{
    std::vector<ComputeNamedBinding> constantBuffers;
    std::vector<ComputeTextureBinding> textures;
    std::vector<ComputeBufferBinding> buffers;
    std::vector<ComputeNamedBinding> images;
};

// What UpdateComputeResources takes: a texture with its unit and sampler
// unit (-1 none), and a buffer (or, with the image bit in the binding, a
// texture bound as an image at the binding's unit) with its hidden counter's
// binding and byte offset (-1 none).
struct ComputeTextureResource
{
    uint32_t texture;
    int32_t unit;
    int32_t sampler;
};
struct ComputeBufferResource
{
    uint32_t id;
    uint32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};
const uint32_t kComputeResourceImageBit = 0x80000000u;
