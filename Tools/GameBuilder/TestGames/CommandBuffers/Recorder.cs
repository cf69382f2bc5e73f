using QueltEngine;
using QueltEngine.Rendering;

namespace CommandBuffers
{
    // Records a command buffer that the camera runs after everything it
    // draws: it clears a render texture of its own to red. The script reads
    // the texture back the frame after, and uses a compute buffer and a
    // variant collection on the way. Quits at its fifth Update.
    public class Recorder : MonoBehaviour
    {
        public ComputeShader doubler;
        int updates;
        RenderTexture target;
        CommandBuffer buffer;

        static void Log(string text) { Debug.Log("CommandBuffers " + text); }

        void Start()
        {
            target = new RenderTexture(8, 8, 0);
            buffer = new CommandBuffer();
            buffer.name = "Red target";
            buffer.SetRenderTarget(target);
            buffer.ClearRenderTarget(false, true, new Color(1, 0, 0, 1));
            Camera.main.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
            Camera.main.AddCommandBuffer(CameraEvent.BeforeSkybox, new CommandBuffer());
            Log("recorded " + buffer.name + " " + buffer.sizeInBytes + " " + Camera.main.commandBufferCount);

            var collection = new ShaderVariantCollection();
            Shader lit = Shader.Find("Quelt/Lit");
            bool added = collection.Add(new ShaderVariantCollection.ShaderVariant(lit, PassType.ForwardBase));
            bool again = collection.Add(new ShaderVariantCollection.ShaderVariant(lit, PassType.ForwardBase));
            collection.WarmUp();
            Log("variants " + added + " " + again + " " + collection.variantCount + " " + collection.isWarmedUp);

            if (SystemInfo.supportsComputeShaders)
            {
                var values = new ComputeBuffer(4, 4);
                values.SetData(new int[] {3, 1, 4, 1});
                var back = new int[6];
                values.GetData(back);
                values.Release();
                Log("compute " + back[0] + " " + back[1] + " " + back[2] + " " + back[3] + " " + back[4]);
                Dispatch();
            }
        }

        // The team's kernel doubles 4096 integers on the device.
        void Dispatch()
        {
            int kernel = doubler.FindKernel("CSDouble");
            var values = new ComputeBuffer(4096, 4);
            var data = new int[4096];
            for (int i = 0; i < data.Length; ++i)
                data[i] = i - 2000;
            values.SetData(data);
            doubler.SetBuffer(kernel, "Values", values);
            doubler.SetInt("_Factor", 2);
            doubler.Dispatch(kernel, 4096 / 64, 1, 1);
            values.GetData(data);
            values.Release();
            int doubled = 0;
            for (int i = 0; i < data.Length; ++i)
                if (data[i] == 2 * (i - 2000))
                    ++doubled;
            Log("dispatch kernel " + kernel + " doubled " + doubled + " missing " + doubler.FindKernel("Missing"));
        }

        void Update()
        {
            ++updates;
            if (updates == 3)
            {
                RenderTexture.active = target;
                Texture2D grab = new Texture2D(8, 8, TextureFormat.RGB24, false);
                grab.ReadPixels(new Rect(0, 0, 8, 8), 0, 0);
                grab.Apply();
                RenderTexture.active = null;
                Color c = grab.GetPixel(4, 4);
                Log("target " + (int)(c.r * 255 + 0.5f) + " " + (int)(c.g * 255 + 0.5f) + " " + (int)(c.b * 255 + 0.5f));
            }
            if (updates == 5)
            {
                Camera.main.RemoveAllCommandBuffers();
                Log("removed " + Camera.main.commandBufferCount);
                buffer.Release();
                Application.Quit();
            }
        }
    }
}
