// A character's skeleton (and, for a humanoid, its human) as the animator
// evaluates it. Animators and scripts refer to one.
namespace QueltEngine
{
    public sealed partial class Avatar : Object
    {
    }
}
