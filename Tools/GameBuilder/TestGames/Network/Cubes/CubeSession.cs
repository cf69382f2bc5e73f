using QueltEngine;

// One side of a two-player game on 127.0.0.1 with our master server. The
// server registers itself and logs the client's cube every frame; the client
// finds the server in the host list, connects, says hello, instantiates a
// cube and moves it 0.1 along x per frame for 60 frames, then leaves.
public class CubeSession : MonoBehaviour
{
    public string role;
    public int port;
    public int masterPort;
    public Object cubePrefab;

    float started;
    float nextQuery;
    bool connecting;
    GameObject cube;
    int moves;
    float movedAt;
    bool finished;
    string lastLogged;

    void Start()
    {
        started = Time.realtimeSinceStartup;
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = masterPort;
        Debug.Log("Role " + role + " master server " + MasterServer.ipAddress + ":" + MasterServer.port);
        if (role == "server")
            Debug.Log("InitializeServer " + (int)Network.InitializeServer(4, port, false));
        else
            MasterServer.RequestHostList("QueltNetworkTest");
    }

    void OnServerInitialized()
    {
        MasterServer.RegisterHost("QueltNetworkTest", "Cube arena", "two players");
    }

    void OnMasterServerEvent(MasterServerEvent e)
    {
        Debug.Log("OnMasterServerEvent " + e);
        if (role != "client" || e != MasterServerEvent.HostListReceived || connecting)
            return;
        HostData[] hosts = MasterServer.PollHostList();
        foreach (HostData host in hosts)
        {
            if (host.gameName != "Cube arena")
                continue;
            Debug.Log("Host " + host.gameName + " port " + host.port + " players " + host.connectedPlayers + "/" + host.playerLimit);
            connecting = true;
            Debug.Log("Connect " + (int)Network.Connect("127.0.0.1", host.port));
            return;
        }
    }

    void OnConnectedToServer()
    {
        Debug.Log("OnConnectedToServer player " + Network.player);
        GetComponent<NetworkView>().RPC("Hello", RPCMode.Server);
        cube = (GameObject)Network.Instantiate(cubePrefab, Vector3.zero, Quaternion.identity, 0);
        Debug.Log("Instantiated " + (cube != null));
    }

    [RPC]
    void Hello(NetworkMessageInfo info)
    {
        Debug.Log("Hello from " + info.sender);
    }

    [RPC]
    void Finished(NetworkMessageInfo info)
    {
        finished = true;
        Debug.Log("Finished from " + info.sender);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        if (CubeMover.last != null)
            Debug.Log("Last " + CubeMover.last.transform.position.x.ToString("F4"));
        Debug.Log("OnPlayerDisconnected " + player + " finished " + finished);
        Application.Quit();
    }

    void Update()
    {
        if (Time.realtimeSinceStartup - started > 30)
        {
            Debug.Log("Timed out");
            Application.Quit();
            return;
        }
        if (role == "server")
        {
            // A batch-mode server runs frames as fast as it can: a line
            // whenever the copy's position changed since the last frame.
            if (CubeMover.last != null)
            {
                string x = CubeMover.last.transform.position.x.ToString("F4");
                if (x != lastLogged)
                    Debug.Log("Copy " + x);
                lastLogged = x;
            }
            return;
        }
        if (!connecting && Time.realtimeSinceStartup > nextQuery)
        {
            nextQuery = Time.realtimeSinceStartup + 0.5f;
            MasterServer.RequestHostList("QueltNetworkTest");
        }
        if (cube == null)
            return;
        if (moves < 60)
        {
            cube.transform.position += new Vector3(0.1f, 0, 0);
            if (++moves == 60)
                movedAt = Time.realtimeSinceStartup;
            return;
        }
        // A few send intervals for the last state, then the call that follows it.
        if (movedAt > 0 && Time.realtimeSinceStartup - movedAt > 0.5f)
        {
            movedAt = -1;
            GetComponent<NetworkView>().RPC("Finished", RPCMode.Server);
            Invoke("Leave", 0.5f);
        }
    }

    void Leave()
    {
        Network.Disconnect();
        Application.Quit();
    }
}
