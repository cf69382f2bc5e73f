#pragma once
// Conversion between indexed triangle lists and triangle strips. In a strip
// s, triangle i is (s[i], s[i+1], s[i+2]) for even i and (s[i+1], s[i],
// s[i+2]) for odd i; a triangle with two equal indices is a degenerate join
// and describes nothing. Pure computations on the caller's arrays: any
// thread.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// One strip holding every triangle of the list with its winding, capacity
// exactly its length. False, with strip empty, for no triangles, an edge
// shared by more than two triangles, or memory running out.
bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& strip);

// Appends the strip's non-degenerate triangles to triangles.
void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& triangles);
void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles);
void Destripify(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& triangles);

// Non-degenerate triangles of the strip; 0 for fewer than 3 indices.
int32_t CountStripTriangles(const uint16_t* strip, size_t count);

// Writes the strip's triangles into buffer, never more than capacity
// indices (whole triangles only); returns the number of indices written.
size_t DestripifyToBuffer(const uint16_t* strip, size_t count, uint16_t* buffer, size_t capacity);
