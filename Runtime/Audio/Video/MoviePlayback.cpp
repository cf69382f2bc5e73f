/*
 * Plays an Ogg movie from memory or from a growing download: Theora pictures go into a texture's
 * image buffer, Vorbis sound is queued to an audio clip. LoadMovieData finds the streams, reads
 * their headers and sets up the decoders; Update then runs DecodeStep, which decodes ahead and
 * presents a frame when GetMovieTime reaches it. Bytes pass from m_Data into the sync layer, from
 * there as pages into the streams, and as packets into the decoders. While sound plays it sets the
 * clock, otherwise real or game time does. Cleanup keeps the data pointer, so that Rewind can load
 * again.
 */
#include "Runtime/Audio/Video/MoviePlayback.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/WWW.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// Larger pictures are refused before the decoder allocates their planes.
constexpr uint32_t kMovieMaxDimension = 4096;

// Products of the YUV conversion in whole colour steps, from factors in 1/256: 298 for 1.164, 409
// for 1.598, 208 for 0.8125, 100 for 0.39 and 516 for 2.016.
int gMovieYTable[256];
int gMovieRVTable[256];
int gMovieGVTable[256];
int gMovieGUTable[256];
int gMovieBUTable[256];
// Clamps by lookup: 384 zeros, the values 0 to 255, then 384 times 255. gMovieClamp points at the
// middle part, so negative indices are valid. The table sums run from -277 (-19 - 258) to 534 (278
// + 256), inside the -384 to 639 it covers; larger factors would need wider margins.
uint8_t gMovieClampStorage[384 + 256 + 384];
const uint8_t* const gMovieClamp = gMovieClampStorage + 384;
std::once_flag gMovieTablesOnce;

const TimeManager* MovieTimeManager()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)))
        return static_cast<TimeManager*>(object);
    return nullptr;
}

const MovieTimeSource& MovieDefaultTime()
{
    static const MovieTimeSource source;
    return source;
}

// The float of a comment "DURATION", or the duration unchanged.
void MovieReadDuration(const char* value, float& duration)
{
    // Reads a leading number and ignores what follows: "12.5 s" gives 12.5.
    float parsed = 0.0f;
    if (value != nullptr && std::sscanf(value, "%f", &parsed) == 1)
        duration = parsed;
}

// A plane row clamped into the plane: an odd picture at the plane's edge
// reads its last row again instead of past the end.
inline const uint8_t* MoviePlaneRow(const uint8_t* plane, int stride, int rows, int row)
{
    return plane + ptrdiff_t(std::clamp(row, 0, rows - 1)) * stride;
}

// Puts red, green and blue into bits 8 to 31 and leaves the alpha byte 0 for the caller to fill.
// guv is subtracted, as both chroma parts lower green.
inline uint32_t MovieRGB(int y, int rv, int guv, int bu)
{
    return uint32_t(gMovieClamp[y + rv]) << 8 | uint32_t(gMovieClamp[y - guv]) << 16 |
           uint32_t(gMovieClamp[y + bu]) << 24;
}
} // namespace

