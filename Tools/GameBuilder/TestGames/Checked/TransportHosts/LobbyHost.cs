using System;
using System.IO;
using System.Linq;
using QueltEngine;
using QueltEngine.Networking;

// A lobby that opens its game host the way a multiplayer game does: the
// transport started, a configuration with two channels, a host on a free
// port, a second host refused on that port, then everything taken down.
public class LobbyHost : MonoBehaviour
{
    // Ports bound on this machine now, from the kernel's socket tables.
    static bool PortInUse(int port)
    {
        string hex = ":" + port.ToString("X4") + " ";
        return new[] { "/proc/net/udp", "/proc/net/udp6" }
            .Where(File.Exists)
            .Any(table => File.ReadAllText(table).Contains(hex));
    }

    // A host on a port nobody holds: another program may take one between
    // the look and the bind, so a refused port is followed by another.
    static int AddHostOnFreePort(HostTopology topology, out int port)
    {
        var random = new System.Random(Environment.TickCount);
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            port = random.Next(20000, 60000);
            if (PortInUse(port))
                continue;
            int host = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            if (host >= 0)
                return host;
        }
        port = 0;
        return -1;
    }

    static bool ThreadNamed(string name)
    {
        return Directory.GetDirectories("/proc/self/task")
            .Any(task => File.ReadAllText(Path.Combine(task, "comm")).Trim() == name);
    }

    void Start()
    {
        Check.That("transport.startedBeforeInit", NetworkTransport.IsStarted);
        Check.Throws("transport.beforeInit", () => NetworkTransport.GetMaxPacketSize());
        NetworkTransport.Init();
        Check.That("transport.started", NetworkTransport.IsStarted);
        Check.That("transport.qnetThread", ThreadNamed("QNET"));

        var config = new ConnectionConfig();
        byte reliable = config.AddChannel(QosType.Reliable);
        byte unreliable = config.AddChannel(QosType.Unreliable);
        Check.That("config.reliableId", (int)reliable);
        Check.That("config.unreliableId", (int)unreliable);
        Check.That("config.channelCount", config.ChannelCount);
        Check.Text("config.channel1", config.GetChannel(1).ToString());
        Check.Throws("config.channelPastCount", () => config.GetChannel(2));
        Check.Throws("config.packetSize27", () => config.PacketSize = 27);
        Check.That("config.packetSizeKept", (int)config.PacketSize);
        var crowded = new ConnectionConfig();
        for (int i = 0; i < 255; ++i)
            crowded.AddChannel(QosType.StateUpdate);
        Check.That("config.lastChannelId", (int)crowded.GetChannel(254));
        Check.Throws("config.channel256", () => crowded.AddChannel(QosType.Reliable));
        Check.That("config.crowdedCount", crowded.ChannelCount);
        config.PacketSize = 1400;
        config.PingTimeout = 250;

        var topology = new HostTopology(config, 8);
        int port;
        int host = AddHostOnFreePort(topology, out port);
        Check.That("host.id", host);
        Check.That("host.maxPacketSize", NetworkTransport.GetMaxPacketSize());
        int second = NetworkTransport.AddHost(topology, port, "127.0.0.1");
        Check.That("host.secondOnSamePort", second);
        Check.Throws("host.nullTopology", () => NetworkTransport.AddHost(null, port));
        Check.Throws("host.portOutOfRange", () => NetworkTransport.AddHost(topology, 70000));
        Check.That("host.removeFirst", NetworkTransport.RemoveHost(host));
        Check.That("host.removeUnknown", NetworkTransport.RemoveHost(9));

        Check.That("scene.first", NetworkTransport.GetNextSceneId());
        Check.That("scene.second", NetworkTransport.GetNextSceneId());
        NetworkTransport.AddSceneId(10);
        Check.That("scene.afterTen", NetworkTransport.GetNextSceneId());

        NetworkTransport.Shutdown();
        Check.That("transport.startedAfterShutdown", NetworkTransport.IsStarted);
        Check.Throws("transport.afterShutdown", () => NetworkTransport.RemoveHost(0));
        Application.Quit();
    }
}
