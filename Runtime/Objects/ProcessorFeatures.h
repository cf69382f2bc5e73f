#pragma once
// The processor's instruction-set features, detected once by a static
// initialiser and read-only afterwards (any thread).

#include <cstdint>

struct ProcessorFeatures
{
    bool hasSSE3 = false;
    bool hasSSSE3 = false;
    bool hasSSE41 = false;
    bool hasSSE42 = false;
    bool hasAVX = false;
    bool hasAVX2 = false;
    bool hasAVX512F = false;
    bool hasF16C = false;
    bool hasFMA = false;
};

extern ProcessorFeatures gProcessorFeatures;

struct CpuidRegisters
{
    uint32_t eax, ebx, ecx, edx;
};

// The instructions behind detection, replaceable so that other processors
// can be described.
typedef CpuidRegisters CpuidFunction(uint32_t leaf, uint32_t subleaf);
// Extended control register 0 (only called when the OS saves it: OSXSAVE).
typedef uint64_t XgetbvFunction(uint32_t index);

ProcessorFeatures DetectProcessorFeatures(CpuidFunction* cpuid, XgetbvFunction* xgetbv);
// This machine's instructions (all zero where they do not exist).
CpuidRegisters NativeCpuid(uint32_t leaf, uint32_t subleaf);
uint64_t NativeXgetbv(uint32_t index);
