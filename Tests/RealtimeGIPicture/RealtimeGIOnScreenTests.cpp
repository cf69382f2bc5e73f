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
// decoded as the engine's gamma-space values say, 5 alpha^(1/2.2) rgb, plus
// the probes blended at the ball, here half of each of the two). Without
// GI the room is the albedo times N.L alone. Each capture must match its
// reference within 3 of 255 on all but 1% of the pixels, the ball's inner
// pixels on their own too, and the two references must differ on most pixels.
// Captures are kept beside the references.
// A second game (TerrainGame/Game.json) looks straight down on two flat
// terrains of one solid splat layer side by side, the left one the one
// terrain of a GI system: the left half must take the splat pass's realtime
// lightmap on top of the sun, the right half the sun alone.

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
#include <limits>
#include <string>
#include <vector>

namespace realtime_gi_on_screen
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 3;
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

// The description's numbers.
const Vec kCamera{0, 2.5, -5};
constexpr double kCameraTilt = 15.0;
const Vec kToSun = Forward(50, 30) * -1.0;
constexpr double kSun = 0.3;
const Vec kEmission{0.05, 0.2, 0.1};
const Vec kBallCentre{0, 0.5, -1};
constexpr double kBallRadius = 0.5;
// The probes the ball lies between (lattice indices 0 and 1) and their
// constant terms.
const Vec kProbes[2] = {{-1.5, 0.5, -1}, {1.5, 0.5, -1}};
const Vec kProbeTerms[2] = {{0.6, 0.1, 0.1}, {0.1, 0.2, 0.7}};

// The albedo the meta pass keeps: clamped to 0.97, in 8 bits.
Vec MetaAlbedo(Vec c)
{
    auto byte = [](double v) { return std::round(std::min(std::max(v, 0.0), 0.97) * 255.0) / 255.0; };
    return {byte(c.x), byte(c.y), byte(c.z)};
}

struct Surface
{
    Vec point, normal, albedo, radiance, emission;
};

// The three systems: the floor, the wall, the panel (its emission only once
// the script made it glow).
std::array<Surface, 3> Systems(bool glowing)
{
    const Vec white{0.8, 0.8, 0.8};
    return {{{{0, 0, 0}, {0, 1, 0}, white, {0.02, 0.02, 0.02}, {}},
             {{0, 2, 3}, {0, 0, -1}, {1, 0, 0}, {0.05, 0.05, 0.05}, {}},
             {{-2, 2, 2.9}, {0, 0, -1}, white, {0, 0, 0}, glowing ? SrgbToLinear(kEmission) : Vec{}}}};
}

// The sun as the solver takes it: its colour times its intensity made
// linear.
double SolverSun()
{
    return SrgbToLinear(kSun);
}

// A texel as the shader reads it back: the solver's value, RGBM in range
// 5 in 8 bits, decoded with the gamma-space exponent. The Direct3D 9, 11
// and 12 devices decode RGBM textures as they upload them (each colour byte times the
// alpha byte times 5, over 510, alpha 255): the shader then takes 5 times
// that colour.
Vec DecodedLightmap(Vec value, bool decodedAtUpload = false)
{
    const double largest = std::max({value.x, value.y, value.z});
    const double m = std::ceil(std::min(std::max(largest / 5.0, 0.0), 1.0) * 255.0) / 255.0;
    if (!(m > 0.0))
        return {};
    auto byte = [&](double v) { return std::floor(std::min(std::max(v / (m * 5.0), 0.0), 1.0) * 255.0 + 0.5); };
    const double alpha = std::floor(m * 255.0 + 0.5) / 255.0;
    if (decodedAtUpload)
    {
        const double a = std::floor(m * 255.0 + 0.5);
        auto decoded = [&](double v) { return std::min(255.0, std::floor(byte(v) * a * 5.0 / 510.0)) * 5.0 / 255.0; };
        return {decoded(value.x), decoded(value.y), decoded(value.z)};
    }
    const double scale = 5.0 * std::pow(alpha, 0.45454547) / 255.0;
    return {byte(value.x) * scale, byte(value.y) * scale, byte(value.z) * scale};
}
// A system's texel as the shader reads it.
Vec RealtimeLightmap(const Surface& s, bool decodedAtUpload)
{
    const double direct = SolverSun() * std::max(0.0, Dot(s.normal, kToSun));
    return DecodedLightmap((s.radiance + Vec{direct, direct, direct}) * MetaAlbedo(s.albedo) + s.emission,
                           decodedAtUpload);
}

