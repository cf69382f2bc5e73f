/*
 * Turns length-prefixed bare Vorbis packets into 16-bit PCM with libvorbis. Registering a setup
 * feeds libvorbis two headers made here and the caller's setup header, then lists the result under
 * its id with a count of users. Bind finds that entry, adds a use and builds a decoder over it, so
 * a setup has to be registered before Bind, and Bind has to succeed before Read or SetPosition.
 * Both of those take out decoded samples first and fetch another packet only when libvorbis holds
 * none. Clear gives the use back.
 */
#include "Runtime/Audio/FSB5/FSBVorbis.h"

#include "Runtime/Core/Utilities/ByteOrder.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>

using namespace AudioKit;

namespace
{
// users counts registrations and bound decoders together; the entry goes when it reaches zero.
// Decoders keep a pointer to info, so each entry is allocated on its own and stays at one address.
struct FSBVorbisSetup
{
    uint32_t setupId = 0;
    int users = 0;
    vorbis_info info{};
    ~FSBVorbisSetup() { vorbis_info_clear(&info); }
};

std::list<std::unique_ptr<FSBVorbisSetup>>& Setups()
{
    static std::list<std::unique_ptr<FSBVorbisSetup>> setups;
    return setups;
}

FSBVorbisSetup* FindSetup(uint32_t id)
{
    for (auto& setup : Setups())
        if (setup->setupId == id)
            return setup.get();
    return nullptr;
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

struct DecoderState
{
    vorbis_dsp_state dsp{};
    vorbis_block block{};
};

// The team's table of built-in setups is empty; the bank reader refuses
// banks of the table layout before they reach it.
bool FindTableSetup(uint32_t, std::vector<uint8_t>&)
{
    return false;
}
} // namespace

int FSBVorbisRegisterSetup(int channels, int rate, uint32_t setupId, const uint8_t* header, unsigned headerSize)
{
    std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
    // A listed id only gains a user: the header, channels and rate passed with it are not looked
    // at, and Bind compares the channel count itself.
    if (FSBVorbisSetup* existing = FindSetup(setupId))
    {
        ++existing->users;
        return OK;
    }
    std::vector<uint8_t> table;
    if (header == nullptr)
    {
        if (!FindTableSetup(setupId, table))
            return ERR_INTERNAL;
        header = table.data();
        headerSize = unsigned(table.size());
    }
    if (headerSize < 7 || header[0] != 5 || std::memcmp(header + 1, "vorbis", 6) != 0)
        return ERR_FORMAT;
    if (channels < 1 || channels > 255 || rate < 1)
        return ERR_FILE_BAD;
    auto setup = std::make_unique<FSBVorbisSetup>();
    setup->setupId = setupId;
    setup->users = 1;
    vorbis_info_init(&setup->info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    // The identification and comment headers the bank leaves out: block
    // sizes are always 256 and 2048.
    uint8_t ident[30] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    Put32(ident + 7, 0);
    ident[11] = uint8_t(channels);
    Put32(ident + 12, uint32_t(rate));
    // Exponents of the two block sizes, the short one in the low four bits: 8 gives 256, 11 gives
    // 2048, and the byte is 0xB8.
    ident[28] = 8 | 11 << 4;
    ident[29] = 1;
    uint8_t commentHeader[16] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ogg_packet packet{};
    packet.packet = ident;
    packet.bytes = sizeof ident;
    packet.b_o_s = 1;
    // libvorbis takes the three headers in a fixed order, identification, comment, setup, and
    // wants the first marked as beginning the stream. Each later one is fed only if those before
    // it were accepted.
    int result = vorbis_synthesis_headerin(&setup->info, &comment, &packet);
    if (result == 0)
    {
        packet = ogg_packet{};
        packet.packet = commentHeader;
        packet.bytes = sizeof commentHeader;
        packet.packetno = 1;
        result = vorbis_synthesis_headerin(&setup->info, &comment, &packet);
    }
    if (result == 0)
    {
        std::vector<uint8_t> copy(header, header + headerSize);
        packet = ogg_packet{};
        packet.packet = copy.data();
        packet.bytes = long(copy.size());
        packet.packetno = 2;
        result = vorbis_synthesis_headerin(&setup->info, &comment, &packet);
    }
    vorbis_comment_clear(&comment);
    if (result != 0)
        return ERR_FILE_BAD;
    // The decoder tables are built here, once: libvorbis keeps a failed
    // build's half-made codebooks in the setup, and a later decoder over it
    // would divide by their zero dimensions.
    vorbis_dsp_state trial{};
    if (vorbis_synthesis_init(&trial, &setup->info) != 0)
        return ERR_FILE_BAD;
    // Only the trial decoder goes; the codebooks built for it belong to setup->info and serve
    // later decoders.
    vorbis_dsp_clear(&trial);
    Setups().push_back(std::move(setup));
    return OK;
}

int FSBVorbisReleaseSetup(uint32_t setupId)
{
    std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
    auto& setups = Setups();
    for (auto it = setups.begin(); it != setups.end(); ++it)
    {
        if ((*it)->setupId != setupId)
            continue;
        if (--(*it)->users == 0)
            setups.erase(it);
        return OK;
    }
    return ERR_INTERNAL;
}

int FSBVorbisSetupUsersForTests(uint32_t setupId)
{
    std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
    FSBVorbisSetup* setup = FindSetup(setupId);
    return setup ? setup->users : 0;
}

FSBVorbisDecoder::FSBVorbisDecoder(unsigned lengthBytes, unsigned prefixBytes)
    : m_LengthBytes(lengthBytes), m_PrefixBytes(prefixBytes)
{
    // Sized once for the longest packet ReadPrefix lets through, so DecodeNextPacket can read
    // without checking the room.
    m_Packet.resize(kMaxPacketBytes);
}

FSBVorbisDecoder::~FSBVorbisDecoder()
{
    Clear();
}

// The decoder records go before the setup's use, because they point into the shared vorbis_info,
// which the last release frees. Null members mark what is not held, so a second call does nothing.
void FSBVorbisDecoder::Clear()
{
    if (m_State != nullptr)
    {
        auto* state = static_cast<DecoderState*>(m_State);
        vorbis_block_clear(&state->block);
        vorbis_dsp_clear(&state->dsp);
        delete state;
        m_State = nullptr;
    }
    // The decoder holds its own use of the setup while bound: the bank that
    // registered it may close first.
    if (m_Info != nullptr)
        FSBVorbisReleaseSetup(m_SetupId);
    m_Info = nullptr;
}

int FSBVorbisDecoder::Bind(int channels, int rate, uint32_t setupId, const uint8_t* seekTable, unsigned seekEntries,
                           unsigned dataStart, unsigned dataEnd)
{
    // Has to run before m_SetupId changes: it releases the use held under the old id.
    Clear();
    m_Channels = channels;
    m_Rate = rate;
    m_SetupId = setupId;
    // Kept as a pointer, not copied: the table has to outlive the binding.
    m_SeekTable = seekTable;
    m_SeekEntries = seekEntries;
    m_DataStart = dataStart;
    // Keeps m_DataEnd - m_DataStart from wrapping in SetPosition.
    m_DataEnd = std::max(dataStart, dataEnd);
    {
        std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
        FSBVorbisSetup* setup = FindSetup(setupId);
        if (setup == nullptr)
            return ERR_INTERNAL;
        // Taken under the same lock as the lookup, so the entry cannot be erased in between. From
        // here the use keeps m_Info valid without the lock.
        ++setup->users;
        m_Info = &setup->info;
    }
    // Read indexes one libvorbis buffer per m_Channels, so a count above the setup's would run
    // past them.
    if (m_Info->channels != channels)
    {
        Clear();
        return ERR_FORMAT;
    }
    auto* state = new DecoderState();
    if (vorbis_synthesis_init(&state->dsp, m_Info) != 0)
    {
        delete state;
        Clear();
        return ERR_FILE_BAD;
    }
    vorbis_block_init(&state->dsp, &state->block);
    m_State = state;
    m_PacketNumber = 0;
    return OK;
}

void FSBVorbisDecoder::Restart()
{
    if (m_State != nullptr)
        vorbis_synthesis_restart(&static_cast<DecoderState*>(m_State)->dsp);
    m_PacketNumber = 0;
}

void FSBVorbisDecoder::Reset()
{
    Restart();
}

int FSBVorbisDecoder::ReadPrefix(CodecState& file, unsigned* length)
{
    if (file.filePosition >= m_DataEnd || m_DataEnd - file.filePosition < m_PrefixBytes)
        return ERR_FILE_EOF;
    uint8_t prefix[20] = {};
    unsigned got = 0;
    int result = file.FileRead(prefix, m_PrefixBytes, &got);
    if (result != OK)
        return result;
    unsigned value = 0;
    for (unsigned i = 0; i < m_LengthBytes && i < 4; ++i)
        value |= unsigned(prefix[i]) << (8 * i);
    if (m_LengthBytes > 4 || value > kMaxPacketBytes)
        return ERR_INTERNAL;
    // filePosition now lies after the prefix. A packet cut off by the end of the data counts as
    // the end, not as damage.
    if (value > m_DataEnd - file.filePosition)
        return ERR_FILE_EOF;
    *length = value;
    return OK;
}

// Success does not mean samples are ready: the first packet after a restart only primes the
// overlap, so callers ask vorbis_synthesis_pcmout again and loop.
int FSBVorbisDecoder::DecodeNextPacket(CodecState& file)
{
    unsigned length = 0;
    int result = ReadPrefix(file, &length);
    if (result != OK)
        return result;
    unsigned got = 0;
    if ((result = file.FileRead(m_Packet.data(), length, &got)) != OK)
        return result;
    auto* state = static_cast<DecoderState*>(m_State);
    ogg_packet packet{};
    packet.packet = m_Packet.data();
    packet.bytes = long(length);
    packet.packetno = m_PacketNumber++;
    packet.granulepos = -1;
    if (length == 0 || vorbis_synthesis(&state->block, &packet) != 0 ||
        vorbis_synthesis_blockin(&state->dsp, &state->block) != 0)
        return ERR_FILE_BAD;
    return OK;
}

int FSBVorbisDecoder::Read(CodecState& file, void* buffer, unsigned bytes, unsigned* delivered)
{
    *delivered = 0;
    if (m_State == nullptr || m_Channels < 1)
        return ERR_INTERNAL;
    auto* state = static_cast<DecoderState*>(m_State);
    const unsigned frameBytes = 2u * unsigned(m_Channels);
    unsigned wanted = bytes / frameBytes;
    auto* out = static_cast<int16_t*>(buffer);
    int result = OK;
    while (wanted > 0)
    {
        float** pcm = nullptr;
        const int held = vorbis_synthesis_pcmout(&state->dsp, &pcm);
        if (held > 0)
        {
            const unsigned take = std::min(unsigned(held), wanted);
            for (unsigned j = 0; j < take; ++j)
                for (int c = 0; c < m_Channels; ++c)
                {
                    // Rounded to nearest as the reference decoder does.
                    const long v = std::lrint(double(pcm[c][j] * 32768.f));
                    *out++ = int16_t(std::clamp(v, -32768l, 32767l));
                }
            vorbis_synthesis_read(&state->dsp, int(take));
            wanted -= take;
            *delivered += take * frameBytes;
            continue;
        }
        if ((result = DecodeNextPacket(file)) != OK)
            break;
    }
    return result;
}

int FSBVorbisDecoder::SetPosition(CodecState& file, unsigned target)
{
    if (m_State == nullptr || m_Rate < 1)
        return ERR_INTERNAL;
    Restart();
    auto* state = static_cast<DecoderState*>(m_State);
    unsigned count = 0;
    unsigned offset = 0;
    if (target > unsigned(m_Rate) && m_SeekEntries > 0)
    {
        // A target above the rate makes the quotient at least 1, so the subtraction cannot wrap.
        // At 44100, target 100000 gives 2 - 1, entry 1.
        const unsigned entry = std::min(target / unsigned(m_Rate) - 1, m_SeekEntries - 1);
        const uint32_t position = GetLittle32(m_SeekTable + 8 * size_t(entry));
        const uint32_t byteOffset = GetLittle32(m_SeekTable + 8 * size_t(entry) + 4);
        // An entry beyond the target or outside the data is ignored, and the walk starts at the
        // first packet.
        if (position <= target && byteOffset < m_DataEnd - m_DataStart)
        {
            count = position;
            offset = byteOffset;
        }
    }
    int result = file.FileSeek(m_DataStart + offset);
    if (result != OK)
        return result;
    // Walk packets by their first byte: the last one whose restart delivers
    // at or before the target is where decoding begins.
    unsigned startOffset = m_DataStart + offset;
    unsigned startCount = count;
    long previous = -1;
    for (;;)
    {
        const unsigned at = file.filePosition;
        unsigned length = 0;
        if (ReadPrefix(file, &length) != OK || length == 0)
            break;
        uint8_t first = 0;
        unsigned got = 0;
        file.FileRead(&first, 1, &got);
        // The packet type and mode number, which decide the block size, fit in the first byte.
        ogg_packet packet{};
        packet.packet = &first;
        packet.bytes = 1;
        const long size = vorbis_packet_blocksize(m_Info, &packet);
        if (file.FileSeek(at + m_PrefixBytes + length) != OK)
            break;
        if (size <= 0)
            continue;
        // A packet completes a quarter of the previous block plus a quarter of its own; the first
        // after a restart completes none. So next is the frame where output would begin if
        // decoding restarted here. With blocks of 2048 and target 2500, next runs 0, 1024, 2048,
        // 3072: decoding starts at the third packet and 452 frames are dropped.
        const unsigned next = previous < 0 ? count : count + unsigned((previous + size) / 4);
        if (next > target)
            break;
        startOffset = at;
        startCount = next;
        count = next;
        previous = size;
    }
    if ((result = file.FileSeek(startOffset)) != OK)
        return result;
    // Cannot wrap: startCount is never above target.
    unsigned drop = target - startCount;
    while (drop > 0)
    {
        float** pcm = nullptr;
        const int held = vorbis_synthesis_pcmout(&state->dsp, &pcm);
        if (held > 0)
        {
            const unsigned take = std::min(unsigned(held), drop);
            vorbis_synthesis_read(&state->dsp, int(take));
            drop -= take;
            continue;
        }
        // Running out of packets while dropping means the target lies past the end, which still
        // returns OK.
        if ((result = DecodeNextPacket(file)) != OK)
            return result == ERR_FILE_EOF ? OK : result;
    }
    return OK;
}
