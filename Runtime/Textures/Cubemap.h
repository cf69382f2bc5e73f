#pragma once
// Cubemap (class 89): a Texture2D whose pixel record holds six square
// faces with the same mip chain, image i being face i. It adds the source
// textures it was made from, the cube upload, a mip rebuild per face and
// the smoothing of the seams between faces. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class GfxDevice;

class Cubemap : public Texture2D
{
    QUELT_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, ClassID(Cubemap), "Cubemap")
public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cubemap() override;

    // Power-of-two square faces; the image count is always 6.
    bool InitTexture(int width, int height, TextureFormat format, int flags = kTextureInitMipMap, int imageCount = 6,
                     int mipCount = -1, intptr_t nativeTexture = 0) override;
    void RebuildMipMap() override;
    void UploadTexture(bool forceCreate) override;
    // The six faces stream as one block: no scaled or padded copies.
    void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction) override;
    TextureDimension GetDimension() const override { return kTexDimCube; }
    // Blends the pixels within width of every seam, level by level.
    void SmoothEdges(int width);

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    int GetMaxImageCount() const override { return 6; }
    // A cube map stores the dimension its creation left: 2, or 4 (cube).
    bool IsStoredDimensionAllowed(int dimension) const override
    {
        return dimension == kTexDimCube || Texture2D::IsStoredDimensionAllowed(dimension);
    }
    // Six square faces, or none: uploads read six faces of the stored size.
    const char* CheckStoredLayout(int width, int height, int format, int imageSize, int imageCount, int mipCount,
                                  uint32_t byteCount) const override;

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// The device upload of six faces, shared by a cube map's own upload and the
// asynchronous one. Crunched data is decompressed first (flag 1 then
// dropped); a failed decompression logs "Decrunching failed." for the
// texture of that instance ID, uploads nothing and returns false.
bool UploadCubemapData(GfxDevice& device, TextureID texture, const uint8_t* data, uint32_t totalSize, size_t faceSize,
                       int width, int height, int mipCount, TextureFormat format, uint32_t flags, int colorSpace,
                       int instanceID);

// Blends six float faces of size x size pixels of channels floats each
// across their shared edges (mode 1 to 4) or, for 1 x 1 faces, averages
// them.
void FixupCubeEdges(float* const faces[6], int size, int channels, int mode, int width);
