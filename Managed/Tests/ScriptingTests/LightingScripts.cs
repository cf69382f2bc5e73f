// Scripts that use lights, probes, the render, quality and lightmap settings
// and the small value classes as a game does; each reports what it saw as
// one text, and an exception as its class name and message.
using System;
using System.Reflection;
using QueltEngine;
using QueltEngine.Rendering;

namespace ScriptingTests
{
    public static class LightingScripts
    {
        static string Caught(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        public static string SetRange(Light light, float range)
        {
            light.range = range;
            return light.range.ToString("R");
        }

        public static string SetShadows(Light light, int value)
        {
            return Caught(() => light.shadows = (LightShadows)value);
        }

        public static string SetRenderMode(Light light, int value)
        {
            return Caught(() => light.renderMode = (LightRenderMode)value);
        }

        public static string ReadShadows(Light light) { return (int)light.shadows + "," + (int)light.renderMode; }

        public static string Recolour(Light light, float r, float g, float b, float intensity)
        {
            light.color = new Color(r, g, b, 1f);
            light.intensity = intensity;
            light.spotAngle = 50f;
            light.cullingMask = 5;
            return light.color + "|" + light.intensity + "|" + light.cullingMask;
        }

        public static string Describe(Light light)
        {
            return (int)light.type + "|" + light.color + "|" + light.intensity + "|" + light.range + "|" +
                   light.cullingMask;
        }

        public static string Softness(Light light)
        {
            light.shadowSoftness = 9f;
            light.shadowSoftnessFade = 9f;
            return light.shadowSoftness + "," + light.shadowSoftnessFade;
        }

        public static string Flare(Light light, Flare flare)
        {
            light.flare = flare;
            return (light.flare == null ? "none" : light.flare.name);
        }

        public static string LightsOf(int type, int layer)
        {
            Light[] lights = Light.GetLights((LightType)type, layer);
            string text = lights.Length.ToString();
            foreach (Light light in lights)
                text += "," + light.range;
            return text;
        }

        public static string DestroyedLightIntensity(Light light)
        {
            return Caught(() =>
                          { float x = light.intensity; });
        }

        public static string Quality(int level)
        {
            QualitySettings.SetQualityLevel(level, true);
            return QualitySettings.GetQualityLevel() + "|" + (int)QualitySettings.currentLevel + "|" +
                   string.Join(",", QualitySettings.names);
        }

        public static string Cascades(int value)
        {
            QualitySettings.shadowCascades = value;
            return QualitySettings.shadowCascades.ToString();
        }

        public static string TimeSlice(int value)
        {
            QualitySettings.asyncUploadTimeSlice = value;
            return QualitySettings.asyncUploadTimeSlice.ToString();
        }

        public static string BufferSize(int value)
        {
            QualitySettings.asyncUploadBufferSize = value;
            return QualitySettings.asyncUploadBufferSize.ToString();
        }

        public static string QueuedFrames(int value)
        {
            QualitySettings.maxQueuedFrames = value;
            return QualitySettings.maxQueuedFrames.ToString();
        }

        public static string Splits(float x, float y, float z)
        {
            Vector3 splits = new Vector3(x, y, z);
            QualitySettings.shadowCascade4Split = splits;
            Vector3 stored = QualitySettings.shadowCascade4Split;
            return stored.x + "," + stored.y + "," + stored.z + "|" + splits.x;
        }

        public static string LightmapsMode(int mode)
        {
            string text = Caught(() => LightmapSettings.lightmapsMode = (LightmapsMode)mode);
            return text + "|" + (int)LightmapSettings.lightmapsMode;
        }

        public static string Lightmaps(Texture2D a, Texture2D b, bool nullThird)
        {
            LightmapData first = new LightmapData();
            first.lightmapFar = a;
            first.lightmapNear = b;
            LightmapData second = new LightmapData();
            second.lightmapFar = b;
            LightmapData[] maps =
                nullThird ? new LightmapData[] { first, second, null } : new LightmapData[] { first, second };
            string text = Caught(() => LightmapSettings.lightmaps = maps);
            LightmapData[] read = LightmapSettings.lightmaps;
            text += "|" + read.Length;
            foreach (LightmapData data in read)
                text += "," + (data.lightmapFar == null ? "-" : data.lightmapFar.name) + "/" +
                        (data.lightmapNear == null ? "-" : data.lightmapNear.name);
            return text;
        }

        public static string NullLightmaps()
        {
            LightmapSettings.lightmaps = null;
            return LightmapSettings.lightmaps.Length.ToString();
        }

        public static string AmbientProbe(float delta)
        {
            SphericalHarmonicsL2 probe = RenderSettings.ambientProbe;
            probe[0, 0] += delta;
            probe[2, 8] += delta;
            RenderSettings.ambientProbe = probe;
            SphericalHarmonicsL2 read = RenderSettings.ambientProbe;
            return read[0, 0].ToString("R") + "," + read[2, 8].ToString("R");
        }

        public static string Ambient(float r, float g, float b)
        {
            RenderSettings.ambientLight = new Color(r, g, b, 1f);
            RenderSettings.fog = true;
            RenderSettings.fogDensity = 0.25f;
            return RenderSettings.ambientSkyColor + "|" + RenderSettings.fog + "|" + RenderSettings.fogDensity;
        }

        public static string InterpolatedProbe()
        {
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            probe[1, 4] = 7f;
            LightProbes.GetInterpolatedProbe(new Vector3(1, 2, 3), null, out probe);
            return probe[1, 4].ToString();
        }

        public static string BakedProbes(LightProbes probes, int length)
        {
            return Caught(() => probes.bakedProbes = new SphericalHarmonicsL2[length]) + "|" + probes.count + "|" +
                   probes.bakedProbes.Length + "|" + probes.positions.Length;
        }

        public static string ShaderModes(int type)
        {
            GraphicsSettings.SetShaderMode((BuiltinShaderType)1, (BuiltinShaderMode)0);
            GraphicsSettings.SetShaderMode((BuiltinShaderType)0, (BuiltinShaderMode)2);
            return (int)GraphicsSettings.GetShaderMode((BuiltinShaderType)type) + "," +
                   (int)GraphicsSettings.GetShaderMode((BuiltinShaderType)1) + "," +
                   (GraphicsSettings.GetCustomShader((BuiltinShaderType)type) == null);
        }

        public static string ProbeGroup(LightProbeGroup group)
        {
            group.probePositions = new Vector3[] { new Vector3(1, 1, 1) };
            return group.probePositions.Length.ToString();
        }

        public static string Probe(ReflectionProbe probe)
        {
            probe.size = new Vector3(2, -4, 6);
            probe.center = new Vector3(1, 0, 0);
            probe.intensity = 0.5f;
            probe.clearFlags = ReflectionProbeClearFlags.SolidColor;
            Bounds b = probe.bounds;
            return probe.size + "|" + probe.center + "|" + b.center + "|" + b.extents + "|" + probe.intensity + "|" +
                   (int)probe.clearFlags;
        }

        public static string ProbeMode(ReflectionProbe probe, int mode)
        {
            probe.mode = (ReflectionProbeMode)mode;
            return ((int)probe.mode).ToString();
        }

        public static string NullSelf(int which)
        {
            return Caught(() =>
                          {
                              switch (which)
                              {
                              case 0:
                              {
                                  Light light = null;
                                  float x = light.range;
                                  break;
                              }
                              case 1:
                              {
                                  ReflectionProbe probe = null;
                                  int x = probe.resolution;
                                  break;
                              }
                              case 2:
                              {
                                  LightProbes probes = null;
                                  int x = probes.count;
                                  break;
                              }
                              }
                          });
        }

        public static string DecreaseAtZero()
        {
            QualitySettings.SetQualityLevel(0, false);
            QualitySettings.DecreaseLevel(true);
            return QualitySettings.GetQualityLevel().ToString();
        }

        public static string SameAntiAliasing()
        {
            int current = QualitySettings.antiAliasing;
            QualitySettings.antiAliasing = current;
            QualitySettings.vSyncCount = QualitySettings.vSyncCount;
            return current.ToString();
        }

        public static string OtherAntiAliasing()
        {
            QualitySettings.antiAliasing = QualitySettings.antiAliasing == 4 ? 2 : 4;
            return QualitySettings.antiAliasing.ToString();
        }

        public static string ColorSpaces()
        {
            return (int)QualitySettings.desiredColorSpace + "," + (int)QualitySettings.activeColorSpace;
        }

        // Null and destroyed objects where an object is expected.
        public static string NullArguments(Light light, ReflectionProbe probe, Texture destroyed)
        {
            light.cookie = destroyed;
            string text = (light.cookie == null) + ",";
            light.cookie = null;
            probe.bakedTexture = null;
            probe.customBakedTexture = destroyed;
            RenderSettings.skybox = null;
            RenderSettings.customReflection = null;
            LightmapSettings.lightProbes = null;
            GraphicsSettings.SetCustomShader(BuiltinShaderType.DeferredReflections, null);
            return text + (light.cookie == null) + "," + (probe.bakedTexture == null) + "," +
                   (probe.customBakedTexture == null) + "," + (probe.texture == null) + "," +
                   (RenderSettings.skybox == null) + "," + (RenderSettings.customReflection == null) + "," +
                   (LightmapSettings.lightProbes == null) + "," +
                   (GraphicsSettings.GetCustomShader(BuiltinShaderType.DeferredReflections) == null);
        }

        // Gradients.

        public static string GradientTimes(float time)
        {
            Gradient g = new Gradient();
            g.colorKeys = new GradientColorKey[] { new GradientColorKey(new Color(1, 0, 0, 0.2f), 0f),
                                                   new GradientColorKey(new Color(0, 0, 1, 1), time) };
            GradientColorKey[] keys = g.colorKeys;
            return keys.Length + "|" + (keys[1].time * 65535f).ToString("R") + "|" + (keys[1].time == 32768f / 65535f) +
                   "|" + keys[0].color;
        }

        public static string GradientNineAlphas()
        {
            Gradient g = new Gradient();
            g.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey(0.5f, 0f), new GradientAlphaKey(0.25f, 1f) };
            GradientAlphaKey[] nine = new GradientAlphaKey[9];
            for (int i = 0; i < 9; ++i)
                nine[i] = new GradientAlphaKey(1f, i / 8f);
            g.alphaKeys = nine;
            GradientAlphaKey[] kept = g.alphaKeys;
            g.SetKeys(null, nine);
            g.alphaKeys = null;
            return kept.Length + "|" + kept[0].alpha + "|" + g.alphaKeys.Length;
        }

