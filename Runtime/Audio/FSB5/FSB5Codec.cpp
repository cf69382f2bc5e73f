/*
 * Reads FSB5 sound banks for the audio kit, whose codec callbacks are forwarded to one FSB5Codec
 * per open file. Open checks the bank header, loads the sample headers and walks them into a list
 * of samples; SetPosition then picks a sample and bounds its data, and Read delivers PCM or kept
 * ADPCM from there, so Read needs an earlier SetPosition. Opens of the same bank share one copy of
 * the raw headers through a process-wide list guarded by the global lock: the first fills it and
 * the others wait. Close gives back the Vorbis setups and the shared entry, and also runs at the
 * start of Open and in the destructor.
 */
#include "Runtime/Audio/FSB5/FSB5Codec.h"

#include "Runtime/Audio/FSB5/FSBVorbis.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteOrder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>

using namespace AudioKit;

// One entry per distinct bank header, held by its creator and by each later open that matched it.
// The fields that change after creation are written under the global lock, and raw may be read by
// the others once filling is false.
struct FSB5Codec::SharedHeaders
{
    // The key: the creator's bank header with numSamples replaced by the number of samples opened.
    FSB5Header header{};
    std::shared_ptr<const std::vector<uint8_t>> raw;
    // Offset of the name table inside raw, or -1 when there are no names to look up.
    int64_t nameTable = -1;
    bool hasTable = false;
    int users = 0; // besides its creator
    // True until the creator has finished or failed; waiters poll it.
    bool filling = true;
    // The creator's error, which each open that waited on this entry returns as its own.
    int failure = OK;
};

