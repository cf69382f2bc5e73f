using QueltEngine;

public class QuaternionChecks : MonoBehaviour
{
    void Start()
    {
    }
}
