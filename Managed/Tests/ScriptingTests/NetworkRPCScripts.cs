using QueltEngine;

namespace ScriptingTests
{
    // Remote procedure calls as scripts declare them; every call that runs
    // appends one line to the shared log.
    public class RPCReceiver : MonoBehaviour
    {
        public static string log = "";
        public string side = "";

        [RPC]
        void TakeInt(int a, NetworkMessageInfo info) { log += side + "TakeInt " + a + " from " + info.sender + "\n"; }
        [RPC]
        void TakeIntString(int a, string s) { log += side + "TakeIntString " + a + " " + s.Length + "\n"; }
        [RPC]
        void TakeByte(byte b) { log += "TakeByte\n"; }
        [RPC]
        void TakeBytes(byte[] b) { log += "TakeBytes " + b.Length + " " + (b.Length > 0 ? b[b.Length - 1] : 0) + "\n"; }
        [RPC]
        void TakeInts(int[] values) { log += "TakeInts " + values.Length + "\n"; }
        [RPC]
        void TakeStrings(string[] values) { log += "TakeStrings\n"; }
        [RPC]
        void TakeLong(long value) { log += "TakeLong\n"; }
        [RPC]
        void TakeAll(bool b, int i, float f, string s, NetworkPlayer p, NetworkViewID id, Vector3 v, Quaternion q,
                     Vector3[] vs)
        {
            log += side + "TakeAll " + b + " " + i + " " + f + " " + s + " " + p + " " + v.x + "," + v.y + "," + v.z +
                   " " + q.w + " " + vs.Length + "\n";
        }
        [RPC]
        void Hello(NetworkMessageInfo info) { log += side + "Hello from " + info.sender + "\n"; }
        [RPC]
        void Throws(int a) { throw new System.InvalidOperationException("thrown on purpose"); }
        void NotMarked(int a) { log += "NotMarked\n"; }
    }

    // A second script declaring one of the same names with another parameter type.
    public class RPCOtherReceiver : MonoBehaviour
    {
        [RPC]
        void TakeInt(float a) { RPCReceiver.log += "Other.TakeInt " + a + "\n"; }
        [RPC]
        void Throws(int a) { RPCReceiver.log += "Other.Throws " + a + "\n"; }
    }

    // Instantiated copies say so.
    public class InstantiateListener : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            RPCReceiver.log += "OnNetworkInstantiate " + info.sender + "\n";
        }
    }

    // A script that packs its own state: one int.
    public class SerializedCounter : MonoBehaviour
    {
        public int count;
        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            int value = count;
            stream.Serialize(ref value);
            if (stream.isReading)
                count = value;
        }
    }

    // The argument arrays of the tests, by case name.
    public static class RPCArguments
    {
        public static object[] Make(string which)
        {
            switch (which)
            {
            case "int":
                return new object[] { 7 };
            case "none":
                return new object[0];
            case "float":
                return new object[] { 2.5f };
            case "int,int":
                return new object[] { 1, 2 };
            case "byte":
                return new object[] { (byte)3 };
            case "bytes":
                return new object[] { new byte[] { 1, 2, 3, 9 } };
            case "ints3":
                return new object[] { new int[] { 1, 2, 3 } };
            case "ints0":
                return new object[] { new int[0] };
            case "strings":
                return new object[] { new string[] { "a" } };
            case "long":
                return new object[] { 5L };
            case "null":
                return new object[] { null, "x" };
            case "longtext":
                return new object[] { 1, new string('x', 5000) };
            case "all":
                return new object[] { true,
                                      -5,
                                      0.5f,
                                      "héllo",
                                      new NetworkPlayer(),
                                      new NetworkViewID(),
                                      new Vector3(1, 2, 3),
                                      new Quaternion(0, 0, 0, 1),
                                      new Vector3[2] };
            }
            return null;
        }

        public static string TakeLog()
        {
            string result = RPCReceiver.log;
            RPCReceiver.log = "";
            return result;
        }
    }
}
