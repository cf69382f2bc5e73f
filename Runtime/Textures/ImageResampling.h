#pragma once
// Blit mode 3: filtered resampling between views of any sizes over the
// system's stb_image_resize, through a working format the library reads.

#include "Runtime/Textures/Image.h"

void ResampleImageFiltered(const ImageReference& source, ImageReference& destination);
