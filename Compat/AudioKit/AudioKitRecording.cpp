// Recording from the input drivers into sounds, and the optional WAV capture
// of the output.
#include "Compat/AudioKit/AudioKitInternal.h"
#include "Runtime/Core/Utilities/NameValueList.h"

namespace AudioKit
{
namespace kit_detail
{
// Each driver's frames come from an integer ratio whose remainder stays in carry, so no fraction
// is lost between blocks. At 16000 Hz into a 48000 Hz output, blocks of 256 frames give 85, 85 and
// 86 frames, exactly 256 after three.
void SystemImpl::AdvanceRecordings(unsigned frames)
{
    for (Recording& r : recordings)
    {
        if (r.sound == nullptr)
            continue;
        SoundImpl& snd = *r.sound;
        const uint64_t rate = uint64_t(snd.frequency);
        r.carry += uint64_t(frames) * rate;
        uint64_t count = r.carry / uint64_t(sampleRate);
        r.carry %= uint64_t(sampleRate);
        const int bytes = BytesPerSample(snd.format);
        const unsigned length = snd.frames;
        // The sound is tested again because a recording without loop resets its slot inside this
        // loop while count may still be above zero.
        while (count > 0 && r.sound != nullptr)
        {
            // The phase is worked out from the count of frames written, which does not go back to
            // 0 when position wraps, so a looped recording keeps an unbroken sine across the seam.
            const double phase = 2.0 * 3.14159265358979323846 * double(r.sineFrequency) / double(rate);
            const float v = float(double(r.amplitude) * std::sin(phase * double(r.written)));
            // Position counts frames and one sample is one frame here, because recordStart takes
            // nothing but mono sounds.
            uint8_t* p = &snd.data[size_t(r.position) * size_t(bytes)];
            switch (snd.format)
            {
            case FORMAT_PCM8:
                p[0] = uint8_t(int8_t(std::lrint(v * 127.0f)));
                break;
            case FORMAT_PCM16:
            {
                const int16_t q = int16_t(std::lrint(v * 32767.0f));
                std::memcpy(p, &q, 2);
                break;
            }
            case FORMAT_PCM24:
            {
                const int32_t q = int32_t(std::lrint(double(v) * 8388607.0));
                // The 24-bit sample is stored low byte first.
                p[0] = uint8_t(q);
                p[1] = uint8_t(q >> 8);
                p[2] = uint8_t(q >> 16);
                break;
            }
            case FORMAT_PCM32:
            {
                // The scaling is done in double because 2147483647 has no exact float; it would
                // round up to 2147483648 and no longer fit an int32_t at full level.
                const int32_t q = int32_t(std::llrint(double(v) * 2147483647.0));
                std::memcpy(p, &q, 4);
                break;
            }
            default:
                std::memcpy(p, &v, 4);
                break;
            }
            // The sound holds each sample twice, encoded in data and as ReadSample returns it in
            // pcm, so both are written together to stay in agreement.
            snd.pcm[r.position] = ReadSample(p, snd.format);
            ++r.written;
            --count;
            if (++r.position >= length)
            {
                r.position = 0;
                // A recording without loop ends when the sound is full.
                if (!r.loop)
                    r = Recording();
            }
        }
    }
}

// Slots hold the bare address of their sound, so this has to run before the sound goes away. The
// slots are reset and not erased, since their index is the driver id.
void SystemImpl::StopRecordingsInto(SoundImpl* sound)
{
    for (Recording& r : recordings)
        if (r.sound == sound)
            r = Recording();
}

void SystemImpl::OpenCapture()
{
    const char* path = std::getenv("QUELT_AUDIO_CAPTURE");
    if (path == nullptr || *path == 0)
        return;
    // The file goes in place under a fresh name, never through a link
    // planted at its name; the header follows once the file is there.
    std::string error;
    int fd = -1;
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it. If fdopen fails
    // the descriptor is still ours, which is why the branch below closes it.
    if (!PutFileInPlace(path, nullptr, 0, error, &fd) || (capture = fdopen(fd, "wb")) == nullptr)
    {
        if (fd >= 0)
            ::close(fd);
        ErrorString(("The audio capture file '" + std::string(path) +
                     "' is not written: " + (error.empty() ? std::string("it cannot be opened") : error) + ".")
                        .c_str());
        return;
    }
    capturedFrames = 0;
    // With no frames this writes just the header, so a capture that never gets a block is still a
    // complete, empty WAV.
    WriteCapture(0);
}

// A float WAV whose header is rewritten after every block, so that the
// file is whole even when the process ends without closing the kit.
void SystemImpl::WriteCapture(unsigned frames)
{
    if (capture == nullptr)
        return;
    const int channels = OutputChannels();
    if (frames > 0)
    {
        // The previous call left the file position just behind the header, so new samples need the
        // seek to the end.
        std::fseek(capture, 0, SEEK_END);
        std::fwrite(block.data(), sizeof(float), size_t(frames) * channels, capture);
        capturedFrames += frames;
    }
    const uint32_t dataBytes = uint32_t(capturedFrames * channels * 4);
    // The 58 bytes are 12 for RIFF and WAVE, 26 for the fmt chunk, 12 for the fact chunk and 8 for
    // the data chunk's head.
    uint8_t header[58];
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    auto put16 = [&](int at, uint16_t v) { std::memcpy(header + at, &v, 2); };
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 58 - 8 = 50 plus the data.
    put32(4, 50 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 18);
    put16(20, 3); // IEEE float
    put16(22, uint16_t(channels));
    put32(24, uint32_t(sampleRate));
    put32(28, uint32_t(sampleRate) * channels * 4);
    put16(32, uint16_t(channels * 4));
    put16(34, 32);
    put16(36, 0);
    std::memcpy(header + 38, "fact", 4);
    put32(42, 4);
    put32(46, uint32_t(capturedFrames));
    std::memcpy(header + 50, "data", 4);
    put32(54, dataBytes);
    std::fseek(capture, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, capture);
    std::fflush(capture);
}

// The header is already right after the last block, so closing is enough. The null pointer makes a
// second close or a later WriteCapture do nothing.
void SystemImpl::CloseCapture()
{
    if (capture != nullptr)
    {
        std::fclose(capture);
        capture = nullptr;
    }
}
} // namespace kit_detail

namespace
{
// Kept apart from the list so that a test can set an empty list and get no drivers, instead of
// falling back to the environment. Both are guarded by gFaultLock.
bool gRecordDriversSet = false;
std::vector<RecordDriverForTests> gRecordDrivers;

// The drivers of the tests, else of the environment: "Name=440;Name 2=1000".
std::vector<RecordDriverForTests> RecordDrivers()
{
    {
        std::lock_guard<std::mutex> lock(gFaultLock);
        if (gRecordDriversSet)
            return gRecordDrivers;
    }
    std::vector<RecordDriverForTests> drivers;
    const char* text = std::getenv("QUELT_AUDIO_RECORD_DRIVERS");
    if (text == nullptr)
        return drivers;
    for (const NameValueItem& item : SplitNameValueList(text))
    {
        if (drivers.size() >= 16)
            break;
        RecordDriverForTests d;
        d.name = item.name;
        if (item.hasValue)
        {
            // Text that is no number reads as 0 and fails the range test, so "Name=abc" keeps the
            // default frequency.
            const double f = std::atof(item.value.c_str());
            if (f > 0.0 && f < 24000.0)
                d.sineFrequency = float(f);
        }
        if (!d.name.empty())
            drivers.push_back(d);
    }
    return drivers;
}
} // namespace

void SetRecordDriversForTests(const std::vector<RecordDriverForTests>& drivers)
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gRecordDriversSet = true;
    gRecordDrivers = drivers;
}

