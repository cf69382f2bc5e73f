// The controllers an animator runs: the compiled controller asset, and the
// override controller that replaces some of another controller's clips.
namespace QueltEngine
{
    public class RuntimeAnimatorController : Object
    {
    }

    public sealed class AnimatorController : RuntimeAnimatorController
    {
    }

    public sealed class AnimatorOverrideController : RuntimeAnimatorController
    {
    }
}
