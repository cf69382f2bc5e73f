#pragma once
// Vorbis samples of sound banks: bare Vorbis audio packets behind short
// length prefixes, with the setup header named by an id. Parsed setups are
// kept once per id in a process-wide list under the kit's global lock and
// shared by every bank that names the id. A decoder belongs to one bank
// reader and is used by one thread at a time.

#include "Compat/AudioKit/AudioKit.h"

#include <cstdint>
#include <vector>

struct vorbis_info;

// Results are the kit's numbers.
int FSBVorbisRegisterSetup(int channels, int rate, uint32_t setupId, const uint8_t* header, unsigned headerSize);
int FSBVorbisReleaseSetup(uint32_t setupId);
// Users of the setup with that id (0 when none is listed): tests.
int FSBVorbisSetupUsersForTests(uint32_t setupId);

class FSBVorbisDecoder
{
public:
    static constexpr unsigned kMaxPacketBytes = 6144;

    // lengthBytes: width of the length field (2 or 4); prefixBytes: the
    // whole prefix (2 or 20).
    FSBVorbisDecoder(unsigned lengthBytes, unsigned prefixBytes);
    ~FSBVorbisDecoder();
    FSBVorbisDecoder(const FSBVorbisDecoder&) = delete;
    FSBVorbisDecoder& operator=(const FSBVorbisDecoder&) = delete;

    // Makes a sample current: its setup, its seek table (entries of frame,
    // byte offset) and where its data lies in the file.
    int Bind(int channels, int rate, uint32_t setupId, const uint8_t* seekTable, unsigned seekEntries,
             unsigned dataStart, unsigned dataEnd);
    // 16-bit interleaved PCM; a short delivery at the end of the data.
    int Read(AudioKit::CodecState& file, void* buffer, unsigned bytes, unsigned* delivered);
    int SetPosition(AudioKit::CodecState& file, unsigned frame);
    void Reset();

private:
    int ReadPrefix(AudioKit::CodecState& file, unsigned* length);
    int DecodeNextPacket(AudioKit::CodecState& file);
    void Restart();
    void Clear();

    unsigned m_LengthBytes;
    unsigned m_PrefixBytes;
    int m_Channels = 0;
    int m_Rate = 0;
    uint32_t m_SetupId = 0;
    const uint8_t* m_SeekTable = nullptr;
    unsigned m_SeekEntries = 0;
    unsigned m_DataStart = 0;
    unsigned m_DataEnd = 0;
    vorbis_info* m_Info = nullptr;
    void* m_State = nullptr; // the libvorbis decoder records
    bool m_Started = false;
    int64_t m_PacketNumber = 0;
    std::vector<uint8_t> m_Packet;
};
