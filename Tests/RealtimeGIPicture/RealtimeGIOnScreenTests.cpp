// One described game (Game/Game.json here) played in a window on a private
// Xvfb, drawn by Mesa through the core profile, with its realtime GI and
// again without it: a room of a white floor, a red wall and a white panel
// before the wall, each the one renderer of a GI system of its own atlas,
// and a white ball between two light probes of a 2 x 2 x 2 lattice, the
// one red, the other blue, all lit by one directional light and no ambient.
// The script gives the three their realtime UVs and makes the panel
// emissive through DynamicGI.
// The references are worked out here. The solver's formula (our GI stand-in,
// docs/GI.md): a system's texels are (its radiance plus the light on its
// surface) times the albedo the meta pass keeps (8-bit, at most 0.97) plus
// its emission, RGBM-encoded in range 5; a probe's constant terms are (its
// own plus the light at it) times the albedo of the systems weighted by
// where they lie (1 / (1 + d^2) in front of a system's surface, nothing
// behind it), plus their emission weighted alike. The lit shader's: the
// albedo times (the light's colour times N.L, plus the realtime lightmap
// decoded as the engine's gamma-space values say, 5 alpha^(1/2.2) rgb, the
// solver's value again, plus
// the probes blended at the ball, here half of each of the two). Without
// GI the room is the albedo times N.L alone. Each capture must match its
// reference within 3 of 255 on all but 1% of the pixels, the ball's inner
// pixels on their own too, and the two references must differ on most pixels.
// Captures are kept beside the references.
// Game/AtlasRoom.json is a room of four systems packed edge to edge in one
// atlas: a floor between a red wall on the left and a blue one on the
// right, an emissive panel at the far end and the probe-lit ball, played
// on every device in gamma and in linear colour space (the model's colours
// made linear and its picture stored as sRGB there). Besides the share
// above, every inner pixel along a system's outline, where its UVs reach
// its edges in the atlas, must be within 8 of 255 of the model, which
// samples each system alone, and the floor's mean within 10% of the
// model's. The Direct3D devices play under the Vulkan validation layer and
// may report nothing.
// A second game (TerrainGame/Game.json) looks straight down on two flat
// terrains of one solid splat layer side by side, the left one the one
// terrain of a GI system: the left half must take the splat pass's realtime
// lightmap on top of the sun, the right half the sun alone.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace realtime_gi_on_screen
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 3;
// Along the systems' edges in the atlas: a system sampled with its
// neighbour's texels is off by much more.
constexpr int kBorderTolerance = 8;
constexpr double kAllowedShare = 0.01;
constexpr double kPi = 3.14159265358979323846;