// A probe's constant terms as the solver writes them.
Vec ProbeOutput(int probe, bool glowing)
{
    const Vec p = kProbes[probe];
    std::array<double, 3> albedo{0, 0, 0}, emission{0, 0, 0};
    double weights = 0;
    for (const Surface& s : Systems(glowing))
    {
        const Vec d = p - s.point;
        const double w = Dot(d, s.normal) > 0.0 ? 1.0 / (1.0 + Dot(d, d)) : 0.0;
        weights += w;
        const Vec a = MetaAlbedo(s.albedo);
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
        out[size_t(c)] = (Channel(kProbeTerms[probe], c) + SolverSun()) * a + emission[size_t(c)];
    }
    return FromChannels(out);
}

enum Object
{
    kNothing,
    kFloor,
    kWall,
    kPanel,
    kBall
};

struct Hit
{
    double t = std::numeric_limits<double>::infinity();
    Object object = kNothing;
    Vec normal;
};

// The nearest of the room's objects along the ray.
Hit Trace(Vec origin, Vec direction)
{
    Hit hit;
    auto plane = [&](Object object, Vec normal, double offset, auto inside)
    {
        const double facing = Dot(direction, normal);
        if (std::fabs(facing) < 1e-12)
            return;
        const double t = (offset - Dot(origin, normal)) / facing;
        if (t > 0.3 && t < hit.t && inside(origin + direction * t))
            hit = {t, object, normal};
    };
    plane(kFloor, {0, 1, 0}, 0.0, [](Vec p) { return std::fabs(p.x) <= 5.0 && std::fabs(p.z) <= 5.0; });
    plane(kWall, {0, 0, -1}, -3.0, [](Vec p) { return std::fabs(p.x) <= 4.0 && p.y >= 0.0 && p.y <= 4.0; });
    plane(kPanel, {0, 0, -1}, -2.9, [](Vec p) { return p.x >= -2.75 && p.x <= -1.25 && p.y >= 1.5 && p.y <= 2.5; });
    const Vec oc = origin - kBallCentre;
    const double b = Dot(oc, direction), c = Dot(oc, oc) - kBallRadius * kBallRadius;
    const double a = Dot(direction, direction), disc = b * b - a * c;
    if (disc >= 0.0)
    {
        const double t = (-b - std::sqrt(disc)) / a;
        if (t > 0.3 && t < hit.t)
            hit = {t, kBall, (origin + direction * t - kBallCentre) * (1.0 / kBallRadius)};
    }
    return hit;
}

// The expected picture with or without GI, and what each pixel shows.
PictureImage Reference(bool gi, std::vector<Object>& objects, bool decodedAtUpload = false, double centre = 0.5)
{
    const std::array<Surface, 3> systems = Systems(true);
    const Vec forward = Forward(kCameraTilt, 0);
    const Vec up{0, std::cos(Radians(kCameraTilt)), std::sin(Radians(kCameraTilt))};
    const Vec right{1, 0, 0};
    const double tanHalf = std::tan(Radians(30.0)), aspect = double(kWidth) / kHeight;
    const Vec ballLight = (ProbeOutput(0, true) + ProbeOutput(1, true)) * 0.5;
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
            const Hit hit = Trace(kCamera, forward + right * sx + up * sy);
            Vec colour;
            if (hit.object != kNothing)
            {
                const double sun = kSun * std::max(0.0, Dot(hit.normal, kToSun));
                Vec light{sun, sun, sun};
                Vec albedo{1, 1, 1};
                if (hit.object == kBall)
                {
                    if (gi)
                        light = light + ballLight;
                }
                else
                {
                    const Surface& s = systems[size_t(hit.object - kFloor)];
                    albedo = s.albedo;
                    if (gi)
                        light = light + RealtimeLightmap(s, decodedAtUpload);
                }
                colour = albedo * light;
            }
            objects[size_t(y) * kWidth + size_t(x)] = hit.object;
            uint8_t* p = &image.pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            auto byte = [](double v) { return uint8_t(std::lround(std::min(std::max(v, 0.0), 1.0) * 255.0)); };
            p[0] = byte(colour.x);
            p[1] = byte(colour.y);
            p[2] = byte(colour.z);
        }
    return image;
}

