using System;
using System.Diagnostics;
using QueltEngine;
using QueltEngine.Networking;

// One game, both ends of a two-player session: the role and the server's
// port come from the environment. The client sends its frame number on a
// state-update channel every frame and "hello" once on a reliable one, and
// leaves after 120 frames; the server logs what arrives and quits when the
// client has gone.
public class TransportPlayer : MonoBehaviour
{
    const int kReliable = 0;
    const int kState = 1;
    const int kFrames = 120;
    bool m_Server;
    int m_Host = -1;
    int m_Connection;
    bool m_Connected;
    int m_Frame;
    bool m_Left;
    readonly byte[] m_Buffer = new byte[1024];
    readonly Stopwatch m_Clock = Stopwatch.StartNew();
    long m_LeaveAt = -1;

    static void Log(string text) { QueltEngine.Debug.Log("transport " + text); }

    void Start()
    {
        m_Server = Environment.GetEnvironmentVariable("QUELT_TRANSPORT_ROLE") == "server";
        int port = int.Parse(Environment.GetEnvironmentVariable("QUELT_TRANSPORT_PORT"));
        NetworkTransport.Init();
        var config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.StateUpdate);
        var topology = new HostTopology(config, 4);
        m_Host = NetworkTransport.AddHost(topology, m_Server ? port : 0, "127.0.0.1");
        string wsPort = Environment.GetEnvironmentVariable("QUELT_TRANSPORT_WS_PORT");
        if (m_Server && !string.IsNullOrEmpty(wsPort))
            Log("server ws host " + NetworkTransport.AddWebsocketHost(topology, int.Parse(wsPort), "127.0.0.1"));
        Log((m_Server ? "server" : "client") + " host " + m_Host);
        if (!m_Server)
        {
            byte error;
            m_Connection = NetworkTransport.Connect(m_Host, "127.0.0.1", port, 0, out error);
            Log("client connect " + m_Connection + " error " + error);
        }
    }

    void Update()
    {
        if (m_Clock.ElapsedMilliseconds > 30000)
        {
            Log("gave up waiting");
            Quit();
            return;
        }
        for (;;)
        {
            int host, connection, channel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                break;
            if (host == 65534)
            {
                // Web socket clients: logged, and the game goes on.
                if (type == NetworkEventType.DataEvent)
                    Log("server ws data " + channel + " " + System.Text.Encoding.ASCII.GetString(m_Buffer, 0, size));
                else
                    Log("server ws " + type + " " + connection);
                continue;
            }
            if (type == NetworkEventType.ConnectEvent)
            {
                Log((m_Server ? "server" : "client") + " connected " + connection);
                m_Connection = connection;
                m_Connected = true;
            }
            else if (type == NetworkEventType.DisconnectEvent)
            {
                Log((m_Server ? "server" : "client") + " disconnected " + connection + " error " + error);
                Quit();
                return;
            }
            else if (type == NetworkEventType.DataEvent && m_Server)
            {
                if (channel == kReliable)
                    Log("server data " + System.Text.Encoding.ASCII.GetString(m_Buffer, 0, size));
                else if (channel == kState && size == 4)
                    Log("server state " + BitConverter.ToInt32(m_Buffer, 0));
            }
        }
        if (m_Server || !m_Connected || m_Left)
            return;
        // A frame of a few milliseconds, as a game's would be, so that the
        // states spread over the send ticks; batch mode runs flat out.
        System.Threading.Thread.Sleep(3);
        byte sendError;
        if (m_Frame < kFrames)
        {
            if (m_Frame == 0)
                NetworkTransport.Send(m_Host, m_Connection, kReliable, System.Text.Encoding.ASCII.GetBytes("hello"), 5, out sendError);
            NetworkTransport.Send(m_Host, m_Connection, kState, BitConverter.GetBytes(m_Frame), 4, out sendError);
            if (sendError != 0)
                Log("client send error " + sendError);
            ++m_Frame;
            if (m_Frame == kFrames)
                m_LeaveAt = m_Clock.ElapsedMilliseconds + 200;
        }
        else if (m_Clock.ElapsedMilliseconds >= m_LeaveAt)
        {
            // The last state has had its send ticks; then the client leaves.
            byte error;
            NetworkTransport.Disconnect(m_Host, m_Connection, out error);
            Log("client leaves error " + error);
            m_Left = true;
        }
    }

    void Quit()
    {
        NetworkTransport.Shutdown();
        Application.Quit();
    }
}
