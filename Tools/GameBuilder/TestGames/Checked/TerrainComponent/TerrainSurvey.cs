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
        terrain.heightmapPixelError = 2;
        Check.That("pixelError.set", terrain.heightmapPixelError);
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
