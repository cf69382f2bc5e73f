using QueltEngine;

// Keeps the player up long enough for its start-up report to go out.
public class QuitAfterAWhile : MonoBehaviour
{
    void Update()
    {
        if (Time.realtimeSinceStartup > 1.5f)
            Application.Quit();
    }
}
