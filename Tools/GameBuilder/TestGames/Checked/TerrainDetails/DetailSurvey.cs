using QueltEngine;

// A meadow's detail grid as the builder wrote it, then written by script:
// counts clamped to bytes, layers that come and go, rectangles past the
// grid refused, prototypes replaced, and the grid's resolution changed.
public class DetailSurvey : MonoBehaviour
{
    public TerrainData terrain;

    int Supported(int x, int y, int w, int h)
    {
        return terrain.GetSupportedLayers(x, y, w, h).Length;
    }

    void Start()
    {
        Check.That("detailWidth", terrain.detailWidth);
        Check.That("detailHeight", terrain.detailHeight);
        Check.That("detailResolution", terrain.detailResolution);
        Check.That("detailResolutionPerPatch", terrain.detailResolutionPerPatch);
        Check.That("wavingGrassStrength", terrain.wavingGrassStrength);
        Check.That("wavingGrassAmount", terrain.wavingGrassAmount);
        Check.That("wavingGrassSpeed", terrain.wavingGrassSpeed);
        Check.That("wavingGrassTint", terrain.wavingGrassTint);
        DetailPrototype[] prototypes = terrain.detailPrototypes;
        Check.That("prototypes", prototypes.Length);
        Check.That("prototype0.minWidth", prototypes[0].minWidth);
        Check.That("prototype0.renderMode", (int)prototypes[0].renderMode);
        Check.That("prototype1.maxHeight", prototypes[1].maxHeight);
        Check.That("prototype1.texture", prototypes[1].prototypeTexture != null);

        int[,] corner = terrain.GetDetailLayer(6, 6, 3, 2, 0);
        Check.That("count.inside", corner[1, 1]);
        Check.That("count.outside", corner[1, 2]);
        Check.That("supported.corner", Supported(0, 0, 16, 16));
        Check.That("supported.elsewhere", Supported(16, 16, 16, 16));

        terrain.SetDetailLayer(20, 10, 1, new int[,] { { -5, 300 } });
        int[,] clamped = terrain.GetDetailLayer(20, 10, 2, 1, 1);
        Check.That("clamped.low", clamped[0, 0]);
        Check.That("clamped.high", clamped[0, 1]);
        Check.That("supported.written", Supported(16, 0, 16, 16));
        terrain.SetDetailLayer(20, 10, 1, new int[1, 2]);
        Check.That("supported.zeroed", Supported(16, 0, 16, 16));

        Check.Throws("get.pastEdge", () => terrain.GetDetailLayer(60, 0, 8, 1, 0));
        Check.Throws("get.negativeWidth", () => terrain.GetDetailLayer(0, 0, -1, 1, 0));
        Check.Throws("set.beforeEdge", () => terrain.SetDetailLayer(-1, 0, 0, new int[1, 2]));
        Check.Throws("set.pastEdge", () => terrain.SetDetailLayer(63, 63, 0, new int[2, 2]));
        terrain.SetDetailLayer(0, 0, 5, new int[,] { { 9 } });
        Check.That("badLayer.unchanged", terrain.GetDetailLayer(0, 0, 1, 1, 0)[0, 0]);

        Check.Throws("prototypes.null", () => terrain.detailPrototypes = new DetailPrototype[] { prototypes[0], null });
        terrain.SetDetailLayer(30, 30, 1, new int[,] { { 2 } });
        terrain.detailPrototypes = new DetailPrototype[] { prototypes[0] };
        Check.That("prototypes.shorter", terrain.detailPrototypes.Length);
        Check.That("supported.afterShorter", Supported(16, 16, 16, 16));
        Check.That("corner.kept", terrain.GetDetailLayer(7, 7, 1, 1, 0)[0, 0]);

        terrain.SetDetailResolution(1024, 16);
        Check.That("resolution.1024.16", terrain.detailResolution);
        terrain.SetDetailResolution(1024, 2000);
        Check.That("resolution.1024.2000", terrain.detailResolution);
        Check.That("perPatch.1024.2000", terrain.detailResolutionPerPatch);
        terrain.SetDetailResolution(100000, 8);
        Check.That("resolution.100000.8", terrain.detailResolution);
        terrain.SetDetailResolution(64, 0);
        Check.That("resolution.refused", terrain.detailResolution);
        Application.Quit();
    }
}
