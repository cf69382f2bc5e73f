using QueltEngine;

// A newcomer's script, named like a manager of the engine.
public class GameManager : MonoBehaviour
{
    public Material look;
    public Material[] spares;

    void Start()
    {
        Debug.Log("GameManager look " + (look == null ? "none" : "queue " + look.renderQueue) + ", " +
                  spares.Length + " spare(s), first queue " + spares[0].renderQueue);
    }
}
