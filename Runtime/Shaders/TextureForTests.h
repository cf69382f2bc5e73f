#pragma once
// A texture whose dimension, sizes and ids a test sets directly. Not a
// registered class: tests construct it in place.

#include "Runtime/Textures/Texture.h"

class TestTexture : public Texture
{
public:
    TestTexture(TextureDimension dimension, int width, int height, TextureID id)
        : Texture(kMemBaseObject, kCreateObjectDefault), m_Dimension(dimension), m_Width(width), m_Height(height)
    {
        m_TexID = id;
        // The sizes are divisors here, so they should not be zero: a 4 by 2 texture gets a texel
        // size of 0.25 by 0.5.
        SetTexelSize(1.0f / float(width), 1.0f / float(height));
    }

    TextureDimension GetDimension() const override { return m_Dimension; }
    TextureID GetUnscaledTextureID() const override { return unscaledID != kNoTextureID ? unscaledID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return glWidth != 0 ? glWidth : m_Width; }
    int GetGLHeight() const override { return glHeight != 0 ? glHeight : m_Height; }

    // The defaults of these three fields mean "not set", and the getters then fall back to the
    // constructor's values. A GL size of 0 can therefore not be reported for a texture built with
    // a nonzero one.
    TextureID unscaledID = kNoTextureID;
    int glWidth = 0;
    int glHeight = 0;

private:
    TextureDimension m_Dimension;
    int m_Width;
    int m_Height;
};
