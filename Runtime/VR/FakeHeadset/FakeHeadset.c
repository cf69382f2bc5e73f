/* A stand-in for the headset's run-time plug-in, for tests: it records
 * every call with its arguments and the calling thread, serves the poses a
 * test scripts and answers status queries from bits the test sets.
 * Until a test sets a pose, the poses follow the frame of the last update
 * since the last recentring, g: both eyes turned by 0.1 g radians about y
 * (right-handed), at (-+0.03 + 0.01 g, 1.6, -0.02 g).
 * FAKE_HEADSET_VARIANT 1 leaves out "ovrp_GetEyeFrustum"; 2 offers only the
 * old status call "ovrp_GetStatus". */
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef FAKE_HEADSET_VARIANT
#define FAKE_HEADSET_VARIANT 0
#endif

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static char gLog[256 * 1024];
static size_t gLogLength;
/* Status bits as the new call's masks: 32 initialised, 64 present, 256 focus. */
static int gStatus = 64 | 256;
static int gInitializeResult = 1;
static int gSetCapsResult = 1;
static int gCaps = 0x200;
static int gBufferCount = 3;
static int gTextureWidth = 64;
static int gTextureHeight = 32;
/* Per eye: qx, qy, qz, qw, px, py, pz. */
static float gPoses[2][7] = {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}};
static int gNativeObject;
static int gScriptedPoses = 1;
static int gLastFrame;
static int gRecenterFrame;

static void Record(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    /* FAKE_HEADSET_TRACE set: every call on the standard error too. */
    if (getenv("FAKE_HEADSET_TRACE") != NULL)
        fprintf(stderr, "%s @%lu\n", line, (unsigned long)pthread_self());
    pthread_mutex_lock(&gLock);
    int n = snprintf(gLog + gLogLength, sizeof(gLog) - gLogLength, "%s @%lu\n", line, (unsigned long)pthread_self());
    if (n > 0 && gLogLength + (size_t)n < sizeof(gLog))
        gLogLength += (size_t)n;
    pthread_mutex_unlock(&gLock);
}

/* Test controls. */
EXPORT size_t FakeHeadsetRead(char* out, size_t size)
{
    pthread_mutex_lock(&gLock);
    size_t n = gLogLength < size - 1 ? gLogLength : size - 1;
    memcpy(out, gLog, n);
    out[n] = 0;
    pthread_mutex_unlock(&gLock);
    return n;
}
EXPORT void FakeHeadsetClear(void)
{
    pthread_mutex_lock(&gLock);
    gLogLength = 0;
    pthread_mutex_unlock(&gLock);
}
EXPORT void FakeHeadsetSetPresent(int present)
{
    gStatus = present ? (gStatus | 64) : (gStatus & ~64);
}
EXPORT void FakeHeadsetSetFocus(int focus)
{
    gStatus = focus ? (gStatus | 256) : (gStatus & ~256);
}
EXPORT void FakeHeadsetSetResults(int initialize, int setCaps)
{
    gInitializeResult = initialize;
    gSetCapsResult = setCaps;
}
EXPORT void FakeHeadsetSetPose(int eye, float qx, float qy, float qz, float qw, float px, float py, float pz)
{
    const float pose[7] = {qx, qy, qz, qw, px, py, pz};
    memcpy(gPoses[eye & 1], pose, sizeof(pose));
    gScriptedPoses = 0;
}
EXPORT void FakeHeadsetReset(void)
{
    gStatus = 64 | 256;
    gInitializeResult = 1;
    gSetCapsResult = 1;
    gCaps = 0x200;
    gScriptedPoses = 0;
    memset(gPoses, 0, sizeof(gPoses));
    gPoses[0][3] = gPoses[1][3] = 1.0f;
    FakeHeadsetClear();
}

