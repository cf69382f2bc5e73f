using QueltEngine;

// Counts what the controller on its game object touches during moves.
public class ClimbLogger : MonoBehaviour
{
    public int floors;
    public int ramps;
    public int others;

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (hit.collider.name == "Floor")
            ++floors;
        else if (hit.collider.name == "Ramp")
            ++ramps;
        else
            ++others;
    }
}
