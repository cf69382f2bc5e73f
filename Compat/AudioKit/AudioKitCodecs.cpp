// Sounds: reading their files, decoding through the codecs, and the sound
// calls.
#include "Compat/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
namespace kit_detail
{
// Reads a whole named file through the sound's own file callbacks, else the
// system's installed ones (or stdio). The reported size is only an upper
// bound (a download estimates it): the bytes are read in pieces up to the
// first short read, and never more than a sound may hold.
Result ReadNamedFile(SystemImpl& system, const char* name, unsigned offset, unsigned length,
                     std::vector<uint8_t>& bytes, const CreateSoundExInfo* info)
{
    FileOpenCallback fileOpen = system.fileOpen;
    FileCloseCallback fileClose = system.fileClose;
    FileReadCallback fileRead = system.fileRead;
    FileSeekCallback fileSeek = system.fileSeek;
    // The sound's callbacks are taken as a full set of four or not at all, since a handle opened
    // by one set must be read and closed by the same set.
    if (info != nullptr && info->useropen != nullptr && info->userclose != nullptr && info->userread != nullptr &&
        info->userseek != nullptr)
    {
        fileOpen = info->useropen;
        fileClose = info->userclose;
        fileRead = info->userread;
        fileSeek = info->userseek;
    }
    if (fileOpen != nullptr)
    {
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        int result = fileOpen(name, 0, &size, &handle, &user);
        if (result != OK)
            return Result(result);
        // The file is open by now, so each early return from here on has to close it. An offset
        // equal to the size passes and gives no bytes.
        if (offset > size)
        {
            fileClose(handle, user);
            return ERR_FILE_BAD;
        }
        // A length of 0 means up to the end. With size 1000 and offset 200, both length 0 and
        // length 5000 want 800 bytes.
        const uint64_t wanted = length != 0 ? std::min(length, size - offset) : size - offset;
        if (offset != 0 && (result = fileSeek(handle, offset, user)) != OK)
        {
            fileClose(handle, user);
            return ERR_FILE_COULDNOTSEEK;
        }
        const uint64_t count = std::min<uint64_t>(wanted, kMaxSoundBytes);
        constexpr uint64_t kPiece = 1u << 16;
        bytes.clear();
        result = OK;
        // Each round grows the buffer by one piece and trims it to what arrived: 150000 bytes come
        // as 65536, 65536 and 18928. Memory therefore grows with the data that is really there,
        // not with the reported size.
        while (bytes.size() < count && result == OK)
        {
            const size_t at = bytes.size();
            const unsigned ask = unsigned(std::min<uint64_t>(kPiece, count - at));
            bytes.resize(at + ask);
            unsigned got = 0;
            result = fileRead(handle, bytes.data() + at, ask, &got, user);
            // The count comes from a callback, so it is held to what was asked; a larger one would
            // keep bytes that were never written.
            bytes.resize(at + std::min(got, ask));
            if (got < ask && result == OK)
                result = ERR_FILE_EOF;
        }
        fileClose(handle, user);
        // The end of the file is a normal finish here, and the bytes read so far are the result.
        // Other errors go back to the caller.
        if (result != OK && result != ERR_FILE_EOF)
            return Result(result);
        return OK;
    }
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    // ftell gives -1 on failure, so the sign is tested before the casts to unsigned. A file above
    // the limit is refused here, while the callback path above cuts it at the limit.
    if (size < 0 || uint64_t(size) > kMaxSoundBytes || offset > uint64_t(size))
    {
        std::fclose(file);
        return ERR_FILE_BAD;
    }
    const size_t count = length != 0 ? std::min<size_t>(length, size_t(size) - offset) : size_t(size) - offset;
    std::fseek(file, long(offset), SEEK_SET);
    bytes.resize(count);
    // Trims the buffer to what fread delivered, which may be less than was asked.
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    std::fclose(file);
    return OK;
}

// A file the kit reads itself (WAVE, Ogg Vorbis), as the sound's data.
Result ReadOwnFile(Result (*reader)(const std::vector<uint8_t>&, DecodedSound&), const std::vector<uint8_t>& bytes,
                   SoundImpl& sound)
{
    // Decoding goes into a local object, so a failed read leaves the sound untouched. The frame
    // count, loop points and float samples are not set here and remain the caller's work.
    DecodedSound decoded;
    const Result result = reader(bytes, decoded);
    if (result != OK)
        return result;
    sound.format = decoded.format;
    sound.channels = decoded.channels;
    sound.frequency = decoded.frequency;
    sound.data.swap(decoded.data);
    return OK;
}

// Opens the bytes with the first codec that knows them and decodes every
// sub-sound into the container.
Result OpenWithCodecs(SystemImpl& system, const std::vector<uint8_t>& bytes, uint32_t mode, CreateSoundExInfo* info,
                      SoundImpl& container)
{
    // CodecState holds the file size as an unsigned, so the size has to fit in 32 bits.
    if (bytes.size() > 0xFFFFFFFFu)
        return ERR_FORMAT;
    std::vector<std::pair<unsigned, CodecDescription>> codecs;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        // The list is copied so that the codecs' callbacks run without this guard, and a codec
        // registered meanwhile cannot upset the loop.
        codecs = system.codecs;
    }
    // The kit holds sounds decoded, so codecs are opened for decoding.
    const uint32_t codecMode = mode & ~MODE_CREATECOMPRESSEDSAMPLE;
    for (auto& entry : codecs)
    {
        const CodecDescription& codec = entry.second;
        CodecState state;
        // The codec reads the caller's buffer in place, so the bytes must stay alive and unmoved
        // until close.
        state.fileData = bytes.data();
        state.fileSize = unsigned(bytes.size());
        state.system = &system;
        int result = codec.open(&state, codecMode, info);
        // ERR_FORMAT passes the file on to the next codec. Any other error settles the matter: the
        // loops below are skipped, the codec is closed and the error is returned.
        if (result == ERR_FORMAT)
        {
            if (codec.close)
                codec.close(&state);
            continue;
        }
        std::vector<CodecWaveFormat> formats(size_t(std::max(0, state.numsubsounds)));
        int widest = 0;
        // All formats are fetched before any decoding, because a stream needs the widest channel
        // count for its first sub-sound already.
        for (size_t i = 0; result == OK && i < formats.size(); ++i)
        {
            formats[i] = CodecWaveFormat{};
            result = codec.getwaveformat(&state, int(i), &formats[i]);
            widest = std::max(widest, formats[i].channels);
        }
        uint64_t total = 0;
        for (size_t i = 0; result == OK && i < formats.size(); ++i)
        {
            const CodecWaveFormat& format = formats[i];
            // In a stream the sub-sounds share one channel count: a mono and a stereo one are both
            // set up with 2.
            const int channels = (mode & MODE_CREATESTREAM) ? widest : format.channels;
            const int bytesPerSample = BytesPerSample(format.format);
            // This check also protects the divisions below: no channels or an unknown sample
            // format would make frameBytes zero.
            if (channels < 1 || channels > kMaxSoundChannels || format.frequency <= 0 || bytesPerSample == 0 ||
                format.format == FORMAT_PCM24 || format.format == FORMAT_PCM32)
            {
                result = ERR_FORMAT;
                break;
            }
            // Selects sub-sound i and puts the codec at its first frame; the reads below carry on
            // from there.
            if ((result = codec.setposition(&state, int(i), 0, TIMEUNIT_PCM)) != OK)
                break;
            auto* sub = new SoundImpl();
            sub->system = &system;
            sub->mode = mode;
            sub->format = format.format;
            sub->channels = channels;
            sub->frequency = float(format.frequency);
            // The name may fill its array without a closing zero, so its length is bounded by the
            // array.
            sub->name.assign(format.name, strnlen(format.name, sizeof format.name));
            const uint64_t frameBytes = uint64_t(bytesPerSample) * unsigned(channels);
            const uint64_t wanted = uint64_t(format.lengthpcm) * frameBytes;
            uint8_t chunk[16384];
            while (sub->data.size() < wanted)
            {
                // Asks for whole frames: with 12 bytes a frame, 16384 is rounded down to 16380.
                const unsigned ask =
                    unsigned(std::min<uint64_t>(sizeof chunk / frameBytes * frameBytes, wanted - sub->data.size()));
                unsigned got = 0;
                const int r = codec.read(&state, chunk, ask, &got);
                got = std::min(got, ask);
                // The total runs over all sub-sounds of the file, so a bank shares one limit
                // instead of having one for each sample.
                if (total + got > kMaxSoundBytes)
                {
                    result = ERR_MEMORY;
                    break;
                }
                total += got;
                sub->data.insert(sub->data.end(), chunk, chunk + got);
                // Bytes that came along with the end of the file are already kept. A read of
                // nothing also stops the loop, which would otherwise never end if a codec kept
                // answering OK.
                if (r == ERR_FILE_EOF || got == 0)
                    break;
                if (r != OK)
                {
                    result = r;
                    break;
                }
            }
            // Drops a partial last frame: 1003 bytes at 4 bytes a frame become 1000, or 250
            // frames. The frame count follows the decoded data, not the length the codec
            // announced.
            sub->data.resize(size_t(sub->data.size() / frameBytes * frameBytes));
            sub->frames = unsigned(sub->data.size() / frameBytes);
            sub->loopEnd = sub->frames;
            // The codec's loop end is the last frame played, while loopEnd is one past it: a loop
            // from 100 to 899 in 1000 frames becomes 100 and 900. Points that do not fit the
            // decoded frames are ignored and the loop spans the whole sound.
            if (format.loopstart >= 0 && format.loopend >= format.loopstart && unsigned(format.loopend) < sub->frames)
            {
                sub->loopStart = unsigned(format.loopstart);
                sub->loopEnd = unsigned(format.loopend) + 1;
            }
            sub->Convert();
            // The sub-sound is added even when its read failed, so the container owns it and
            // Sound::release can free it.
            container.subSounds.push_back(sub);
            ++gLiveObjects;
            if (result == OK && codec.soundcreated)
                result = codec.soundcreated(&state, int(i), sub);
        }
        if (codec.close)
            codec.close(&state);
        if (result == OK && container.subSounds.empty())
            result = ERR_FORMAT;
        return Result(result);
    }
    return ERR_FORMAT;
}
} // namespace kit_detail

