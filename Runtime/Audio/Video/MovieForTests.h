/*
 * Builds Ogg movies in memory, decodes their pictures by a second route, and supplies a scripted
 * clock and download for MoviePlayback to read. A test fills in a MovieRecipe, gets the bytes from
 * EncodeMovie, and can hold the player's output against DecodeMoviePictures and MovieReferenceRGB.
 * The same bytes can be handed out piece by piece through ScriptedDownload, which shows up reads
 * made outside its lock. MovieTestClock moves only when its fields are changed, so timing does not
 * depend on the machine.
 */
#pragma once
// Tests: Ogg movies made at test time with the Theora and Vorbis encoders,
// and an independent decode of their pictures through the newer Theora
// decoder interface.

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct MovieRecipe
{
    bool video = true;
    int width = 64, height = 48; // the displayed picture
    // Where the picture lies inside the coded frame. Chroma starts at half the offset, rounded
    // down, so even offsets keep luma and chroma aligned.
    int pictureX = 0, pictureY = 0;
    int frames = 10;
    int fps = 25;
    bool audio = false;
    int channels = 2;
    int rate = 44100;
    double audioSeconds = 0.4;
    std::string duration; // the "DURATION" comment, none when empty
    // The picture's planes at frame f: luma at (x, y), chroma at the 2x2
    // block (cx, cy); coordinates in the displayed picture, top row 0.
    std::function<uint8_t(int f, int x, int y)> luma = [](int f, int x, int y)
    { return uint8_t(40 + ((x * 2 + y * 3) % 120) + f * 4); };
    // This plane varies by column and cr by row, so swapped planes or axes show up. The casts
    // wrap: cb passes 255 from cx = 56 (pictures wider than 112), and cr falls below 0 from cy =
    // 57.
    std::function<uint8_t(int f, int cx, int cy)> cb = [](int, int cx, int) { return uint8_t(90 + cx * 3); };
    std::function<uint8_t(int f, int cx, int cy)> cr = [](int, int, int cy) { return uint8_t(170 - cy * 3); };
    // A second Theora stream and an unknown stream, both to be ignored.
    bool extraStreams = false;
};