/* The plug-in's calls. */
EXPORT int ovrp_Initialize(int api, void* logCallback)
{
    Record("ovrp_Initialize %d %d", api, logCallback != NULL);
    if (gInitializeResult)
        gStatus |= 32;
    return gInitializeResult;
}
EXPORT int ovrp_Shutdown(void)
{
    Record("ovrp_Shutdown");
    gStatus &= ~32;
    return 1;
}
EXPORT int ovrp_PreInitialize(void)
{
    Record("ovrp_PreInitialize");
    return 1;
}
EXPORT int ovrp_SetupDistortionWindow(void)
{
    Record("ovrp_SetupDistortionWindow");
    return 1;
}
EXPORT int ovrp_DestroyDistortionWindow(void)
{
    Record("ovrp_DestroyDistortionWindow");
    return 1;
}
EXPORT int ovrp_RecreateEyeTexture(int eye, int buffer, void* texture, int width, int height, int samples, int srgb,
                                   void* value)
{
    (void)texture;
    (void)value;
    Record("ovrp_RecreateEyeTexture %d %d %d %d %d %d", eye, buffer, width, height, samples, srgb);
    return 0;
}
EXPORT int ovrp_ReleaseEyeTexture(int eye, int buffer)
{
    Record("ovrp_ReleaseEyeTexture %d %d", eye, buffer);
    return 0;
}
typedef struct
{
    float qx, qy, qz, qw, px, py, pz;
} FakePose;
EXPORT FakePose ovrp_GetEyePose(int eye)
{
    Record("ovrp_GetEyePose %d", eye);
    FakePose pose;
    memcpy(&pose, gPoses[eye & 1], sizeof(pose));
    if (gScriptedPoses)
    {
        const int g = gLastFrame - gRecenterFrame;
        const double half = 0.05 * g;
        pose.qx = 0.0f;
        pose.qy = (float)sin(half);
        pose.qz = 0.0f;
        pose.qw = (float)cos(half);
        pose.px = (eye == 0 ? -0.03f : 0.03f) + 0.01f * (float)g;
        pose.py = 1.6f;
        pose.pz = -0.02f * (float)g;
    }
    return pose;
}
typedef struct
{
    float f[4];
} FakeFrustum;
#if FAKE_HEADSET_VARIANT != 1
/* Full horizontal and vertical angles in the third and fourth. */
static float gFrustum[4] = {0.5f, 0.5f, 1.6f, 1.4f};
EXPORT FakeFrustum ovrp_GetEyeFrustum(int eye)
{
    Record("ovrp_GetEyeFrustum %d", eye);
    FakeFrustum frustum;
    memcpy(frustum.f, gFrustum, sizeof(gFrustum));
    return frustum;
}
#endif
EXPORT uint64_t ovrp_GetEyeTextureSize(int eye)
{
    Record("ovrp_GetEyeTextureSize %d", eye);
    return (uint64_t)(uint32_t)gTextureWidth | ((uint64_t)(uint32_t)gTextureHeight << 32);
}
EXPORT void* ovrp_GetNativePointer(void)
{
    Record("ovrp_GetNativePointer");
    return &gNativeObject;
}
EXPORT int ovrp_GetBufferCount(void)
{
    Record("ovrp_GetBufferCount");
    return gBufferCount;
}
EXPORT int ovrp_Update(int frame)
{
    Record("ovrp_Update %d", frame);
    if (frame >= 0)
        gLastFrame = frame;
    return 1;
}
EXPORT int ovrp_BeginFrame(int frame)
{
    Record("ovrp_BeginFrame %d", frame);
    return 1;
}
EXPORT int ovrp_EndEye(int eye)
{
    Record("ovrp_EndEye %d", eye);
    return 1;
}
EXPORT int ovrp_EndFrame(int frame)
{
    Record("ovrp_EndFrame %d", frame);
    return 1;
}
EXPORT const char* ovrp_GetString(int id)
{
    Record("ovrp_GetString %d", id);
    return id == 1 ? "Fake Headset DK9" : "";
}
EXPORT float ovrp_GetFloat(int id)
{
    Record("ovrp_GetFloat %d", id);
    return 0.0f;
}
EXPORT int ovrp_SetFloat(int id, float value)
{
    Record("ovrp_SetFloat %d %g", id, (double)value);
    return 1;
}
EXPORT int ovrp_SetCaps(int caps)
{
    Record("ovrp_SetCaps %d", caps);
    if (gSetCapsResult)
        gCaps = caps;
    return gSetCapsResult;
}
EXPORT int ovrp_GetCaps(void)
{
    Record("ovrp_GetCaps");
    return gCaps;
}
EXPORT int ovrp_RecenterPose(void)
{
    Record("ovrp_RecenterPose");
    gRecenterFrame = gLastFrame;
    return 1;
}
EXPORT void* ovrp_GetAdapterId(void)
{
    return NULL;
}
#if FAKE_HEADSET_VARIANT != 2
EXPORT int ovrp_GetStatus2(int mask)
{
    return (gStatus & mask) == mask;
}
#endif
/* The old call: bit value 1 stands for the focus (mask 256). */
EXPORT int ovrp_GetStatus(void)
{
    return (gStatus & (32 | 64)) | ((gStatus & 256) ? 1 : 0);
}