// ---- Sound ----

Result Sound::release()
{
    KIT_FAULT("Sound::release");
    SoundImpl* snd = Impl(this);
    SystemImpl* s = snd->system;
    for (SoundImpl* sub : snd->subSounds)
        sub->release();
    snd->subSounds.clear();
    std::vector<ChannelImpl*> ends;
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        for (ChannelImpl* c : s->pool)
            if (c->inUse && c->sound == snd)
                s->EndChannel(*c);
        s->loading.erase(std::remove(s->loading.begin(), s->loading.end(), snd), s->loading.end());
        s->StopRecordingsInto(snd);
        // Picks up the channels of this sound that wait on the ended list, including ones that
        // ended earlier, and takes them off it so they are not fired again after the sound is
        // gone.
        for (ChannelImpl* c : s->ended)
            if (c->sound == snd)
                ends.push_back(c);
        s->ended.erase(
            std::remove_if(s->ended.begin(), s->ended.end(), [snd](ChannelImpl* c) { return c->sound == snd; }),
            s->ended.end());
    }
    // Runs between the two guarded blocks, so this method's guard is not held, and before the
    // delete, so a callback can still use the sound.
    s->FireEnds(ends);
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), snd), s->sounds.end());
    }
    delete snd;
    --gLiveObjects;
    return OK;
}

