// The wind description of a tree asset.
namespace QueltEngine
{
    // A tree asset's wind description; the engine blows its trees with it.
    // Scripts hold it as a reference, its name and nothing else.
    public sealed class SpeedTreeWindAsset : Object
    {
        private SpeedTreeWindAsset() {}
    }
}
