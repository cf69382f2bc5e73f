// Scripts that drive the audio, microphone and webcam calls through their
// script API; each reports what it saw as one text.
using System;
using System.Globalization;
using QueltEngine;
using QueltEngine.Audio;

namespace ScriptingTests
{
    public static class AudioScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static AudioClip s_Clip;

        // SetData's offsets and data, then GetData at the same offsets.
        public static string ClipData(int offset, int length)
        {
            if (s_Clip == null)
                s_Clip = AudioClip.Create("data", 100, 2, 44100, false);
            bool wrote = false;
            string raised = Raised(() => wrote = s_Clip.SetData(new float[length], offset));
            bool read = false;
            string readRaised = Raised(() => read = s_Clip.GetData(new float[Math.Max(length, 2)], offset));
            return raised + (raised == "none" ? " " + wrote : "") + "|" + readRaised + " " + read;
        }

        public static string Spectrum(AudioSource source, int count, int channel)
        {
            float[] data = new float[count];
            string listener = Raised(() => AudioListener.GetSpectrumData(data, channel, FFTWindow.Rectangular));
            string own = Raised(() => source.GetSpectrumData(data, channel, FFTWindow.Hanning));
            return listener + "|" + own;
        }

        public static string ReadClip(AudioClip clip)
        {
            float[] data = new float[8];
            bool read = false;
            string raised = Raised(() => read = clip.GetData(data, 0));
            return raised + " " + read;
        }

        public static string Pitch(AudioSource source, float value)
        {
            source.pitch = 1.5f;
            source.pitch = value;
            return F(source.pitch);
        }

        public static string Curve(AudioSource source, int type, int keys, bool isNull)
        {
            AnimationCurve curve = null;
            if (!isNull)
            {
                Keyframe[] list = new Keyframe[keys];
                for (int i = 0; i < keys; ++i)
                    list[i] = new Keyframe(i, 1.0f - i * 0.25f);
                curve = new AnimationCurve(list);
            }
            return Raised(() => source.SetCustomCurve((AudioSourceCurveType)type, curve));
        }

        public static string CutoffCurve(AudioLowPassFilter filter, bool isNull)
        {
            return Raised(() => filter.customCutoffCurve = isNull ? null : new AnimationCurve());
        }

        public static string Snapshots(AudioMixer mixer, AudioMixerSnapshot a, AudioMixerSnapshot b, int weights)
        {
            AudioMixerSnapshot[] list =
                b == null ? new AudioMixerSnapshot[] { a, null } : new AudioMixerSnapshot[] { a, b };
            return Raised(() => mixer.TransitionToSnapshots(list, new float[weights], 0.5f));
        }

        public static string SnapshotAlone(AudioMixerSnapshot snapshot)
        {
            return Raised(() => snapshot.TransitionTo(1.0f));
        }

        // Calls on destroyed objects, each reported.
        public static string Destroyed(AudioSource source, AudioClip clip, WebCamTexture webcam,
                                       AudioChorusFilter chorus)
        {
            return Raised(() => source.Play()) + "|" +
                   Raised(() =>
                          { float v = source.volume; }) +
                   "|" +
                   Raised(() =>
                          { int s = clip.samples; }) +
                   "|" + Raised(() => webcam.Play()) + "|" +
                   Raised(() =>
                          { bool p = webcam.isPlaying; }) +
                   "|" +
                   Raised(() =>
                          { float f = chorus.feedback; }) +
                   "|" + Raised(() => source.PlayOneShot(null));
        }

        public static string Microphones()
        {
            string[] names = Microphone.devices;
            string text = string.Join(",", names);
            s_Recording = Microphone.Start(names.Length > 1 ? names[1] : null, true, 1, 8000);
            AudioClip clip = s_Recording;
            text += "|" + (clip == null ? "null" : clip.channels + " " + clip.frequency + " " + clip.samples);
            text += "|" + Microphone.IsRecording(names.Length > 1 ? names[1] : null);
            int low, high;
            Microphone.GetDeviceCaps("", out low, out high);
            text += "|" + low + "-" + high + "|" + Microphone.GetPosition(names.Length > 1 ? names[1] : null);
            return text;
        }

        static AudioClip s_Recording;
        public static AudioClip Recording() { return s_Recording; }

        public static string MicrophonePosition(string device)
        {
            return Microphone.GetPosition(device) + " " + Microphone.IsRecording(device);
        }

        static WebCamTexture s_WebCam;

        public static string WebCamStart(string device, int width, int height)
        {
            WebCamDevice[] devices = WebCamTexture.devices;
            string text = "";
            foreach (WebCamDevice d in devices)
                text += d.name + (d.isFrontFacing ? "+" : "-") + ",";
            s_WebCam = new WebCamTexture(device, width, height, 30);
            s_WebCam.Play();
            return text + "|" + s_WebCam.deviceName + " " + s_WebCam.isPlaying + " " + s_WebCam.requestedWidth + "x" +
                   s_WebCam.requestedHeight + " " + F(s_WebCam.requestedFPS) + " " + s_WebCam.didUpdateThisFrame + " " +
                   s_WebCam.videoRotationAngle + " " + s_WebCam.videoVerticallyMirrored;
        }

        public static WebCamTexture WebCam() { return s_WebCam; }

        public static string WebCamBlock(int x, int y, int w, int h)
        {
            Color[] block = null;
            string raised = Raised(() => block = s_WebCam.GetPixels(x, y, w, h));
            return raised + " " + (block == null ? "null" : block.Length.ToString());
        }

        public static string WebCamPixels32(int length)
        {
            Color32[] colors = null;
            string raised =
                Raised(() => colors = length < 0 ? s_WebCam.GetPixels32() : s_WebCam.GetPixels32(new Color32[length]));
            if (colors == null)
                return raised + " null";
            Color32 c = colors[0];
            return raised + " " + colors.Length + " " + c.r + "," + c.g + "," + c.b + "," + c.a;
        }

        public static string WebCamPixel(int x, int y)
        {
            Color c = s_WebCam.GetPixel(x, y);
            return F(c.r * 255f) + "," + F(c.g * 255f) + "," + F(c.b * 255f) + "," + F(c.a * 255f);
        }

        public static void WebCamStop() { s_WebCam.Stop(); }
    }
}
