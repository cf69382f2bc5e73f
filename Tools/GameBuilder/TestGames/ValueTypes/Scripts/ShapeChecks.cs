using QueltEngine;

public class ShapeChecks : MonoBehaviour
{
    void Start()
    {
    }
}
