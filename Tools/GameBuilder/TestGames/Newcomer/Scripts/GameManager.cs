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
        Debug.Log("GameManager look " + (look == null ? "none" : look.name + " queue " + look.renderQueue) + ", " +
                  spares.Length + " spare(s), first " + spares[0].name + " queue " + spares[0].renderQueue +
                  ", palette " + palette[0].name + " " + palette[1].name);
    }
}