void ClearRecordDriversForTests()
{
    std::lock_guard<std::mutex> lock(gFaultLock);
    gRecordDriversSet = false;
    gRecordDrivers.clear();
}

Result System::getRecordNumDrivers(int* count)
{
    KIT_FAULT("System::getRecordNumDrivers");
    if (count == nullptr)
        return ERR_INVALID_PARAM;
    *count = int(RecordDrivers().size());
    return OK;
}

Result System::getRecordDriverInfo(int id, char* name, int nameLength, void* guid)
{
    KIT_FAULT("System::getRecordDriverInfo");
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size() || guid != nullptr)
        return ERR_INVALID_PARAM;
    if (name != nullptr && nameLength > 0)
    {
        // One byte is kept for the terminator: "Mic" into a length of 3 copies 2 bytes and reads
        // "Mi".
        const size_t n = std::min(drivers[size_t(id)].name.size(), size_t(nameLength - 1));
        std::memcpy(name, drivers[size_t(id)].name.data(), n);
        name[n] = 0;
    }
    return OK;
}

Result System::getRecordDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency)
{
    KIT_FAULT("System::getRecordDriverCaps");
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size())
        return ERR_INVALID_PARAM;
    if (caps)
        *caps = drivers[size_t(id)].caps;
    if (minFrequency)
        *minFrequency = drivers[size_t(id)].minFrequency;
    if (maxFrequency)
        *maxFrequency = drivers[size_t(id)].maxFrequency;
    return OK;
}

