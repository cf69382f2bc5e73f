using System.Collections.Generic;
using QueltEngine;

// Classes whose array and list fields the managed-field serialization tests
// move through every transfer kind.
namespace ScriptingTests.ArrayFields
{
    public enum ByteEnum : byte
    {
        None,
        One,
        Two
    }
    public enum IntEnum
    {
        None,
        One,
        Two
    }
    public enum ShortEnum : short
    {
        None,
        One
    }

    public class Holder
    {
        public int[] ints;
        public bool[] bools;
        public sbyte[] sbytes;
        public byte[] bytes;
        public char[] chars;
        public short[] shorts;
        public ushort[] ushorts;
        public uint[] uints;
        public long[] longs;
        public ulong[] ulongs;
        public float[] floats;
        public double[] doubles;
        public string[] strings;
        public ByteEnum[] byteEnums;
        public IntEnum[] intEnums;
        public ShortEnum[] shortEnums;
        public System.Collections.Generic.List<int> intList;
        public System.Collections.Generic.List<string> stringList;
        public Camera[] cameras;
        public System.Collections.Generic.List<Camera> cameraList;
        public Component[] components;
        public int[][] jagged;
        public System.Collections.Generic.List<System.Collections.Generic.List<int>> listOfLists;

        public static Holder Filled()
        {
            Holder h = new Holder();
            h.ints = new int[] { 1, -2, 0x7fffffff };
            h.bools = new bool[] { true, false, true };
            h.sbytes = new sbyte[] { -1, 2 };
            h.bytes = new byte[] { 1, 2, 3, 4, 5 };
            h.chars = new char[] { 'A', 'z', '\u00e9' };
            h.shorts = new short[] { -3, 4, 5 };
            h.ushorts = new ushort[] { 65535 };
            h.uints = new uint[] { 4000000000u, 1 };
            h.longs = new long[] { -5000000000L };
            h.ulongs = new ulong[] { 18000000000000000000UL, 7 };
            h.floats = new float[] { 0.5f, -1.25f };
            h.doubles = new double[] { 0.1, 1e300 };
            h.strings = new string[] { "ab", null, "h\u00e9llo", "" };
            h.byteEnums = new ByteEnum[] { ByteEnum.Two, ByteEnum.One };
            h.intEnums = new IntEnum[] { IntEnum.Two };
            h.intList = new System.Collections.Generic.List<int> { 7, 8, 9 };
            h.stringList = new System.Collections.Generic.List<string> { "x", "yz" };
            return h;
        }

        // A list of 3 in a backing array of 8.
        public static Holder ListOfThreeInEight()
        {
            Holder h = new Holder();
            h.intList = new System.Collections.Generic.List<int>(8);
            for (int i = 1; i <= 8; ++i)
                h.intList.Add(i * 10);
            h.intList.RemoveRange(3, 5);
            return h;
        }

        public static int ListCapacity(Holder h) { return h.intList.Capacity; }

        public static string Describe(Holder h)
        {
            return Join(h.ints) + "|" + Join(h.bools) + "|" + Join(h.sbytes) + "|" + Join(h.bytes) + "|" +
                   Join(h.chars) + "|" + Join(h.shorts) + "|" + Join(h.ushorts) + "|" + Join(h.uints) + "|" +
                   Join(h.longs) + "|" + Join(h.ulongs) + "|" + Join(h.floats) + "|" + Join(h.doubles) + "|" +
                   Join(h.strings) + "|" + Join(h.byteEnums) + "|" + Join(h.intEnums) + "|" + Join(h.intList) + "|" +
                   Join(h.stringList);
        }

        static string Join<T>(IEnumerable<T> values)
        {
            if (values == null)
                return "null";
            System.Collections.Generic.List<string> parts = new System.Collections.Generic.List<string>();
            foreach (T value in values)
                parts.Add(value == null ? "null" : value.ToString());
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }
    }

    [System.Serializable]
    public class Item
    {
        public int id;
        public string label;
    }

    [System.Serializable]
    public struct Pair
    {
        public int a;
        public short b;
    }

    // A script with arrays and lists of every shape, for whole-object passes.
    public class Collections : MonoBehaviour
    {
        public int[] ints;
        public bool[] flags;
        public System.Collections.Generic.List<string> names;
        public Item[] items;
        public System.Collections.Generic.List<Pair> pairs;
        public double[] doubles;
        public char[] letters;

        public static void Fill(Collections c)
        {
            c.ints = new int[] { 5, -6 };
            c.flags = new bool[] { false, true, true };
            c.names = new System.Collections.Generic.List<string> { "one", "three" };
            Item first = new Item();
            first.id = 11;
            first.label = "first";
            Item second = new Item();
            second.id = 12;
            second.label = "second";
            c.items = new Item[] { first, second };
            Pair p = new Pair();
            p.a = 3;
            p.b = -4;
            c.pairs = new System.Collections.Generic.List<Pair> { p };
            c.doubles = new double[] { 2.5 };
            c.letters = new char[] { 'q' };
        }

        public static string Describe(Collections c)
        {
            string text = "";
            text += c.ints == null ? "null" : string.Join(",", System.Array.ConvertAll(c.ints, x => x.ToString()));
            text += "|" +
                    (c.flags == null ? "null" : string.Join(",", System.Array.ConvertAll(c.flags, x => x.ToString())));
            text += "|" + (c.names == null ? "null" : string.Join(",", c.names.ToArray()));
            text += "|";
            if (c.items == null)
                text += "null";
            else
                foreach (Item item in c.items)
                    text += item == null ? "(null)"
                                         : "(" + item.id + " " + (item.label == null ? "null" : item.label) + ")";
            text += "|";
            if (c.pairs == null)
                text += "null";
            else
                foreach (Pair pair in c.pairs)
                    text += "(" + pair.a + " " + pair.b + ")";
            text += "|" + (c.doubles == null ? "null"
                                             : string.Join(",", System.Array.ConvertAll(c.doubles, x => x.ToString())));
            text += "|" + (c.letters == null ? "null" : new string(c.letters));
            return text;
        }
    }