struct Vec
{
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
Vec operator*(Vec a, Vec b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}
Vec Forward(double xDegrees, double yDegrees)
{
    const double x = Radians(xDegrees), y = Radians(yDegrees);
    return {std::cos(x) * std::sin(y), -std::sin(x), std::cos(x) * std::cos(y)};
}
double SrgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
Vec SrgbToLinear(Vec c)
{
    return {SrgbToLinear(c.x), SrgbToLinear(c.y), SrgbToLinear(c.z)};
}
double Channel(Vec v, int c)
{
    return c == 0 ? v.x : c == 1 ? v.y : v.z;
}
Vec FromChannels(const std::array<double, 3>& c)
{
    return {c[0], c[1], c[2]};
}

constexpr int kNothing = 0;

struct Hit
{
    double t = std::numeric_limits<double>::infinity();
    int object = kNothing;
    Vec normal;
};

// The sun's colour is white; the rooms' ambient black.
struct Room
{
    const char* game;
    Vec camera;
    double cameraTilt;
    Vec toSun;
    double sun;
    // The systems in the description's order, each the one renderer of its
    // system, object 1, 2, ... of the picture; the emission is the one the
    // script gives (only once it did).
    struct System
    {
        Vec point, normal, albedo, radiance, emission;
    };
    std::vector<System> systems;
    // What a ray meets first among the systems' renderers (object 1 on):
    // the object and the hit's distance, or kNothing.
    std::function<Hit(Vec origin, Vec direction)> traceSystems;
};

const Vec kEmission{0.05, 0.2, 0.1};
const Vec kBallCentre{0, 0.5, -1};
constexpr double kBallRadius = 0.5;
// The probes the ball lies between (lattice indices 0 and 1) and their
// constant terms.
const Vec kProbes[2] = {{-1.5, 0.5, -1}, {1.5, 0.5, -1}};
const Vec kProbeTerms[2] = {{0.6, 0.1, 0.1}, {0.1, 0.2, 0.7}};

// A plane's hit: its normal points to where it is seen from.
void HitPlane(Hit& hit, int object, Vec origin, Vec direction, Vec normal, double offset,
              const std::function<bool(Vec)>& inside)
{
    const double facing = Dot(direction, normal);
    if (std::fabs(facing) < 1e-12)
        return;
    const double t = (offset - Dot(origin, normal)) / facing;
    if (t > 0.3 && t < hit.t && inside(origin + direction * t))
        hit = {t, object, normal};
}

// Game/Game.json: a white floor, a red wall behind it and a white panel
// before the wall, each system in an atlas of its own.
Room BackWallRoom()
{
    Room room;
    room.game = QUELT_REALTIME_GI_GAME;
    room.camera = {0, 2.5, -5};
    room.cameraTilt = 15.0;
    room.toSun = Forward(50, 30) * -1.0;
    room.sun = 0.3;
    const Vec white{0.8, 0.8, 0.8};
    room.systems = {{{0, 0, 0}, {0, 1, 0}, white, {0.02, 0.02, 0.02}, {}},
                    {{0, 2, 3}, {0, 0, -1}, {1, 0, 0}, {0.05, 0.05, 0.05}, {}},
                    {{-2, 2, 2.9}, {0, 0, -1}, white, {0, 0, 0}, SrgbToLinear(kEmission)}};
    room.traceSystems = [](Vec origin, Vec direction)
    {
        Hit hit;
        HitPlane(hit, 1, origin, direction, {0, 1, 0}, 0.0,
                 [](Vec p) { return std::fabs(p.x) <= 5.0 && std::fabs(p.z) <= 5.0; });
        HitPlane(hit, 2, origin, direction, {0, 0, -1}, -3.0,
                 [](Vec p) { return std::fabs(p.x) <= 4.0 && p.y >= 0.0 && p.y <= 4.0; });
        HitPlane(hit, 3, origin, direction, {0, 0, -1}, -2.9,
                 [](Vec p) { return p.x >= -2.75 && p.x <= -1.25 && p.y >= 1.5 && p.y <= 2.5; });
        return hit;
    };
    return room;
}

// Game/AtlasRoom.json: a white floor between a red wall on the left and a
// blue one on the right, a white panel at the far end, their four systems
// side by side in one atlas, each touching two others and the atlas's
// edges.
Room SharedAtlasRoom()
{
    Room room;
    room.game = QUELT_REALTIME_GI_ATLAS_GAME;
    room.camera = {0, 2.5, -5};
    room.cameraTilt = 15.0;
    room.toSun = Forward(50, -30) * -1.0;
    room.sun = 0.5;
    const Vec white{0.8, 0.8, 0.8};
    room.systems = {{{0, 0, 0}, {0, 1, 0}, white, {0.02, 0.02, 0.02}, {}},
                    {{-3, 2, 0}, {1, 0, 0}, {1, 0, 0}, {0.2, 0.2, 0.2}, {}},
                    {{3, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {0.2, 0.2, 0.2}, {}},
                    {{0, 2, 3}, {0, 0, -1}, white, {0, 0, 0}, SrgbToLinear(kEmission)}};
    room.traceSystems = [](Vec origin, Vec direction)
    {
        Hit hit;
        HitPlane(hit, 1, origin, direction, {0, 1, 0}, 0.0,
                 [](Vec p) { return std::fabs(p.x) <= 5.0 && std::fabs(p.z) <= 5.0; });
        const auto wall = [](Vec p) { return std::fabs(p.z) <= 5.0 && p.y >= 0.0 && p.y <= 4.0; };
        HitPlane(hit, 2, origin, direction, {1, 0, 0}, -3.0, wall);
        HitPlane(hit, 3, origin, direction, {-1, 0, 0}, -3.0, wall);
        HitPlane(hit, 4, origin, direction, {0, 0, -1}, -3.0,
                 [](Vec p) { return std::fabs(p.x) <= 1.0 && p.y >= 1.5 && p.y <= 2.5; });
        return hit;
    };
    return room;
}

int BallOf(const Room& room)
{
    return int(room.systems.size()) + 1;
}

// The albedo the meta pass keeps: the colour as the shaders take it
// (made linear in linear colour space), clamped to 0.97, in 8 bits.
Vec MetaAlbedo(Vec c, bool linear = false)
{
    if (linear)
        c = SrgbToLinear(c);
    auto byte = [](double v) { return std::round(std::min(std::max(v, 0.0), 0.97) * 255.0) / 255.0; };
    return {byte(c.x), byte(c.y), byte(c.z)};
}

// A value of the solver as the shader reads it back: RGBM in range 5 in 8
// bits, written for the space it is decoded in (the alpha is the
// multiplier, raised to 2.2 in gamma space, rounded up to a 255th; the
// colour makes up the rest), decoded as the lightmap decode values say:
// 5 alpha^(1/2.2) rgb in gamma space, 5 alpha rgb in linear space. Every
// device takes the texture as it is stored.
Vec DecodedLightmap(Vec value, bool linear)
{
    const double exponent = linear ? 1.0 : 2.2;
    const double largest = std::max({value.x, value.y, value.z});
    const double m = std::pow(std::min(std::max(largest / 5.0, 0.0), 1.0), exponent);
    const double alpha = std::min(std::ceil(m * 255.0), 255.0) / 255.0;
    const double scale = 5.0 * std::pow(alpha, 1.0 / exponent);
    if (!(alpha > 0.0))
        return {};
    auto byte = [&](double v) { return std::floor(std::min(std::max(v / scale, 0.0), 1.0) * 255.0 + 0.5); };
    const double decode = 5.0 * std::pow(alpha, linear ? 1.0 : 0.45454547) / 255.0;
    return {byte(value.x) * decode, byte(value.y) * decode, byte(value.z) * decode};
}

// The sun as the solver takes it: its colour times its intensity made
// linear.
double SolverSun(const Room& room)
{
    return SrgbToLinear(room.sun);
}

// A system's value as the solver writes it.
Vec SystemValue(const Room& room, const Room::System& s, bool linear)
{
    const double direct = SolverSun(room) * std::max(0.0, Dot(s.normal, room.toSun));
    return (s.radiance + Vec{direct, direct, direct}) * MetaAlbedo(s.albedo, linear) + s.emission;
}

// A probe's constant terms as the solver writes them.
Vec ProbeOutput(const Room& room, int probe, bool linear)
{
    const Vec p = kProbes[probe];
    std::array<double, 3> albedo{0, 0, 0}, emission{0, 0, 0};
    double weights = 0;
    for (const Room::System& s : room.systems)
    {
        const Vec d = p - s.point;
        const double w = Dot(d, s.normal) > 0.0 ? 1.0 / (1.0 + Dot(d, d)) : 0.0;
        weights += w;
        const Vec a = MetaAlbedo(s.albedo, linear);
        for (int c = 0; c < 3; ++c)
        {
            albedo[size_t(c)] += w * Channel(a, c);
            emission[size_t(c)] += w * Channel(s.emission, c);
        }
    }
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
    {
        const double a = weights > 0.0 ? albedo[size_t(c)] / weights : 1.0;
        out[size_t(c)] = (Channel(kProbeTerms[probe], c) + SolverSun(room)) * a + emission[size_t(c)];
    }
    return FromChannels(out);
}

// The nearest of the room's objects along the ray: its systems, then the
// ball.
Hit Trace(const Room& room, Vec origin, Vec direction)
{
    Hit hit = room.traceSystems(origin, direction);
    const Vec oc = origin - kBallCentre;
    const double b = Dot(oc, direction), c = Dot(oc, oc) - kBallRadius * kBallRadius;
    const double a = Dot(direction, direction), disc = b * b - a * c;
    if (disc >= 0.0)
    {
        const double t = (-b - std::sqrt(disc)) / a;
        if (t > 0.3 && t < hit.t)
            hit = {t, BallOf(room), (origin + direction * t - kBallCentre) * (1.0 / kBallRadius)};
    }
    return hit;
}

// The pixel of a colour worked out in the space the game renders in: in
// linear space the surfaces' and the sun's colours are made linear first and
// the picture is stored as sRGB.
uint8_t PixelByte(double v, bool linear)
{
    v = std::min(std::max(v, 0.0), 1.0);
    if (linear)
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return uint8_t(std::lround(v * 255.0));
}

// The GI term that lights each pixel: the picture's GI, or none.
struct Lighting
{
    bool gi = true;
    bool linear = false;
};

// The expected picture with or without GI, and what each pixel shows.
PictureImage Reference(const Room& room, Lighting lighting, std::vector<int>& objects, double centre = 0.5)
{
    const Vec forward = Forward(room.cameraTilt, 0);
    const Vec up{0, std::cos(Radians(room.cameraTilt)), std::sin(Radians(room.cameraTilt))};
    const Vec right{1, 0, 0};
    const double tanHalf = std::tan(Radians(30.0)), aspect = double(kWidth) / kHeight;
    const Vec ballLight = (ProbeOutput(room, 0, lighting.linear) + ProbeOutput(room, 1, lighting.linear)) * 0.5;
    const auto shaderSpace = [&](Vec c) { return lighting.linear ? SrgbToLinear(c) : c; };
    const double sunColour = lighting.linear ? SrgbToLinear(room.sun) : room.sun;
    PictureImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(size_t(kWidth) * kHeight * 4, 255);
    objects.assign(size_t(kWidth) * kHeight, kNothing);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double sx = (2.0 * (x + centre) / kWidth - 1.0) * tanHalf * aspect;
            const double sy = (1.0 - 2.0 * (y + centre) / kHeight) * tanHalf;
            const Hit hit = Trace(room, room.camera, forward + right * sx + up * sy);
            Vec colour;
            if (hit.object != kNothing)
            {
                const double sun = sunColour * std::max(0.0, Dot(hit.normal, room.toSun));
                Vec light{sun, sun, sun};
                Vec albedo{1, 1, 1};
                if (hit.object == BallOf(room))
                {
                    if (lighting.gi)
                        light = light + ballLight;
                }
                else
                {
                    const Room::System& s = room.systems[size_t(hit.object - 1)];
                    albedo = shaderSpace(s.albedo);
                    if (lighting.gi)
                        light = light + DecodedLightmap(SystemValue(room, s, lighting.linear), lighting.linear);
                }
                colour = albedo * light;
            }
            objects[size_t(y) * kWidth + size_t(x)] = hit.object;
            uint8_t* p = &image.pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = PixelByte(colour.x, lighting.linear);
            p[1] = PixelByte(colour.y, lighting.linear);
            p[2] = PixelByte(colour.z, lighting.linear);
        }
    return image;
}

// The capture's pixels of one object beyond the tolerance.
struct ObjectDifference
{
    size_t pixels = 0, differing = 0;
    int largest = 0;
};

// Which of an object's pixels to compare: all, the inner ones (whose eight
// neighbours show the object too: the ball's mesh is faceted, the
// reference's ball round), or the inner ones within a few pixels of the
// object's outline, where its UVs reach its system's edges in the atlas.
enum class Pixels
{
    kAll,
    kInner,
    kAlongBorders
};

ObjectDifference CompareObject(const PictureImage& reference, const PictureImage& captured,
                               const std::vector<int>& objects, int object, Pixels which, int tolerance = kTolerance)
{
    ObjectDifference out;
    if (captured.width != kWidth || captured.height != kHeight)
        return out;
    const auto shows = [&](int x, int y)
    { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && objects[size_t(y) * kWidth + size_t(x)] == object; };
    const auto within = [&](int x, int y, int reach)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (!shows(x + dx, y + dy))
                    return false;
        return true;
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (!shows(x, y) || (which != Pixels::kAll && !within(x, y, 1)) ||
                (which == Pixels::kAlongBorders && within(x, y, 4)))
                continue;
            ++out.pixels;
            const uint8_t* a = reference.At(x, y);
            const uint8_t* b = captured.At(x, y);
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
            out.largest = std::max(out.largest, largest);
            if (largest > tolerance)
                ++out.differing;
        }
    return out;
}

