using QueltEngine;
using System.Collections.Generic;

// A newcomer's script, named like a manager of the engine.
public class GameManager : MonoBehaviour
{
    public Material look;
    public Material[] spares;
    public List<Material> palette;

    void Start()
    {
        Debug.Log("GameManager look " + (look == null ? "none" : "queue " + look.renderQueue) + ", " +
                  spares.Length + " spare(s), first queue " + spares[0].renderQueue + ", palette queues " +
                  palette[0].renderQueue + " " + palette[1].renderQueue);
    }
}
