#pragma once
// The reader of sound banks, registered with the audio kit as a codec: it
// checks and parses a bank, shares the parsed sample headers of one bank
// between every sound opened from it, describes each sample's format and
// delivers its data as PCM (8-bit signed, 16-bit or float; IMA ADPCM and
// Vorbis decoded to 16-bit). Bank bytes are outside data: every walk and
// lookup stays within the bytes read, and sizes are checked against the
// file before anything is allocated. One reader is used by one thread at a
// time; the shared list is guarded by the kit's global lock.

#include "Compat/AudioKit/AudioKit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FSBVorbisDecoder;

struct FSB5Header
{
    char magic[4];
    uint32_t version;
    int32_t numSamples;
    uint32_t sampleHeadersSize;
    uint32_t nameTableSize;
    uint32_t dataSize;
    uint32_t codec;
    uint32_t vorbisLayout;
    uint32_t flags;
    uint8_t headerValue[8];
    uint8_t identity[16];
};
static_assert(sizeof(FSB5Header) == 60, "the bank header is 60 bytes");

struct FSB5SyncPoint
{
    uint32_t frame;
    std::string name;
};

class FSB5Codec
{
public:
    enum Codec : uint32_t
    {
        kPCM8 = 1,
        kPCM16 = 2,
        kPCMFloat = 5,
        kIMAADPCM = 7,
        kVAG = 8,
        kMPEG = 11,
        kVorbis = 15,
    };
    static constexpr uint32_t kModeStream = 0x80;
    static constexpr uint32_t kModeSoftware = 0x40;
    static constexpr uint32_t kModeCompressedSample = 0x200;
    static constexpr uint32_t kModeLowMemory = 0x08000000;
    static constexpr uint32_t kModeMemoryPoint = 0x10000000;

    FSB5Codec();
    ~FSB5Codec();
    FSB5Codec(const FSB5Codec&) = delete;
    FSB5Codec& operator=(const FSB5Codec&) = delete;

    // maxInputChannels: the kit's limit for software mode.
    int Open(AudioKit::CodecState& file, uint32_t mode, const AudioKit::CreateSoundExInfo* info,
             int maxInputChannels = 8);
    void Close();
    int GetWaveFormat(int index, AudioKit::CodecWaveFormat& format) const;
    int Read(void* buffer, unsigned bytes, unsigned* delivered);
    int SetPosition(int index, unsigned position, unsigned unit);
    int GetPosition(unsigned* position, unsigned unit) const;
    int SoundCreated(int index, AudioKit::Sound* sound);
    void Reset();
    int CanPoint() const;
    const uint8_t* HeaderValue() const { return m_Header.headerValue; }
    int CodecChunk(int index, const uint8_t** data, unsigned* size) const;

    int GetOpenedCount() const { return int(m_Samples.size()); }
    const FSB5Header& GetHeader() const { return m_Header; }
    unsigned GetDataStart() const { return m_DataStart; }
    std::vector<FSB5SyncPoint> GetSyncPoints(int index) const;

    // The kit's description of this codec ("FMOD FSB 5 Codec", sound type 8).
    static const AudioKit::CodecDescription& Description();
    static AudioKit::Result Register(AudioKit::System& system);
    // Entries in the shared header list: tests.
    static int SharedEntryCountForTests();

    struct SharedHeaders;

private:
    struct Chunk
    {
        uint32_t type;
        uint32_t offset; // of its data in the raw buffer
        uint32_t size;
    };
    struct Sample
    {
        int bankIndex;
        uint32_t headerOffset;
        std::vector<Chunk> chunks;
        int channels;
    };

    uint64_t Word(const Sample& sample) const;
    uint32_t ByteLength(const Sample& sample) const;
    int SampleChannels(const Sample& sample) const;
    int SampleRate(const Sample& sample, int* rate) const;
    int ReadIMABlock();
    void ReleaseShared();

    AudioKit::CodecState* m_File = nullptr;
    FSB5Header m_Header{};
    unsigned m_DataStart = 0;
    std::shared_ptr<SharedHeaders> m_Shared;
    std::shared_ptr<const std::vector<uint8_t>> m_Raw;
    int64_t m_NameTable = -1;
    std::vector<uint32_t> m_BankHeaderOffsets; // every bank sample's word
    std::vector<Sample> m_Samples;
    std::vector<uint32_t> m_RegisteredSetups;
    int m_MaxChannels = 0;
    int m_OutChannels = 0;
    int m_Current = -1;
    uint32_t m_Mode = 0;
    unsigned m_ReadEnd = 0;
    std::unique_ptr<FSBVorbisDecoder> m_Vorbis;
    bool m_KeepADPCM = false;
    std::vector<int16_t> m_Block; // one decoded IMA ADPCM block
    size_t m_BlockUsed = 0;
    std::vector<uint8_t> m_BlockBytes;
};
