// Script classes with fields of the engine's own types.
using System;
using QueltEngine;

namespace ScriptingTests.EngineTypes
{
    public class OneMatrix : MonoBehaviour
    {
        public Matrix4x4 m;
    }

    public class ColorAndMask : MonoBehaviour
    {
        public Color32 color;
        public LayerMask mask;
    }

    public class AllValues : MonoBehaviour
    {
        public Vector3 position = new Vector3(1, 2, 3);
        public Vector2 size = new Vector2(4, 5);
        public Vector4 plane = new Vector4(6, 7, 8, 9);
        public Rect area = new Rect(10, 11, 12, 13);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public Matrix4x4 matrix = Matrix4x4.identity;
        public Bounds b = new Bounds(new Vector3(1, 1, 1), new Vector3(4, 4, 4));
        public Color color = new Color(0.5f, 0.25f, 1, 1);
        public Color32 color32 = new Color32(1, 2, 3, 4);
        public LayerMask mask = 5;
    }

    public class Offsets : MonoBehaviour
    {
        public RectOffset padding;
    }

    public class References : MonoBehaviour
    {
        public QueltEngine.Object any;
        public GameObject owner;
        public Transform place;
    }

    // Counts the engine's calls after it wrote values into a style.
    public class CountingStyle : GUIStyle
    {
        public static int afterDeserialize;
        internal void InternalOnAfterDeserialize() { afterDeserialize++; }
    }

    public class Styles : MonoBehaviour
    {
        public CountingStyle style;
    }

    public class CurveAndGradient : MonoBehaviour
    {
        public AnimationCurve curve;
        public Gradient gradient;
    }

    // Pairs of two versions of one script, for tolerant reads.
    public class RotationAsVector : MonoBehaviour
    {
        public Vector4 rotation = new Vector4(0.5f, -1, 2, 0.25f);
    }

    public class RotationAsQuaternion : MonoBehaviour
    {
        public Quaternion rotation;
    }

    [Serializable]
    public struct RectWithoutHeight
    {
        public float x;
        public float y;
        public float width;
    }

    public class AreaWithoutHeight : MonoBehaviour
    {
        public RectWithoutHeight area;
    }

    public class Area : MonoBehaviour
    {
        public Rect area = new Rect(0, 0, 0, 42);
    }

    [Serializable]
    public struct LeftOnly
    {
        public int m_Left;
    }

    public class PaddingLeftOnly : MonoBehaviour
    {
        public LeftOnly padding;
    }

    public class NoPadding : MonoBehaviour
    {
        public int other;
    }
}

namespace ScriptingTests.EngineTypes
{
    public static class Finalization
    {
        // Frees the native values of the objects a test left behind.
        public static void Run()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