// The mean of one channel over an object's inner pixels.
double InnerMean(const PictureImage& image, const std::vector<int>& objects, int object, int channel)
{
    double sum = 0;
    size_t count = 0;
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x)
        {
            bool inner = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inner = inner && objects[size_t(y + dy) * kWidth + size_t(x + dx)] == object;
            if (!inner)
                continue;
            sum += image.At(x, y)[channel];
            ++count;
        }
    return count > 0 ? sum / double(count) : -1.0;
}

// The device's option ("" the default, the OpenGL Core device), the work
// folder's suffix, the line its log says it was made with, whether it is a
// Direct3D device (played under the Vulkan validation layer), the display
// it needs (the Direct3D 9 device lists no video mode below 640 x 480 and,
// without one, the player falls back to OpenGL) and where in a pixel the
// model looks (Direct3D 9's pixel centres lie on the other devices' pixel
// corners).
struct Device
{
    const char* option;
    const char* suffix;
    const char* made;
    bool direct3d = false;
    int displayWidth = kWidth;
    int displayHeight = kHeight;
    double centre = 0.5;
};
const Device kCore{"", "", ""};
const Device kES{"-force-gles30", "-gles", "Forcing GfxDevice: OpenGL ES 3"};
const Device kLegacy{"-force-opengl", "-opengl", "Forcing GfxDevice: OpenGL\n"};
const Device kD3D11{"-force-d3d11", "-d3d11", "Forcing GfxDevice: Direct3D 11", true};
const Device kD3D12{"-force-d3d12", "-d3d12", "Forcing GfxDevice: Direct3D 12", true};
const Device kD3D9{"-force-d3d9", "-d3d9", "Direct3D:\n    Version:  Direct3D 9.0c", true, 640, 480, 0.0};

