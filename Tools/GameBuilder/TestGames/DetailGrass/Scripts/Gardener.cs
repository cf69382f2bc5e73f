using QueltEngine;

namespace DetailGrass
{
    // Plants four vertex-lit grass quads in every cell of the terrain's
    // detail grid, draws details to 14 metres, and after a few frames logs
    // "Grass drawn"; the picture stays until the player is stopped.
    public class Gardener : MonoBehaviour
    {
        int updates;

        void Start()
        {
            Terrain terrain = Terrain.activeTerrain;
            TerrainData data = terrain.terrainData;
            int[,] counts = new int[data.detailHeight, data.detailWidth];
            for (int y = 0; y < data.detailHeight; ++y)
                for (int x = 0; x < data.detailWidth; ++x)
                    counts[y, x] = 4;
            data.SetDetailLayer(0, 0, 0, counts);
            terrain.detailObjectDistance = 14;
            int[] layers = data.GetSupportedLayers(0, 0, data.detailWidth, data.detailHeight);
            Debug.Log("Grass layers " + layers.Length + ", cell (5, 7) holds " + data.GetDetailLayer(5, 7, 1, 1, 0)[0, 0]);
        }

        void Update()
        {
            if (++updates == 10)
                Debug.Log("Grass drawn");
        }
    }
}
