/*
 * Collects written bytes in a vector and reads them back from one, so tests can cook, damage and
 * reread meshes in memory.
 */
#pragma once
// Tests: byte streams over a vector for the kit's cooked meshes.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace PhysicsKit
{
struct VectorOutputStream : OutputStream
{
    uint32_t write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    std::vector<uint8_t> data;
};

struct VectorInputStream : InputStream
{
    // Keeps a reference, so the vector must outlive the stream.
    explicit VectorInputStream(const std::vector<uint8_t>& bytes) : data(bytes) {}
    uint32_t read(void* destination, uint32_t count) override
    {
        // Near the end it hands out fewer bytes than asked, which the mesh reader takes as
        // failure.
        const size_t n = std::min<size_t>(count, data.size() - position);
        if (n != 0)
            std::memcpy(destination, data.data() + position, n);
        position += n;
        return uint32_t(n);
    }
    const std::vector<uint8_t>& data;
    size_t position = 0;
};
} // namespace PhysicsKit
