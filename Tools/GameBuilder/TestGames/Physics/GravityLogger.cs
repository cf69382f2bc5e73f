using QueltEngine;

// Logs the scene's gravity as the game's physics settings give it, sets
// another one and logs that, lets a few fixed steps run, then quits.
public class GravityLogger : MonoBehaviour
{
    int frames;

    static string Text(Vector3 v)
    {
        return v.x.ToString("0.00") + " " + v.y.ToString("0.00") + " " + v.z.ToString("0.00");
    }

    void Start()
    {
        Debug.Log("gravity " + Text(Physics.gravity));
        Physics.gravity = new Vector3(1, -2, 0);
        Debug.Log("gravity set " + Text(Physics.gravity));
    }

    void FixedUpdate()
    {
        if (frames == 0)
            Debug.Log("fixed step");
    }

    void Update()
    {
        if (++frames == 5)
            Application.Quit();
    }
}
