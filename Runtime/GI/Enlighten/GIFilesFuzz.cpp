// Feeds arbitrary bytes to the GI data readers: the first byte picks the
// kind (input workspace, visibility, material data, system core,
// directionality, chart map, probe-set core, probe positions), the rest is
// the file. What is read is asked its sizes, a system core's radiances are
// converted to output texels as the solver converts them, and all is freed.
#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/GI/Enlighten/GIFiles.h"

#include <cstring>

namespace
{
class FuzzStream : public Geo::IGeoStream
{
public:
    FuzzStream(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* buffer, size_t elementSize, size_t count) override
    {
        if (elementSize == 0 || count == 0)
            return 0;
        const uint64_t n = uint64_t(elementSize) * count;
        if (n / elementSize != count || m_Position > m_Size || n > m_Size - m_Position)
        {
            m_Ok = false;
            return 0;
        }
        std::memcpy(buffer, m_Data + m_Position, size_t(n));
        m_Position += n;
        return count;
    }
    int64_t GetPosition() const override { return int64_t(m_Position); }
    bool SetPosition(int64_t position) override
    {
        m_Position = position < 0 ? 0 : uint64_t(position);
        return true;
    }
    bool IsEof() const override { return false; }
    bool IsOk() const override { return m_Ok; }
    int64_t GetBytesLeft() const override { return m_Position >= m_Size ? 0 : int64_t(m_Size - m_Position); }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzStream stream(data + 1, size - 1);
    switch (data[0] % 8)
    {
    case 0:
        Enlighten::FreeInputWorkspace(Enlighten::ReadInputWorkspace(stream, Enlighten::kAllSections));
        break;
    case 1:
        Enlighten::FreeVisibilityData(Enlighten::ReadVisibilityData(stream));
        break;
    case 2:
        Enlighten::FreeClusterAlbedoWorkspaceMaterialData(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream));
        break;
    case 3:
        if (Enlighten::RadSystemCore* core =
                Enlighten::ReadRadSystemCore(stream, Enlighten::kSystemCoreRuntimeSections))
        {
            int width = 0, height = 0;
            Enlighten::GetTextureSize(core, Enlighten::kAlbedoTexture, &width, &height);
            // Convert every radiance the solver would write, as it does.
            if (Enlighten::GetTextureSize(core, Enlighten::kOutputTexture, &width, &height))
            {
                const float* radiance = static_cast<const float*>(core->m_Blocks[0].m_Data);
                uint8_t texel[4];
                for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
                    Enlighten::EncodeRgbm(radiance + i * 3, 5.0f, i % 2 == 0, texel);
            }
            Enlighten::FreeRadSystemCore(core);
        }
        break;
    case 4:
        if (Geo::GeoRGBXTexture* image = ReadDirectionality(stream))
            image->Release();
        break;
    case 5:
        FreeGIChartMap(ReadChartMap(stream));
        break;
    case 6:
        if (Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCore(stream, Enlighten::kAllSections))
        {
            (void)Enlighten::GetProbeCount(*core);
            Enlighten::FreeRadProbeSetCore(core);
        }
        break;
    default:
        FreeProbeSetPositions(ReadProbePositions(stream));
        break;
    }
    return 0;
}
