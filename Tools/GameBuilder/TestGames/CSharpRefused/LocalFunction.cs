using QueltEngine;

// A local function: C# 7.0, but Mono's mcs does not parse it.
public class LocalFunction : MonoBehaviour
{
    void Start()
    {
        int Twice(int x) { return 2 * x; }
        Debug.Log(Twice(2));
    }
}
