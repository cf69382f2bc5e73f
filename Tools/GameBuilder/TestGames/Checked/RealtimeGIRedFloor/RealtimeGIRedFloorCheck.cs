using QueltEngine;
using QueltEngine.Rendering;

// Played in a window: gives the red floor a 10 x 10 quad whose first and
// third UV sets span it, so that the meta pass draws its red over the whole
// system, and has its albedo drawn again. A few frames on (the solver in
// synchronous mode) it logs the constant terms of the realtime probe above
// the floor, gives the floor an emissive colour through DynamicGI and logs
// them again the frame after.
public class RealtimeGIRedFloorCheck : MonoBehaviour
{
    public Renderer floor;
    public Vector3 above;
    public Color emission;
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {new Vector3(-5, 0, -5), new Vector3(5, 0, -5), new Vector3(5, 0, 5),
                                       new Vector3(-5, 0, 5)};
        Vector2[] whole = {new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1)};
        mesh.uv = whole;
        mesh.uv3 = whole;
        mesh.triangles = new int[] {0, 3, 2, 0, 2, 1};
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        floor.GetComponent<MeshFilter>().sharedMesh = mesh;
        DynamicGI.UpdateMaterials(floor);
    }

    void LogConstantTerms(string name)
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(above, null, out probe);
        Check.That(name, new Vector3(probe[0, 0], probe[1, 0], probe[2, 0]));
    }

    void Update()
    {
        ++frame;
        if (frame == 5)
        {
            LogConstantTerms("probe.before");
            DynamicGI.SetEmissive(floor, emission);
        }
        else if (frame == 6)
        {
            LogConstantTerms("probe.after");
            Application.Quit();
        }
    }
}