Result Sound::getLength(unsigned* length, int unit)
{
    KIT_FAULT("Sound::getLength");
    SoundImpl* snd = Impl(this);
    if (snd->openState != OPENSTATE_READY)
        return ERR_NOTREADY;
    // For a stream of known length, frames is just the size of the buffer, so the whole length
    // comes from streamFrames.
    const uint64_t frames = snd->streamFrames != 0 ? snd->streamFrames : snd->frames;
    // An endless sound answers with the largest unsigned for whatever unit is asked. Otherwise
    // 66150 frames at 44100 Hz give 1500 ms.
    if (snd->endless)
        *length = 0xFFFFFFFFu;
    else if (unit == TIMEUNIT_PCM)
        *length = unsigned(frames);
    else if (unit == TIMEUNIT_MS)
        *length = unsigned(double(frames) * 1000.0 / double(snd->frequency));
    else if (unit == TIMEUNIT_PCMBYTES)
        *length = snd->streamFrames != 0
                      ? unsigned(frames * uint64_t(BytesPerSample(snd->format)) * uint64_t(snd->channels))
                      : unsigned(snd->data.size());
    else
        return ERR_INVALID_PARAM;
    return OK;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    KIT_FAULT("Sound::getFormat");
    SoundImpl* snd = Impl(this);
    if (type)
        *type = (snd->mode & MODE_OPENRAW) ? SOUND_TYPE_RAW : 0;
    if (format)
        *format = snd->format;
    if (channels)
        *channels = snd->channels;
    if (bits)
        *bits = BytesPerSample(snd->format) * 8;
    return OK;
}

