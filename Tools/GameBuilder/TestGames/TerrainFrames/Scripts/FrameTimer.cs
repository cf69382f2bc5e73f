using System.Collections.Generic;
using System.Globalization;
using QueltEngine;

namespace TerrainFrames
{
    // Plays a list of views of one terrain and logs each view's frame times.
    // "-terrain big" (the default) keeps the 1025 x 1025 terrain, plants
    // 10,000 trees on a 100 x 100 grid and two grass layers in every detail
    // cell (vertex-lit quads and waving grass; "-grass quads" or "-grass
    // waving" plants one of them, "-grass waving-middle" the waving grass
    // over the middle half of each side alone, "-sway off" stills it);
    // "-terrain hilly" keeps the 513 x 513 one. Both get rolling hills with a
    // ripple; "-heights flat" leaves them flat, "-heights noise" gives every
    // sample a random height within 2% of the terrain's, "-heights stored"
    // keeps the heights the description gave.
    // "-views a,b,..." names the views, each <place> and options:
    // - "near": 5 m above the ground in the middle, looking along +z;
    // - "across": from outside a corner, 150 m up, towards the middle;
    // - "sky": at the near place, looking 60 degrees up;
    // - "fly": 4 m above the ground, from a third of the way along z in the
    //   middle, flying 1.5 m a frame along +z (the flight goes on through the
    //   warm-up and the timed frames, whatever they take);
    // - "-bare": trees and details off; "-notrees", "-nograss": one of them;
    // - "-pe<N>": pixel error N (else 5);
    // - "-h400": a camera rectangle 400 pixels high at the window's bottom;
    // - "-inside": the camera 5 m above the terrain's base, under the hills.
    // "-shadows on" gives the sun soft shadows, "-aniso off" turns
    // anisotropic filtering off; "-shots <folder>" saves a picture of each
    // view. Each view warms up for "-warm" frames (5), then is timed over
    // "-frames" frames (15) and logs
    // "Frames <view> <width>x<height>: mean M ms, min A ms, max B ms, first F ms"
    // (first: the frame that drew the view first) and, for Tools/bench.sh,
    // "TerrainFrames frame_ms <view> <mean>" and
    // "TerrainFrames median_max_ms <view> <median> <max>"; any later frame over 100 ms logs
    // "Slow frame <view> <n>: <ms> ms at frame <count>, process CPU <ms> ms".
    // "-rounds N" plays the list N times over, in turns. "Done" follows the
    // last view, and the game quits.
    public class FrameTimer : MonoBehaviour
    {
        Terrain terrain;
        string[] views;
        int viewIndex = -1;
        int frame;
        int warm = 5, timed = 15;
        float last;
        double lastCpu;
        System.Diagnostics.Process self = System.Diagnostics.Process.GetCurrentProcess();
        float treeDistance, detailDistance;
        float first;
        List<float> times = new List<float>();
        string shots;
        bool flying;

        static string Argument(string name, string fallback)
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            int at = System.Array.IndexOf(arguments, name);
            return at >= 0 && at + 1 < arguments.Length ? arguments[at + 1] : fallback;
        }

        static string Fixed(float value, int decimals)
        {
            return value.ToString("F" + decimals, CultureInfo.InvariantCulture);
        }

        static float[,] Heights(int resolution, string kind)
        {
            float[,] heights = new float[resolution, resolution];
            if (kind == "flat")
                return heights;
            if (kind == "noise")
            {
                System.Random random = new System.Random(7);
                for (int z = 0; z < resolution; ++z)
                    for (int x = 0; x < resolution; ++x)
                        heights[z, x] = 0.5f + 0.02f * (float)random.NextDouble();
                return heights;
            }
            for (int z = 0; z < resolution; ++z)
                for (int x = 0; x < resolution; ++x)
                    heights[z, x] = 0.5f + 0.25f * Mathf.Sin(x * 0.05f) * Mathf.Cos(z * 0.07f) +
                                    0.1f * Mathf.Sin(x * 0.31f + z * 0.17f);
            return heights;
        }

        void Awake()
        {
            // Frames not paced by the display: the time is the frame's own.
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            if (Argument("-aniso", "") == "off")
                QualitySettings.anisotropicFiltering = AnisotropicFiltering.Disable;
        }

