// A lens flare asset. Lights and flare layers hold a reference to one; no
// flare is drawn yet.
namespace QueltEngine
{
    public sealed partial class Flare : Object
    {
    }
}