// Just the frequency comes from the sound; the other values are fixed and equal those a
// ChannelImpl starts with. A null pointer skips its value.
Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    KIT_FAULT("Sound::getDefaults");
    SoundImpl* snd = Impl(this);
    if (frequency)
        *frequency = snd->frequency;
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return OK;
}

Result Sound::getMode(uint32_t* mode)
{
    *mode = Impl(this)->mode;
    return OK;
}

Result Sound::getOpenState(int* state, unsigned* percent, bool* starving, bool* diskBusy)
{
    KIT_FAULT("Sound::getOpenState");
    SoundImpl* snd = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    *state = snd->openState;
    // There is no partial progress: the value is 100 once the sound is ready and 0 before.
    if (percent)
        *percent = snd->openState == OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    if (diskBusy)
        *diskBusy = false;
    return OK;
}

Result Sound::getNumSubSounds(int* count)
{
    KIT_FAULT("Sound::getNumSubSounds");
    *count = int(Impl(this)->subSounds.size());
    return OK;
}

Result Sound::getSubSound(int index, Sound** subSound)
{
    SoundImpl* snd = Impl(this);
    *subSound = nullptr;
    if (index < 0 || size_t(index) >= snd->subSounds.size())
        return ERR_INVALID_PARAM;
    *subSound = snd->subSounds[size_t(index)];
    return OK;
}

Result Sound::getName(char* name, int length)
{
    if (name == nullptr || length < 1)
        return ERR_INVALID_PARAM;
    const std::string& own = Impl(this)->name;
    // The length counts the closing zero: a name of 10 characters read with length 8 gives 7
    // characters and the zero.
    const size_t n = std::min(own.size(), size_t(length - 1));
    std::memcpy(name, own.data(), n);
    name[n] = 0;
    return OK;
}