std::vector<std::string> DeviceOptions(const Device& device)
{
    return *device.option != '\0' ? std::vector<std::string>{device.option} : std::vector<std::string>{};
}

// The description with its settings changed: without its realtime GI, or
// in linear colour space; its scripts found from the work folder. An empty
// path when it can not be written.
std::string ChangedDescription(const on_screen_game::OwnFolder& work, const char* source, Lighting lighting)
{
    rapidjson::Document game;
    game.Parse(on_screen_game::ReadText(source).c_str());
    if (game.HasParseError() || !game.IsObject())
        return {};
    if (!lighting.gi)
        game["scenes"][0]["settings"].RemoveMember("gi");
    if (lighting.linear)
    {
        if (!game.HasMember("settings"))
            game.AddMember("settings", rapidjson::Value(rapidjson::kObjectType), game.GetAllocator());
        rapidjson::Value& settings = game["settings"];
        rapidjson::Value player(rapidjson::kObjectType);
        player.AddMember("m_ActiveColorSpace", 1, game.GetAllocator());
        settings.AddMember("player", player, game.GetAllocator());
    }
    // The builder reads scripts from inside the description's folder only.
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(source).parent_path() / "Scripts", work.path / "Scripts",
                          std::filesystem::copy_options::recursive, error);
    if (error)
        return {};
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    game.Accept(writer);
    const std::string path = (work.path / "Changed.json").string();
    std::ofstream out(path, std::ios::binary);
    out << text.GetString();
    return out ? path : std::string();
}

