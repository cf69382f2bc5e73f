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

        // Moves count times by (x, y, z) along the transform's own axes, by
        // one of the ways named: "Translate", "TranslateComponents" (the
        // float overload), "TranslateSelf" (with Space.Self) or
        // "AddDirection" (the position plus TransformDirection).
        public static string MoveAlongOwnAxes(Transform transform, string way, float x, float y, float z, int count)
        {
            Vector3 step = new Vector3(x, y, z);
            for (int i = 0; i < count; ++i)
            {
                switch (way)
                {
                case "Translate":
                    transform.Translate(step);
                    break;
                case "TranslateComponents":
                    transform.Translate(x, y, z);
                    break;
                case "TranslateSelf":
                    transform.Translate(step, Space.Self);
                    break;
                case "AddDirection":
                    transform.position += transform.TransformDirection(step);
                    break;
                default:
                    return "unknown";
                }
            }
            return "ok";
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
