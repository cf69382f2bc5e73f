using QueltEngine;

// The default literal is C# 7.1, past the compiler's C# 7.0.
public class DefaultLiteral : MonoBehaviour
{
    public int Score()
    {
        int score = default;
        return score;
    }
}