// The player's display, and for a Direct3D device the Vulkan validation
// layer under it.
void PlayOn(const XvfbDisplay& display, const Device& device)
{
    setenv("DISPLAY", display.GetName().c_str(), 1);
    if (device.direct3d)
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
}

void ExpectNoValidationMessages(const Device& device, const std::string& log)
{
    if (device.direct3d)
    {
        EXPECT_EQ(UnexpectedD3D12ValidationMessages(log), "") << "validation messages in the log";
    }
}

void PlayAndCompare(const Room& room, Lighting lighting, const Device& device = kCore)
{
    XvfbDisplay display{device.displayWidth, device.displayHeight};
    SKIP_WITHOUT_XVFB(display);
    const std::string stem = std::filesystem::path(room.game).stem().string() + (lighting.gi ? "-gi-on" : "-gi-off") +
                             (lighting.linear ? "-linear" : "") + device.suffix;
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, stem.c_str());
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string description =
        lighting.gi && !lighting.linear ? std::string(room.game) : ChangedDescription(work, room.game, lighting);
    ASSERT_FALSE(description.empty());
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, description, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    PlayOn(display, device);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    std::vector<int> objects, otherObjects;
    const PictureImage reference = Reference(room, lighting, objects, device.centre);
    Lighting otherLighting = lighting;
    otherLighting.gi = !lighting.gi;
    const PictureImage other = Reference(room, otherLighting, otherObjects, device.centre);
    const auto count = [&](int object) { return size_t(std::count(objects.begin(), objects.end(), object)); };
    // The scene must mean something: every object in view, and GI changing
    // most of what is drawn.
    for (int object = 1; object <= BallOf(room); ++object)
        ASSERT_GT(count(object), size_t(kWidth * kHeight / 200)) << "object " << object;
    const ImageDifference between = CompareImages(reference, other, kTolerance);
    ASSERT_GT(between.differing, (count(1) + count(2)) / 2);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, DeviceOptions(device)));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    PictureImage captured;
    ImageDifference difference;
    const auto borders = [&](const PictureImage& image)
    {
        bool within = true;
        for (int object = 1; object < BallOf(room); ++object)
            within =
                within &&
                CompareObject(reference, image, objects, object, Pixels::kAlongBorders, kBorderTolerance).differing ==
                    0;
        return within;
    };
    const bool matched = on_screen_game::CaptureUntilMatch(
        screen, child, 60.0, captured,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, kTolerance);
            return difference.Matches(kAllowedShare) &&
                   CompareObject(reference, image, objects, BallOf(room), Pixels::kInner).differing * 100 <=
                       count(BallOf(room)) &&
                   borders(image);
        });
    on_screen_game::KeepPictures(captured, reference, work.path, stem);
    ASSERT_EQ(captured.width, kWidth) << "no window of the game's size; log:\n" << on_screen_game::ReadText(work.Log());
    std::string parts;
    for (int object = 0; object <= BallOf(room); ++object)
    {
        const ObjectDifference d =
            CompareObject(reference, captured, objects, object, object == BallOf(room) ? Pixels::kInner : Pixels::kAll);
        const ObjectDifference b =
            CompareObject(reference, captured, objects, object, Pixels::kAlongBorders, kBorderTolerance);
        parts += " object " + std::to_string(object) + ": " + std::to_string(d.differing) + " of " +
                 std::to_string(d.pixels) + ", along its borders " + std::to_string(b.differing) + " of " +
                 std::to_string(b.pixels) + " beyond " + std::to_string(kBorderTolerance) + " (largest " +
                 std::to_string(b.largest) + ");";
    }
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ by more than "
                         << kTolerance << " (largest " << difference.largest << "):" << parts << " pictures in "
                         << work.path;
    // The floor's value, the solver's figure through the lit shader.
    for (int c = 0; c < 3; ++c)
    {
        const double expected = InnerMean(reference, objects, 1, c), seen = InnerMean(captured, objects, 1, c);
        EXPECT_NEAR(seen, expected, 0.1 * expected) << "the floor's channel " << c;
    }
    const std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "The panel glows", child, on_screen_game::kScriptLineSeconds);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_NE(log.find(device.made), std::string::npos) << log;
    ExpectNoValidationMessages(device, log);
}

