using QueltEngine;

// Gives the room's system renderers meshes of their own whose third UV set
// is their first, so that the meta pass draws each over its whole GI system
// and the lit shader reads each system's realtime lightmap, and has their
// albedo drawn again (the solver in synchronous mode). Two frames on it
// makes the panel emissive through DynamicGI and says so.
public class RealtimeGIRoom : MonoBehaviour
{
    public Renderer[] systems;
    public Renderer panel;
    public Color emission;
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
        foreach (Renderer renderer in systems)
        {
            MeshFilter filter = renderer.GetComponent<MeshFilter>();
            Mesh source = filter.sharedMesh;
            Mesh mesh = new Mesh();
            mesh.vertices = source.vertices;
            mesh.normals = source.normals;
            mesh.uv = source.uv;
            mesh.uv3 = source.uv;
            mesh.triangles = source.triangles;
            mesh.RecalculateBounds();
            filter.sharedMesh = mesh;
            DynamicGI.UpdateMaterials(renderer);
        }
    }

    void Update()
    {
        ++frame;
        if (frame == 3)
        {
            DynamicGI.SetEmissive(panel, emission);
            Debug.Log("The panel glows");
        }
    }
}
