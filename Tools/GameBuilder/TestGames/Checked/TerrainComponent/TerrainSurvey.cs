using QueltEngine;

// A flat terrain placed off the origin with its collider, and a ball dropped
// on it: the component's settings and heights, the active terrain list, and
// where the ball comes to rest beside the terrain's own height there.
public class TerrainSurvey : MonoBehaviour
{
    int steps;

    void Start()
    {
        Terrain terrain = Terrain.activeTerrain;
        Check.That("activeTerrain", terrain != null);
        Check.That("activeTerrains", Terrain.activeTerrains.Length);
        Check.That("position", terrain.GetPosition());
        Check.That("hasData", terrain.terrainData != null);
        Check.That("pixelError", terrain.heightmapPixelError);
        Check.That("basemapDistance", terrain.basemapDistance);
        Check.That("lightmapIndex", terrain.lightmapIndex);
        Check.That("sampleHeight.center", terrain.SampleHeight(new Vector3(42, 100, 11)));
        Check.That("sampleHeight.outside", terrain.SampleHeight(new Vector3(-90, 0, -90)));
        TerrainCollider collider = terrain.GetComponent<TerrainCollider>();
        Check.That("collider.data", collider != null && collider.terrainData == terrain.terrainData);
        var probes = new System.Collections.Generic.List<QueltEngine.Rendering.ReflectionProbeBlendInfo>();
        terrain.GetClosestReflectionProbes(probes);
        Check.That("reflectionProbes", probes.Count);
        terrain.heightmapPixelError = 2;
        Check.That("pixelError.set", terrain.heightmapPixelError);

        // Bad arguments: a NaN position reads the first sample; without data
        // the height is 0 (with an error) and nothing else changes.
        Check.That("sampleHeight.nan", terrain.SampleHeight(new Vector3(float.NaN, 0, float.NaN)));
        TerrainData data = terrain.terrainData;
        terrain.terrainData = null;
        Check.That("sampleHeight.noData", terrain.SampleHeight(new Vector3(42, 0, 11)));
        terrain.terrainData = data;
        Check.That("lightmapIndex.refused", SetIndex(terrain, 70000));

        // A terrain made by script gets its collider from the physics module.
        GameObject made = Terrain.CreateTerrainGameObject(data);
        Check.That("created.name", made.name == "Terrain");
        Check.That("created.hasCollider", made.GetComponent<TerrainCollider>() != null);
        Check.That("created.sameData", made.GetComponent<Terrain>().terrainData == data);
        Check.That("activeTerrains.afterCreate", Terrain.activeTerrains.Length);
        Check.That("activeTerrain.stillFirst", Terrain.activeTerrain == terrain);
        made.SetActive(false);
        Check.That("activeTerrains.afterDeactivate", Terrain.activeTerrains.Length);
    }

    static int SetIndex(Terrain terrain, int index)
    {
        terrain.lightmapIndex = index;
        return terrain.lightmapIndex;
    }

    void FixedUpdate()
    {
        if (++steps != 150)
            return;
        Terrain terrain = Terrain.activeTerrain;
        Vector3 ball = GameObject.Find("Ball").transform.position;
        float ground = terrain.GetPosition().y + terrain.SampleHeight(ball);
        Check.That("ball.restsOnTheTerrain", Mathf.Abs(ball.y - 0.5f - ground) < 0.05f);
        Application.Quit();
    }
}
