using QueltEngine;

// A script without a namespace: logs its life cycle and quits the player at
// its third Update.
public class Counter : MonoBehaviour
{
    public int limit = 3;

    int updates;

    void Awake()
    {
        Debug.Log("Counter Awake");
    }

    void Start()
    {
        Debug.Log("Counter Start");
    }

    void Update()
    {
        ++updates;
        Debug.Log("Counter Update " + updates);
        if (updates == 3)
            Application.Quit();
    }
}
