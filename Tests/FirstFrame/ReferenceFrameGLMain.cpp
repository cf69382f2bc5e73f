// The reference frame as a program:
//   ReferenceFrameGL png PATH [WIDTH HEIGHT]   writes the frame as a PNG
//   ReferenceFrameGL window [WIDTH HEIGHT]     draws it in an X11 window on
//                                              $DISPLAY until SIGINT, SIGTERM
//                                              or the window is closed
// Exit code 0 on success, 1 with the reason on the standard error stream.
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
volatile std::sig_atomic_t gStop = 0;
void Stop(int)
{
    gStop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: ReferenceFrameGL png PATH [WIDTH HEIGHT] | window [WIDTH HEIGHT]\n");
    return 1;
}

int Failed(const std::string& error)
{
    std::fprintf(stderr, "ReferenceFrameGL: %s\n", error.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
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
