using System.Linq;
using QueltEngine;

// Looks over the grove's wind: the wind asset and the billboard its trees
// fade to, the three wind zones, the trees that use the asset, and the
// realtime GI controls.
public class TreeWindCheck : MonoBehaviour
{
    public Object windAsset;
    public BillboardAsset billboard;
    public float indirectScale = 1.0f;
    public float updateThreshold = 1.0f;
    // Width scale, height scale and rotation of the render mesh.
    public Vector3 placement;

    void Start()
    {
        Check.Text("wind.asset_name", windAsset != null ? windAsset.name : "none");

        Check.That("billboard.vertex_count", billboard.vertexCount);
        Check.That("billboard.index_count", billboard.indexCount);
        var preview = new Mesh();
        billboard.MakePreviewMesh(preview);
        Check.That("preview.vertex_count", preview.vertexCount);
        int[] triangles = preview.triangles;
        Check.That("preview.index_count", triangles.Length);
        int back = billboard.indexCount;
        Check.Text("preview.first_back_triangle", triangles[back] + " " + triangles[back + 1] + " " + triangles[back + 2]);
        Check.That("preview.vertex_4", preview.vertices[4]);
        Check.That("preview.back_normal", preview.normals[billboard.vertexCount]);
        Check.Throws("preview.null_mesh", () => billboard.MakePreviewMesh(null));

        var render = new Mesh();
        billboard.MakeRenderMesh(render, placement.x, placement.y, placement.z);
        Check.That("render.vertex_count", render.vertexCount);
        Check.That("render.position_4", render.vertices[4]);
        Check.That("render.uv_4", render.uv[4]);

        WindZone[] zones = FindObjectsOfType<WindZone>();
        Check.That("zones.count", zones.Length);
        WindZone breeze = zones.First(z => z.name == "Breeze");
        breeze.windMain = breeze.windMain;
        Check.That("zones.breeze_main", breeze.windMain);
        breeze.windMain = float.NaN;
        Check.That("zones.breeze_main_is_nan", float.IsNaN(breeze.windMain));
        Check.That("zones.spherical", zones.Count(z => z.mode == WindZoneMode.Spherical));

        Tree[] trees = FindObjectsOfType<Tree>();
        Check.That("trees.count", trees.Length);
        Tree oak = trees.First(t => t.name == "Oak");
        Tree sapling = trees.First(t => t.name == "Sapling");
        Check.That("trees.oak_has_wind", oak.hasSpeedTreeWind);
        Check.That("trees.sapling_has_wind", sapling.hasSpeedTreeWind);
        oak.data = null;
        Check.That("trees.data_is_null", oak.data == null);
        DestroyImmediate(sapling);
        Check.Throws("trees.destroyed_has_wind", () => { bool unused = sapling.hasSpeedTreeWind; });

        DynamicGI.indirectScale = indirectScale;
        Check.That("gi.indirect_scale", DynamicGI.indirectScale);
        DynamicGI.updateThreshold = updateThreshold;
        Check.That("gi.update_threshold", DynamicGI.updateThreshold);
        DynamicGI.synchronousMode = true;
        Check.That("gi.synchronous_mode", DynamicGI.synchronousMode);
        Check.Throws("gi.update_null_renderer", () => DynamicGI.UpdateMaterials((Renderer)null));

        Application.Quit();
    }
}
