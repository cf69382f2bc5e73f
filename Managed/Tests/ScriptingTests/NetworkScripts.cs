using QueltEngine;

namespace ScriptingTests
{
    // The legacy session as a game's scripts see it, read back as text.
    public static class NetworkCalls
    {
        public static string StartServer(int port)
        {
            Network.incomingPassword = "door";
            NetworkConnectionError result = Network.InitializeServer(2, port, false);
            NetworkViewID first = Network.AllocateViewID();
            NetworkViewID second = Network.AllocateViewID();
            NetworkViewID copy = first;
            return (int)result + "|" + Network.peerType + "|" + Network.isServer + "|" + Network.isClient + "|" +
                   Network.player + "|" + Network.connections.Length + "|" + Network.incomingPassword + "|" + first +
                   "|" + second + "|" + first.isMine + "|" + first.owner + "|" + (first == second) + "|" +
                   (first == copy) + "|" + NetworkViewID.unassigned + "|" + Network.minimumAllocatableViewIDs;
        }

        public static string Refusals()
        {
            return (int)Network.Connect(new string[0], 1) + "|" + (int)Network.InitializeServer(2, -1, false);
        }

        // A view's group, ID and lookup.
        public static string View(NetworkView view)
        {
            view.group = 7;
            view.group = 32;
            NetworkViewID id = Network.AllocateViewID();
            view.viewID = id;
            return view.group + "|" + view.viewID + "|" + (NetworkView.Find(id) == view) + "|" +
                   view.stateSynchronization + "|" + (view.observed == view.transform) + "|" +
                   view.SetScope(Network.player, false);
        }

        // Writes every kind through one stream, then reads them back through
        // the other; a true from 5 and each value read.
        public static string Write(BitStream stream)
        {
            bool flag = true;
            char c = 'q';
            short s = -1234;
            int i = 77777;
            float f = 0.25f;
            Vector3 v = new Vector3(1, 2, 3);
            Quaternion q = new Quaternion(0, 0, 0, 1);
            string text = "héllo";
            stream.Serialize(ref flag);
            stream.Serialize(ref c);
            stream.Serialize(ref s);
            stream.Serialize(ref i);
            stream.Serialize(ref f);
            stream.Serialize(ref v);
            stream.Serialize(ref q);
            stream.Serialize(ref text);
            return stream.isWriting + "|" + stream.isReading;
        }

        public static string Read(BitStream stream)
        {
            bool flag = false;
            char c = ' ';
            short s = 0;
            int i = 0;
            float f = 0;
            Vector3 v = Vector3.zero;
            Quaternion q = new Quaternion(1, 1, 1, 1);
            string text = "";
            stream.Serialize(ref flag);
            stream.Serialize(ref c);
            stream.Serialize(ref s);
            stream.Serialize(ref i);
            stream.Serialize(ref f);
            stream.Serialize(ref v);
            stream.Serialize(ref q);
            stream.Serialize(ref text);
            return stream.isReading + "|" + flag + "|" + c + "|" + s + "|" + i + "|" + f + "|" + v.x + "," + v.y + "," +
                   v.z + "|" + q.w + "|" + text;
        }

        public static string AfterItsPass(BitStream stream)
        {
            try
            {
                int i = 1;
                stream.Serialize(ref i);
                return "no exception";
            }
            catch (System.NullReferenceException e)
            {
                return e.Message;
            }
        }
    }
}
