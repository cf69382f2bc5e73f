using QueltEngine;

// No component of the game names these classes: scripts add or create them
// by name.
public class Helper : MonoBehaviour
{
    void Awake()
    {
        Debug.Log("Helper awake on " + gameObject.name);
    }
}

public class GameSettings : ScriptableObject
{
    public int level = 7;
}
