using QueltEngine;

public class MatrixChecks : MonoBehaviour
{
    void Start()
    {
    }
}
