// The filtered resizer's implementation, compiled once from the system's
// header. Its working memory comes from the temporary allocator.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#define STBIR_MALLOC(size, context) ((void)(context), malloc_internal((size), 16, kMemTempAlloc, 0, __FILE__, __LINE__))
#define STBIR_FREE(ptr, context) ((void)(context), free_alloc_internal((ptr), kMemTempAlloc))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