// Starting on a driver that already records replaces that recording. The sine's settings are
// copied into the slot, so a later change of the driver list does not touch it.
Result System::recordStart(int id, Sound* sound, bool loop)
{
    KIT_FAULT("System::recordStart");
    SystemImpl* s = S(this);
    const std::vector<RecordDriverForTests> drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size() || sound == nullptr)
        return ERR_INVALID_PARAM;
    SoundImpl* snd = Impl(sound);
    // AdvanceRecordings writes straight into the sound's memory and wraps at its frame count, so
    // the sound must be a mono user sound with at least one frame and no stream.
    if (!(snd->mode & MODE_OPENUSER) || snd->channels != 1 || snd->frames == 0 || snd->stream)
        return ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!s->initialized)
        return ERR_UNINITIALIZED;
    // Slots below the id that were never started stay default, with no sound, and are skipped when
    // recordings advance.
    if (s->recordings.size() <= size_t(id))
        s->recordings.resize(size_t(id) + 1);
    SystemImpl::Recording& r = s->recordings[size_t(id)];
    r = SystemImpl::Recording();
    r.sound = snd;
    r.loop = loop;
    r.sineFrequency = drivers[size_t(id)].sineFrequency;
    r.amplitude = drivers[size_t(id)].amplitude;
    return OK;
}

// Stopping a driver that never recorded, or an id past the slots, answers OK.
Result System::recordStop(int id)
{
    KIT_FAULT("System::recordStop");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0)
        return ERR_INVALID_PARAM;
    if (size_t(id) < s->recordings.size())
        s->recordings[size_t(id)] = SystemImpl::Recording();
    return OK;
}

Result System::isRecording(int id, bool* recording)
{
    KIT_FAULT("System::isRecording");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0 || recording == nullptr)
        return ERR_INVALID_PARAM;
    *recording = size_t(id) < s->recordings.size() && s->recordings[size_t(id)].sound != nullptr;
    return OK;
}

// An idle driver reads 0, as does one whose recording has just filled its sound, so isRecording is
// needed to tell these from a fresh start.
Result System::getRecordPosition(int id, unsigned* position)
{
    KIT_FAULT("System::getRecordPosition");
    SystemImpl* s = S(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (id < 0 || position == nullptr)
        return ERR_INVALID_PARAM;
    *position = size_t(id) < s->recordings.size() ? s->recordings[size_t(id)].position : 0u;
    return OK;
}

} // namespace AudioKit
