using QueltEngine;

namespace TreesPicture
{
    // The trees game of Tests/D3D12Picture, its trees and mesh details
    // tinted (a tint's red and blue tell the devices' colour byte orders
    // apart), drawn where Direct3D 9 puts its pixel centres: on the OpenGL Core device (17) the main camera's
    // projection moves the picture half a pixel right and half a pixel down,
    // so each pixel shows the scene at the point a Direct3D 9 pixel does
    // (whole window coordinates) and the two screenshots compare pixel by
    // pixel. Plants both detail layers in every fourth cell of the terrain's
    // detail grid, stills the grass's waving, draws details to 30 metres and
    // trees past 3 metres as billboards; asks for a screenshot into the file
    // "-shot" names at its fifth Update and quits at its twelfth. Logs
    // "Trees ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Terrain terrain = Terrain.activeTerrain;
            TerrainData data = terrain.terrainData;
            int[,] counts = new int[data.detailHeight, data.detailWidth];
            for (int y = 0; y < data.detailHeight; y += 4)
                for (int x = 0; x < data.detailWidth; x += 4)
                    counts[y, x] = 1;
            data.SetDetailLayer(0, 0, 0, counts);
            data.SetDetailLayer(0, 0, 1, counts);
            data.wavingGrassAmount = 0;
            terrain.detailObjectDistance = 30;
            terrain.treeBillboardDistance = 3;
            if (SystemInfo.graphicsDeviceType == 17)
            {
                Camera camera = Camera.main;
                Matrix4x4 projection = camera.projectionMatrix;
                // Clip x gains w / width (half a pixel right), clip y loses
                // w / height (half a pixel down); w is minus view z.
                projection.m02 -= 1f / camera.pixelWidth;
                projection.m12 += 1f / camera.pixelHeight;
                camera.projectionMatrix = projection;
            }
            Debug.Log("Trees started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("Trees screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("Trees quitting");
                Application.Quit();
            }
        }
    }
}
