// Whether a move or turn is in world or local axes.
namespace QueltEngine
{
    // The frame a Translate or Rotate is given in: the world's axes or the
    // transform's own.
    public enum Space
    {
        World = 0,
        Self = 1,
    }
}
