using QueltEngine;

// One side of a two-player session on 127.0.0.1. The server waits for one
// client and quits when it leaves; the client connects (first with a wrong
// password when it is given one), takes a view ID from the batches the
// server granted, gives it to its network view and leaves.
public class SessionPlayer : MonoBehaviour
{
    public string role;
    public int port;
    public string password = "";
    public string firstPassword = "";
    public bool secure;

    float started;
    bool leaving;
    bool retrying;

    void Start()
    {
        started = Time.realtimeSinceStartup;
        Debug.Log("Role " + role + " log level " + (int)Network.logLevel + " send rate " + Network.sendRate);
        if (role == "server")
        {
            if (secure)
                Network.InitializeSecurity();
            Network.incomingPassword = password;
            Debug.Log("InitializeServer " + (int)Network.InitializeServer(4, port, false));
            Debug.Log("peerType " + Network.peerType + " isServer " + Network.isServer + " player " + Network.player);
        }
        else
        {
            string first = firstPassword != "" ? firstPassword : password;
            retrying = firstPassword != "";
            Debug.Log("Connect " + (int)Network.Connect("127.0.0.1", port, first));
        }
    }

    void OnServerInitialized(NetworkPlayer player)
    {
        Debug.Log("OnServerInitialized " + player);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("OnPlayerConnected " + player + " connections " + Network.connections.Length);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("OnPlayerDisconnected " + player + " connections " + Network.connections.Length);
        Application.Quit();
    }

    void OnConnectedToServer()
    {
        Debug.Log("OnConnectedToServer");
        Debug.Log("player " + Network.player + " isClient " + Network.isClient + " connections " + Network.connections.Length +
                  " server " + Network.connections[0]);
        NetworkViewID id = Network.AllocateViewID();
        NetworkView view = GetComponent<NetworkView>();
        view.viewID = id;
        Debug.Log("viewID " + view.viewID + " mine " + id.isMine + " owner " + id.owner + " found " +
                  (NetworkView.Find(id) == view));
        leaving = true;
    }

    void OnDisconnectedFromServer(NetworkDisconnection info)
    {
        Debug.Log("OnDisconnectedFromServer " + (int)info);
        if (role != "server")
            Application.Quit();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("OnFailedToConnect " + (int)error);
        if (retrying)
        {
            retrying = false;
            Debug.Log("Connect " + (int)Network.Connect("127.0.0.1", port, password));
            return;
        }
        Application.Quit();
    }

    void Update()
    {
        if (leaving)
        {
            leaving = false;
            Network.Disconnect();
        }
        if (Time.realtimeSinceStartup - started > 20)
        {
            Debug.Log("Timed out");
            Application.Quit();
        }
    }
}
