using System.IO;
using QueltEngine;

namespace TreesAndGrass
{
    // Plants two grass layers in every cell of the terrain's detail grid (a
    // vertex-lit quad and a mesh, two of each per cell), draws details to 14
    // metres, and shows one of three views, logging "View <name> ready" ten
    // frames after it is set:
    // - "plain": the builder's cubes (the "Plain" object), no terrain trees;
    // - "near": the terrain's trees, all drawn as meshes;
    // - "far": from high up, the trees past the billboard distance.
    // The first view is the one the command line names after "-view" (else
    // "plain"); "plain" moves on to "near" once a file "next" appears in the
    // data folder. The distances are set here, not stored in the scene.
    public class Grower : MonoBehaviour
    {
        string view;
        int frames;
        GameObject plain;

        void Start()
        {
            Terrain terrain = Terrain.activeTerrain;
            TerrainData data = terrain.terrainData;
            int[,] counts = new int[data.detailHeight, data.detailWidth];
            for (int y = 0; y < data.detailHeight; ++y)
                for (int x = 0; x < data.detailWidth; ++x)
                    counts[y, x] = 2;
            data.SetDetailLayer(0, 0, 0, counts);
            data.SetDetailLayer(0, 0, 1, counts);
            terrain.detailObjectDistance = 14;
            terrain.treeCrossFadeLength = 0;
            int[] layers = data.GetSupportedLayers(0, 0, data.detailWidth, data.detailHeight);
            Debug.Log("Grass layers " + layers.Length + ", cell (5, 7) holds " + data.GetDetailLayer(5, 7, 1, 1, 0)[0, 0] +
                      " and " + data.GetDetailLayer(5, 7, 1, 1, 1)[0, 0]);
            plain = GameObject.Find("Plain");
            string[] arguments = System.Environment.GetCommandLineArgs();
            int at = System.Array.IndexOf(arguments, "-view");
            Show(at >= 0 && at + 1 < arguments.Length ? arguments[at + 1] : "plain");
        }

        void Show(string name)
        {
            view = name;
            frames = 0;
            Terrain terrain = Terrain.activeTerrain;
            plain.SetActive(name == "plain");
            terrain.treeDistance = name == "plain" ? 0 : 1000;
            terrain.treeBillboardDistance = name == "far" ? 5 : 1000;
            if (name == "far")
            {
                Transform eye = Camera.main.transform;
                eye.position = new Vector3(48, 20, 5);
                eye.rotation = Quaternion.Euler(30, 0, 0);
            }
            Debug.Log("Distances " + terrain.treeDistance + ", " + terrain.treeBillboardDistance + ", " +
                      terrain.treeCrossFadeLength);
        }

        void Update()
        {
            if (++frames == 10)
                Debug.Log("View " + view + " ready");
            if (view == "plain" && frames > 10 && File.Exists(Path.Combine(Application.dataPath, "next")))
                Show("near");
        }
    }
}
