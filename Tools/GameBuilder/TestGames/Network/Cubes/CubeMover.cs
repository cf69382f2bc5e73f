using QueltEngine;

// A network-instantiated cube; the last copy made on this player is kept.
public class CubeMover : MonoBehaviour
{
    public static CubeMover last;

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        last = this;
        Debug.Log("OnNetworkInstantiate sender " + info.sender);
    }
}
