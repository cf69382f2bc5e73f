using QueltEngine;

// Holds the game's avatar through a field, names it once it runs, then quits.
public class AvatarHolder : MonoBehaviour
{
    public Avatar avatar;
    int frames;

    void Start()
    {
        Debug.Log(avatar != null ? "holding " + avatar.name : "holding nothing");
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
