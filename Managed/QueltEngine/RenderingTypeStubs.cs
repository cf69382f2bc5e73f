// Classes that the lighting and settings calls take or give, declared here
// as far as those calls need them; their own files complete them.
namespace QueltEngine
{
    public partial class Cubemap : Texture
    {
    }

    public partial class Texture2D : Texture
    {
    }

    public sealed partial class Flare : Object
    {
    }
}