namespace
{
// Indexed by the 4-bit rate field of a sample header. Values 11 to 15 have no entry, so such a
// sample needs a type 2 chunk to give its rate.
constexpr int kRates[11] = {4000, 8000, 11000, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
// Indexed by a 2-bit field, so no bounds check is needed. Other channel counts come from a type 1
// chunk.
constexpr int kChannelsByIndex[4] = {1, 2, 6, 8};

std::list<std::shared_ptr<FSB5Codec::SharedHeaders>>& SharedList()
{
    // Built on first use, so it does not depend on the order in which static objects start.
    // Callers hold the global lock for as long as they use the reference.
    static std::list<std::shared_ptr<FSB5Codec::SharedHeaders>> list;
    return list;
}

// Step sizes of IMA ADPCM, indexed 0 to 88; the decoder refuses or clamps anything outside that
// range.
constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How far the step index moves after a code, by its low three bits: small differences shrink the
// step slowly, large ones grow it fast.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's 36 bytes into 64 frames written every `stride` values.
int DecodeIMAChannel(const uint8_t* header, const uint8_t* codes, bool stereoGroups, int16_t* out, int stride)
{
    // The 4-byte channel header holds the first frame as a signed 16-bit value and then the step
    // index. As the first frame is stored whole, 63 codes are enough for 64 frames and the last
    // half byte of the 32 code bytes is not read.
    int predictor = int16_t(GetLittle16(header));
    int index = header[2];
    // The index comes from the file and selects a table entry, so it is checked before its first
    // use; later values are clamped.
    if (index > 88)
        return ERR_FILE_BAD;
    out[0] = int16_t(predictor);
    for (int n = 0; n < 63; ++n)
    {
        // Stereo blocks alternate 4-byte groups of the two channels.
        const int byte = stereoGroups ? (n / 8) * 8 + (n % 8) / 2 : n / 2;
        // The low half of each byte is the earlier code. In a stereo block n = 8 reads byte 8,
        // because bytes 4 to 7 belong to the other channel.
        const int code = (codes[byte] >> ((n & 1) * 4)) & 0xF;
        const int step = kStepTable[index];
        // Adds step/8, plus step/4, step/2 and step for bits 0, 1 and 2, each rounded down. With
        // step 7 and code 7 this is 0 + 1 + 3 + 7 = 11, and the index then goes from 0 to 8,
        // making the next step 16. Bit 3 makes the difference negative.
        int diff = step >> 3;
        if (code & 1)
            diff += step >> 2;
        if (code & 2)
            diff += step >> 1;
        if (code & 4)
            diff += step;
        predictor += (code & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[code & 7], 0, 88);
        out[(n + 1) * stride] = int16_t(predictor);
    }
    return OK;
}

int BytesPerValue(uint32_t codec)
{
    switch (codec)
    {
    case FSB5Codec::kPCM8:
        return 1;
    case FSB5Codec::kPCMFloat:
        return 4;
    default:
        return 2;
    }
}

// Kit callbacks.
FSB5Codec* Reader(CodecState* state)
{
    return static_cast<FSB5Codec*>(state->plugindata);
}

int KitOpen(CodecState* state, uint32_t mode, CreateSoundExInfo* info)
{
    // Used when there is no system or it cannot report its format; otherwise the system's input
    // channel count is the limit.
    int maxInput = 8;
    if (state->system != nullptr)
    {
        int rate, format, outputs, inputs, resampler, bits;
        if (state->system->getSoftwareFormat(&rate, &format, &outputs, &inputs, &resampler, &bits) == OK)
            maxInput = inputs;
    }
    auto* reader = new FSB5Codec();
    // Stored before Open runs, so that KitClose can delete the reader whatever Open returned.
    state->plugindata = reader;
    const int result = reader->Open(*state, mode, info, maxInput);
    state->numsubsounds = result == OK ? reader->GetOpenedCount() : 0;
    return result;
}

int KitClose(CodecState* state)
{
    delete Reader(state);
    state->plugindata = nullptr;
    return OK;
}

int KitRead(CodecState* state, void* buffer, unsigned size, unsigned* read)
{
    return Reader(state)->Read(buffer, size, read);
}

int KitSetPosition(CodecState* state, int subsound, unsigned position, unsigned unit)
{
    return Reader(state)->SetPosition(subsound, position, unit);
}

int KitWaveFormat(CodecState* state, int index, CodecWaveFormat* format)
{
    return Reader(state)->GetWaveFormat(index, *format);
}

int KitSoundCreated(CodecState* state, int subsound, Sound* sound)
{
    return Reader(state)->SoundCreated(subsound, sound);
}
} // namespace

const CodecDescription& FSB5Codec::Description()
{
    // Static because the system is given its address on registration and a pointer to a local
    // would dangle.
    static const CodecDescription description = {
        "FMOD FSB 5 Codec", 0x00010100,      8,        TIMEUNIT_PCM | TIMEUNIT_RAWBYTES,
        &KitOpen,           &KitClose,       &KitRead, &KitSetPosition,
        &KitWaveFormat,     &KitSoundCreated};
    return description;
}

Result FSB5Codec::Register(System& system)
{
    return system.registerCodec(&Description(), 100);
}

int FSB5Codec::SharedEntryCountForTests()
{
    std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
    return int(SharedList().size());
}

FSB5Codec::FSB5Codec() = default;

FSB5Codec::~FSB5Codec()
{
    Close();
}

int FSB5Codec::Open(CodecState& file, uint32_t mode, const CreateSoundExInfo* info, int maxInputChannels)
{
    // Lets one object be opened again: setups, samples and the shared entry of the last open are
    // given back before anything is read.
    Close();
    m_File = &file;
    m_Mode = mode;
    // 1. The header.
    unsigned got = 0;
    if (file.FileSeek(0) != OK)
        return ERR_FORMAT;
    uint8_t bytes[64] = {};
    if (file.FileRead(bytes, 60, &got) != OK)
        return ERR_FORMAT;
    std::memcpy(&m_Header, bytes, 60);
    if (std::memcmp(m_Header.magic, "FSB5", 4) != 0 || m_Header.version >= 2)
        return ERR_FORMAT;
    if (m_Header.version == 0)
    {
        // What is left once the three sized parts are taken from the file is the bank header
        // itself. A 1000-byte file with 800 of data, 36 of names and 100 of sample headers leaves
        // 64, which marks the longer form. The comparison below rejects sizes that would make this
        // subtraction wrap.
        const uint64_t rest =
            uint64_t(file.fileSize) - m_Header.dataSize - m_Header.nameTableSize - m_Header.sampleHeadersSize;
        if (uint64_t(file.fileSize) >=
                uint64_t(m_Header.dataSize) + m_Header.nameTableSize + m_Header.sampleHeadersSize &&
            rest == 64)
        {
            // The 64-byte form drops its field at 36.
            if (file.FileRead(bytes + 60, 4, &got) != OK)
                return ERR_FILE_EOF;
            std::memcpy(m_Header.headerValue, bytes + 40, 8);
            std::memcpy(m_Header.identity, bytes + 48, 16);
        }
    }
    if (m_Header.numSamples < 1)
        return ERR_FILE_BAD;
    // Version 1 places the data right after the header, the sample headers and the names: 60 + 100
    // + 40 puts it at 200. Version 0 counts back from the end of the file instead, so its header
    // length does not matter.
    const uint64_t headerBytes = m_Header.version == 0 ? 0 : 60;
    if (m_Header.version == 1)
        m_DataStart = unsigned(std::min<uint64_t>(
            headerBytes + m_Header.sampleHeadersSize + uint64_t(m_Header.nameTableSize), 0xFFFFFFFFu));
    else
        m_DataStart = file.fileSize >= m_Header.dataSize ? file.fileSize - m_Header.dataSize : 0;
    // The position is 60 here, or 64 when the longer header was read. The sample headers begin at
    // this point, and the creator reads them later without another seek.
    const unsigned headersAt = file.filePosition;
    // Sizes against what the file holds, before anything is allocated.
    if (uint64_t(headersAt) + m_Header.sampleHeadersSize + m_Header.nameTableSize > file.fileSize)
        return ERR_FILE_EOF;
    // Each sample header takes at least 8 bytes, so a count that cannot fit is refused before
    // memory is reserved for it.
    if (uint64_t(m_Header.numSamples) * 8 > m_Header.sampleHeadersSize)
        return ERR_FILE_BAD;
    // 2. A subset.
    const int bankCount = m_Header.numSamples;
    int opened = bankCount;
    // The inclusion list counts only when numsubsounds agrees with its length; otherwise the whole
    // bank is opened.
    const bool subset = info != nullptr && info->inclusionlist != nullptr && info->inclusionlistnum > 0 &&
                        info->numsubsounds == info->inclusionlistnum;
    if (subset)
    {
        if (info->inclusionlistnum > bankCount)
            return ERR_INVALID_PARAM;
        opened = info->inclusionlistnum;
    }
    // 3. Modes the bank refuses.
    if ((m_Header.flags & 2) && (mode & (kModeStream | kModeSoftware)))
        return ERR_FORMAT;
    // Vorbis setups named by id from a built-in table: nothing gives that
    // table's headers, so such a bank cannot decode and is refused whole,
    // with the result of an id the table lacks.
    if (m_Header.codec == kVorbis && m_Header.vorbisLayout != 0)
    {
        ErrorString("This sound bank's Vorbis samples name their setup headers from a built-in table (the table "
                    "layout), which this player does not carry; only banks with inline setup headers play.");
        return ERR_INTERNAL;
    }
    // The sample data is stored byte-swapped when flag 1 is set, and Read has to reverse it, so
    // memory cannot be used in place.
    if ((mode & kModeMemoryPoint) && (m_Header.flags & 1) && m_Header.codec >= 2 && m_Header.codec <= 5)
        return 44;
    // 4. Shared headers.
    FSB5Header key = m_Header;
    // Opens of different numbers of samples do not match each other's entries. The raw bytes do
    // not depend on which samples were listed, so two lists of equal length can share them.
    key.numSamples = opened;
    bool haveIdentity = false;
    // A bank whose identity is all zero is never looked up, since unrelated banks could have equal
    // headers. It still gets its own entry, so that release works the same way.
    for (uint8_t b : m_Header.identity)
        haveIdentity |= b != 0;
    bool creator = true;
    {
        // Search and insertion happen under one hold of the lock; otherwise two opens of the same
        // bank could both become creators.
        std::unique_lock<std::recursive_mutex> guard(GetGlobalLock());
        if (haveIdentity)
            for (auto& entry : SharedList())
                if (std::memcmp(&entry->header, &key, sizeof key) == 0)
                {
                    m_Shared = entry;
                    ++entry->users;
                    creator = false;
                    break;
                }
        if (creator)
        {
            m_Shared = std::make_shared<SharedHeaders>();
            m_Shared->header = key;
            m_Shared->hasTable = opened == bankCount;
            SharedList().push_back(m_Shared);
        }
    }
    if (!creator)
    {
        // The lock is held only for the look at the flag. Keeping it while sleeping would stop the
        // creator, which needs it to publish the headers and clear the flag.
        for (;;)
        {
            {
                std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
                if (!m_Shared->filling)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A creator that failed leaves its entry failed: its waiters fail too.
        if (m_Shared->failure != OK)
            return m_Shared->failure;
        m_Raw = m_Shared->raw;
        m_NameTable = m_Shared->nameTable;
    }
    // Error exits after this point go through here until the entry is published. For the creator
    // it records the error and ends the filling, so waiters are released; an open that only uses
    // the entry leaves it untouched.
    auto fail = [this, creator](int result)
    {
        if (creator && m_Shared)
        {
            std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
            m_Shared->failure = result;
            m_Shared->filling = false;
        }
        return result;
    };
    // 5-6. The raw buffer.
    if (creator)
    {
        // Names are left out in low-memory mode. When kept they follow the sample headers in the
        // same buffer, which is why the table's offset equals sampleHeadersSize.
        const bool names = (mode & kModeLowMemory) == 0 && m_Header.nameTableSize != 0;
        // The buffer becomes const once it is shared, so the opens can read it without a lock.
        // Each holds a reference, and it lives until the last one lets go.
        auto raw = std::make_shared<std::vector<uint8_t>>(size_t(m_Header.sampleHeadersSize) +
                                                          (names ? m_Header.nameTableSize : 0));
        if (!raw->empty() && file.FileRead(raw->data(), unsigned(raw->size()), &got) != OK)
            return fail(ERR_FILE_EOF);
        m_Raw = raw;
        m_NameTable = names ? int64_t(m_Header.sampleHeadersSize) : -1;
        if (m_NameTable >= 0 && uint64_t(bankCount) * 4 > m_Header.nameTableSize)
            m_NameTable = -1; // offsets past the table: no names
        std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
        m_Shared->raw = m_Raw;
        m_Shared->nameTable = m_NameTable;
    }
    // 7. Walk every sample header of the bank.
    const std::vector<uint8_t>& raw = *m_Raw;
    // Chunks must end within the sample headers; the names behind them in the buffer are out of
    // bounds for the walk.
    const uint32_t limit = m_Header.sampleHeadersSize;
    if (subset)
        for (int i = 0; i < opened; ++i)
            if (info->inclusionlist[i] < 0 || info->inclusionlist[i] >= bankCount)
                return fail(ERR_INVALID_PARAM);
    // Every sample of the bank is recorded, also those left out of a subset, because a sample's
    // byte length is found from the offset of the next one in the bank.
    m_BankHeaderOffsets.reserve(size_t(bankCount));
    uint32_t at = 0;
    for (int i = 0; i < bankCount; ++i)
    {
        if (at > limit || limit - at < 8)
            return fail(ERR_FILE_BAD);
        m_BankHeaderOffsets.push_back(at);
        // Bit 0 says that chunks follow, bits 1-4 index the rate, bits 5-6 index the channels,
        // bits 7-33 give the data offset in units of 32 bytes, and the bits from 34 up give the
        // length in frames.
        const uint64_t word = GetLittle64(&raw[at]);
        Sample sample{i, at, {}, kChannelsByIndex[(word >> 5) & 3]};
        at += 8;
        bool more = (word & 1) != 0;
        while (more)
        {
            if (limit - at < 4)
                return fail(ERR_FILE_BAD);
            // Bit 0 says that another chunk follows, the next 24 bits are the size and the top 7
            // the type. 0x04000008 is a last chunk of type 2 with 4 bytes.
            const uint32_t chunkWord = GetLittle32(&raw[at]);
            const uint32_t size = (chunkWord >> 1) & 0xFFFFFF;
            const uint32_t type = chunkWord >> 25;
            more = (chunkWord & 1) != 0;
            // At least 4 bytes are left here, so the subtraction cannot wrap, and a size that
            // passes keeps at within limit.
            if (limit - at - 4 < size)
                return fail(ERR_FILE_BAD);
            sample.chunks.push_back(Chunk{type, at + 4, size});
            at += 4 + size;
        }
        // Samples left out are still walked, since headers vary in length and the next one can
        // only be found by passing this one. Their chunks are bounded but not checked by type.
        bool taken = !subset;
        if (subset)
            taken = std::find(info->inclusionlist, info->inclusionlist + opened, i) != info->inclusionlist + opened;
        if (!taken)
            continue;
        for (const Chunk& chunk : sample.chunks)
        {
            if (chunk.type > 11 || chunk.type == 6 || chunk.type == 7 || chunk.type == 9 || chunk.type == 10)
                return fail(ERR_FORMAT);
            // Fixed sizes for the small chunks; the others are compared with their own size and
            // get only the multiple-of-record tests below. Later methods read these chunks without
            // checking their sizes again.
            const uint32_t need = chunk.type == 0 || chunk.type == 2   ? 4
                                  : chunk.type == 1 || chunk.type == 8 ? 1
                                  : chunk.type == 3                    ? 8
                                                                       : chunk.size;
            if (chunk.size != need || (chunk.type == 4 && chunk.size % 260) || (chunk.type == 5 && chunk.size % 4))
                return fail(ERR_INTERNAL);
            // Overrides the count taken from the 2-bit field.
            if (chunk.type == 1)
                sample.channels = raw[chunk.offset];
            if (chunk.type == 11 && m_Header.codec == kVorbis)
            {
                const uint8_t* data = &raw[chunk.offset];
                int rate = 0;
                // Works on the unfinished sample because m_Raw is already set and all its chunks
                // have been gathered.
                SampleRate(sample, &rate);
                int result;
                uint32_t id;
                if (m_Header.vorbisLayout != 0)
                {
                    if (chunk.size < 8)
                        return fail(ERR_INTERNAL);
                    id = GetLittle32(data);
                    result = FSBVorbisRegisterSetup(sample.channels, rate, id, nullptr, 0);
                }
                else
                {
                    if (chunk.size < 16)
                        return fail(ERR_INTERNAL);
                    // The chunk holds the id at 4, the setup's offset at 8 and its size at 12. The
                    // offset counts from byte 16, where the table that SetPosition hands to the
                    // decoder begins.
                    id = GetLittle32(data + 4);
                    const uint32_t offset = GetLittle32(data + 8), size = GetLittle32(data + 12);
                    // Nothing to register, and so nothing for Close to release.
                    if (size == 0)
                        continue;
                    // The offset is tested first so that the second subtraction cannot wrap. In a
                    // 1000-byte chunk 984 bytes follow the fields: an offset of 80 leaves room for
                    // 904, and a size of 905 is refused.
                    if (offset > chunk.size - 16 || size > chunk.size - 16 - offset)
                        return fail(ERR_INTERNAL);
                    result = FSBVorbisRegisterSetup(sample.channels, rate, id, data + 16 + offset, size);
                }
                if (result != OK)
                    return fail(result);
                // Recorded only after success, one entry per registration, so Close releases
                // exactly what this open registered even if a later sample fails.
                m_RegisteredSetups.push_back(id);
            }
        }
        if (sample.channels > 2 && !(mode & kModeStream) && (m_Header.codec == 11 || m_Header.codec == 12))
            return fail(77);
        m_MaxChannels = std::max(m_MaxChannels, sample.channels);
        // Samples are kept in bank order whatever the order of the inclusion list: the list {5, 2}
        // makes bank sample 2 the first subsound.
        m_Samples.push_back(std::move(sample));
    }
    // A repeated index matches a single sample, so {2, 2} yields one sample where two were asked
    // for.
    if (subset && int(m_Samples.size()) != opened)
        return fail(ERR_INVALID_PARAM); // repeated indices
    // 8. The kit's channel limit.
    if ((mode & kModeSoftware) && m_MaxChannels > maxInputChannels)
        return fail(77);
    // 9. Per codec.
    switch (m_Header.codec)
    {
    case kPCM8:
    case kPCM16:
    case kPCMFloat:
        break;
    case kIMAADPCM:
        // Compressed samples are passed on as ADPCM blocks; otherwise Read decodes them to 16-bit
        // PCM.
        m_KeepADPCM = (mode & kModeCompressedSample) != 0;
        break;
    case kVorbis:
        m_Vorbis = m_Header.vorbisLayout != 0 ? std::make_unique<FSBVorbisDecoder>(2, 2)
                                              : std::make_unique<FSBVorbisDecoder>(4, 20);
        break;
    default:
        return fail(ERR_FORMAT);
    }
    // 10.
    {
        std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
        // Publishes the entry: waiters go on from here. The refusal below depends only on this
        // open's mode, so it returns without marking the shared headers as failed.
        m_Shared->filling = false;
    }
    if ((mode & kModeCompressedSample) && m_MaxChannels > 2 &&
        (m_Header.codec == kIMAADPCM || m_Header.codec == kMPEG || m_Header.codec == kVorbis))
        return 77;
    // Changed only now, because the key and the walk above needed the bank's own count.
    if (subset)
        m_Header.numSamples = opened;
    // Streams keep this widest count for all their samples, and Read widens narrower ones to it.
    // Other modes set it per sample in SetPosition and SoundCreated.
    m_OutChannels = m_MaxChannels;
    return OK;
}

void FSB5Codec::ReleaseShared()
{
    if (!m_Shared)
        return;
    std::lock_guard<std::recursive_mutex> guard(GetGlobalLock());
    if (m_Shared->filling)
    {
        // An open that never finished: its waiters must not wait on.
        m_Shared->filling = false;
        if (m_Shared->failure == OK)
            m_Shared->failure = ERR_FILE_BAD;
    }
    // The count covers holders beyond one, so it does not matter who leaves first. With a creator
    // and two users it goes 2, 1, 0, and the third release takes the entry off the list.
    if (m_Shared->users > 0)
        --m_Shared->users;
    else
        SharedList().remove(m_Shared);
    m_Shared.reset();
}

void FSB5Codec::Close()
{
    // The decoder goes first: libvorbis clears it with the setup's help.
    m_Vorbis.reset();
    for (uint32_t id : m_RegisteredSetups)
        FSBVorbisReleaseSetup(id);
    m_RegisteredSetups.clear();
    ReleaseShared();
    // Dropped after the decoder, which was given a pointer into this buffer when it was bound.
    m_Raw.reset();
    m_Samples.clear();
    m_BankHeaderOffsets.clear();
    m_Current = -1;
    m_MaxChannels = 0;
    m_File = nullptr;
}

uint64_t FSB5Codec::Word(const Sample& sample) const
{
    return GetLittle64(&(*m_Raw)[sample.headerOffset]);
}

uint32_t FSB5Codec::ByteLength(const Sample& sample) const
{
    // The masked offset has 27 bits, so times 32 it still fits in 32 bits.
    const uint32_t own = uint32_t(((Word(sample) >> 7) & ((1u << 27) - 1)) * 32);
    // A sample ends where the next one in the bank starts, and the last ends with the data.
    // Offsets of 0 and 10 units give the first 320 bytes; a last sample at 320 of 1000 gets 680.
    // The bank index is used because the next opened sample of a subset may lie further on.
    if (size_t(sample.bankIndex) + 1 < m_BankHeaderOffsets.size())
    {
        const uint64_t next = GetLittle64(&(*m_Raw)[m_BankHeaderOffsets[size_t(sample.bankIndex) + 1]]);
        return uint32_t(((next >> 7) & ((1u << 27) - 1)) * 32) - own;
    }
    return m_Header.dataSize - own;
}

int FSB5Codec::SampleChannels(const Sample& sample) const
{
    return sample.channels;
}

int FSB5Codec::SampleRate(const Sample& sample, int* rate) const
{
    const unsigned index = unsigned(Word(sample) >> 1) & 0xF;
    // Index 8 gives 44100. A type 2 chunk replaces the table's rate, also for an index beyond the
    // table, and a result that is not positive is an error.
    int value = index < 11 ? kRates[index] : 0;
    for (const Chunk& chunk : sample.chunks)
        if (chunk.type == 2 && chunk.size == 4)
            value = int(GetLittle32(&(*m_Raw)[chunk.offset]));
    *rate = value;
    return value > 0 ? OK : ERR_INTERNAL;
}

int FSB5Codec::GetWaveFormat(int index, CodecWaveFormat& format) const
{
    if (index < 0 || size_t(index) >= m_Samples.size())
        return ERR_INVALID_PARAM;
    const Sample& sample = m_Samples[size_t(index)];
    const std::vector<uint8_t>& raw = *m_Raw;
    format = CodecWaveFormat{};
    // 1. The name, within the table.
    if (m_NameTable >= 0)
    {
        const size_t table = size_t(m_NameTable);
        // Entries are indexed by the sample's place in the bank, which differs from index in a
        // subset. Open dropped the table if it was too small for one entry per bank sample, so
        // this read stays inside it.
        const uint32_t offset = GetLittle32(&raw[table + 4 * size_t(sample.bankIndex)]);
        if (offset < m_Header.nameTableSize)
        {
            // Offsets count from the start of the table. The length is held to the table's end and
            // to 255 bytes, as the name may lack a terminator.
            const size_t length = strnlen(reinterpret_cast<const char*>(&raw[table + offset]),
                                          std::min<size_t>(m_Header.nameTableSize - offset, 255));
            std::memcpy(format.name, &raw[table + offset], length);
        }
    }
    // 2-3.
    const uint64_t word = Word(sample);
    format.channels = sample.channels;
    if (SampleRate(sample, &format.frequency) != OK || format.channels < 1)
        return ERR_INTERNAL;
    format.lengthpcm = uint32_t(word >> 34);
    format.mode = kModeSoftware;
    format.loopstart = 0;
    format.loopend = 0;
    for (const Chunk& chunk : sample.chunks)
    {
        if (chunk.type == 3)
        {
            format.loopstart = int(GetLittle32(&raw[chunk.offset]));
            format.loopend = int(GetLittle32(&raw[chunk.offset + 4]));
        }
        else if (chunk.type == 8)
        {
            const uint8_t map = raw[chunk.offset];
            // Values 0, 1 and 2 set bit 28, 29 or 30; a larger one leaves the mask to the defaults
            // at the end.
            format.channelmask = map <= 2 ? 1u << (28 + map) : 0;
        }
    }
    // 4-6.
    format.lengthbytes = ByteLength(sample);
    const bool compressed = (m_Mode & kModeCompressedSample) != 0;
    switch (m_Header.codec)
    {
    case kIMAADPCM:
        format.format = compressed ? FORMAT_IMAADPCM : FORMAT_PCM16;
        break;
    case kVorbis:
        // Streamed Vorbis is reported as PCM16 even in compressed mode, because Read hands out
        // decoded frames.
        format.format = compressed && !(m_Mode & kModeStream) ? FORMAT_VORBIS : FORMAT_PCM16;
        if (format.format == FORMAT_VORBIS)
            format.mode |= kModeCompressedSample;
        break;
    default:
        // Passes the codec number through as the kit's format number, so for the PCM codecs the
        // two must stay equal.
        format.format = int(m_Header.codec);
    }
    switch (format.format)
    {
    case FORMAT_PCM8:
        format.blockalign = unsigned(format.channels);
        break;
    case FORMAT_PCM16:
        format.blockalign = 2u * unsigned(format.channels);
        break;
    case FORMAT_PCMFLOAT:
        format.blockalign = 4u * unsigned(format.channels);
        break;
    case FORMAT_IMAADPCM:
        // 4 header bytes and 32 code bytes per channel, for 64 frames: a stereo block is 72 bytes.
        format.blockalign = 36u * unsigned(format.channels);
        break;
    default:
        format.blockalign = 1;
    }
    // 7-8.
    if (format.loopstart >= format.loopend)
    {
        format.loopstart = 0;
        format.loopend = int(format.lengthpcm) - 1;
    }
    if (format.channelmask == 0 && format.channels == 4)
        format.channelmask = 0x33;
    else if (format.channelmask == 0 && format.channels == 6)
        format.channelmask = 0x3F;
    return OK;
}

int FSB5Codec::SetPosition(int index, unsigned position, unsigned unit)
{
    if (m_File == nullptr || index < 0 || size_t(index) >= m_Samples.size())
        return 38;
    // Nothing moves in this state: the current sample and the file position stay as they were.
    if ((m_File->fileState & 1) == 0)
        return OK;
    m_Current = index;
    const Sample& sample = m_Samples[size_t(index)];
    if (!(m_Mode & kModeStream))
        m_OutChannels = sample.channels;
    // Computed in 64 bits, as the start of the data plus a large offset can pass 32 bits, and then
    // held to the file's size.
    const uint64_t start64 = uint64_t(m_DataStart) + ((Word(sample) >> 7) & ((1u << 27) - 1)) * 32;
    const unsigned start = unsigned(std::min<uint64_t>(start64, m_File->fileSize));
    // Reads stay within the sample's data and the file.
    m_ReadEnd = unsigned(std::min<uint64_t>(start64 + ByteLength(sample), m_File->fileSize));
    if (m_ReadEnd < start)
        m_ReadEnd = start;
    // Frames decoded for the old position must go, or the next Read would deliver them first.
    m_Block.clear();
    m_BlockUsed = 0;
    const unsigned channels = unsigned(sample.channels);
    // Offsets count from the sample's start. A seek past its end lands on the end, where the next
    // read finds nothing left.
    auto seek = [this, start](uint64_t offset)
    { return m_File->FileSeek(unsigned(std::min<uint64_t>(start + offset, m_ReadEnd))); };
    if (unit == TIMEUNIT_RAWBYTES)
        return seek(position);
    switch (m_Header.codec)
    {
    case kIMAADPCM:
        // Kept blocks cannot be entered midway, so the position is rounded up to a whole block:
        // frame 65 of a mono sample goes to block 2, byte 72.
        if (m_KeepADPCM)
            return seek((uint64_t(position) + 63) / 64 * 36 * channels);
        else
        {
            // Goes to the block that holds the frame, then decodes and discards what comes before
            // it. Frame 100 of a mono sample seeks to byte 36 and skips 36 frames.
            int result = seek(uint64_t(position / 64) * 36 * channels);
            unsigned skip = position % 64;
            while (result == OK && skip > 0)
            {
                int16_t discard[64 * 8 * 2];
                const unsigned frames = std::min(skip, unsigned(sizeof discard / 2 / std::max(1, m_OutChannels)));
                unsigned got = 0;
                result = Read(discard, frames * 2 * unsigned(m_OutChannels), &got);
                skip -= frames;
            }
            // Running out of data while skipping is no error for a seek; the next Read reports the
            // end.
            return result == ERR_FILE_EOF ? OK : result;
        }
    case kVorbis:
    {
        const uint8_t* table = nullptr;
        unsigned entries = 0;
        uint32_t id = 0;
        for (const Chunk& chunk : sample.chunks)
            if (chunk.type == 11)
            {
                const uint8_t* data = &(*m_Raw)[chunk.offset];
                if (m_Header.vorbisLayout != 0)
                {
                    id = GetLittle32(data);
                    table = data + 8;
                    entries = (chunk.size - 8) / 8;
                }
                else
                {
                    id = GetLittle32(data + 4);
                    table = data + 16;
                    // The table has no count: what lies before the setup.
                    const uint32_t offset = GetLittle32(data + 8), size = GetLittle32(data + 12);
                    // Table entries are 8 bytes each. With a setup at offset 80 there are 10;
                    // without one the table fills the rest of the chunk. Open refused chunks under
                    // 16 bytes, so the subtraction does not wrap.
                    entries = (size != 0 ? std::min(offset, chunk.size - 16) : chunk.size - 16) / 8;
                }
            }
        int rate = 0;
        SampleRate(sample, &rate);
        // Binding comes before the decoder's seek, as one decoder serves all samples and must
        // first be given this one's setup, table and byte range.
        int result = m_Vorbis->Bind(sample.channels, rate, id, table, entries, start, m_ReadEnd);
        if (result != OK)
            return result;
        return m_Vorbis->SetPosition(*m_File, position);
    }
    default:
        // Frame 100 of a stereo PCM16 sample is at byte 100 * 2 * 2 = 400.
        return seek(uint64_t(position) * unsigned(BytesPerValue(m_Header.codec)) * channels);
    }
}

int FSB5Codec::GetPosition(unsigned*, unsigned) const
{
    return ERR_INVALID_PARAM;
}

int FSB5Codec::ReadIMABlock()
{
    const Sample& sample = m_Samples[size_t(m_Current)];
    const unsigned channels = unsigned(sample.channels);
    const unsigned blockBytes = 36 * channels;
    m_BlockBytes.resize(blockBytes);
    // Only whole blocks are decoded; a shorter tail before the end of the sample counts as end of
    // file.
    if (m_File->filePosition >= m_ReadEnd || m_ReadEnd - m_File->filePosition < blockBytes)
        return ERR_FILE_EOF;
    unsigned got = 0;
    int result = m_File->FileRead(m_BlockBytes.data(), blockBytes, &got);
    if (result != OK)
        return result;
    m_Block.assign(64 * channels, 0);
    m_BlockUsed = 0;
    const uint8_t* b = m_BlockBytes.data();
    if (channels == 1)
        return DecodeIMAChannel(b, b + 4, false, m_Block.data(), 1);
    if (channels == 2)
    {
        // Stereo blocks start with both 4-byte headers, and the codes follow from byte 8. Each
        // channel writes every second value, the right one starting at 1.
        if ((result = DecodeIMAChannel(b, b + 8, true, m_Block.data(), 2)) != OK)
            return result;
        return DecodeIMAChannel(b + 4, b + 12, true, m_Block.data() + 1, 2);
    }
    uint8_t gathered[36];
    for (unsigned c = 0; c < channels; ++c)
    {
        // With more channels the block is interleaved in 2-byte words, header included. In a
        // 6-channel block word 1 of channel 2 is at byte 2 * (1 * 6 + 2) = 16. The 18 words of a
        // channel are gathered into the mono layout before decoding.
        for (unsigned w = 0; w < 18; ++w)
            std::memcpy(gathered + 2 * w, b + 2 * (size_t(w) * channels + c), 2);
        if ((result = DecodeIMAChannel(gathered, gathered + 4, false, m_Block.data() + c, int(channels))) != OK)
            return result;
    }
    return OK;
}

int FSB5Codec::Read(void* buffer, unsigned bytes, unsigned* delivered)
{
    *delivered = 0;
    if (m_File == nullptr || m_Current < 0)
        return ERR_INVALID_PARAM;
    const Sample& sample = m_Samples[size_t(m_Current)];
    const int sampleChannels = sample.channels;
    const int outChannels = std::max(m_OutChannels, sampleChannels);
    if (m_Vorbis)
        return m_Vorbis->Read(*m_File, buffer, bytes, delivered);
    auto* out = static_cast<uint8_t*>(buffer);
    int result = OK;
    if (m_Header.codec == kIMAADPCM && !m_KeepADPCM)
    {
        const unsigned frameBytes = 2u * unsigned(outChannels);
        // A remainder smaller than one output frame is left unfilled.
        unsigned frames = bytes / frameBytes;
        while (frames > 0)
        {
            // An empty block passes this test too (0 >= 0), so the first Read after SetPosition or
            // Reset decodes a fresh one.
            if (m_BlockUsed * unsigned(sampleChannels) >= m_Block.size())
                if ((result = ReadIMABlock()) != OK)
                    break;
            const unsigned take = std::min<unsigned>(frames, unsigned(64 - m_BlockUsed));
            for (unsigned f = 0; f < take; ++f)
            {
                const int16_t* src = &m_Block[(m_BlockUsed + f) * size_t(sampleChannels)];
                auto* dst = reinterpret_cast<int16_t*>(out + *delivered);
                for (int c = 0; c < outChannels; ++c)
                {
                    // Mono goes to every output channel; otherwise channels the sample lacks are
                    // silent.
                    const int16_t v = sampleChannels == 1 ? src[0] : c < sampleChannels ? src[c] : 0;
                    std::memcpy(dst + c, &v, 2);
                }
                *delivered += frameBytes;
            }
            m_BlockUsed += take;
            frames -= take;
        }
        return result == ERR_FILE_EOF && *delivered > 0 ? ERR_FILE_EOF : result;
    }
    const unsigned value = unsigned(m_Header.codec == kIMAADPCM ? 1 : BytesPerValue(m_Header.codec));
    const unsigned outFrame = value * unsigned(outChannels);
    const unsigned inFrame = value * unsigned(sampleChannels);
    const unsigned frames = bytes / outFrame;
    // Limits the read to the current sample, as the next one's data follows in the file.
    const unsigned left = m_File->filePosition < m_ReadEnd ? m_ReadEnd - m_File->filePosition : 0;
    const unsigned want = unsigned(std::min<uint64_t>(uint64_t(frames) * inFrame, left));
    unsigned got = 0;
    if (want > 0)
        result = m_File->FileRead(out, want, &got);
    // A request cut at the sample's end reports end of file together with the bytes it did get.
    if (want < uint64_t(frames) * inFrame)
        result = ERR_FILE_EOF;
    if (m_Header.codec == kPCM8)
        for (unsigned i = 0; i < got; ++i)
            out[i] ^= 0x80;
    // Flag 1 marks values stored in the opposite byte order; a partial value at the end is left
    // alone.
    if ((m_Header.flags & 1) && (m_Header.codec == kPCM16 || m_Header.codec == kPCMFloat))
        for (unsigned i = 0; i + value <= got; i += value)
            std::reverse(out + i, out + i + value);
    const unsigned gotFrames = got / inFrame;
    // Widens in place, from the last frame back, because output frames are larger than input
    // frames and going forward would overwrite frames not yet read. For mono PCM16 to stereo,
    // frame 3 moves from byte 6 to byte 12. Each frame is copied aside first, since near the start
    // its old and new places overlap.
    if (sampleChannels < outChannels)
        for (unsigned f = gotFrames; f-- > 0;)
        {
            uint8_t frame[4 * 8];
            std::memcpy(frame, out + size_t(f) * inFrame, inFrame);
            for (int c = 0; c < outChannels; ++c)
            {
                uint8_t* dst = out + size_t(f) * outFrame + size_t(c) * value;
                if (sampleChannels == 1)
                    std::memcpy(dst, frame, value);
                else if (c < sampleChannels)
                    std::memcpy(dst, frame + size_t(c) * value, value);
                else
                    std::memset(dst, 0, value);
            }
        }
    *delivered = gotFrames * outFrame;
    return result;
}

int FSB5Codec::SoundCreated(int index, Sound* sound)
{
    if (index < 0 || size_t(index) >= m_Samples.size())
        return ERR_INVALID_PARAM;
    if (!(m_Mode & kModeStream))
        m_OutChannels = m_Samples[size_t(index)].channels;
    // Unnamed points are passed with a null name instead of an empty string.
    if (sound != nullptr)
        for (const FSB5SyncPoint& point : GetSyncPoints(index))
            sound->addSyncPoint(point.frame, TIMEUNIT_PCM, point.name.empty() ? nullptr : point.name.c_str());
    return OK;
}

std::vector<FSB5SyncPoint> FSB5Codec::GetSyncPoints(int index) const
{
    std::vector<FSB5SyncPoint> points;
    if (index < 0 || size_t(index) >= m_Samples.size())
        return points;
    for (const Chunk& chunk : m_Samples[size_t(index)].chunks)
    {
        const uint8_t* data = &(*m_Raw)[chunk.offset];
        if (chunk.type == 4)
            for (uint32_t at = 0; at + 260 <= chunk.size; at += 260)
                points.push_back(
                    {GetLittle32(data + at), std::string(reinterpret_cast<const char*>(data + at + 4),
                                                         strnlen(reinterpret_cast<const char*>(data + at + 4), 256))});
        else if (chunk.type == 5)
            for (uint32_t at = 0; at + 4 <= chunk.size; at += 4)
                points.push_back({GetLittle32(data + at), std::string()});
    }
    return points;
}

void FSB5Codec::Reset()
{
    // Drops decoded frames but leaves the file position, the current sample and its bounds alone,
    // so reading goes on from the next block.
    m_Block.clear();
    m_BlockUsed = 0;
    if (m_Vorbis)
        m_Vorbis->Reset();
}

int FSB5Codec::CanPoint() const
{
    return m_KeepADPCM ? 44 : 0;
}

int FSB5Codec::CodecChunk(int index, const uint8_t** data, unsigned* size) const
{
    if (index < 0 || size_t(index) >= m_Samples.size())
        return ERR_FORMAT;
    // Gives out the first matching chunk as a pointer into the raw headers. The caller does not
    // own it and must not rely on it after Close.
    for (const Chunk& chunk : m_Samples[size_t(index)].chunks)
        if (chunk.type == 6 || chunk.type == 7 || chunk.type == 9 || chunk.type == 10 || chunk.type == 11)
        {
            *data = &(*m_Raw)[chunk.offset];
            *size = chunk.size;
            return OK;
        }
    return ERR_FORMAT;
}
