using QueltEngine;

public class ColorChecks : MonoBehaviour
{
    void Start()
    {
    }
}
