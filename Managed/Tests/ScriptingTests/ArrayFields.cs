using System.Collections.Generic;
using QueltEngine;

// Classes whose array and list fields the managed-field serialization tests
// move through every transfer kind.
namespace ScriptingTests.ArrayFields
{
    public enum ByteEnum : byte { None, One, Two }
    public enum IntEnum { None, One, Two }
    public enum ShortEnum : short { None, One }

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
}