    public class ObjectArrays : MonoBehaviour
    {
        public Item[] items;

        public static int Length(ObjectArrays o) { return o.items == null ? -1 : o.items.Length; }
    }

    // The same field stored by an older script version and read by a newer one.
    public class OldPoints : MonoBehaviour
    {
        public Vector3[] values;

        public static void Fill(OldPoints o)
        {
            o.values = new Vector3[] { new Vector3(1, 2, 3), new Vector3(4, 5, 6), new Vector3(7, 8, 9) };
        }
    }

    public class NewPoints : MonoBehaviour
    {
        public Vector4[] values;

        public static string Describe(NewPoints n)
        {
            if (n.values == null)
                return "null";
            string text = "";
            foreach (Vector4 v in n.values)
                text += "(" + v.x + " " + v.y + " " + v.z + " " + v.w + ")";
            return text;
        }
    }

    public class ValueArrays : MonoBehaviour
    {
        public Vector2[] flats;
        public Rect[] rects;
        public Quaternion[] turns;
        public Matrix4x4[] matrices;
        public Bounds[] boxes;
        public Color[] tints;
        public LayerMask[] masks;
        public RectOffset[] offsets;
        public AnimationCurve[] curves;

        public static void Fill(ValueArrays v)
        {
            v.flats = new Vector2[] { new Vector2(1, 2) };
            v.rects = new Rect[] { new Rect(1, 2, 3, 4), new Rect(5, 6, 7, 8) };
            v.turns = new Quaternion[] { new Quaternion(0, 0, 0, 1) };
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1;
            m.m11 = 1;
            m.m22 = 1;
            m.m33 = 1;
            m.m03 = 7;
            m.m13 = 8;
            m.m23 = 9;
            v.matrices = new Matrix4x4[] { m };
            v.boxes = new Bounds[] { new Bounds(new Vector3(1, 2, 3), new Vector3(8, 10, 12)) };
            v.tints = new Color[] { new Color(0.25f, 0.5f, 0.75f, 1) };
            LayerMask mask = new LayerMask();
            mask.value = 0x20;
            v.masks = new LayerMask[] { mask };
            v.offsets = new RectOffset[] { new RectOffset(1, 2, 3, 4), null };
            v.curves = new AnimationCurve[] { new AnimationCurve(), null };
        }

        public static string Describe(ValueArrays v)
        {
            string text = "";
            foreach (Vector2 f in v.flats)
                text += "(" + f.x + " " + f.y + ")";
            text += "|";
            foreach (Rect r in v.rects)
                text += "(" + r.x + " " + r.y + " " + r.width + " " + r.height + ")";
            text += "|";
            foreach (Quaternion q in v.turns)
                text += "(" + q.x + " " + q.y + " " + q.z + " " + q.w + ")";
            text += "|";
            foreach (Matrix4x4 m in v.matrices)
                text += "(" + m.m00 + " " + m.m11 + " " + m.m22 + " " + m.m33 + " " + m.m03 + " " + m.m13 + " " +
                        m.m23 + ")";
            text += "|";
            foreach (Bounds b in v.boxes)
                text += "(" + b.center.x + " " + b.center.y + " " + b.center.z + " " + b.extents.x + " " + b.extents.y +
                        " " + b.extents.z + ")";
            text += "|";
            foreach (Color c in v.tints)
                text += "(" + c.r + " " + c.g + " " + c.b + " " + c.a + ")";
            text += "|";
            foreach (LayerMask l in v.masks)
                text += "(" + l.value + ")";
            text += "|";
            foreach (RectOffset o in v.offsets)
                text += o == null ? "(null)" : "(" + o.left + " " + o.right + " " + o.top + " " + o.bottom + ")";
            text += "|";
            foreach (AnimationCurve c in v.curves)
                text += c == null ? "(null)" : "(curve)";
            return text;
        }
    }

    public class StyleArrays : MonoBehaviour
    {
        public GUIStyle[] styles;

        public static void Fill(StyleArrays s) { s.styles = new GUIStyle[] { null, new GUIStyle() }; }
    }

    public class GradientArrays : MonoBehaviour
    {
        public Gradient[] gradients;

        public static void Fill(GradientArrays g) { g.gradients = new Gradient[] { new Gradient(), null }; }
    }

    // A style class that notes each after-deserialize call, in call order.
    public class RecordingStyle : GUIStyle
    {
        public static System.Collections.Generic.List<RecordingStyle> calls =
            new System.Collections.Generic.List<RecordingStyle>();

        void InternalOnAfterDeserialize() { calls.Add(this); }
    }

    public class RecordingStyleArrays : MonoBehaviour
    {
        public RecordingStyle[] styles;

        public static void Fill(RecordingStyleArrays r)
        {
            r.styles = new RecordingStyle[] { new RecordingStyle(), null, new RecordingStyle() };
            RecordingStyle.calls.Clear();
        }

        // Whether the calls since the last fill went to the elements in index order.
        public static bool CalledInOrder(RecordingStyleArrays r)
        {
            if (RecordingStyle.calls.Count != r.styles.Length)
                return false;
            for (int i = 0; i < r.styles.Length; ++i)
                if (!object.ReferenceEquals(RecordingStyle.calls[i], r.styles[i]))
                    return false;
            return true;
        }
    }
}
