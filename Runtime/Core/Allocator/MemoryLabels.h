#pragma once
// Memory labels: every allocation names what its memory is for. The label
// selects the allocator and the statistics bucket.

#include <cstdint>

enum MemLabelIdentifier : int32_t
{
    kMemTempLabels = 0,
    kMemTempAlloc = 1,
    kMemTempJobAlloc = 2,
    kMemTempOverflow = 3,
    kMemRegularLabels = 4,
    kMemDefault = 5,
    kMemPermanent = 6,
    kMemNewDelete = 7,
    kMemMallocFree = 8,
    kMemThread = 9,
    kMemPVS = 10,
    kMemManager = 11,
    kMemDynamicGeometry = 12,
    kMemVertexData = 13,
    kMemImmediateGeometry = 14,
    kMemGeometry = 15,
    kMemBatchedGeometry = 16,
    kMemParticles = 17,
    kMemTexture = 18,
    kMemShader = 19,
    kMemMaterial = 20,
    kMemTextureCache = 21,
    kMemGfxDevice = 22,
    kMemGfxThread = 23,
    kMemAnimation = 24,
    kMemAudio = 25,
    kMemAudioData = 26,
    kMemAudioProcessing = 27,
    kMemAudioTemp = 28,
    kMemFMOD = 29,
    kMemFMODStream = 30,
    kMemFMODSample = 31,
    kMemFMODExtraDSP = 32,
    kMemFont = 33,
    kMemPhysics = 34,
    kMemPhysics2D = 35,
    kMemSerialization = 36,
    kMemInput = 37,
    kMemIO = 38,
    kMemIO2 = 39,
    kMemThreadStack = 40,
    kMemJobScheduler = 41,
    kMemTextAsset = 42,
    kMemGarbageCollector = 43,
    kMemGLib = 44,
    kMemGLibImage = 45,
    kMemMono = 46,
    kMemMonoCode = 47,
    kMemScriptingNativeRuntime = 48,
    kMemBaseObject = 49,
    kMemResource = 50,
    kMemRenderer = 51,
    kMemTransform = 52,
    kMemFile = 53,
    kMemNetwork = 54,
    kMemWebCam = 55,
    kMemProfiler = 56,
    kMemMemoryProfiler = 57,
    kMemMemoryProfilerString = 58,
    kMemCulling = 59,
    kMemSkinning = 60,
    kMemTerrain = 61,
    kMemTerrainPhysics = 62,
    kMemShadow = 63,
    kMemSTL = 64,
    kMemString = 65,
    kMemStaticString = 66,
    kMemDynamicArray = 67,
    kMemUTF16String = 68,
    kMemUtility = 69,
    kMemCurl = 70,
    kMemPoolAlloc = 71,
    kMemAI = 72,
    kMemAssetServerCache = 73,
    kMemTypeTree = 74,
    kMemScriptManager = 75,
    kMemSubstance = 76,
    kMemSprites = 77,
    kMemGI = 78,
    kMemQnet = 79,
    kMemClusterRenderer = 80,
    kMemClusterInput = 81,
    kMemDirector = 82,
    kMemGPUMemory = 83,
    kMemCloudService = 84,
    kMemWebRequest = 85,
    kMemVR = 86,
    kMemSceneManager = 87,
    kMemMessageLoop = 88,
    kMemEditorGui = 89,
    // 90 to 120 are reserved for tools and other platforms.
    kMemLabelCount = 121,
    // Labels from here up name custom allocator slots.
    kMemFirstCustomLabel = 121,
};

// The name of a fixed label ("Custom" above the fixed range, "Reserved" for
// the values the player never uses).
const char* GetMemLabelName(MemLabelIdentifier label);

inline bool IsTempLabel(MemLabelIdentifier label)
{
    return label < kMemRegularLabels;
}

// Labels carry no owner tree: these return the label unchanged.
inline MemLabelIdentifier CreateMemLabel(MemLabelIdentifier label)
{
    return label;
}
inline MemLabelIdentifier CreateMemLabel(MemLabelIdentifier label, const void*)
{
    return label;
}
inline MemLabelIdentifier GetLabelIdentifier(MemLabelIdentifier label)
{
    return label;
}
inline MemLabelIdentifier SetCurrentMemoryOwner(MemLabelIdentifier label)
{
    return label;
}
inline const void* GetRootReference(MemLabelIdentifier)
{
    return nullptr;
}
