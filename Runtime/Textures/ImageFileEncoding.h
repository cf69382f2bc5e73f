#pragma once
// The encoders behind EncodeToPNG and EncodeToJPG, installed by the image
// file code; without one, encoding fails. Any thread once installed.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Image.h"

typedef bool ImageToPNGFunction(const ImageReference& image, dynamic_array<uint8_t>& out);
typedef bool ImageToJPGFunction(const ImageReference& image, dynamic_array<uint8_t>& out, int quality);

void SetImageFileEncoders(ImageToPNGFunction* png, ImageToJPGFunction* jpg);
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality);
