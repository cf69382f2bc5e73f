// Fields that only the engine reads and writes.
#pragma warning disable 169, 414, 649

using System;
using System.Collections.Generic;
using QueltEngine;

// Script classes whose managed fields the engine stores and reads back.
namespace ScriptingTests.Serialization
{
    public enum ByteEnum : byte
    {
        A,
        B,
        C,
        D
    }
    public enum IntEnum
    {
        X,
        Y,
        Z
    }
    public enum ShortEnum : short
    {
        P,
        Q
    }
    public enum LongEnum : long
    {
        Big = 1L << 40
    }

    public class Primitives : MonoBehaviour
    {
        public bool flag = true;
        public sbyte small = -1;
        public int count = 7;
        public double half = 0.5;
    }

    public class AllPrimitives : MonoBehaviour
    {
        public char letter = 'A';
        public byte octet = 200;
        public short shortValue = -2;
        public ushort ushortValue = 65000;
        public uint uintValue = 4000000000;
        public long longValue = -5000000000;
        public ulong ulongValue = 18000000000000000000;
        public float single = 1.5f;
        public ByteEnum byteEnum = ByteEnum.D;
        public IntEnum intEnum = IntEnum.Z;
        public string text = "hello";
    }

    public class Enums : MonoBehaviour
    {
        public ByteEnum small = ByteEnum.D;
        public ShortEnum unsupported = ShortEnum.Q;
        public LongEnum wide = LongEnum.Big;
        public int after = 9;
    }

    public class Strings : MonoBehaviour
    {
        public string text;
        public string other = "x";
    }

    public class OtherOnly : MonoBehaviour
    {
        public string other = "y";
    }

    public class StringWithZero : MonoBehaviour
    {
        public string text = "a\0b";
        public int after = 6;
    }

    [Serializable]
    public class Node
    {
        public int value;
        public Node next;
    }

    public class NotSerializable
    {
        public int value;
    }

    [Serializable]
    public abstract class AbstractData
    {
        public int value;
    }

    public interface IData
    {
    }

    public class Filter : MonoBehaviour
    {
        public int publicField;
        private int privateField;
        [SerializeField]
        private int privateSerialized;
        public static int staticField;
        public readonly int readonlyField;
        [NonSerialized]
        public int notSerialized;
        [SerializeField]
        [NonSerialized]
        private int serializedButNot;
        [SerializeField]
        public static int serializedStatic;
        public Action callback;
        public event Action happened;
        public Node node;
        public NotSerializable plain;
        public AbstractData abstractData;
        public IData interfaceData;
        public Filter self;
        public object anything;

        public int Touch()
        {
            if (happened != null)
                happened();
            return privateField;
        }
    }

    public class PrivateBase : MonoBehaviour
    {
        private int baseHidden;
        public int basePublic;

        public int Hidden() { return baseHidden; }
    }

    [SerializePrivateVariables]
    public class PrivateAll : PrivateBase
    {
        private int mine;
        private readonly int frozen;
        [NonSerialized]
        private int skipped;

        public int Sum() { return mine + frozen + skipped; }
    }

    public class B : MonoBehaviour
    {
        public int b;
    }

    public class D : B
    {
        public int d;
    }

    [Serializable]
    public class S
    {
        public float speed;
    }

    [Serializable]
    public class I
    {
        public int id;
    }

    public class P : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int hp;
        [SerializeField]
        private new string name;
        public S stats;
        public System.Collections.Generic.List<I> items;

        public string Name() { return name; }
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() {}
    }

    [Serializable]
    public struct Pt
    {
        public float x;
        public float y;
    }

    public class WithStruct : MonoBehaviour
    {
        public int a;
        public Pt p;
        public int b;
    }

    [Serializable]
    public class Holder
    {
        public int inner = 5;
        public string label = "made";
    }

    public class WithNested : MonoBehaviour
    {
        public Holder holder;
        public int tail = 3;
    }

    public class WithObjectArray : MonoBehaviour
    {
        public I[] items;
        public Pt[] points;
        public int tail = 8;

        public static I[] MakeItems(int count, bool leaveLastNull)
        {
            I[] items = new I[count];
            for (int i = 0; i < count; ++i)
                if (!leaveLastNull || i + 1 < count)
                {
                    items[i] = new I();
                    items[i].id = 10 + i;
                }
            return items;
        }
    }

    [Serializable]
    public class RefHolder
    {
        public int count;
        public Texture texture;
    }

    public class WithReferences : MonoBehaviour
    {
        public int plain;
        public Holder noReferences;
        public RefHolder holder;
        public WithReferences other;
    }

    public class Callbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public static string log = "";
        public int value = 1;
        public CallbackInner inner;

        public static string TakeLog()
        {
            string taken = log;
            log = "";
            return taken;
        }

        public void OnBeforeSerialize() { log += "B" + value + ";"; }
        public void OnAfterDeserialize() { log += "A" + value + ";"; }
    }

    [Serializable]
    public class CallbackInner : ISerializationCallbackReceiver
    {
        public int x = 2;

        public void OnBeforeSerialize() { Callbacks.log += "b" + x + ";"; }
        public void OnAfterDeserialize() { Callbacks.log += "a" + x + ";"; }
    }

    public class Throwing : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value = 1;

        public void OnBeforeSerialize() { throw new InvalidOperationException("before"); }
        public void OnAfterDeserialize() { throw new InvalidOperationException("after"); }
    }

    public class TenFields : MonoBehaviour
    {
        public int f0, f1, f2, f3, f4;
        public float f5, f6, f7, f8, f9;
    }

    public class NoFields : MonoBehaviour
    {
    }
}

namespace Ns
{
    [Serializable]
    public struct DeepValue
    {
        public float x;
    }

    public class DeepScript : MonoBehaviour
    {
        public Deep1 first;
    }

    [Serializable]
    public class Deep1
    {
        public int value;
        public Deep2 next;
    }
    [Serializable]
    public class Deep2
    {
        public int value;
        public Deep3 next;
    }
    [Serializable]
    public class Deep3
    {
        public int value;
        public Deep4 next;
    }
    [Serializable]
    public class Deep4
    {
        public int value;
        public Deep5 next;
    }
    [Serializable]
    public class Deep5
    {
        public int value;
        public Deep6 next;
    }
    [Serializable]
    public class Deep6
    {
        public int value;
        public Deep7 next;
    }
    [Serializable]
    public class Deep7
    {
        public int value;
        public Deep8 next;
    }
    [Serializable]
    public class Deep8
    {
        public int value;
        public Deep9 next;
        public int[] numbers;
        public DeepValue point;
    }
    [Serializable]
    public class Deep9
    {
        public int value;
        public Deep10 next;
    }
    [Serializable]
    public class Deep10
    {
        public int value;
    }
}
