using System.IO;
using QueltEngine;
using QueltEngineInternal;

// Gives the floor a 10 x 10 quad whose first and third UV sets span it (so
// its realtime albedo covers the whole system) and whose second set, the one
// the GI debug view lays out, spans the middle half; its albedo is made
// again from that mesh. Once a file "gi-debug" appears in the data folder it
// turns the GI debug view on at the albedo, selecting the floor and holding
// the cycle there.
public class GIDebugViewer : MonoBehaviour
{
    int frames;
    bool shown;

    void Start()
    {
        DynamicGI.synchronousMode = true;
        GameObject floor = GameObject.Find("Floor");
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {new Vector3(-5, 0, -5), new Vector3(5, 0, -5), new Vector3(5, 0, 5),
                                       new Vector3(-5, 0, 5)};
        Vector2[] whole = {new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1)};
        mesh.uv = whole;
        mesh.uv2 = new Vector2[] {new Vector2(0.25f, 0.25f), new Vector2(0.75f, 0.25f), new Vector2(0.75f, 0.75f),
                                  new Vector2(0.25f, 0.75f)};
        mesh.uv3 = whole;
        mesh.triangles = new int[] {0, 3, 2, 0, 2, 1};
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        floor.GetComponent<MeshFilter>().sharedMesh = mesh;
        DynamicGI.UpdateMaterials(floor.GetComponent<Renderer>());
        Debug.Log("GI debug view off");
    }

    void Update()
    {
        ++frames;
        if (shown || frames < 10 || !File.Exists(Path.Combine(Application.dataPath, "gi-debug")))
            return;
        shown = true;
        GIDebugVisualisation.texType = 1;
        GIDebugVisualisation.PlayCycleMode();
        GIDebugVisualisation.PauseCycleMode();
        Debug.Log("GI debug view on: type " + GIDebugVisualisation.texType + ", cycling " +
                  GIDebugVisualisation.cycleMode + ", paused " + GIDebugVisualisation.pauseCycleMode);
    }
}
