using QueltEngine;

// Methods that need a type from System.dll, which the test takes out of the
// data folder after the build: the runtime can not compile them. Start calls
// one such helper; Update needs the type itself, so it never runs a line.
public class MissingType : MonoBehaviour
{
    void Start()
    {
        Debug.Log("MissingType start");
        Match();
        Debug.Log("MissingType after the helper");
    }

    static void Match()
    {
        var pattern = new System.Text.RegularExpressions.Regex("a+");
        Debug.Log("MissingType matched " + pattern.IsMatch("caab"));
    }

    void Update()
    {
        var pattern = new System.Text.RegularExpressions.Regex("b+");
        Debug.Log("MissingType update " + pattern.IsMatch("abba"));
    }
}
