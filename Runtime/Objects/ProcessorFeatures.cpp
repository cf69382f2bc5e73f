/*
 * Turns CPUID and XCR0 register values into feature flags. Detection takes both readers as
 * parameters; gProcessorFeatures is filled with the native ones during static initialisation, so a
 * static initialiser in another source file may still see every flag false.
 */
#include "Runtime/Objects/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUELT_HAS_CPUID 1
#endif

namespace
{
bool Bit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}
} // namespace

CpuidRegisters NativeCpuid(uint32_t leaf, uint32_t subleaf)
{
    CpuidRegisters r = {0, 0, 0, 0};
#if QUELT_HAS_CPUID
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

// The instruction faults unless the OS has set OSXSAVE, so detection tests that bit first.
uint64_t NativeXgetbv(uint32_t index)
{
#if QUELT_HAS_CPUID
    uint32_t eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    return (uint64_t(edx) << 32) | eax;
#else
    (void)index;
    return 0;
#endif
}

ProcessorFeatures DetectProcessorFeatures(CpuidFunction* cpuid, XgetbvFunction* xgetbv)
{
    ProcessorFeatures features;
    const uint32_t highestLeaf = cpuid(0, 0).eax;
    // With highest leaf 0 the mask stays 0, so every flag ends up false.
    const uint32_t ecx = highestLeaf != 0 ? cpuid(1, 0).ecx : 0;

    features.hasSSE3 = Bit(ecx, 0);
    features.hasSSSE3 = Bit(ecx, 9);
    features.hasSSE41 = Bit(ecx, 19);
    features.hasSSE42 = Bit(ecx, 20);

    // AVX needs the OS to save the YMM state too (XCR0 bits 1 and 2).
    const bool avxUsable = Bit(ecx, 28) && Bit(ecx, 27) && (xgetbv(0) & 6u) == 6u;
    features.hasAVX = avxUsable;
    // Leaf 7 is read only when it exists, since a higher leaf than supported can return unrelated
    // data.
    if (avxUsable && highestLeaf >= 7)
    {
        const uint32_t ebx = cpuid(7, 0).ebx;
        features.hasAVX512F = Bit(ebx, 16);
        features.hasAVX2 = Bit(ebx, 5);
    }

    features.hasF16C = Bit(ecx, 29);
    features.hasFMA = Bit(ecx, 12);
    return features;
}

ProcessorFeatures gProcessorFeatures = DetectProcessorFeatures(NativeCpuid, NativeXgetbv);