        public static string GradientEvaluate(float time)
        {
            Gradient g = new Gradient();
            g.SetKeys(new GradientColorKey[] { new GradientColorKey(new Color(1, 0, 0, 1), 0f),
                                               new GradientColorKey(new Color(0, 0, 1, 1), 1f) },
                      new GradientAlphaKey[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
            return g.Evaluate(time).ToString();
        }

        public static string GradientOneKey()
        {
            Gradient g = new Gradient();
            g.colorKeys = new GradientColorKey[] { new GradientColorKey(new Color(0, 1, 0, 1), 0.3f) };
            GradientColorKey[] keys = g.colorKeys;
            return keys.Length + "|" + keys[0].time + "," + keys[1].time + "|" + keys[0].color + "," + keys[1].color;
        }

        public static string GradientWithoutValue()
        {
            Gradient g = new Gradient();
            FieldInfo field = typeof(Gradient).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            IntPtr saved = (IntPtr)field.GetValue(g);
            field.SetValue(g, IntPtr.Zero);
            string text = Caught(() => g.Evaluate(0.5f)) + "|" +
                          Caught(() => g.SetKeys(new GradientColorKey[0], new GradientAlphaKey[0]));
            field.SetValue(g, saved);
            return text;
        }

        // Layers, sorting layers, gizmos, harmonics.

        public static string Layers(int layer, string name)
        {
            return "[" + LayerMask.LayerToName(layer) + "]" + LayerMask.NameToLayer(name);
        }

        public static string SortingLayers(string name)
        {
            string text = "";
            foreach (SortingLayer layer in SortingLayer.layers)
                text += layer.name + "=" + layer.value + ",";
            int id = SortingLayer.NameToID(name);
            return text + "|" + id + "|" + SortingLayer.GetLayerValueFromID(id) + "|" +
                   SortingLayer.GetLayerValueFromName(name) + "|" + SortingLayer.GetLayerValueFromID(0) + "|" +
                   SortingLayer.IDToName(12345) + "|" + SortingLayer.IsValid(12345) + "|" + SortingLayer.IsValid(0) +
                   "|" + SortingLayer.NameToID("");
        }

        public static string GizmoDefaults()
        {
            Gizmos.color = new Color(1, 0, 0, 0);
            Gizmos.matrix = new Matrix4x4();
            Gizmos.DrawLine(new Vector3(0, 0, 0), new Vector3(1, 1, 1));
            Gizmos.DrawIcon(new Vector3(0, 0, 0), null);
            return Gizmos.color + "|" + Gizmos.matrix.m00 + "," + Gizmos.matrix.m33 + "," + Gizmos.matrix.m01;
        }

        public static string Harmonics(float r, float g, float b)
        {
            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            sh[0, 0] = 1f;
            sh[1, 1] = 2f;
            sh.AddAmbientLight(new Color(r, g, b, 1f));
            string added =
                sh[0, 0].ToString("R") + "," + sh[1, 0].ToString("R") + "," + sh[2, 0].ToString("R") + "," + sh[1, 1];
            sh.Clear();
            return added + "|" + sh[0, 0] + "," + sh[1, 1];
        }
    }
}