        void Start()
        {
            string which = Argument("-terrain", "big");
            GameObject big = GameObject.Find("Big"), hilly = GameObject.Find("Hilly");
            (which == "hilly" ? big : hilly).SetActive(false);
            terrain = (which == "hilly" ? hilly : big).GetComponent<Terrain>();
            TerrainData data = terrain.terrainData;
            string heights = Argument("-heights", "hills");
            if (heights != "stored")
                data.SetHeights(0, 0, Heights(data.heightmapResolution, heights));
            if (which != "hilly")
            {
                TreeInstance[] trees = new TreeInstance[10000];
                for (int i = 0; i < trees.Length; ++i)
                {
                    float u = (i % 100 + 0.5f) / 100f, v = (i / 100 + 0.5f) / 100f;
                    // Heights are fractions of the terrain's height: the tree stands on the ground.
                    trees[i].position = new Vector3(u, data.GetInterpolatedHeight(u, v) / data.size.y, v);
                    trees[i].widthScale = 2;
                    trees[i].heightScale = 4;
                    trees[i].color = new Color32(255, 255, 255, 255);
                    trees[i].lightmapColor = new Color32(255, 255, 255, 255);
                }
                data.treeInstances = trees;
                int[,] counts = new int[data.detailHeight, data.detailWidth];
                for (int y = 0; y < data.detailHeight; ++y)
                    for (int x = 0; x < data.detailWidth; ++x)
                        counts[y, x] = 1;
                string grass = Argument("-grass", "both");
                if (Argument("-sway", "on") == "off")
                    data.wavingGrassAmount = 0;
                if (grass != "waving" && grass != "waving-middle")
                    data.SetDetailLayer(0, 0, 0, counts);
                if (grass == "waving-middle")
                {
                    // The waving grass over the middle half of each side only.
                    int w = data.detailWidth, h = data.detailHeight;
                    int[,] middle = new int[h / 2, w / 2];
                    for (int y = 0; y < h / 2; ++y)
                        for (int x = 0; x < w / 2; ++x)
                            middle[y, x] = 1;
                    data.SetDetailLayer(w / 4, h / 4, 1, middle);
                }
                else if (grass != "quads")
                    data.SetDetailLayer(0, 0, 1, counts);
            }
            Debug.Log("Terrain " + which + ": " + data.heightmapResolution + " samples, " + data.treeInstances.Length +
                      " trees, detail " + data.detailWidth + ", tree distance " + terrain.treeDistance +
                      ", detail distance " + terrain.detailObjectDistance + ", basemap distance " +
                      terrain.basemapDistance + ", screen " + Screen.width + "x" + Screen.height);
            Camera.main.farClipPlane = 2000;
            treeDistance = terrain.treeDistance;
            detailDistance = terrain.detailObjectDistance;
            if (Argument("-shadows", "off") == "on")
                GameObject.Find("Sun").GetComponent<Light>().shadows = LightShadows.Soft;
            shots = Argument("-shots", "");
            string[] list = Argument("-views", "near,near-bare,near-pe50,near-bare-pe50,across,sky").Split(',');
            int rounds = int.Parse(Argument("-rounds", "1"));
            views = new string[list.Length * rounds];
            for (int i = 0; i < views.Length; ++i)
                views[i] = list[i % list.Length];
            warm = int.Parse(Argument("-warm", "5"));
            timed = int.Parse(Argument("-frames", "15"));
        }