// The fields game's numbers.
const Vec kFieldCamera{0, 8, 0};
const Vec kFieldToSun = Forward(50, 30) * -1.0;
constexpr double kFieldSun = 0.5;
const Vec kFieldRadiance{0.04, 0.02, 0.01};
const Vec kFieldSplat{0.6, 0.5, 0.4};

// The two fields from above: x from -8 to 0 the GI terrain, 0 to 8 the
// other, both 12 m deep about the camera, so they fill the view.
PictureImage FieldsReference()
{
    const Vec up{0, 1, 0};
    const double sun = kFieldSun * std::max(0.0, Dot(up, kFieldToSun));
    // The terrain's system: its surface faces up, its albedo is the splat
    // colour the base map's meta pass keeps.
    const double direct = SrgbToLinear(kFieldSun) * std::max(0.0, Dot(up, kFieldToSun));
    const Vec lightmap =
        DecodedLightmap((kFieldRadiance + Vec{direct, direct, direct}) * MetaAlbedo(kFieldSplat), false);
    auto byte = [](double v) { return uint8_t(std::lround(std::min(std::max(v, 0.0), 1.0) * 255.0)); };
    const Vec splat{std::round(kFieldSplat.x * 255.0) / 255.0, std::round(kFieldSplat.y * 255.0) / 255.0,
                    std::round(kFieldSplat.z * 255.0) / 255.0};
    const Vec lit = splat * (Vec{sun, sun, sun} + lightmap), plain = splat * sun;
    PictureImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(size_t(kWidth) * kHeight * 4, 255);
    const double tanHalf = std::tan(Radians(30.0)), aspect = double(kWidth) / kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Looking down, the screen's right is +x and its top +z.
            const double groundX = kFieldCamera.y * (2.0 * (x + 0.5) / kWidth - 1.0) * tanHalf * aspect;
            const Vec colour = groundX < 0.0 ? lit : plain;
            uint8_t* p = &image.pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = byte(colour.x);
            p[1] = byte(colour.y);
            p[2] = byte(colour.z);
        }
    return image;
}

