using QueltEngine;

// Quits after some frames, so that the other scripts' lines show the player
// went on after what failed.
public class Quitter : MonoBehaviour
{
    public int frames = 5;
    int updates;

    void Update()
    {
        if (++updates < frames)
            return;
        Debug.Log("Quitter quits after " + updates);
        Application.Quit();
    }
}
