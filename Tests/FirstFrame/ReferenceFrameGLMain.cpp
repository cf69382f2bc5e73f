// The reference frame as a program:
//   ReferenceFrameGL png PATH [WIDTH HEIGHT]   writes the frame as a PNG
//   ReferenceFrameGL window [WIDTH HEIGHT]     draws it in an X11 window on
//                                              $DISPLAY until SIGINT, SIGTERM
//                                              or the window is closed
//   ReferenceFrameGL cubes POSITIONS FRAMES [WIDTH HEIGHT [ANISOTROPY]]
//                                              draws the cube at each position
//                                              of the file ("x y z" a line) in
//                                              an X11 window: 5 frames to warm
//                                              up, then FRAMES timed, and
//                                              prints "bare_gl_ms <ms a frame>"
// Exit code 0 on success, 1 with the reason on the standard error stream.
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
volatile std::sig_atomic_t gStop = 0;
void Stop(int)
{
    gStop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: ReferenceFrameGL png PATH [WIDTH HEIGHT] | window [WIDTH HEIGHT] |\n"
                         "       cubes POSITIONS FRAMES [WIDTH HEIGHT [ANISOTROPY]]\n");
    return 1;
}

int Failed(const std::string& error)
{
    std::fprintf(stderr, "ReferenceFrameGL: %s\n", error.c_str());
    return 1;
}
// Every line "x y z"; at most a million, none malformed.
bool ReadPositions(const char* path, std::vector<std::array<float, 3>>& positions, std::string* error)
{
    std::ifstream in(path);
    if (!in)
        return *error = std::string("can not read ") + path, false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        std::istringstream fields(line);
        std::array<float, 3> p{};
        std::string rest;
        if (!(fields >> p[0] >> p[1] >> p[2]) || (fields >> rest))
            return *error = std::string(path) + ":" + std::to_string(number) + ": not \"x y z\"", false;
        if (positions.size() == 1000000)
            return *error = std::string(path) + ": more than a million positions", false;
        positions.push_back(p);
    }
    return true;
}

int Cubes(const char* path, int frames, int width, int height, int anisotropy)
{
    constexpr int kWarmUpFrames = 5;
    std::string error;
    std::vector<std::array<float, 3>> positions;
    if (frames < 1 || frames > 100000)
        return Failed("FRAMES must be 1 to 100000");
    if (!ReadPositions(path, positions, &error))
        return Failed(error);
    DemoReferenceScene scene;
    if (!MakeDemoReferenceScene(scene, &error))
        return Failed(error);
    if (anisotropy < 1 || anisotropy > 16)
        return Failed("ANISOTROPY must be 1 to 16");
    scene.textureAnisotropy = anisotropy;
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kWindow, width, height, &error))
        return Failed(error);
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        frame.PumpWindow();
        frame.DrawCubes(positions);
    }
    const auto from = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
    {
        frame.PumpWindow();
        frame.DrawCubes(positions);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    std::printf("cubes %zu\nbare_gl_ms %.4f\n", positions.size(), ms / frames);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "cubes") == 0)
    {
        if (argc != 4 && argc != 6 && argc != 7)
            return Usage();
        return Cubes(argv[2], std::atoi(argv[3]), argc >= 6 ? std::atoi(argv[4]) : 640,
                     argc >= 6 ? std::atoi(argv[5]) : 480, argc == 7 ? std::atoi(argv[6]) : 1);
    }
    const bool png = std::strcmp(argv[1], "png") == 0;
    if (!png && std::strcmp(argv[1], "window") != 0)
        return Usage();
    const int first = png ? 3 : 2;
    if ((png && argc < 3) || (argc != first && argc != first + 2))
        return Usage();
    int width = 1024, height = 768;
    if (argc == first + 2)
    {
        width = std::atoi(argv[first]);
        height = std::atoi(argv[first + 1]);
    }
    std::string error;
    if (png)
    {
        ReferenceImage image;
        if (!RenderDemoReferenceImage(width, height, image, &error))
            return Failed(error);
        if (!WriteReferencePng(argv[2], image))
            return Failed(std::string("can not write ") + argv[2]);
        return 0;
    }

    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    DemoReferenceScene scene;
    if (!MakeDemoReferenceScene(scene, &error))
        return Failed(error);
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kWindow, width, height, &error))
        return Failed(error);
    while (gStop == 0 && frame.PumpWindow())
    {
        frame.DrawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
