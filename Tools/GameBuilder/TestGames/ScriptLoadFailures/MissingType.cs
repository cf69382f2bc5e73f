using System.Collections;
using QueltEngine;

// Methods that need a type from System.dll, which the test takes out of the
// data folder after the build: the runtime can not compile them. Start
// reaches them by a coroutine, a message and a helper; Update needs the type
// itself, so it never runs a line.
public class MissingType : MonoBehaviour
{
    void Start()
    {
        Debug.Log("MissingType start");
        StartCoroutine(Lines());
        SendMessage("Needs");
        Debug.Log("MissingType before the helper");
        Match();
        Debug.Log("MissingType after the helper");
    }

    IEnumerator Lines()
    {
        yield return null;
        Debug.Log("MissingType coroutine " + new System.Text.RegularExpressions.Regex("c+").IsMatch("cc"));
    }

    void Needs()
    {
        Debug.Log("MissingType message " + new System.Text.RegularExpressions.Regex("d+").IsMatch("dd"));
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
