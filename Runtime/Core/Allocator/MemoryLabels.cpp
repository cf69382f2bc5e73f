/*
 * Turns a label into a printable name by using its value as an index into a table, with fixed
 * words for values outside the table.
 */
#include "Runtime/Core/Allocator/MemoryLabels.h"

namespace
{
// Position is the only link to the enum: kMemDefault is 5, so "Default" must stay at index 5. A
// new label needs its name at the same place.
const char* const kMemLabelNames[] = {
    "TempLabels", "TempAlloc", "TempJobAlloc", "TempOverflow", "RegularLabels", "Default", "Permanent",
    "NewDelete", "MallocFree", "Thread", "PVS", "Manager", "DynamicGeometry", "VertexData",
    "ImmediateGeometry", "Geometry", "BatchedGeometry", "Particles", "Texture", "Shader", "Material",
    "TextureCache", "GfxDevice", "GfxThread", "Animation", "Audio", "AudioData", "AudioProcessing",
    "AudioTemp", "FMOD", "FMODStream", "FMODSample", "FMODExtraDSP", "Font", "Physics", "Physics2D",
    "Serialization", "Input", "IO", "IO2", "ThreadStack", "JobScheduler", "TextAsset", "GarbageCollector",
    "GLib", "GLibImage", "Mono", "MonoCode", "ScriptingNativeRuntime", "BaseObject", "Resource",
    "Renderer", "Transform", "File", "Network", "WebCam", "Profiler", "MemoryProfiler",
    "MemoryProfilerString", "Culling", "Skinning", "Terrain", "TerrainPhysics", "Shadow", "STL", "String",
    "StaticString", "DynamicArray", "UTF16String", "Utility", "Curl", "PoolAlloc", "AI",
    "AssetServerCache", "TypeTree", "ScriptManager", "Substance", "Sprites", "GI", "Qnet",
    "ClusterRenderer", "ClusterInput", "Director", "GPUMemory", "CloudService", "WebRequest", "VR",
    "SceneManager", "MessageLoop", "EditorGui",
};
// Compares only the count, 90 names for values 0 to 89, so two swapped names would still compile.
static_assert(sizeof(kMemLabelNames) / sizeof(kMemLabelNames[0]) == kMemEditorGui + 1,
              "every fixed memory label needs a name");
}

const char* GetMemLabelName(MemLabelIdentifier label)
{
    // Negative values must be caught first, as they would pass the next test and index before the
    // table.
    if (label < 0)
        return "Invalid";
    if (label <= kMemEditorGui)
        return kMemLabelNames[label];
    if (label < kMemLabelCount)
        return "Reserved";
    return "Custom";
}