        void Next()
        {
            ++viewIndex;
            frame = 0;
            times.Clear();
            if (viewIndex >= views.Length)
            {
                Debug.Log("Done");
                Application.Quit();
                return;
            }
            string name = views[viewIndex];
            terrain.drawTreesAndFoliage = !name.Contains("-bare");
            terrain.treeDistance = name.Contains("-notrees") ? 0 : treeDistance;
            terrain.detailObjectDistance = name.Contains("-nograss") ? 0 : detailDistance;
            Camera.main.rect = new Rect(0, 0, 1, name.Contains("-h400") ? 400f / Screen.height : 1);
            int pe = name.IndexOf("-pe"), end = pe + 3;
            while (pe >= 0 && end < name.Length && char.IsDigit(name[end]))
                ++end;
            terrain.heightmapPixelError = pe >= 0 ? float.Parse(name.Substring(pe + 3, end - pe - 3)) : 5;
            Vector3 size = terrain.terrainData.size;
            Transform eye = Camera.main.transform;
            Vector3 middle = new Vector3(size.x * 0.5f, 0, size.z * 0.5f);
            middle.y = name.Contains("-inside") ? 5 : terrain.SampleHeight(middle) + 5;
            flying = name.StartsWith("fly");
            if (flying)
            {
                eye.position = new Vector3(size.x * 0.5f, 0, size.z * 0.3f);
                eye.rotation = Quaternion.identity;
                Fly();
            }
            else if (name.StartsWith("across"))
            {
                eye.position = new Vector3(-0.2f * size.x, 150, -0.2f * size.z);
                eye.rotation = Quaternion.LookRotation(new Vector3(size.x * 0.5f, 0, size.z * 0.5f) - eye.position);
            }
            else
            {
                eye.position = middle;
                eye.rotation = Quaternion.Euler(name.StartsWith("sky") ? -60 : 0, 0, 0);
            }
            last = Time.realtimeSinceStartup;
        }

        // The flying camera 4 m above the ground under it.
        void Fly()
        {
            Transform eye = Camera.main.transform;
            Vector3 at = eye.position + new Vector3(0, 0, 1.5f);
            at.y = terrain.SampleHeight(at) + 4;
            eye.position = at;
        }

        void Update()
        {
            // The first view is set here, not in Start, so that its first
            // timed frame is the one that drew it first, as for the others.
            if (viewIndex < 0)
            {
                Next();
                return;
            }
            if (viewIndex >= views.Length)
                return;
            float now = Time.realtimeSinceStartup;
            self.Refresh();
            double cpuNow = self.TotalProcessorTime.TotalMilliseconds;
            double cpu = cpuNow - lastCpu;
            lastCpu = cpuNow;
            float ms = (now - last) * 1000f;
            last = now;
            ++frame;
            if (frame == 1)
                first = ms;
            else if (ms > 100)
                Debug.Log("Slow frame " + views[viewIndex] + " " + frame + ": " + Fixed(ms, 1) + " ms at frame " +
                          Time.frameCount + ", process CPU " + Fixed((float)cpu, 1) + " ms, at " + Fixed(now, 3) + " s");
            if (frame > warm)
                times.Add(ms);
            if (frame == warm && shots != "")
                Application.CaptureScreenshot(System.IO.Path.Combine(shots, views[viewIndex] + ".png"));
            if (frame < warm + timed)
            {
                if (flying)
                    Fly();
                return;
            }
            float sum = 0, min = float.MaxValue, max = 0;
            foreach (float t in times)
            {
                sum += t;
                min = Mathf.Min(min, t);
                max = Mathf.Max(max, t);
            }
            Vector3 at = Camera.main.transform.position;
            Debug.Log("Frames " + views[viewIndex] + " " + Camera.main.pixelWidth + "x" + Camera.main.pixelHeight +
                      ": mean " + Fixed(sum / times.Count, 1) + " ms, min " + Fixed(min, 1) + " ms, max " + Fixed(max, 1) +
                      " ms, first " + Fixed(first, 1) + " ms, pixel error " + terrain.heightmapPixelError + ", trees " +
                      terrain.drawTreesAndFoliage + ", camera (" + Fixed(at.x, 3) + ", " + Fixed(at.y, 3) + ", " +
                      Fixed(at.z, 3) + ")");
            Debug.Log("TerrainFrames frame_ms " + views[viewIndex] + " " + Fixed(sum / times.Count, 3));
            List<float> sorted = new List<float>(times);
            sorted.Sort();
            int n = sorted.Count;
            float median = n % 2 == 1 ? sorted[n / 2] : 0.5f * (sorted[n / 2 - 1] + sorted[n / 2]);
            Debug.Log("TerrainFrames median_max_ms " + views[viewIndex] + " " + Fixed(median, 3) + " " + Fixed(max, 3));
            Next();
        }
    }
}
