using QueltEngine;

// A type pattern in a switch case: C# 7.0, which Mono's mcs does not build.
public class SwitchPattern : MonoBehaviour
{
    public static string Describe(object thing)
    {
        switch (thing)
        {
        case int number:
            return "number " + number;
        default:
            return "other";
        }
    }
}
