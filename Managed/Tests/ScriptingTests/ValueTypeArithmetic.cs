using QueltEngine;

namespace ScriptingTests
{
    // The same step, a = a + b * t, done count times on a Vector3 and on three
    // floats: the cost of the vector's operators over the bare arithmetic.
    public static class ValueTypeArithmetic
    {
        public static float Vectors(int count)
        {
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(0.5f, -0.25f, 2f);
            float t = 1e-6f;
            for (int i = 0; i < count; ++i)
                a = a + b * t;
            return a.x + a.y + a.z;
        }

        public static float Floats(int count)
        {
            float ax = 1f, ay = 2f, az = 3f;
            float bx = 0.5f, by = -0.25f, bz = 2f;
            float t = 1e-6f;
            for (int i = 0; i < count; ++i)
            {
                ax = ax + bx * t;
                ay = ay + by * t;
                az = az + bz * t;
            }
            return ax + ay + az;
        }
    }
}
