using QueltEngine;

// Sits in the streamed-in level; tells the game manager that the level woke.
public class Arrival : MonoBehaviour
{
    public static bool awoke;

    void Awake()
    {
        awoke = true;
        Debug.Log("Arrival: the second level is awake");
    }
}
