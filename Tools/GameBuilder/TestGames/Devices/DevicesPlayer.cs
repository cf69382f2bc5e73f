using QueltEngine;
using System.Globalization;
using System.Text;

// Lists the microphones and cameras, records one second at 16 kHz from the
// second microphone and plays the camera at the size nearest 641 x 479.
// Logs the first camera frame's pixels along its diagonal, then, 40 frames
// after the recording started, the record position with the frames counted
// and 400 recorded samples; quits once both are logged.
public class DevicesPlayer : MonoBehaviour
{
    int frames;
    int recordFrame = -1;
    AudioClip clip;
    WebCamTexture webcam;
    bool pictureLogged;

    static string F(float v)
    {
        return v.ToString("0.000000", CultureInfo.InvariantCulture);
    }

    void Update()
    {
        ++frames;
        if (frames == 1)
        {
            Debug.Log("microphones " + string.Join(",", Microphone.devices));
            StringBuilder cameras = new StringBuilder();
            foreach (WebCamDevice d in WebCamTexture.devices)
                cameras.Append(d.name).Append(d.isFrontFacing ? " front" : " back").Append(";");
            Debug.Log("cameras " + cameras);
            clip = Microphone.Start(Microphone.devices[1], false, 1, 16000);
            recordFrame = frames;
            Debug.Log("recording " + (clip == null ? "none" : clip.channels + " " + clip.frequency + " " + clip.samples));
            webcam = new WebCamTexture("", 641, 479);
            webcam.Play();
            Debug.Log("webcam " + webcam.deviceName + " " + webcam.isPlaying + " " + webcam.width + "x" + webcam.height);
            return;
        }
        if (!pictureLogged && webcam.didUpdateThisFrame)
        {
            Color32[] pixels = webcam.GetPixels32();
            StringBuilder line = new StringBuilder("picture " + pixels.Length);
            // (x, y) from the bottom row, as the texture stores them.
            for (int i = 0; i < 8; ++i)
            {
                int x = i * 80 + 3, y = i * 60 + 1;
                Color32 c = pixels[y * webcam.width + x];
                line.Append(" " + x + "," + y + "=" + c.r + "," + c.g + "," + c.b + "," + c.a);
            }
            Debug.Log(line.ToString());
            pictureLogged = true;
        }
        if (frames == recordFrame + 40)
        {
            int position = Microphone.GetPosition(Microphone.devices[1]);
            Debug.Log("position " + position + " after " + (frames - recordFrame) + " frames recording " +
                      Microphone.IsRecording(Microphone.devices[1]));
            float[] samples = new float[400];
            clip.GetData(samples, 0);
            StringBuilder data = new StringBuilder("samples");
            foreach (float s in samples)
                data.Append(" " + F(s));
            Debug.Log(data.ToString());
        }
        // Frames run faster than the camera's: wait for its first picture.
        if (frames >= recordFrame + 40 && (pictureLogged || frames == 100000))
        {
            Debug.Log("picture logged " + pictureLogged);
            webcam.Stop();
            Debug.Log("webcam stopped " + webcam.isPlaying);
            Application.Quit();
        }
    }
}
