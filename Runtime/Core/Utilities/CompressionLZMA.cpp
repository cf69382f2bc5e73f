#include "Runtime/Core/Utilities/CompressionLZMA.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <lzma.h>

#include <cstdint>

namespace
{
constexpr size_t kPropertySize = 5;

// The decoder's own blocks live under File, 16-byte aligned. A dictionary
// size read from bad data can be huge, so ask for null rather than the
// out-of-memory report; liblzma turns null into LZMA_MEM_ERROR.
void* LZMAAlloc(void*, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return malloc_internal(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LZMAFree(void*, void* p)
{
    if (p)
        free_alloc_internal(p, kMemFile);
}

const lzma_allocator kLZMAAllocator = {LZMAAlloc, LZMAFree, nullptr};

struct LZMAStreamState
{
    lzma_stream stream = LZMA_STREAM_INIT;
    bool initialized = false;
    // The end mark was seen: further steps produce nothing.
    bool finished = false;
    uint64_t maxDictionary = UINT32_MAX;
};

// Starts a raw LZMA1 decoder from the 5 property bytes. maxDictionary caps
// the window where the whole output is known to be smaller.
bool StartDecoder(lzma_stream& stream, const uint8_t* properties, uint64_t maxDictionary)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kLZMAAllocator, properties, kPropertySize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > maxDictionary)
        options->dict_size = uint32_t(maxDictionary < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : maxDictionary);
    stream = LZMA_STREAM_INIT;
    stream.allocator = &kLZMAAllocator;
    const lzma_ret ret = lzma_raw_decoder(&stream, filters);
    LZMAFree(nullptr, filters[0].options);
    if (ret != LZMA_OK)
    {
        lzma_end(&stream);
        return false;
    }
    return true;
}

enum DecodeResult
{
    kDecodeError,
    kDecodeOutputFull,
    kDecodeNeedsInput,
    kDecodeEndMark,
};

// Decodes until the output is full, the input runs out or the end mark.
// Finish-any: the output may stop anywhere in the stream.
DecodeResult Decode(lzma_stream& stream, const uint8_t* in, size_t inSize, size_t& inUsed, uint8_t* out, size_t outSize,
                    size_t& outUsed)
{
    while (outUsed < outSize)
    {
        stream.next_in = inSize > inUsed ? in + inUsed : nullptr;
        stream.avail_in = inSize - inUsed;
        stream.next_out = out + outUsed;
        stream.avail_out = outSize - outUsed;
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        const size_t consumed = (inSize - inUsed) - stream.avail_in;
        const size_t produced = (outSize - outUsed) - stream.avail_out;
        inUsed += consumed;
        outUsed += produced;
        if (ret == LZMA_STREAM_END)
            return kDecodeEndMark;
        // LZMA_BUF_ERROR is liblzma's "no progress possible": out of input.
        if (ret == LZMA_BUF_ERROR)
            return kDecodeNeedsInput;
        if (ret != LZMA_OK)
            return kDecodeError;
        if (stream.avail_in == 0 && stream.avail_out != 0)
            return kDecodeNeedsInput;
        if (consumed == 0 && produced == 0)
            return kDecodeNeedsInput;
    }
    return kDecodeOutputFull;
}
} // namespace

bool LZMADecompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                        size_t& destinationSize) const
{
    if (sourceSize < kPropertySize)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    lzma_stream stream;
    // Back references never reach before the start of the output, so the
    // window need not exceed it.
    if (!StartDecoder(stream, in, destinationSize))
        return false;
    size_t inUsed = 0;
    size_t outUsed = 0;
    const DecodeResult result = Decode(stream, in + kPropertySize, sourceSize - kPropertySize, inUsed,
                                       static_cast<uint8_t*>(destination), destinationSize, outUsed);
    lzma_end(&stream);
    // Running out of input before the output is full is an error here.
    if (result == kDecodeError || result == kDecodeNeedsInput)
        return false;
    sourceSize = inUsed + kPropertySize;
    destinationSize = outUsed;
    return true;
}

bool LZMADecompressor::CreateStreamState(void*& state, uint64_t outputSize) const
{
    LZMAStreamState* s = static_cast<LZMAStreamState*>(state);
    if (!s)
        s = QUELT_NEW(LZMAStreamState, kMemFile)();
    else if (s->initialized)
        lzma_end(&s->stream);
    s->stream = LZMA_STREAM_INIT;
    s->initialized = false;
    s->finished = false;
    s->maxDictionary = outputSize < UINT32_MAX ? outputSize : UINT32_MAX;
    state = s;
    return true;
}

void LZMADecompressor::DestroyStreamState(void* state) const
{
    LZMAStreamState* s = static_cast<LZMAStreamState*>(state);
    if (!s)
        return;
    if (s->initialized)
        lzma_end(&s->stream);
    QUELT_DELETE(s, kMemFile);
}

bool LZMADecompressor::DecompressStream(void* state, const void* source, size_t& sourceSize, void* destination,
                                        size_t& destinationSize, bool isEnd) const
{
    LZMAStreamState* s = static_cast<LZMAStreamState*>(state);
    if (!s || (!source && sourceSize != 0))
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t inUsed = 0;
    if (!s->initialized)
    {
        // The property bytes must come whole in the first step.
        if (sourceSize < kPropertySize)
            return false;
        if (!StartDecoder(s->stream, in, s->maxDictionary))
            return false;
        s->initialized = true;
        inUsed = kPropertySize;
    }
    size_t outUsed = 0;
    if (!s->finished)
    {
        const DecodeResult result = Decode(s->stream, in, sourceSize, inUsed, out, destinationSize, outUsed);
        if (result == kDecodeError)
            return false;
        if (result == kDecodeEndMark)
            s->finished = true;
        else if (result == kDecodeOutputFull && isEnd && inUsed < sourceSize)
        {
            // Finish-end: at the end of the output only an end mark may follow.
            uint8_t extra = 0;
            size_t extraUsed = 0;
            const DecodeResult tail = Decode(s->stream, in, sourceSize, inUsed, &extra, 1, extraUsed);
            if (tail == kDecodeError || extraUsed != 0)
                return false;
            if (tail == kDecodeEndMark)
                s->finished = true;
        }
    }
    sourceSize = inUsed;
    destinationSize = outUsed;
    return true;
}
