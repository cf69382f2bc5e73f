using QueltEngine;

namespace ScriptingTests
{
    // The same move done count times by Translate and by adding to the
    // position: the cost of the convenience over the two calls it saves the
    // script from writing.
    public static class TransformMoves
    {
        public static float Translate(Transform transform, int count)
        {
            Vector3 step = new Vector3(1e-4f, 0f, 0f);
            for (int i = 0; i < count; ++i)
                transform.Translate(step);
            return transform.position.x;
        }

        public static float AddToPosition(Transform transform, int count)
        {
            Vector3 step = new Vector3(1e-4f, 0f, 0f);
            for (int i = 0; i < count; ++i)
                transform.position += step;
            return transform.position.x;
        }
    }
}
