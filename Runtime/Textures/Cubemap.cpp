/*
 * Creates, smooths, uploads and checks a texture made of six square faces, building on Texture2D
 * for storage and serialization. Pixels live in the shared record m_TexData; RebuildMipMap,
 * SmoothEdges and UploadTexture call UnshareTextureData first and take their pixel pointers
 * afterwards. SmoothEdges copies each level into linear float faces, lets FixupCubeEdges blend
 * them and writes them back; it does not upload. UploadTexture passes the record to
 * UploadCubemapData, which unpacks crunched data before the device call.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/PixelAccess.h"
#include "Runtime/Textures/TextureMipChain.h"

#include <cmath>
#include <new>
#include <vector>

QUELT_REGISTER_CORE_CLASS(Cubemap, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
// Corners at (0,0), (s-1,0), (0,s-1), (s-1,s-1), and the (face, edge)
// across edges 0 (x = 0), 1 (x = s-1), 2 (y = 0), 3 (y = s-1).
const int kCubeCorners[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};
// The table is its own inverse: face 0 edge 0 leads to face 4 edge 1, and face 4 edge 1 leads back
// to face 0 edge 0. An entry is therefore changed together with its partner.
const int kCubeNeighbours[6][4][2] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};
// The 24 (face, edge) pairs make 12 seams, each listed from one side only. In the modes that pull
// pixels towards the seam's colour a second visit, or another order, would change the result,
// because pixels near a corner are reached from two seams.
const int kCubeEdgeOrder[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                   {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3}};

// Pixel k along an edge (0 .. s-1) and the step that walks into the face.
void EdgePixel(int edge, int k, int s, int& x, int& y, int& dx, int& dy)
{
    switch (edge)
    {
    case 0:
        x = 0, y = k, dx = 1, dy = 0;
        break;
    case 1:
        x = s - 1, y = k, dx = -1, dy = 0;
        break;
    case 2:
        x = k, y = 0, dx = 0, dy = 1;
        break;
    default:
        x = k, y = s - 1, dx = 0, dy = -1;
        break;
    }
}

float PiecewiseToLinear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.25f)
        return x * 0.25f;
    if (x < 0.375f)
        return (x - 0.25f) * 0.5f + 0.0625f;
    if (x < 0.75f)
        return x - 0.375f + 0.125f;
    if (x < 1.0f)
        return (x - 0.75f) * 2.0f + 0.5f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// The inverse of PiecewiseToLinear for input from 0 up: its limits are the values that function
// gives at its own, so the two change together. 0.25 gives 0.25 - 0.125 + 0.375 = 0.5 again.
float PiecewiseToGamma(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.0625f)
        return x * 4.0f;
    if (x < 0.125f)
        return (x - 0.0625f) * 2.0f + 0.25f;
    if (x < 0.5f)
        return x - 0.125f + 0.375f;
    if (x < 1.0f)
        return (x - 0.5f) * 0.5f + 0.75f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

ColorRGBAf ToLinear(const ColorRGBAf& c, int colorSpace)
{
    if (colorSpace == 1)
        return GammaToLinearColor(c);
    if (colorSpace == 2)
        return ColorRGBAf(PiecewiseToLinear(c.r), PiecewiseToLinear(c.g), PiecewiseToLinear(c.b), c.a);
    return c;
}

ColorRGBAf ToGamma(const ColorRGBAf& c, int colorSpace)
{
    if (colorSpace == 1)
        return ColorRGBAf(LinearToGammaValue(c.r), LinearToGammaValue(c.g), LinearToGammaValue(c.b), c.a);
    if (colorSpace == 2)
        return ColorRGBAf(PiecewiseToGamma(c.r), PiecewiseToGamma(c.g), PiecewiseToGamma(c.b), c.a);
    return c;
}
} // namespace

// First the eight corners are averaged over three faces, then each pair of seam pixels over two,
// and then the correction fades over the next w - 1 pixels inwards. Modes 5 to 7 act on 1 x 1
// faces only; mode 0 or a width of 0 does nothing. The faces are changed in place.
void FixupCubeEdges(float* const faces[6], int s, int c, int mode, int w)
{
    if (mode == 0 || w == 0 || s < 1)
        return;
    if ((mode == 5 || mode == 6 || mode == 7) && s != 1)
        return;
    if (s == 1)
    {
        for (int ch = 0; ch < c; ++ch)
        {
            float sum = 0.0f;
            for (int f = 0; f < 6; ++f)
                sum += faces[f][ch];
            for (int f = 0; f < 6; ++f)
                faces[f][ch] = sum / 6.0f;
        }
        return;
    }
    auto at = [&](int face, int x, int y) { return faces[face] + (size_t(y) * s + x) * c; };
    // Corners: each cube corner is the mean of its three face pixels.
    for (int corner = 0; corner < 8; ++corner)
    {
        float* pixels[3];
        int found = 0;
        for (int f = 0; f < 6 && found < 3; ++f)
            for (int k = 0; k < 4; ++k)
                if (kCubeCorners[f][k] == corner && found < 3)
                    pixels[found++] = at(f, (k & 1) ? s - 1 : 0, (k & 2) ? s - 1 : 0);
        if (found != 3)
            continue;
        for (int ch = 0; ch < c; ++ch)
        {
            const float mean = (pixels[0][ch] + pixels[1][ch] + pixels[2][ch]) * 0.33333334f;
            pixels[0][ch] = pixels[1][ch] = pixels[2][ch] = mean;
        }
    }
    // Half the face is the limit so that blends from opposite edges do not overlap: with s = 8 and
    // w = 4, pixels 1 to 3 belong to one edge and 4 to 6 to the other.
    w = std::min(w, s / 2);
    std::vector<float> before(size_t(c) * 2);
    for (const auto& visit : kCubeEdgeOrder)
    {
        const int faceA = visit[0], edgeA = visit[1];
        const int faceB = kCubeNeighbours[faceA][edgeA][0], edgeB = kCubeNeighbours[faceA][edgeA][1];
        // These edge pairs run in opposite directions along the seam. Face 0 edge 2 meets face 2
        // edge 1, 2 + 1 = 3, so with s = 8 pixel 1 lies against pixel 6.
        const bool reverse = edgeA == edgeB || edgeA + edgeB == 3;
        // The end pixels are left out: they are corners shared by three faces, and a mean of two
        // would undo the one above.
        for (int k = 1; k < s - 1; ++k)
        {
            int ax, ay, adx, ady, bx, by, bdx, bdy;
            EdgePixel(edgeA, k, s, ax, ay, adx, ady);
            EdgePixel(edgeB, reverse ? s - 1 - k : k, s, bx, by, bdx, bdy);
            float* a = at(faceA, ax, ay);
            float* b = at(faceB, bx, by);
            for (int ch = 0; ch < c; ++ch)
            {
                before[ch] = a[ch];
                before[c + ch] = b[ch];
                const float p = (a[ch] + b[ch]) * 0.5f;
                a[ch] = b[ch] = p;
            }
            for (int i = 1; i < w; ++i)
            {
                // The weight falls with distance: for w = 4 it is 0.75, 0.5 and 0.25, and the
                // curve of modes 2 and 4 turns these into 0.84375, 0.5 and 0.15625.
                double t = double(w - i) / double(w);
                if (mode == 2 || mode == 4)
                    t = (3.0 - 2.0 * t) * t * t;
                float* inA = at(faceA, ax + adx * i, ay + ady * i);
                float* inB = at(faceB, bx + bdx * i, by + bdy * i);
                for (int ch = 0; ch < c; ++ch)
                {
                    const float p = a[ch];
                    // Modes 1 and 2 shift inner pixels by a share of what the seam pixel moved,
                    // which keeps their detail: a seam going from 0.8 to 0.6 lowers the pixel at
                    // weight 0.5 by 0.1. The other modes pull the pixel itself towards the seam,
                    // so 1.0 becomes 0.8.
                    if (mode == 1 || mode == 2)
                    {
                        inA[ch] -= float(t * (before[ch] - p));
                        inB[ch] -= float(t * (before[c + ch] - p));
                    }
                    else
                    {
                        inA[ch] -= float(t * (inA[ch] - p));
                        inB[ch] -= float(t * (inB[ch] - p));
                    }
                }
            }
        }
    }
}

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Texture2D(label, mode)
{
    m_TextureDimension = kTexDimCube;
    m_SourceTextures.reserve(6);
}

Cubemap::~Cubemap() {}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount,
                          intptr_t nativeTexture)
{
    if (!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = m_TexData != nullptr    ? m_TexData->GetFormat()
                                 : m_TextureFormat == -1 ? kTexFormatARGB32
                                                         : TextureFormat(m_TextureFormat);
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    for (int face = 0; face < 6; ++face)
        GenerateMipChain(m_TexData->GetImageData(face), m_TexData->GetWidth(), m_TexData->GetWidth(), 1,
                         m_TexData->GetFormat(), size_t(uint32_t(m_TexData->GetImageSize())));
}

void Cubemap::UploadTexture(bool forceCreate)
{
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != 6)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    if (m_TexData == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    // Without a device (the game builder, batch tools) there is nothing to
    // upload to: the data stays for when one is made.
    if (!IsGfxDeviceCreated())
        return;
    UnshareTextureData();
    SharedTextureData* data = m_TexData;
    TextureFormat format = data->GetFormat();
    const size_t faceSize = size_t(uint32_t(data->GetImageSize()));
    // A crunched record is one container with all six faces in it, so its image size is already
    // the total; plain faces are counted six times.
    uint32_t total =
        uint32_t(format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched ? faceSize : faceSize * 6);
    data->AddRef();
    uint32_t flags = forceCreate || !m_TextureUploaded ? 3 : 1;
    const int colorSpace = GetActiveTextureColorSpace();
    GfxDevice& device = GetGfxDevice();
    const bool uploaded =
        UploadCubemapData(device, m_TexID, data->GetData(), total, faceSize, GetGLWidth(), GetGLHeight(),
                          data->GetMipCount(), format, flags, colorSpace, GetInstanceID());
    // Gives back the reference taken above before the result is tested, so that a failed upload
    // drops it too.
    device.ReleaseSharedTextureData(data);
    if (!uploaded)
        return;
    TextureIDMapInsert(m_TexID, this);
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_TextureUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    // The returns above keep the data, so it is dropped only after a successful upload.
    if (!m_IsReadable)
        ReleaseTextureData();
}

bool UploadCubemapData(GfxDevice& device, TextureID texture, const uint8_t* data, uint32_t totalSize, size_t faceSize,
                       int width, int height, int mipCount, TextureFormat format, uint32_t flags, int colorSpace,
                       int instanceID)
{
    uint8_t* decompressed = nullptr;
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
    {
        decompressed = DecompressCrunchTexture(data, totalSize, format, mipCount, width, height, 6, kMemTempAlloc);
        if (decompressed == nullptr)
        {
            ErrorStringObject("Decrunching failed.", instanceID);
            return false;
        }
        flags &= ~1u;
        data = decompressed;
        faceSize = totalSize / 6;
    }
    device.UploadTextureCube(texture, data, totalSize, faceSize, width, format, mipCount, flags, colorSpace);
    // Freed as soon as the upload call returns, so the device must not keep the pointer.
    if (decompressed != nullptr)
        QUELT_FREE(kMemTempAlloc, decompressed);
    return true;
}

const char* Cubemap::CheckStoredLayout(int width, int height, int format, int imageSize, int imageCount, int mipCount,
                                       uint32_t byteCount) const
{
    // A record with no size and no images goes on to the base check as an empty one. 16 x 4 holds
    // as many pixels as 8 x 8, so byte counts alone would not tell them apart.
    if ((width != 0 || height != 0 || imageCount != 0) && (imageCount != 6 || width != height))
        return "a cube map holds six square faces";
    return Super::CheckStoredLayout(width, height, format, imageSize, imageCount, mipCount, byteCount);
}

void Cubemap::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    m_TextureSettings.m_WrapMode = 1;
    instruction->faceDataSize = uint32_t(m_TexData->GetImageSize());
    instruction->dataSize = uint32_t(uint64_t(instruction->faceDataSize) * uint32_t(m_TexData->GetImageCount()));
    instruction->imageCount = 1;
    instruction->width = GetGLWidth();
    instruction->height = GetGLHeight();
    instruction->SetWrapMode(1);
    instruction->SetBit(FileTextureUploadInstruction::kNeedsCopyBit, false);
    instruction->SetBit(FileTextureUploadInstruction::kUploadUnscaledBit, false);
}

void Cubemap::SmoothEdges(int width)
{
    UnshareTextureData();
    if (!HasMipMap() || width == 0 || m_TexData == nullptr || m_TexData->GetImageCount() != 6)
        return;
    int s = GetDataWidth();
    float* faces[6] = {};
    bool allocated = true;
    for (float*& face : faces)
    {
        // Sized for the largest level and reused for the smaller ones: four floats a pixel, so 512
        // x 512 faces take 4 MiB each. nothrow gives null instead of an exception, and delete[]
        // accepts null, so a partial failure can free all six alike.
        face = new (std::nothrow) float[size_t(s) * s * 4];
        allocated = allocated && face != nullptr;
    }
    if (!allocated)
    {
        ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation",
                          GetInstanceID());
        for (float* face : faces)
            delete[] face;
        return;
    }
    const int colorSpace = m_ColorSpace;
    // width counts pixels of the level at hand: with 4 and an 8 x 8 cube the blend is limited to
    // 4, 2 and 1, and the 1 x 1 level is averaged.
    for (int level = 0; level < m_MipCount; ++level, s = std::max(s / 2, 1))
    {
        ImageReference views[6];
        bool writable = true;
        for (int f = 0; f < 6 && writable; ++f)
            writable = GetWriteImageReference(&views[f], f, level);
        if (!writable)
        {
            ErrorStringObject("Can't draw into cubemap", GetInstanceID());
            continue;
        }
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                {
                    const ColorRGBAf c = ToLinear(
                        GetImagePixel(views[f].GetImageData(), s, s, views[f].GetFormat(), true, x, y), colorSpace);
                    float* out = faces[f] + (size_t(y) * s + x) * 4;
                    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
                }
        FixupCubeEdges(faces, s, 4, 2, width);
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                {
                    const float* in = faces[f] + (size_t(y) * s + x) * 4;
                    SetImagePixel(views[f], x, y, true, ToGamma(ColorRGBAf(in[0], in[1], in[2], in[3]), colorSpace));
                }
    }
    for (float* face : faces)
        delete[] face;
}

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored layout: the base fields come first and the source
    // textures after them.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}
