#pragma once
// The VR splash: a camera and a root of quads shown in the headset for a
// few seconds while the first scene loads behind it. The running device owns
// it; its Update runs once per frame from the module's frame update. Main
// thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"

class AsyncOperation;
class Texture2D;

class VRSplashScreen
{
public:
    VRSplashScreen(bool loadAsynchronously, double duration, const ColorRGBAf& background, const Vector3f& rootPosition,
                   float rootScale);
    // Releases the scene load it holds when deleted before it finished.
    virtual ~VRSplashScreen();

    // False once the first scene is active (or loaded) and the splash is
    // done; the caller deletes it then.
    bool Update();

    int GetCameraObjectID() const { return m_CameraObject; }
    int GetRootObjectID() const { return m_RootObject; }
    int GetFirstQuadMaterialID() const { return m_FirstQuadMaterial; }
    int GetSecondQuadMaterialID() const { return m_SecondQuadMaterial; }
    bool IsStarted() const { return m_Started; }
    bool IsVisible() const { return m_Visible; }

private:
    void BuildContent();

    int m_CameraObject = 0;
    int m_RootObject = 0;
    AsyncOperation* m_Operation = nullptr;
    int m_FirstQuadMaterial = 0;
    int m_SecondQuadMaterial = 0;
    bool m_Started = false;
    bool m_Visible = true;
    bool m_LoadAsynchronously;
    double m_StartTime = 0.0;
    double m_Duration;
};

// Whether the game's settings ask for a splash: the splash screen setting, or
// a VR splash texture that resolves.
bool VRSplashWanted();
// The VR splash texture of the player settings, null when none resolves.
Texture2D* GetVRSplashTexture();

// Tests: the first scene's load and the clock the splash reads (null puts
// the player's back).
typedef AsyncOperation* (*VRSplashSceneLoader)(bool async);
typedef double (*VRSplashClock)();
void SetVRSplashServicesForTests(VRSplashSceneLoader loader, VRSplashClock clock);
