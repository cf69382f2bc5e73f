#pragma once
// The builder's bound on what one asset or object may take: a description
// and the files it names are outside input, so no size they claim is
// allocated or written unchecked. It covers an object's stored form made
// from the description, a texture's pixels in their format, and the decoded
// images (8-bit RGBA) that one texture is made from.

#include <cstdint>

constexpr uint64_t kMaxBuiltObjectBytes = uint64_t(64) << 20;
