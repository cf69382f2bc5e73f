using QueltEngine;

public class MathfChecks : MonoBehaviour
{
    void Start()
    {
    }
}