double MovieTimeSource::GetRealtimeSinceStartup() const
{
    const TimeManager* time = MovieTimeManager();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

double MovieTimeSource::GetGameTime() const
{
    const TimeManager* time = MovieTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int MovieTimeSource::GetCaptureFrameRate() const
{
    const TimeManager* time = MovieTimeManager();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

void MoviePlayback::InitYUVTables()
{
    std::call_once(gMovieTablesOnce,
                   []
                   {
                       for (int i = 0; i < 256; ++i)
                       {
                           // The shift rounds down: 235 gives 65262 >> 8 = 254, 16 gives 0, and 0
                           // gives -19, which the clamp table later turns into black.
                           gMovieYTable[i] = (298 * (i - 16)) >> 8;
                           gMovieRVTable[i] = (409 * (i - 128) + 128) >> 8;
                           gMovieGVTable[i] = (208 * (i - 128) + 128) >> 8;
                           gMovieGUTable[i] = (100 * (i - 128) + 128) >> 8;
                           gMovieBUTable[i] = (516 * (i - 128) + 128) >> 8;
                       }
                       std::memset(gMovieClampStorage, 0, 384);
                       for (int i = 0; i < 256; ++i)
                           gMovieClampStorage[384 + i] = uint8_t(i);
                       std::memset(gMovieClampStorage + 384 + 256, 255, 384);
                   });
}

// Converts the displayed window of planes whose chroma is half size, two rows at a time because
// both share a chroma row. Offsets are in luma pixels and are halved for chroma. The caller must
// provide a spare row of width pixels before image, which an odd height writes into.
void MoviePlayback::ConvertYUVToImage(const Planes& planes, int offsetX, int offsetY, int width, int height,
                                      uint32_t* image)
{
    InitYUVTables();
    if (width <= 0 || height <= 0 || planes.yHeight <= 0 || planes.uvHeight <= 0 || planes.yWidth <= 0 ||
        planes.uvWidth <= 0)
        return;
    // Whole pixel pairs first; an odd last column is written alone.
    const int pairs = width / 2;
    const bool oddColumn = (width & 1) != 0;
    const int lastY = planes.yWidth - 1;
    const int lastUV = planes.uvWidth - 1;
    for (int row = 0; row < height; row += 2)
    {
        const uint8_t* y0 = MoviePlaneRow(planes.y, planes.yStride, planes.yHeight, offsetY + row);
        const uint8_t* y1 = MoviePlaneRow(planes.y, planes.yStride, planes.yHeight, offsetY + row + 1);
        const int chromaRow = offsetY / 2 + row / 2;
        const uint8_t* u = MoviePlaneRow(planes.u, planes.uvStride, planes.uvHeight, chromaRow);
        const uint8_t* v = MoviePlaneRow(planes.v, planes.uvStride, planes.uvHeight, chromaRow);
        // Bottom-up: picture row 0 is the last buffer row; the row after an
        // odd picture's last lands in the spare row before the buffer.
        uint32_t* out0 = image + ptrdiff_t(height - 1 - row) * width;
        // For height 48, picture rows 0 and 1 go to buffer rows 47 and 46. For height 3, the last
        // pass has out0 at the start of the buffer and out1 in the spare row.
        uint32_t* out1 = out0 - width;
        const int x0 = offsetX;
        const int cx0 = offsetX / 2;
        // Tested once per row pair, so that the loops for a picture inside its planes need no
        // check per pixel.
        if (offsetX + width <= planes.yWidth && cx0 + (width + 1) / 2 <= planes.uvWidth)
        {
            for (int p = 0; p < pairs; ++p)
            {
                const int rv = gMovieRVTable[v[cx0 + p]];
                const int guv = gMovieGUTable[u[cx0 + p]] + gMovieGVTable[v[cx0 + p]];
                const int bu = gMovieBUTable[u[cx0 + p]];
                const int x = x0 + 2 * p;
                // The low byte is kept: it is the alpha that InitVideoMemory set.
                out0[2 * p] = (out0[2 * p] & 0xFFu) | MovieRGB(gMovieYTable[y0[x]], rv, guv, bu);
                out0[2 * p + 1] = (out0[2 * p + 1] & 0xFFu) | MovieRGB(gMovieYTable[y0[x + 1]], rv, guv, bu);
                out1[2 * p] = (out1[2 * p] & 0xFFu) | MovieRGB(gMovieYTable[y1[x]], rv, guv, bu);
                out1[2 * p + 1] = (out1[2 * p + 1] & 0xFFu) | MovieRGB(gMovieYTable[y1[x + 1]], rv, guv, bu);
            }
            if (oddColumn)
            {
                const int c = cx0 + pairs;
                const int rv = gMovieRVTable[v[c]];
                const int guv = gMovieGUTable[u[c]] + gMovieGVTable[v[c]];
                const int bu = gMovieBUTable[u[c]];
                const int x = x0 + 2 * pairs;
                out0[2 * pairs] = (out0[2 * pairs] & 0xFFu) | MovieRGB(gMovieYTable[y0[x]], rv, guv, bu);
                out1[2 * pairs] = (out1[2 * pairs] & 0xFFu) | MovieRGB(gMovieYTable[y1[x]], rv, guv, bu);
            }
            continue;
        }
        // A picture reaching past its planes (a damaged header): every
        // column clamped into the plane.
        for (int col = 0; col < width; ++col)
        {
            const int c = std::min(cx0 + col / 2, lastUV);
            const int x = std::min(x0 + col, lastY);
            const int rv = gMovieRVTable[v[c]];
            const int guv = gMovieGUTable[u[c]] + gMovieGVTable[v[c]];
            const int bu = gMovieBUTable[u[c]];
            out0[col] = (out0[col] & 0xFFu) | MovieRGB(gMovieYTable[y0[x]], rv, guv, bu);
            out1[col] = (out1[col] & 0xFFu) | MovieRGB(gMovieYTable[y1[x]], rv, guv, bu);
        }
    }
}

MoviePlayback::MoviePlayback()
{
    InitYUVTables();
    m_AudioBuffer = static_cast<int16_t*>(QUELT_MALLOC_ALIGNED(kMemAudioData, kAudioBufferBytes, 16));
    ogg_sync_init(&m_OggSync);
    std::memset(&m_TheoraStream, 0, sizeof m_TheoraStream);
    std::memset(&m_VorbisStream, 0, sizeof m_VorbisStream);
    std::memset(&m_TheoraInfo, 0, sizeof m_TheoraInfo);
    std::memset(&m_TheoraComment, 0, sizeof m_TheoraComment);
    std::memset(&m_TheoraState, 0, sizeof m_TheoraState);
    std::memset(&m_VorbisInfo, 0, sizeof m_VorbisInfo);
    std::memset(&m_VorbisComment, 0, sizeof m_VorbisComment);
    std::memset(&m_VorbisState, 0, sizeof m_VorbisState);
    std::memset(&m_VorbisBlock, 0, sizeof m_VorbisBlock);
}

MoviePlayback::~MoviePlayback()
{
    Cleanup();
    AudioClip* clip = GetMovieAudioClip();
    // The clip holds a pointer to its movie. It is cleared only if it still leads here, as another
    // movie may have taken the clip over.
    if (clip != nullptr && clip->IsLegacy() && clip->GetLegacyData()->movie == this)
        clip->InitMoviePlayback(nullptr);
    QUELT_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_OggSync);
    if (m_Download != nullptr)
        m_Download->Release();
    m_AudioChannel.Release();
}

void MoviePlayback::SetMovieAudioClip(AudioClip* clip)
{
    // Keeps the id, so that the clip is looked up afresh at each use and no pointer is left to
    // dangle.
    m_AudioClipID = clip != nullptr ? clip->GetInstanceID() : 0;
}

AudioClip* MoviePlayback::GetMovieAudioClip() const
{
    return m_AudioClipID != 0 ? dynamic_cast<AudioClip*>(Object::IDToPointer(m_AudioClipID)) : nullptr;
}

void MoviePlayback::SetTimeSource(const MovieTimeSource* source)
{
    // The source is borrowed and must outlive its use here; null goes back to the time manager's
    // clock.
    m_Time = source;
}

// Frees what the flags say was set up, so it also serves a load that failed half way, and a second
// call frees nothing. m_Data, m_DataSize and the sync layer are left alone, and Rewind relies on
// the first two.
void MoviePlayback::Cleanup()
{
    if (m_Initialized)
    {
        if (m_AudioDecoding)
        {
            // The block goes before the decoder state, and both go before the info they refer to.
            vorbis_block_clear(&m_VorbisBlock);
            vorbis_dsp_clear(&m_VorbisState);
        }
        if (m_VorbisStreamFound)
            ogg_stream_clear(&m_VorbisStream);
        if (m_VideoDecoding)
            theora_clear(&m_TheoraState);
        if (m_TheoraStreamFound)
            ogg_stream_clear(&m_TheoraStream);
        theora_comment_clear(&m_TheoraComment);
        theora_info_clear(&m_TheoraInfo);
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
    }
    m_Initialized = false;
    m_VorbisStreamFound = false;
    m_TheoraStreamFound = false;
    m_AudioDecoding = false;
    m_VideoDecoding = false;
}

// Copies the next piece of the movie into the sync layer and answers its size, or 0 when the bytes
// have run out or no buffer was given. Because of the copy, m_Data has to be valid only during the
// call.
int MoviePlayback::FeedData()
{
    if (m_Data == nullptr || m_ReadPosition >= m_DataSize)
        return 0;
    const int count = int(std::min<size_t>(kFeedBytes, m_DataSize - m_ReadPosition));
    char* buffer = ogg_sync_buffer(&m_OggSync, count);
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_OggSync, count);
    m_ReadPosition += size_t(count);
    return count;
}

void MoviePlayback::QueuePage(ogg_page& page)
{
    // The page is offered to both streams; ogg_stream_pagein refuses one with a foreign serial
    // number, so it ends up in the stream it belongs to or in neither.
    if (m_TheoraStreamFound)
        ogg_stream_pagein(&m_TheoraStream, &page);
    if (m_VorbisStreamFound)
        ogg_stream_pagein(&m_VorbisStream, &page);
}

// The opening pages of all streams stand at the front of an Ogg file, so the search ends at the
// first page that is not one. That page may already hold headers the decoders need, so it is
// queued before returning.
bool MoviePlayback::FindStreams()
{
    for (;;)
    {
        ogg_page page;
        if (ogg_sync_pageout(&m_OggSync, &page) <= 0)
        {
            if (FeedData() == 0)
                return false;
            continue;
        }
        if (!ogg_page_bos(&page))
        {
            QueuePage(page);
            return true;
        }
        ogg_stream_state test;
        ogg_stream_init(&test, ogg_page_serialno(&page));
        ogg_stream_pagein(&test, &page);
        ogg_packet packet;
        if (ogg_stream_packetout(&test, &packet) != 1)
        {
            ogg_stream_clear(&test);
            return false;
        }
        // A negative answer means the packet is no Theora header, and Vorbis gets its try. A
        // further stream of a kind already found matches neither test and is dropped.
        if (!m_TheoraStreamFound && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
        {
            // The copy hands the stream's buffers over, so test must not be cleared on this path.
            std::memcpy(&m_TheoraStream, &test, sizeof test);
            m_TheoraStreamFound = true;
            m_TheoraHeaders = 1;
        }
        else if (!m_VorbisStreamFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
        {
            std::memcpy(&m_VorbisStream, &test, sizeof test);
            m_VorbisStreamFound = true;
            m_VorbisHeaders = 1;
        }
        else
            ogg_stream_clear(&test);
    }
}

// Each codec has three header packets, and FindStreams has taken the first. Packets are drawn from
// the pages already queued, and another page is fetched only when a stream runs dry.
bool MoviePlayback::ReadHeaders()
{
    while ((m_TheoraStreamFound && m_TheoraHeaders < 3) || (m_VorbisStreamFound && m_VorbisHeaders < 3))
    {
        ogg_packet packet;
        int got = 0;
        while (m_TheoraStreamFound && m_TheoraHeaders < 3 && (got = ogg_stream_packetout(&m_TheoraStream, &packet)))
        {
            // Below 0 means a gap in the stream, so a header may be missing.
            if (got < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                printf_console("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++m_TheoraHeaders;
        }
        while (m_VorbisStreamFound && m_VorbisHeaders < 3 && (got = ogg_stream_packetout(&m_VorbisStream, &packet)))
        {
            if (got < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++m_VorbisHeaders;
        }
        // Asked again before fetching, so that a short movie whose bytes are all used does not run
        // into the end-of-file error although its headers are complete.
        if (!((m_TheoraStreamFound && m_TheoraHeaders < 3) || (m_VorbisStreamFound && m_VorbisHeaders < 3)))
            break;
        ogg_page page;
        if (ogg_sync_pageout(&m_OggSync, &page) > 0)
            QueuePage(page);
        else if (FeedData() == 0)
        {
            ErrorString("End of file while searching for codec headers.");
            return false;
        }
    }
    return true;
}

// An m_AudioPosition of -1 says that no sample position is known yet; GetMovieTime counts it as 0.
// With m_TimeBaseSet cleared, DecodeStep sets the start time anew once something is ready.
void MoviePlayback::ResetDecoding()
{
    m_TimeBaseSet = false;
    m_FrameReady = false;
    m_AudioFull = false;
    m_EndOfData = false;
    m_AudioFill = 0;
    m_AudioPosition = -1;
    m_FrameTime = 0.0;
    m_AudioDecodeStamp = 0.0;
    m_LastTime = 0.0;
}

// Keeps the pointer without copying the bytes, so they must stay valid for later FeedData calls;
// with a download, Update takes the pointer anew each time. A failure in the headers or the
// decoder set-up ends in Cleanup and leaves nothing loaded.
bool MoviePlayback::LoadMovieData(const uint8_t* data, size_t size)
{
    Cleanup();
    if (data == nullptr)
    {
        ErrorString("LoadMoveData got NULL!");
        return false;
    }
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    // Set as soon as the infos and comments are initialised, so that the failures below can free
    // them through Cleanup.
    m_Initialized = true;
    m_Data = data;
    m_DataSize = size;
    m_ReadPosition = 0;
    m_TheoraHeaders = 0;
    m_VorbisHeaders = 0;
    // Bytes of an earlier load (or a failed one) must not reach this one.
    ogg_sync_reset(&m_OggSync);

    if (!FindStreams() || !ReadHeaders())
    {
        Cleanup();
        return false;
    }
    if (m_TheoraStreamFound)
    {
        if (m_TheoraInfo.width == 0 || m_TheoraInfo.height == 0 || m_TheoraInfo.width > kMovieMaxDimension ||
            m_TheoraInfo.height > kMovieMaxDimension)
        {
            ErrorString(Format("Movie frame size %ux%u is not supported", unsigned(m_TheoraInfo.width),
                               unsigned(m_TheoraInfo.height))
                            .c_str());
            Cleanup();
            return false;
        }
        if (theora_decode_init(&m_TheoraState, &m_TheoraInfo) != 0)
        {
            Cleanup();
            return false;
        }
        m_VideoDecoding = true;
        MovieReadDuration(theora_comment_query(&m_TheoraComment, const_cast<char*>("DURATION"), 0), m_Duration);
    }
    else
    {
        // Trying a foreign packet as a header may have left traces. This gives an empty info and
        // comment that Cleanup can still clear.
        theora_info_clear(&m_TheoraInfo);
        theora_comment_clear(&m_TheoraComment);
        theora_info_init(&m_TheoraInfo);
        theora_comment_init(&m_TheoraComment);
    }
    if (m_VorbisStreamFound)
    {
        if (vorbis_synthesis_init(&m_VorbisState, &m_VorbisInfo) != 0)
        {
            Cleanup();
            return false;
        }
        vorbis_block_init(&m_VorbisState, &m_VorbisBlock);
        m_AudioDecoding = true;
        // Read after the Theora comment, so when both streams carry a duration this one wins.
        MovieReadDuration(vorbis_comment_query(&m_VorbisComment, "DURATION", 0), m_Duration);
    }
    else
    {
        vorbis_info_clear(&m_VorbisInfo);
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_init(&m_VorbisInfo);
        vorbis_comment_init(&m_VorbisComment);
    }
    ResetDecoding();
    AudioClip* clip = GetMovieAudioClip();
    // The clip is tied to the movie again only while its channel plays, and then the clip decides
    // the result.
    if (clip != nullptr && AudioChannelPlays())
    {
        clip->InitMoviePlayback(this);
        return clip->ReadyToPlay();
    }
    return true;
}

bool MoviePlayback::LoadMovieFromWWW(WWW* download)
{
    if (download != m_Download)
    {
        // The new download is retained before the old one is released. Loading the same one again
        // leaves its count alone, so the movie holds one reference at a time.
        if (download != nullptr)
            download->Retain();
        if (m_Download != nullptr)
            m_Download->Release();
        m_Download = download;
    }
    if (download == nullptr)
        return false;
    // Held over the whole load, because the headers are parsed straight from the pointer GetData
    // returned. Too few bytes just answers false, and the call can be repeated when more have
    // arrived.
    download->Lock();
    bool loaded = false;
    if (download->GetSize() >= kMinDownloadBytes)
        loaded = LoadMovieData(download->GetData(), download->GetSize());
    download->Unlock();
    return loaded;
}

bool MoviePlayback::AudioChannelPlays() const
{
    SoundChannelInstance* channel = m_AudioChannel.Get();
    bool playing = false;
    return channel != nullptr && channel->isPlaying(&playing) == 0 && playing;
}

int MoviePlayback::GetMovieWidth() const
{
    return m_VideoDecoding ? int(m_TheoraInfo.frame_width) : 0;
}

int MoviePlayback::GetMovieHeight() const
{
    return m_VideoDecoding ? int(m_TheoraInfo.frame_height) : 0;
}

int MoviePlayback::GetMovieAudioRate() const
{
    return m_AudioDecoding ? int(m_VorbisInfo.rate) : 0;
}

int MoviePlayback::GetMovieAudioChannelCount() const
{
    return m_AudioDecoding ? m_VorbisInfo.channels : 0;
}

int MoviePlayback::GetMovieBitrate() const
{
    int64_t bitrate = 0;
    // A target of 0 means that the stream states none, and 500000 is used. With a nominal Vorbis
    // rate of 128000 the sum is 628000. Adding in 64 bits lets the result be capped instead of
    // wrapping.
    if (m_VideoDecoding)
        bitrate += m_TheoraInfo.target_bitrate != 0 ? m_TheoraInfo.target_bitrate : 500000;
    if (m_AudioDecoding)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += m_VorbisInfo.bitrate_nominal;
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += m_VorbisInfo.bitrate_upper;
    }
    return int(std::min<int64_t>(bitrate, 0x7FFFFFFF));
}

double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    const MovieTimeSource& time = m_Time != nullptr ? *m_Time : MovieDefaultTime();
    double result;
    if (m_AudioDecoding && audioPlaying)
    {
        if (!m_TimeBaseSet)
            result = 0.0;
        else
        {
            const double rate = double(m_VorbisInfo.rate);
            const double channels = double(m_VorbisInfo.channels);
            // The last decoded sample's position, plus the real time since it was decoded, minus
            // the playing time of 65536 bytes of 16-bit samples: 0.37 s for stereo at 44100 Hz
            // (65536 / 176400).
            result = (time.GetRealtimeSinceStartup() - m_StartTime - m_AudioDecodeStamp) +
                     std::max(0.0, double(m_AudioPosition) / rate) - 65536.0 / (channels * rate * 2.0);
        }
    }
    else
    {
        // While frames are captured game time counts, so the movie keeps step with them however
        // long each one takes to make.
        const double now = time.GetCaptureFrameRate() > 0 ? time.GetGameTime() : time.GetRealtimeSinceStartup();
        double elapsed = now - m_StartTime;
        // Limits one call to an advance of 0.1 s by moving the start time. After a stall from 1.0
        // to 3.0 the start moves 1.9 later and the result is 1.1; a clock that fell back to 0.5
        // moves the start 0.6 earlier and also gives 1.1.
        if (elapsed > m_LastTime + 0.1 || elapsed < m_LastTime)
        {
            m_StartTime += elapsed - m_LastTime - 0.1;
            elapsed = m_LastTime + 0.1;
        }
        result = elapsed;
    }
    // Stored for the audio clock as well, so that when the sound stops the other clock goes on
    // from the same position.
    m_LastTime = result;
    return result;
}

// Repeats its stages until a frame is presented (true) or there is nothing more to do for now
// (false). It works ahead by at most one picture and one audio buffer. The bytes at m_Data must
// stay valid throughout, which Update ensures with the download's lock.
bool MoviePlayback::DecodeStep()
{
    const MovieTimeSource& time = m_Time != nullptr ? *m_Time : MovieDefaultTime();
    // At least 1, as a movie without sound has 0 channels and frameBytes is used as a divisor.
    const int channels = std::max(1, m_VorbisInfo.channels);
    const int frameBytes = 2 * channels;
    for (;;)
    {
        bool progressed = false;
        const bool audioPlaying = m_AudioDecoding && AudioChannelPlays();

        // 1. Audio into the buffer.
        while (audioPlaying && !m_AudioFull)
        {
            float** pcm = nullptr;
            const int available = vorbis_synthesis_pcmout(&m_VorbisState, &pcm);
            if (available > 0)
            {
                // Counts whole frames across all channels: an empty 16384-byte buffer has room for
                // 4096 stereo frames. With 6 channels 1365 fit, and the 4 bytes left over count as
                // full.
                const int room = (kAudioBufferBytes - m_AudioFill) / frameBytes;
                const int count = std::min(available, room);
                int16_t* out = m_AudioBuffer + m_AudioFill / 2;
                for (int i = 0; i < count; ++i)
                    for (int c = 0; c < channels; ++c)
                    {
                        // Rounds to the nearest step. Decoded sound can go beyond 1.0, so 1.2
                        // (39320) is cut to 32767 instead of wrapping to a negative sample.
                        const int value = int(std::floor(pcm[c][i] * 32767.0f + 0.5f));
                        *out++ = int16_t(std::clamp(value, -32768, 32767));
                    }
                // Samples not taken here come back at the next vorbis_synthesis_pcmout.
                vorbis_synthesis_read(&m_VorbisState, count);
                m_AudioFill += count * frameBytes;
                // Full once no whole frame fits (exactly 16384 bytes for one,
                // two or four channels).
                m_AudioFull = kAudioBufferBytes - m_AudioFill < frameBytes;
                // granulepos belongs to the last sample decoded, so those not yet taken are
                // subtracted: 10000 with 1024 available and 1000 taken gives 9976. While it is
                // unknown the samples are counted on.
                if (m_VorbisState.granulepos >= 0)
                    m_AudioPosition = m_VorbisState.granulepos + count - available;
                else
                    m_AudioPosition += count;
                m_AudioDecodeStamp = time.GetRealtimeSinceStartup() - m_StartTime;
                progressed = progressed || count > 0;
                if (count == 0)
                    break;
            }
            else
            {
                ogg_packet packet;
                if (ogg_stream_packetout(&m_VorbisStream, &packet) <= 0)
                    break;
                if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                    vorbis_synthesis_blockin(&m_VorbisState, &m_VorbisBlock);
                progressed = true;
            }
        }

        // 2. Video: decode up to the next frame that is not late.
        while (m_VideoDecoding && !m_FrameReady)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&m_TheoraStream, &packet) <= 0)
                break;
            progressed = true;
            if (theora_decode_packetin(&m_TheoraState, &packet) == 0)
            {
                m_FrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
                // Late frames are decoded too, since later ones build on them, but they are not
                // presented. At time 0.50 the frames at 0.44 and 0.48 are passed over and the one
                // at 0.52 is held.
                if (m_FrameTime >= GetMovieTime(audioPlaying))
                    m_FrameReady = true;
            }
        }

        // 3. End of the movie: once every byte was fed and every page taken
        // (the header search leaves pages behind in the sync layer, all of
        // a short movie's).
        const bool allFed = m_ReadPosition >= m_DataSize;
        if (!m_FrameReady && !(m_AudioFull && audioPlaying) && allFed)
        {
            ogg_page page;
            bool queued = false;
            while (ogg_sync_pageout(&m_OggSync, &page) > 0)
            {
                QueuePage(page);
                queued = true;
            }
            // Goes round again so that the decoders use the pages just queued; the end is declared
            // on a pass that finds none left.
            if (queued)
                continue;
            m_EndOfData = true;
            return false;
        }

        // 4. Feed more pages.
        if ((m_VideoDecoding && !m_FrameReady) || (audioPlaying && !m_AudioFull))
        {
            if (FeedData() > 0)
                progressed = true;
            ogg_page page;
            while (ogg_sync_pageout(&m_OggSync, &page) > 0)
                QueuePage(page);
            // A download may have grown since an earlier call reached the end of its bytes.
            m_EndOfData = false;
        }

        // 5. Present.
        if (m_TimeBaseSet)
        {
            AudioClip* clip = m_AudioFull && audioPlaying ? GetMovieAudioClip() : nullptr;
            // When the clip refuses, the buffer stays full and the same samples are offered again
            // later.
            if (clip != nullptr && clip->QueueAudioData(m_AudioBuffer, unsigned(m_AudioFill)))
            {
                m_AudioFill = 0;
                m_AudioFull = false;
                progressed = true;
            }
            // A frame ahead of its time stays ready across calls, until one finds it due.
            if (m_FrameReady && GetMovieTime(audioPlaying) >= m_FrameTime)
            {
                uint32_t* image = m_Texture != nullptr ? m_Texture->GetImageBuffer() : nullptr;
                // Only into a buffer of the movie's size.
                if (image != nullptr && m_Texture->GetDataWidth() == GetMovieWidth() &&
                    m_Texture->GetDataHeight() == GetMovieHeight())
                {
                    yuv_buffer yuv;
                    if (theora_decode_YUVout(&m_TheoraState, &yuv) == 0)
                    {
                        Planes planes{yuv.y,       yuv.u,        yuv.v,        yuv.y_stride, yuv.uv_stride,
                                      yuv.y_width, yuv.y_height, yuv.uv_width, yuv.uv_height};
                        ConvertYUVToImage(planes, int(m_TheoraInfo.offset_x), int(m_TheoraInfo.offset_y),
                                          GetMovieWidth(), GetMovieHeight(), image);
                    }
                }
                // The frame is used up even when no matching buffer took it, so that decoding
                // keeps pace with the clock.
                m_FrameReady = false;
                return true;
            }
        }

        // 6. The time base.
        const bool audioNeedsNothing = m_AudioFull || !m_AudioDecoding || !audioPlaying;
        if (m_TimeBaseSet)
        {
            if (audioNeedsNothing && (m_FrameReady || !m_VideoDecoding))
                return false;
        }
        else if (((m_FrameReady || !m_VideoDecoding) && audioNeedsNothing) || m_ReadPosition >= m_DataSize)
        {
            // The clock starts once picture and sound are ready or the bytes have run out, so the
            // time spent decoding up to there is not counted. The extra pass this allows can
            // present the first frame in the same call.
            m_TimeBaseSet = true;
            m_StartTime = time.GetRealtimeSinceStartup();
            progressed = true;
        }
        // Nothing moved (the clip refuses audio and no bytes are left):
        // try again next frame rather than spin.
        if (!progressed)
            return false;
    }
}

bool MoviePlayback::Update()
{
    if (!IsLoaded() || !m_IsPlaying)
        return false;
    bool produced = false;
    bool finished = false;
    if (m_Download != nullptr)
    {
        // The download may move its buffer while it grows: the pointer is
        // taken and every byte fed while its lock is held.
        m_Download->Lock();
        m_Data = m_Download->GetData();
        m_DataSize = m_Download->GetSize();
        produced = DecodeStep();
        // Running out of bytes ends the movie only if the download is done; until then a later
        // call goes on with what has arrived.
        finished = m_EndOfData && m_Download->IsDone();
        m_Download->Unlock();
    }
    else
    {
        produced = DecodeStep();
        finished = m_EndOfData;
    }
    produced = produced && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    if (finished)
    {
        // m_IsPlaying stays true, so the next Update plays on from the start.
        if (m_Loop)
            Rewind();
        else
        {
            m_IsPlaying = false;
            if (SoundChannelInstance* channel = m_AudioChannel.Get())
            {
                // Paused and kept, not released, so that Play can resume the same channel.
                channel->SetPaused(true);
                channel->UpdatePauseState();
            }
            if (AudioClip* clip = GetMovieAudioClip(); clip != nullptr && clip->IsLegacy())
                clip->ClearQueue();
        }
    }
    return produced;
}

void MoviePlayback::Play()
{
    m_IsPlaying = true;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
    {
        channel->SetPaused(false);
        channel->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
    {
        channel->SetPaused(true);
        channel->UpdatePauseState();
    }
}

// The channel is stopped and released before Rewind, whose load asks AudioChannelPlays whether to
// tie the clip to this movie again. Afterwards the movie stands at its start, ready for Play.
void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
        channel->Stop();
    m_AudioChannel.Release();
    if (AudioClip* clip = GetMovieAudioClip(); clip != nullptr && clip->IsLegacy())
        clip->ClearQueue();
    Rewind();
}

void MoviePlayback::Rewind()
{
    Cleanup();
    // LoadMovieData resets the sync layer too, but returns before that when the data is null.
    ogg_sync_reset(&m_OggSync);
    if (m_Download != nullptr)
    {
        // Pointer and size are taken anew under the lock, as the download may have moved or grown
        // since the last load.
        m_Download->Lock();
        LoadMovieData(m_Download->GetData(), m_Download->GetSize());
        m_Download->Unlock();
    }
    else
        LoadMovieData(m_Data, m_DataSize);
    const MovieTimeSource& time = m_Time != nullptr ? *m_Time : MovieDefaultTime();
    // A provisional start that GetMovieTime uses until DecodeStep sets the time base.
    m_StartTime = time.GetGameTime();
}

void MoviePlayback::SetLoop(bool loop)
{
    // Remembered as well as passed on, so that SetAudioChannel can give it to a channel that comes
    // later.
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
        channel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_AudioChannel = channel;
    if (SoundChannelInstance* instance = m_AudioChannel.Get())
        instance->SetLoop(m_Loop);
}
