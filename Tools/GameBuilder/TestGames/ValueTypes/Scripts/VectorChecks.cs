using QueltEngine;

public class VectorChecks : MonoBehaviour
{
    void Start()
    {
    }
}