void PlayFields(const Device& device)
{
    XvfbDisplay display{device.displayWidth, device.displayHeight};
    SKIP_WITHOUT_XVFB(display);
    const std::string stem = std::string("fields") + device.suffix;
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, stem.c_str());
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_REALTIME_GI_TERRAIN_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    PlayOn(display, device);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    const PictureImage reference = FieldsReference();
    // The halves must differ: GI reaches the left field only.
    const uint8_t* left = reference.At(kWidth / 4, kHeight / 2);
    const uint8_t* right = reference.At(3 * kWidth / 4, kHeight / 2);
    ASSERT_GT(int(left[0]) - int(right[0]), 4 * kTolerance);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, DeviceOptions(device)));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, 60.0, captured,
                                                           [&](const PictureImage& image)
                                                           {
                                                               difference = CompareImages(reference, image, kTolerance);
                                                               return difference.Matches(kAllowedShare);
                                                           });
    on_screen_game::KeepPictures(captured, reference, work.path, stem);
    ASSERT_EQ(captured.width, kWidth) << "no window of the game's size; log:\n" << on_screen_game::ReadText(work.Log());
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ by more than "
                         << kTolerance << " (largest " << difference.largest << "); pictures in " << work.path;
    const std::string log = on_screen_game::WaitForLogLine(work.Log(), "Plain Field takes realtime lightmap", child,
                                                           on_screen_game::kScriptLineSeconds);
    // Its 4 x 4 system fills its atlas: from the first texel's centre to the
    // last's, (0.75, 0.75, 0.125, 0.125).
    EXPECT_NE(log.find("Lit Field takes realtime lightmap 0 at (0.8, 0.8, 0.1, 0.1)"), std::string::npos) << log;
    EXPECT_NE(log.find("Plain Field takes realtime lightmap -1 at (1.0, 1.0, 0.0, 0.0)"), std::string::npos) << log;
    // The field's albedo reaches its system through its base map's meta pass.
    EXPECT_EQ(log.find("does not have Meta pass"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_NE(log.find(device.made), std::string::npos) << log;
    ExpectNoValidationMessages(device, log);
}

TEST(RealtimeGIOnScreen, ATerrainOfASystemTakesItsLightmapAndTheOtherTheSunAlone)
{
    PlayFields(kCore);
}

TEST(RealtimeGIOnScreen, OnDirect3D11ATerrainOfASystemTakesItsLightmapAndTheOtherTheSunAlone)
{
    PlayFields(kD3D11);
}

TEST(RealtimeGIOnScreen, OnDirect3D12ATerrainOfASystemTakesItsLightmapAndTheOtherTheSunAlone)
{
    PlayFields(kD3D12);
}

TEST(RealtimeGIOnScreen, OnDirect3D9ATerrainOfASystemTakesItsLightmapAndTheOtherTheSunAlone)
{
    PlayFields(kD3D9);
}

TEST(RealtimeGIOnScreen, TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(BackWallRoom(), {true, false});
}

TEST(RealtimeGIOnScreen, WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(BackWallRoom(), {false, false});
}

// The same room on the Direct3D devices: their lit programs read the same
// harmonics and realtime lightmap.
TEST(RealtimeGIOnScreen, OnDirect3D11TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(BackWallRoom(), {true, false}, kD3D11);
}

TEST(RealtimeGIOnScreen, OnDirect3D11WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(BackWallRoom(), {false, false}, kD3D11);
}

TEST(RealtimeGIOnScreen, OnDirect3D12TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(BackWallRoom(), {true, false}, kD3D12);
}

TEST(RealtimeGIOnScreen, OnDirect3D12WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(BackWallRoom(), {false, false}, kD3D12);
}

TEST(RealtimeGIOnScreen, OnDirect3D9TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(BackWallRoom(), {true, false}, kD3D9);
}

TEST(RealtimeGIOnScreen, OnDirect3D9WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(BackWallRoom(), {false, false}, kD3D9);
}

// The room of one shared atlas, on every device, in gamma and in linear
// colour space: each system reads its own texels alone, and the floor's
// light is the solver's.
struct SharedAtlasCase
{
    const char* name;
    const Device* device;
    bool linear;
};

void PrintTo(const SharedAtlasCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedAtlasRoomOnScreen : public ::testing::TestWithParam<SharedAtlasCase>
{
};

TEST_P(SharedAtlasRoomOnScreen, EachSystemReadsItsOwnTexelsAndTheSolversValue)
{
    PlayAndCompare(SharedAtlasRoom(), {true, GetParam().linear}, *GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    RealtimeGIOnScreen, SharedAtlasRoomOnScreen,
    ::testing::Values(SharedAtlasCase{"Core", &kCore, false}, SharedAtlasCase{"CoreLinear", &kCore, true},
                      SharedAtlasCase{"ES", &kES, false}, SharedAtlasCase{"ESLinear", &kES, true},
                      SharedAtlasCase{"Direct3D12", &kD3D12, false}, SharedAtlasCase{"Direct3D12Linear", &kD3D12, true},
                      SharedAtlasCase{"Direct3D11", &kD3D11, false}, SharedAtlasCase{"Direct3D11Linear", &kD3D11, true},
                      SharedAtlasCase{"Direct3D9", &kD3D9, false}, SharedAtlasCase{"Direct3D9Linear", &kD3D9, true},
                      SharedAtlasCase{"LegacyOpenGL", &kLegacy, false},
                      SharedAtlasCase{"LegacyOpenGLLinear", &kLegacy, true}),
    [](const ::testing::TestParamInfo<SharedAtlasCase>& info) { return info.param.name; });
} // namespace realtime_gi_on_screen