// The capture's pixels of one object beyond the tolerance.
struct ObjectDifference
{
    size_t pixels = 0, differing = 0;
};

// With `inside`, only the pixels whose eight neighbours show the object
// too: the ball's mesh is faceted, the reference's ball round.
ObjectDifference CompareObject(const PictureImage& reference, const PictureImage& captured,
                               const std::vector<Object>& objects, Object object, bool inside = false)
{
    ObjectDifference out;
    if (captured.width != kWidth || captured.height != kHeight)
        return out;
    const auto shows = [&](int x, int y)
    { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && objects[size_t(y) * kWidth + size_t(x)] == object; };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (!shows(x, y))
                continue;
            bool interior = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    interior = interior && shows(x + dx, y + dy);
            if (inside && !interior)
                continue;
            ++out.pixels;
            const uint8_t* a = reference.At(x, y);
            const uint8_t* b = captured.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > kTolerance)
                {
                    ++out.differing;
                    break;
                }
        }
    return out;
}

// The device's option ("" the default, the OpenGL Core device), the work
// folder's suffix, the line its log says it was made with, whether it
// decodes RGBM textures as it uploads them (the Direct3D devices do, 9
// too), the display it needs (the Direct3D 9 device lists no video mode
// below 640 x 480 and, without one, the player falls back to OpenGL) and
// where in a pixel the model looks (Direct3D 9's pixel centres lie on the
// other devices' pixel corners).
struct Device
{
    const char* option;
    const char* suffix;
    const char* made;
    bool decodesRGBM;
    int displayWidth = kWidth;
    int displayHeight = kHeight;
    double centre = 0.5;
};
const Device kCore{"", "", "", false};
const Device kD3D11{"-force-d3d11", "-d3d11", "Forcing GfxDevice: Direct3D 11", true};
const Device kD3D12{"-force-d3d12", "-d3d12", "Forcing GfxDevice: Direct3D 12", true};
const Device kD3D9{"-force-d3d9", "-d3d9", "Direct3D:\n    Version:  Direct3D 9.0c", true, 640, 480, 0.0};

std::vector<std::string> DeviceOptions(const Device& device)
{
    return *device.option != '\0' ? std::vector<std::string>{device.option} : std::vector<std::string>{};
}

// The description without its realtime GI, its scripts found from the
// work folder; an empty path when it can not be written.
std::string WithoutGI(const on_screen_game::OwnFolder& work)
{
    const std::string source = on_screen_game::ReadText(QUELT_REALTIME_GI_GAME);
    rapidjson::Document game;
    game.Parse(source.c_str());
    if (game.HasParseError() || !game.IsObject())
        return {};
    game["scenes"][0]["settings"].RemoveMember("gi");
    // The builder reads scripts from inside the description's folder only.
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(QUELT_REALTIME_GI_GAME).parent_path() / "Scripts",
                          work.path / "Scripts", std::filesystem::copy_options::recursive, error);
    if (error)
        return {};
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    game.Accept(writer);
    const std::string path = (work.path / "NoGI.json").string();
    std::ofstream out(path, std::ios::binary);
    out << text.GetString();
    return out ? path : std::string();
}

