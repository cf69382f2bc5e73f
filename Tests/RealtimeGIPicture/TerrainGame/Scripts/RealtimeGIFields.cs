using QueltEngine;

// Solves the realtime GI before each frame and, a few frames on, says which
// realtime lightmap each field carries, as the builder left it.
public class RealtimeGIFields : MonoBehaviour
{
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
    }

    void Update()
    {
        ++frame;
        if (frame != 3)
            return;
        foreach (Terrain terrain in FindObjectsOfType<Terrain>())
            Debug.Log(terrain.name + " takes realtime lightmap " + terrain.realtimeLightmapIndex + " at " +
                      terrain.realtimeLightmapScaleOffset);
    }
}