// The page is copied at once, because its header and body point into the stream's own storage,
// which the next page reuses.
inline void MovieAppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Writes pages in the order Ogg asks for: the first page of each stream, then the remaining
// headers, then video and audio data interleaved in steps. Packets wait inside their
// ogg_stream_state until a flush or a full page brings them out.
inline std::vector<uint8_t> EncodeMovie(const MovieRecipe& recipe)
{
    std::vector<uint8_t> out;
    ogg_stream_state to{}, vo{}, xo{};
    th_enc_ctx* encoder = nullptr;
    th_info ti;
    th_comment tc;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_packet packet;
    ogg_page page;
    // Theora codes whole 16 x 16 blocks, so the frame is rounded up: 64 stays 64 (79 & ~15), and
    // 50 becomes 64 (65 & ~15).
    const int frameWidth = (recipe.pictureX + recipe.width + 15) & ~15;
    const int frameHeight = (recipe.pictureY + recipe.height + 15) & ~15;
    th_comment_init(&tc);
    if (!recipe.duration.empty())
        th_comment_add_tag(&tc, const_cast<char*>("DURATION"), const_cast<char*>(recipe.duration.c_str()));
    if (recipe.video)
    {
        th_info_init(&ti);
        ti.frame_width = frameWidth;
        ti.frame_height = frameHeight;
        ti.pic_width = recipe.width;
        ti.pic_height = recipe.height;
        ti.pic_x = recipe.pictureX;
        ti.pic_y = recipe.pictureY;
        ti.fps_numerator = recipe.fps;
        ti.fps_denominator = 1;
        ti.aspect_numerator = 1;
        ti.aspect_denominator = 1;
        ti.colorspace = TH_CS_UNSPECIFIED;
        ti.pixel_fmt = TH_PF_420;
        ti.quality = 63;
        encoder = th_encode_alloc(&ti);
        // The serial numbers 101, 202 and 303 must differ, as they tell the streams' pages apart.
        ogg_stream_init(&to, 101);
        // Takes just the first header packet, and the flush gives it a page of its own, as a
        // stream's first page must have. The other headers wait until each stream has opened.
        if (th_encode_flushheader(encoder, &tc, &packet) > 0)
        {
            ogg_stream_packetin(&to, &packet);
            while (ogg_stream_flush(&to, &page) > 0)
                MovieAppendPage(out, page);
        }
    }
    if (recipe.extraStreams)
    {
        // An unknown stream's first page: one packet, not a header of either.
        ogg_stream_init(&xo, 303);
        unsigned char junk[] = {'X', 'J', 'U', 'N', 'K', 0, 1, 2};
        ogg_packet p{};
        p.packet = junk;
        p.bytes = sizeof junk;
        p.b_o_s = 1;
        ogg_stream_packetin(&xo, &p);
        while (ogg_stream_flush(&xo, &page) > 0)
            MovieAppendPage(out, page);
    }
    if (recipe.audio)
    {
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, recipe.channels, recipe.rate, 0.6f);
        vorbis_comment_init(&vc);
        if (!recipe.duration.empty())
            vorbis_comment_add_tag(&vc, "DURATION", recipe.duration.c_str());
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_stream_init(&vo, 202);
        ogg_packet h, hc, hcode;
        vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
        // The identification header goes out alone on the first page; the other two packets are
        // queued for the flush further down.
        ogg_stream_packetin(&vo, &h);
        while (ogg_stream_flush(&vo, &page) > 0)
            MovieAppendPage(out, page);
        ogg_stream_packetin(&vo, &hc);
        ogg_stream_packetin(&vo, &hcode);
    }
    // Runs after the first Vorbis page, since all streams must open before one of them goes on to
    // its second page.
    if (recipe.video)
        while (th_encode_flushheader(encoder, &tc, &packet) > 0)
            ogg_stream_packetin(&to, &packet);
    if (recipe.video)
        while (ogg_stream_flush(&to, &page) > 0)
            MovieAppendPage(out, page);
    // The flush ends the header page, so that audio data starts on a fresh one, as Vorbis
    // requires.
    if (recipe.audio)
        while (ogg_stream_flush(&vo, &page) > 0)
            MovieAppendPage(out, page);

    std::vector<uint8_t> y(size_t(frameWidth) * frameHeight), u(size_t(frameWidth / 2) * (frameHeight / 2)),
        v(size_t(frameWidth / 2) * (frameHeight / 2));
    long audioDone = 0;
    const long audioTotal = recipe.audio ? long(recipe.audioSeconds * recipe.rate) : 0;
    // Without video the loop runs at 25 steps to the second: 0.4 s of audio gives 10.
    const int steps = recipe.video ? recipe.frames : int(std::ceil(recipe.audioSeconds * 25));
    // Turns finished audio blocks into packets and those into pages. Without flush only pages that
    // have filled up are written, and the rest stays queued for a later call.
    auto drainAudio = [&](bool flush)
    {
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet))
                ogg_stream_packetin(&vo, &packet);
        }
        while ((flush ? ogg_stream_flush(&vo, &page) : ogg_stream_pageout(&vo, &page)) > 0)
            MovieAppendPage(out, page);
    };
    for (int f = 0; f < steps || audioDone < audioTotal; ++f)
    {
        if (recipe.audio && audioDone < audioTotal)
        {
            // A step is 1/25 s whatever recipe.fps says: 1764 samples at 44100 Hz. The end is
            // worked out from f instead of being summed up, so rates that 25 does not divide do
            // not drift.
            const long until = std::min(audioTotal, long((f + 1) * double(recipe.rate) / 25.0));
            const long n = until - audioDone;
            if (n > 0)
            {
                float** buffer = vorbis_analysis_buffer(&vd, int(n));
                for (long i = 0; i < n; ++i)
                    for (int c = 0; c < recipe.channels; ++c)
                        buffer[c][i] = float(
                            0.5 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * double(audioDone + i) / recipe.rate));
                vorbis_analysis_wrote(&vd, int(n));
                audioDone = until;
            }
            // Writing 0 samples tells the encoder that the input has ended. It happens once,
            // because audioDone then equals audioTotal and the outer test fails from there on.
            if (audioDone >= audioTotal)
                vorbis_analysis_wrote(&vd, 0);
            drainAudio(false);
        }
        if (recipe.video && f < recipe.frames)
        {
            std::fill(y.begin(), y.end(), uint8_t(16));
            std::fill(u.begin(), u.end(), uint8_t(128));
            std::fill(v.begin(), v.end(), uint8_t(128));
            for (int py = 0; py < recipe.height; ++py)
                for (int px = 0; px < recipe.width; ++px)
                    y[size_t(recipe.pictureY + py) * frameWidth + recipe.pictureX + px] = recipe.luma(f, px, py);
            for (int cy = 0; cy < (recipe.height + 1) / 2; ++cy)
                for (int cx = 0; cx < (recipe.width + 1) / 2; ++cx)
                {
                    // Chroma is half size each way: pictureY 16 and cy 3 give row 11. Odd picture
                    // sizes round up, so the last column or row still gets a chroma sample.
                    const size_t at = size_t(recipe.pictureY / 2 + cy) * (frameWidth / 2) + recipe.pictureX / 2 + cx;
                    u[at] = recipe.cb(f, cx, cy);
                    v[at] = recipe.cr(f, cx, cy);
                }
            th_ycbcr_buffer planes;
            planes[0] = {frameWidth, frameHeight, frameWidth, y.data()};
            planes[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, u.data()};
            planes[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, v.data()};
            th_encode_ycbcr_in(encoder, planes);
            // Marks the final packet as the end of the stream, and turns the page call into a
            // flush so that a part-filled page is written too.
            const bool last = f == recipe.frames - 1;
            while (th_encode_packetout(encoder, last ? 1 : 0, &packet) > 0)
                ogg_stream_packetin(&to, &packet);
            while ((last ? ogg_stream_flush(&to, &page) : ogg_stream_pageout(&to, &page)) > 0)
                MovieAppendPage(out, page);
        }
    }
    if (recipe.audio)
    {
        // The flush comes before the clears, or the last part-filled page would be lost. Block,
        // analysis state and info are then cleared in that order, as each refers to the one after
        // it.
        drainAudio(true);
        ogg_stream_clear(&vo);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    if (recipe.video)
    {
        ogg_stream_clear(&to);
        th_encode_free(encoder);
        th_info_clear(&ti);
    }
    if (recipe.extraStreams)
        ogg_stream_clear(&xo);
    th_comment_clear(&tc);
    return out;
}

