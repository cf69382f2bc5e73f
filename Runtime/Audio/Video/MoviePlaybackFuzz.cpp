// Feeds arbitrary bytes to the movie reader as an Ogg movie: the first byte
// picks looping; the rest is the movie, loaded into a movie texture and
// played for a bounded number of frames on a clock of its own, so that
// every picture and every audio packet that decodes goes through the
// conversions.
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <cstdint>
#include <vector>

namespace
{
int gMovieFuzzLoaded = 0;

class MovieFuzzClock : public MovieTimeSource
{
public:
    double now = 10.0;
    double GetRealtimeSinceStartup() const override { return now; }
    double GetGameTime() const override { return now; }
    int GetCaptureFrameRate() const override { return 0; }
};
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return gMovieFuzzLoaded;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gMovieFuzzLoaded = 0;
    if (size < 1)
        return 0;
    EnsureObjectModelForTests();
    auto* movie =
        static_cast<MovieTexture*>(Object::Produce(ClassID(MovieTexture), 0, kMemBaseObject, kCreateObjectDefault));
    movie->Reset();
    movie->SetMovieData(data + 1, size - 1);
    MovieFuzzClock clock;
    movie->GetMoviePlayback().SetTimeSource(&clock);
    movie->SetLoop((data[0] & 1) != 0);
    movie->Play();
    if (movie->IsLoaded())
    {
        gMovieFuzzLoaded = 1;
        for (int i = 0; i < 40; ++i)
        {
            clock.now += 0.03;
            movie->Update();
        }
    }
    DestroySingleObject(movie);
    return 0;
}
