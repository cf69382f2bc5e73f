// Classes that the JSON tests convert, and managed callers of JsonUtility
// that report what it raised.
#pragma warning disable 169, 414, 649

using System;
using QueltEngine;

namespace ScriptingTests.Json
{
    public enum SmallEnum : byte
    {
        A,
        B,
        C
    }
    public enum PlainEnum
    {
        X,
        Y,
        Z
    }
    public enum WideEnum : long
    {
        Big = 1L << 40
    }

    [Serializable]
    public class Numbers
    {
        public bool flag = true;
        public sbyte small = -1;
        public byte octet = 255;
        public short shortValue = -2;
        public char letter = 'A';
        public ushort ushortValue = 65000;
        public int count = -5;
        public uint uintValue = 4000000000;
        public long longValue = -5000000000;
        public ulong ulongValue = 18000000000000000000;
        public float single = 0.1f;
        public double real = 0.5;
        public string text = "q\"\\\n\u0001/é";
        public SmallEnum smallEnum = SmallEnum.C;
        public PlainEnum plainEnum = PlainEnum.Z;
    }

    [Serializable]
    public class EngineValues
    {
        public Vector3 position = new Vector3(1, 2.5f, -3);
        public Vector2 size = new Vector2(4, 5);
        public Vector4 plane = new Vector4(6, 7, 8, 9);
        public Rect area = new Rect(10, 11, 12, 13);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public Matrix4x4 matrix;
        public Bounds box = new Bounds(new Vector3(1, 1, 1), new Vector3(4, 4, 4));
        public Color color = new Color(0.5f, 0.25f, 1, 1);
        public Color32 color32 = new Color32(255, 0, 128, 255);
        public LayerMask mask = -1;
    }

    [Serializable]
    public class NativeValues
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset padding;
    }

    [Serializable]
    public class StyleField
    {
        public ScriptingTests.EngineTypes.CountingStyle style;
        public ScriptingTests.EngineTypes.CountingStyle[] styles;
    }

    [Serializable]
    public class Wide
    {
        public long value = -1;
        public ulong other = 1;
    }

    [Serializable]
    public class NotFinite
    {
        public float nan = float.NaN;
        public double up = double.PositiveInfinity;
        public float[] values = { float.NegativeInfinity, 1 };
    }

    [Serializable]
    public class ReferenceFields
    {
        public QueltEngine.Object any;
        public GameObject owner;
        public Transform place;
        public Transform[] places;
    }

    [Serializable]
    public class Strings
    {
        public string text;
        public string other = "x";
    }

    [Serializable]
    public class Arrays
    {
        public bool[] flags;
        public int[] numbers = { 1, 2, 3 };
        public System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string> { "a" };
        public char[] letters;
        public Vector2[] points;
        public Color32[] colors;
        public Gradient[] gradients;
    }

    [Serializable]
    public class Item
    {
        public int id = 5;
        public string label = "new";
    }

    [Serializable]
    public struct Pair
    {
        public int left;
        public int right;
    }

    [Serializable]
    public class Items
    {
        public System.Collections.Generic.List<Item> list;
        public Item[] array;
        public Pair[] pairs;
    }

    [Serializable]
    public class Inner
    {
        public float speed = 2;
    }

    [Serializable]
    public class Base
    {
        public int b = 1;
    }

    [Serializable]
    public class Derived : Base
    {
        public int d = 2;
        public Inner inner;
        public Pair pair;
    }

    public class NotMarked
    {
        public int value = 3;
    }

    [Serializable]
    public class Skipped
    {
        public NotMarked notMarked = new NotMarked();
        public int kept = 4;
        [NonSerialized]
        public int ignored = 5;
        private int hidden = 6;
        [SerializeField]
        private int shown = 7;
        public WideEnum wide = WideEnum.Big;
        public Action callback;
    }

    [Serializable]
    public class Callbacks : ISerializationCallbackReceiver
    {
        public int value = 1;
        public static int before;
        public static int after;
        public static int valueSeenAfter;
        public void OnBeforeSerialize() { before++; }
        public void OnAfterDeserialize()
        {
            after++;
            valueSeenAfter = value;
        }
    }

    [Serializable]
    public class WithConstructor
    {
        public int a;
        public int b;
        public string c;
        public WithConstructor()
        {
            a = 10;
            b = 20;
            c = "made";
        }
    }

    [Serializable]
    public class ThrowingConstructor
    {
        public int a = 1;
        public int b;
        public ThrowingConstructor()
        {
            b = 2;
            throw new InvalidOperationException("refused");
        }
    }

    [Serializable]
    public abstract class AbstractData
    {
        public int value;
    }

    [Serializable]
    public struct Point
    {
        public int x;
        public float y;
    }

    public class Script : MonoBehaviour
    {
        public int hp = 3;
        public string title = "s";
    }

    public class Asset : ScriptableObject
    {
        public int level = 2;
    }

    // Each holds the other: only the depth limit ends the nesting.
    [Serializable]
    public class Ping
    {
        public Pong pong;
        public int n = 1;
    }

    [Serializable]
    public class Pong
    {
        public Ping ping;
    }

    [Serializable]
    public class Empty
    {
    }

    // Each call's result, or the exception it raised as "Type|Message"
    // (ArgumentNullException: "Type|ParamName").
    public static class Calls
    {
        static string Describe(Exception e)
        {
            ArgumentNullException nullArgument = e as ArgumentNullException;
            if (nullArgument != null)
                return e.GetType().FullName + "|" + nullArgument.ParamName;
            return e.GetType().FullName + "|" + e.Message;
        }

        public static string ToJson(object obj, bool pretty)
        {
            try
            {
                string text = JsonUtility.ToJson(obj, pretty);
                return text == null ? "(null)" : text;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // What the last FromJson raised, or "".
        public static string lastError = "";

        public static object FromJson(string json, Type type)
        {
            lastError = "";
            try
            {
                return JsonUtility.FromJson(json, type);
            }
            catch (Exception e)
            {
                lastError = Describe(e);
                return null;
            }
        }

        public static string FromJsonOverwrite(string json, object target)
        {
            try
            {
                JsonUtility.FromJsonOverwrite(json, target);
                return "";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string FromJsonNul()
        {
            Numbers read = JsonUtility.FromJson<Numbers>("{\"count\":9}\0{\"count\":");
            return read.count.ToString();
        }

        public static int FromJsonGenericStruct()
        {
            Point p = JsonUtility.FromJson<Point>("{\"x\":4}");
            Point none = JsonUtility.FromJson<Point>("");
            return p.x * 10 + none.x;
        }
    }
}