// One decoded picture, top row first: the displayed window of each plane.
struct MoviePicture
{
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v; // chroma per 2x2 block, (width+1)/2 wide
    double time = 0.0;
};

// Every picture of the movie's first Theora stream, through th_decode.
inline std::vector<MoviePicture> DecodeMoviePictures(const std::vector<uint8_t>& movie)
{
    std::vector<MoviePicture> pictures;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    ogg_stream_state stream{};
    bool haveStream = false;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!haveStream && ogg_page_bos(&page))
        {
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            ogg_packet p;
            ogg_stream_packetout(&test, &p);
            if (th_decode_headerin(&info, &comment, &setup, &p) > 0)
            {
                // The struct copy passes the stream's buffers on, so test is not cleared on this
                // path; they would be freed twice.
                stream = test;
                haveStream = true;
                continue;
            }
            ogg_stream_clear(&test);
            continue;
        }
        // Once a stream is taken, pages of other streams, a second Theora stream included, are
        // dropped here by serial number.
        if (!haveStream || ogg_page_serialno(&page) != stream.serialno)
            continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet p;
        while (ogg_stream_packetout(&stream, &p) > 0)
        {
            if (decoder == nullptr)
            {
                // The answer is above 0 for a header and 0 for the first picture packet. That
                // packet is still in p, so it falls through and is decoded as soon as the decoder
                // exists.
                if (th_decode_headerin(&info, &comment, &setup, &p) > 0)
                    continue;
                decoder = th_decode_alloc(&info, setup);
            }
            ogg_int64_t granule = 0;
            // A packet that repeats the last picture answers a positive value, so it still adds a
            // picture to the list.
            if (th_decode_packetin(decoder, &p, &granule) < 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            MoviePicture picture;
            picture.width = int(info.pic_width);
            picture.height = int(info.pic_height);
            picture.time = th_granule_time(decoder, granule);
            const int cw = (picture.width + 1) / 2, ch = (picture.height + 1) / 2;
            for (int row = 0; row < picture.height; ++row)
                for (int col = 0; col < picture.width; ++col)
                    picture.y.push_back(
                        planes[0].data[ptrdiff_t(info.pic_y + row) * planes[0].stride + info.pic_x + col]);
            for (int row = 0; row < ch; ++row)
                for (int col = 0; col < cw; ++col)
                {
                    const ptrdiff_t at = ptrdiff_t(info.pic_y / 2 + row) * planes[1].stride + info.pic_x / 2 + col;
                    picture.u.push_back(planes[1].data[at]);
                    picture.v.push_back(planes[2].data[at]);
                }
            pictures.push_back(std::move(picture));
        }
    }
    if (decoder != nullptr)
        th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (haveStream)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return pictures;
}

