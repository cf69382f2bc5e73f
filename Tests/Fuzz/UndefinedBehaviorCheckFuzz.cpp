// A fuzz target with undefined behaviour on one input (a signed overflow
// when it starts with "U"), built only in the fuzz build: the build's
// sanitizer settings must stop the run there, so that libFuzzer records
// undefined behaviour as a failure instead of printing it and going on.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile int value = INT_MAX - 1;
    if (size > 0 && data[0] == 'U')
        value = value + int(size) + 1;
    std::printf("value %d\n", value);
    return 0;
}
