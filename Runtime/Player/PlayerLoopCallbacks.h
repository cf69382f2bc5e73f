#pragma once
// The hooks through which the engine modules join the frame. Each module
// stores its functions in its set-up and clears them in its clean-up; the
// player loop calls a member only when it is not null. The record starts
// zeroed. Main thread only.

typedef void (*PlayerLoopCallback)();
// Called once per drawn display with the display index.
typedef void (*PlayerLoopDisplayCallback)(int displayIndex);

struct PlayerLookCallbacks
{
    PlayerLoopCallback NavMeshPreUpdate;
    PlayerLoopCallback NavMeshUpdate;
    PlayerLoopCallback PhysicsFixedUpdate;
    PlayerLoopCallback PhysicsUpdate;
    PlayerLoopCallback PhysicsZeroTimeScaleUpdate;
    PlayerLoopCallback PhysicsClothUpdate;
    PlayerLoopCallback PhysicsResetInterpolatedTransforms;
    PlayerLoopCallback Physics2DUpdate;
    PlayerLoopCallback Physics2DFixedUpdate;
    // The animation module stores its update here too; the loop never calls it.
    PlayerLoopCallback AnimationFixedUpdate;
    PlayerLoopCallback AnimationUpdate;
    PlayerLoopCallback UIRenderMode2Canvases;
    PlayerLoopCallback UIRenderMode1Canvases;
    PlayerLoopDisplayCallback UIRenderOverlays;
    PlayerLoopCallback UIPrepareCanvases;
    PlayerLoopCallback UIUpdateCanvasTransforms;
    PlayerLoopCallback UIWillRenderCanvases;
    PlayerLoopCallback ClusterRendererFrameStart;
    PlayerLoopCallback ClusterInputUpdate;
    PlayerLoopCallback TextRenderingUpdate;
    PlayerLoopCallback ParticleSystemUpdate;
    PlayerLoopCallback ParticleSystemEndUpdate;
    PlayerLoopCallback ParticlesLegacyUpdate;
    PlayerLoopCallback DirectorStage2;
    PlayerLoopCallback DirectorStage5;
    PlayerLoopCallback DirectorStage0;
    PlayerLoopCallback DirectorStage3;
    PlayerLoopCallback DirectorStage4;
    PlayerLoopCallback DirectorStage1;
    PlayerLoopCallback DirectorStage6;
    PlayerLoopCallback DirectorPrepareFrame;
    PlayerLoopCallback DirectorFixedStep;
    PlayerLoopCallback TreeWindUpdate;
    PlayerLoopCallback GIUpdate;
    PlayerLoopCallback CloudWebServicesUpdate;
    PlayerLoopCallback NScreenUpdate;
    PlayerLoopCallback IMGUIFrameStart;
    PlayerLoopCallback QNetUpdate;
    PlayerLoopCallback VRFixedUpdate;
    PlayerLoopCallback VRLateUpdate;
    PlayerLoopCallback VRUpdatePauseState;
    PlayerLoopCallback VRPostLateUpdate;
    PlayerLoopCallback VREndOfFrame;
    PlayerLoopDisplayCallback GUIRepaintDisplay;
    PlayerLoopCallback IMGUIUpdate;
    // The web request module's per-frame step, before the download update.
    PlayerLoopCallback UpdateWebRequests;
    // The web module's download objects, before the loads are integrated.
    PlayerLoopCallback UpdateWWWDownloads;
};

static_assert(sizeof(PlayerLookCallbacks) == 47 * sizeof(PlayerLoopCallback),
              "45 module hooks, the web request step and the download step, each one function pointer");

extern PlayerLookCallbacks gPlayerLoopCallbacks;