// BT.601 studio range in floats, rounded: the reference the player's
// integer tables must meet.
inline void MovieReferenceRGB(uint8_t y, uint8_t u, uint8_t v, int rgb[3])
{
    // Studio white, y 235 with u and v at 128, gives 1.164 * 219 = 254.9, rounded to 255; y 16
    // gives 0.
    const double yy = 1.164 * (double(y) - 16.0);
    const double r = yy + 1.596 * (double(v) - 128.0);
    const double g = yy - 0.391 * (double(u) - 128.0) - 0.813 * (double(v) - 128.0);
    const double b = yy + 2.018 * (double(u) - 128.0);
    auto clamp = [](double x) { return int(std::lround(std::fmin(255.0, std::fmax(0.0, x)))); };
    rgb[0] = clamp(r);
    rgb[1] = clamp(g);
    rgb[2] = clamp(b);
}

#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Objects/WWW.h"

#include <memory>
#include <mutex>

// A clock the test moves by hand.
class MovieTestClock : public MovieTimeSource
{
public:
    // The two clocks start 100 seconds apart, so a time read from the wrong one stands out.
    double realTime = 100.0;
    double gameTime = 0.0;
    int captureFrameRate = 0;
    double GetRealtimeSinceStartup() const override { return realTime; }
    double GetGameTime() const override { return gameTime; }
    int GetCaptureFrameRate() const override { return captureFrameRate; }
};

// A download whose bytes and progress the test scripts. Each lock may move
// the bytes to a new buffer, and each unlock scribbles over the buffer it
// handed out: a reader that keeps the pointer past the lock reads garbage.
class ScriptedDownload : public WWW
{
public:
    explicit ScriptedDownload(std::string url = "http://example.invalid/movie.ogv") : m_Url(std::move(url)) {}

    void Arrive(const uint8_t* bytes, size_t count, float progress)
    {
        std::lock_guard<std::recursive_mutex> guard(m_Mutex);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        m_Progress = progress;
    }
    void SetProgress(float progress) { m_Progress = progress; }
    void SetDone(bool done) { m_Done = done; }
    void SetETA(float eta) { m_ETA = eta; }
    void SetPolicy(int policy) { m_Policy = policy; }
    void SetMovesOnLock(bool moves) { m_MovesOnLock = moves; }
    int GetLockDepth() const { return m_Depth; }
    int GetUnlockedReads() const { return m_UnlockedReads; }
    AudioClip* GetAudioClip() const { return m_Clip; }

    void Lock() override
    {
        m_Mutex.lock();
        // Only the outermost lock makes a copy. A nested lock keeps the same buffer, so pointers
        // taken under the outer one stay good.
        if (m_Depth++ == 0 && m_MovesOnLock)
        {
            // Old copies are kept until the object dies, so a late read finds scribbled bytes and
            // not freed memory. Growing m_Handed moves the inner vectors but not their storage.
            m_Handed.push_back(m_Bytes);
            m_Current = m_Handed.size() - 1;
        }
    }
    void Unlock() override
    {
        if (--m_Depth == 0 && m_MovesOnLock)
            std::fill(m_Handed[m_Current].begin(), m_Handed[m_Current].end(), uint8_t(0xEE));
        m_Mutex.unlock();
    }
    const uint8_t* GetData() override
    {
        // Counted, not refused, so that a test can check afterwards that the count is still 0.
        if (m_Depth == 0)
            ++m_UnlockedReads;
        if (m_MovesOnLock && !m_Handed.empty())
            return m_Handed[m_Current].data();
        return m_Bytes.data();
    }
    size_t GetSize() override
    {
        if (m_Depth == 0)
            ++m_UnlockedReads;
        return m_Bytes.size();
    }
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Progress; }
    float GetETA() override { return m_ETA; }
    const char* GetUrl() override { return m_Url.c_str(); }
    void SetAudioClip(AudioClip* clip) override { m_Clip = clip; }
    int GetSecurityPolicy() override { return m_Policy; }

private:
    std::recursive_mutex m_Mutex;
    std::vector<uint8_t> m_Bytes;
    std::vector<std::vector<uint8_t>> m_Handed;
    size_t m_Current = 0;
    std::string m_Url;
    float m_Progress = 0.0f;
    float m_ETA = 0.0f;
    bool m_Done = false;
    bool m_MovesOnLock = false;
    int m_Policy = 1;
    int m_Depth = 0;
    int m_UnlockedReads = 0;
    AudioClip* m_Clip = nullptr;
};

struct ScriptedDownloadReleaser
{
    // The download is reference counted: this drops the test's reference, while a player that
    // called Retain may still hold the object.
    void operator()(ScriptedDownload* download) const { download->Release(); }
};
using ScriptedDownloadPtr = std::unique_ptr<ScriptedDownload, ScriptedDownloadReleaser>;