Result Sound::addSyncPoint(unsigned offset, int unit, const char* name)
{
    if (unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    SoundImpl* snd = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    auto& points = snd->syncPoints;
    std::pair<unsigned, std::string> point(offset, name ? name : "");
    // Keeps the points sorted by offset. Points with the same offset stay in the order they were
    // added, and an insertion shifts the index of those behind it.
    points.insert(std::upper_bound(points.begin(), points.end(), point,
                                   [](const auto& a, const auto& b) { return a.first < b.first; }),
                  point);
    return OK;
}

Result Sound::getNumSyncPoints(int* count)
{
    *count = int(Impl(this)->syncPoints.size());
    return OK;
}

Result Sound::getSyncPointInfo(int index, char* name, int nameLength, unsigned* offset, int unit)
{
    SoundImpl* snd = Impl(this);
    if (index < 0 || size_t(index) >= snd->syncPoints.size() || unit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    const auto& point = snd->syncPoints[size_t(index)];
    if (offset)
        *offset = point.first;
    if (name && nameLength > 0)
    {
        const size_t n = std::min(point.second.size(), size_t(nameLength - 1));
        std::memcpy(name, point.second.data(), n);
        name[n] = 0;
    }
    return OK;
}

Result CodecState::FileRead(void* buffer, unsigned size, unsigned* read)
{
    // Tested before subtracting, as the unsigned difference would wrap. With 10 bytes left and 20
    // asked for, 10 are copied and the result is ERR_FILE_EOF.
    const unsigned left = filePosition < fileSize ? fileSize - filePosition : 0;
    const unsigned n = std::min(size, left);
    if (n != 0)
        std::memcpy(buffer, fileData + filePosition, n);
    filePosition += n;
    if (read)
        *read = n;
    return n == size ? OK : ERR_FILE_EOF;
}

Result CodecState::FileSeek(unsigned position)
{
    // The position just past the last byte is allowed; a read from there gets nothing.
    if (position > fileSize)
        return ERR_FILE_COULDNOTSEEK;
    filePosition = position;
    return OK;
}

std::recursive_mutex& GetGlobalLock()
{
    static std::recursive_mutex lock;
    return lock;
}

Result System::registerCodec(const CodecDescription* description, unsigned priority)
{
    SystemImpl* s = S(this);
    // These four callbacks are called without a test in OpenWithCodecs, so they are required;
    // close and soundcreated are tested there and may be null.
    if (description == nullptr || description->open == nullptr || description->read == nullptr ||
        description->setposition == nullptr || description->getwaveformat == nullptr)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // Lower numbers come first and are tried first. A codec with an equal priority goes behind
    // those already registered.
    auto at = std::upper_bound(s->codecs.begin(), s->codecs.end(), priority,
                               [](unsigned p, const auto& e) { return p < e.first; });
    s->codecs.insert(at, {priority, *description});
    return OK;
}

Result Sound::setLoopPoints(unsigned start, int startUnit, unsigned end, int endUnit)
{
    SoundImpl* snd = Impl(this);
    // The end is exclusive, so it may equal the frame count, and the loop holds at least one
    // frame.
    if (startUnit != TIMEUNIT_PCM || endUnit != TIMEUNIT_PCM || start >= end || end > snd->frames)
        return ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(snd->system->lock);
    snd->loopStart = start;
    snd->loopEnd = end;
    return OK;
}

Result Sound::getLoopPoints(unsigned* start, int, unsigned* end, int)
{
    *start = Impl(this)->loopStart;
    *end = Impl(this)->loopEnd;
    return OK;
}

Result Sound::lock(unsigned offset, unsigned length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    KIT_FAULT("Sound::lock");
    SoundImpl* snd = Impl(this);
    const size_t size = snd->data.size();
    if (offset >= size || length == 0)
        return ERR_INVALID_PARAM;
    // On success the system's lock stays held until unlock, which must be called from the same
    // thread. The refusals above return without taking it.
    snd->system->lock.lock();
    // With 1000 bytes, offset 800 and length 500, the first part is 200 bytes and the second the
    // 300 from the start. The second never reaches past the offset, so the parts do not overlap.
    const size_t first = std::min<size_t>(length, size - offset);
    *ptr1 = snd->data.data() + offset;
    *len1 = unsigned(first);
    // A region past the end wraps to the start.
    const size_t rest = std::min<size_t>(length - first, offset);
    *ptr2 = rest ? snd->data.data() : nullptr;
    *len2 = unsigned(rest);
    return OK;
}

Result Sound::unlock(void*, void*, unsigned, unsigned)
{
    KIT_FAULT("Sound::unlock");
    SoundImpl* snd = Impl(this);
    // Rebuilds the float samples from the whole of the data, whatever region was locked, and does
    // so before the lock is given up.
    snd->Convert();
    snd->system->lock.unlock();
    return OK;
}

Result Sound::setUserData(void* data)
{
    KIT_FAULT("Sound::setUserData");
    Impl(this)->userData = data;
    return OK;
}

Result Sound::getUserData(void** data)
{
    *data = Impl(this)->userData;
    return OK;
}

} // namespace AudioKit
