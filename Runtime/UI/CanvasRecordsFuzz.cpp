// Feeds arbitrary bytes to a canvas record as its stored form: the first
// byte picks the class (0 Canvas, 1 CanvasRenderer, 2 RectTransform,
// 3 CanvasGroup), the second the reader (0 native, 1 byte-swapping,
// 2 tolerant over the class's own type tree), the rest is the object. After
// the load's consistency check and awakening, what layout and drawing use
// stays in range (a scale factor of at least 0.001, a group alpha in 0 to
// 1), the rect is computed, and the record is written back.
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void Load(Object& object)
{
    object.CheckConsistency();
    object.AwakeFromLoad(kAwakeDefault);
}

void WriteBack(Object& object)
{
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(object, again, 0);
}

void UseCanvas(Canvas& canvas)
{
    Load(canvas);
    Require(canvas.GetScaleFactor() >= 0.001f);
    (void)canvas.GetEffectiveRenderMode();
    (void)canvas.GetPlaneDistance();
    (void)canvas.GetSortingOrder();
    WriteBack(canvas);
}

void UseRenderer(CanvasRenderer& renderer)
{
    Load(renderer);
    Require(renderer.GetCanvas() == nullptr && renderer.GetMaterialCount() >= 0);
    WriteBack(renderer);
}

void UseRectTransform(RectTransform& rect)
{
    Load(rect);
    volatile float sink = rect.GetRect().width + rect.GetAnchorMin().x + rect.GetPivot().y;
    (void)sink;
    WriteBack(rect);
}

void UseGroup(CanvasGroup& group)
{
    Load(group);
    Require(group.GetAlpha() >= 0.0f && group.GetAlpha() <= 1.0f);
    WriteBack(group);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    switch (data[0] % 4)
    {
    case 0:
        fuzzing::ReadAndUseObject<Canvas>(data + 1, size - 1, UseCanvas);
        break;
    case 1:
        fuzzing::ReadAndUseObject<CanvasRenderer>(data + 1, size - 1, UseRenderer);
        break;
    case 2:
        fuzzing::ReadAndUseObject<RectTransform>(data + 1, size - 1, UseRectTransform);
        break;
    default:
        fuzzing::ReadAndUseObject<CanvasGroup>(data + 1, size - 1, UseGroup);
        break;
    }
    return 0;
}
