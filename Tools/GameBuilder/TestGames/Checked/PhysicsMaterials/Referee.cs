using QueltEngine;

// Ends the game once every ball has had time to rise and fall again.
public class Referee : MonoBehaviour
{
    int step;

    void FixedUpdate()
    {
        if (++step == 200)
            Application.Quit();
    }
}