void PlayAndCompare(bool gi, const Device& device = kCore)
{
    XvfbDisplay display{device.displayWidth, device.displayHeight};
    SKIP_WITHOUT_XVFB(display);
    const std::string stem = std::string(gi ? "gi-on" : "gi-off") + device.suffix;
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, stem.c_str());
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string description = gi ? std::string(QUELT_REALTIME_GI_GAME) : WithoutGI(work);
    ASSERT_FALSE(description.empty());
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, description, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    std::vector<Object> objects, otherObjects;
    const PictureImage reference = Reference(gi, objects, device.decodesRGBM, device.centre);
    const PictureImage other = Reference(!gi, otherObjects, device.decodesRGBM, device.centre);
    const auto count = [&](Object object) { return size_t(std::count(objects.begin(), objects.end(), object)); };
    // The scene must mean something: every object in view, and GI changing
    // most of what is drawn.
    for (Object object : {kFloor, kWall, kPanel, kBall})
        ASSERT_GT(count(object), size_t(kWidth * kHeight / 200)) << "object " << int(object);
    const ImageDifference between = CompareImages(reference, other, kTolerance);
    ASSERT_GT(between.differing, (count(kFloor) + count(kWall)) / 2);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, DeviceOptions(device)));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(
        screen, child, 60.0, captured,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, kTolerance);
            return difference.Matches(kAllowedShare) &&
                   CompareObject(reference, image, objects, kBall, true).differing * 100 <= count(kBall);
        });
    on_screen_game::KeepPictures(captured, reference, work.path, stem);
    ASSERT_EQ(captured.width, kWidth) << "no window of the game's size; log:\n" << on_screen_game::ReadText(work.Log());
    std::string parts;
    for (Object object : {kNothing, kFloor, kWall, kPanel, kBall})
    {
        const ObjectDifference d = CompareObject(reference, captured, objects, object, object == kBall);
        parts += " object " + std::to_string(int(object)) + ": " + std::to_string(d.differing) + " of " +
                 std::to_string(d.pixels) + ";";
    }
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ by more than "
                         << kTolerance << " (largest " << difference.largest << "):" << parts << " pictures in "
                         << work.path;
    const std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "The panel glows", child, on_screen_game::kScriptLineSeconds);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_NE(log.find(device.made), std::string::npos) << log;
}

// The fields game's numbers.
const Vec kFieldCamera{0, 8, 0};
const Vec kFieldToSun = Forward(50, 30) * -1.0;
constexpr double kFieldSun = 0.5;
const Vec kFieldRadiance{0.04, 0.02, 0.01};
const Vec kFieldSplat{0.6, 0.5, 0.4};

// The two fields from above: x from -8 to 0 the GI terrain, 0 to 8 the
// other, both 12 m deep about the camera, so they fill the view.
PictureImage FieldsReference(bool decodedAtUpload)
{
    const Vec up{0, 1, 0};
    const double sun = kFieldSun * std::max(0.0, Dot(up, kFieldToSun));
    // The terrain's system: its surface faces up, its albedo is the splat
    // colour the base map's meta pass keeps.
    const double direct = SrgbToLinear(kFieldSun) * std::max(0.0, Dot(up, kFieldToSun));
    const Vec lightmap =
        DecodedLightmap((kFieldRadiance + Vec{direct, direct, direct}) * MetaAlbedo(kFieldSplat), decodedAtUpload);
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
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    const PictureImage reference = FieldsReference(device.decodesRGBM);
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
    EXPECT_NE(log.find("Lit Field takes realtime lightmap 0 at (1.0, 1.0, 0.0, 0.0)"), std::string::npos) << log;
    EXPECT_NE(log.find("Plain Field takes realtime lightmap -1 at (1.0, 1.0, 0.0, 0.0)"), std::string::npos) << log;
    // The field's albedo reaches its system through its base map's meta pass.
    EXPECT_EQ(log.find("does not have Meta pass"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_NE(log.find(device.made), std::string::npos) << log;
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
    PlayAndCompare(true);
}

TEST(RealtimeGIOnScreen, WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(false);
}

// The same room on the Direct3D devices: their lit programs read the same
// harmonics and realtime lightmap.
TEST(RealtimeGIOnScreen, OnDirect3D11TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(true, kD3D11);
}

TEST(RealtimeGIOnScreen, OnDirect3D11WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(false, kD3D11);
}

TEST(RealtimeGIOnScreen, OnDirect3D12TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(true, kD3D12);
}

TEST(RealtimeGIOnScreen, OnDirect3D12WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(false, kD3D12);
}

TEST(RealtimeGIOnScreen, OnDirect3D9TheRoomTakesItsSystemsLightmapsAndTheBallItsProbesBlend)
{
    PlayAndCompare(true, kD3D9);
}

TEST(RealtimeGIOnScreen, OnDirect3D9WithoutGITheRoomIsLitByTheSunAlone)
{
    PlayAndCompare(false, kD3D9);
}
} // namespace realtime_gi_on_screen
