using QueltEngine;

// A tuple deconstructed, as newer C# writes a pair of results.
public class Tuples : MonoBehaviour
{
    int frames;

    static (int, string) Pair(int n) { return (n * 2, "n" + n); }

    void Start()
    {
        var (a, b) = (1, 2);
        Debug.Log("Tuples start " + a + " " + b);
        var (twice, name) = Pair(21);
        Debug.Log("Tuples pair " + twice + " " + name);
    }

    void Update()
    {
        ++frames;
        Debug.Log("Tuples update " + frames);
    }
}
