// A lens flare asset: a texture of sprite images and the elements drawn
// from it. Lights and lens flare components refer to one.
namespace QueltEngine
{
    public sealed partial class Flare : Object
    {
    }
}
