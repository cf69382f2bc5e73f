using QueltEngine;

// An effect that code adds to objects it makes.
public class Sparkle : MonoBehaviour
{
    public float strength = 1;
}
