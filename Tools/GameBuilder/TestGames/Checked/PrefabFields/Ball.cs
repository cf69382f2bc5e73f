using QueltEngine;

// The script on the ball prefab's root: its fields travel with every copy.
public class Ball : MonoBehaviour
{
    public float bounce = 0.5f;
    public string colour = "white";
}
