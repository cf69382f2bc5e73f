// Scripts that use line and trail renderers, LOD groups and wind zones as a
// game does; each reports what it saw as one text, and an exception as its
// class name and message.
using System;
using QueltEngine;

namespace ScriptingTests
{
    public static class SceneComponentScripts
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

        public static string SetLinePositions(LineRenderer line)
        {
            string nullArray = Caught(() => line.SetPositions(null));
            line.SetVertexCount(3);
            line.SetPositions(new Vector3[] { new Vector3(1, 0, 0), new Vector3(2, 0, 0), new Vector3(3, 0, 0),
                                              new Vector3(4, 0, 0) });
            line.SetPosition(0, new Vector3(7, 8, 9));
            line.SetWidth(0.5f, 2.0f);
            line.SetColors(new Color(1, 0, 0, 1), new Color(0, 0, 1, 0.5f));
            line.useWorldSpace = true;
            return nullArray + " " + line.useWorldSpace;
        }

        public static string DrawNothing()
        {
            Graphics.DrawTexture(new Rect(10, 20, 30, 40), null);
            return "drawn";
        }

        public static string UseGUITexture(GUITexture gui)
        {
            gui.color = new Color(1, 0.5f, 0.25f, 1);
            gui.pixelInset = new Rect(10, 20, 30, 40);
            gui.texture = null;
            Rect r = gui.GetScreenRect();
            bool inside = gui.HitTest(new Vector3(r.x, r.y, 0));
            bool outside = gui.HitTest(new Vector3(r.x + r.width, r.y, 0));
            gui.border = new RectOffset(1, 2, 3, 4);
            RectOffset copy = gui.border;
            copy.left = 9;
            string nullBorder = Caught(() => gui.border = null);
            return gui.color.g.ToString("R") + " " + gui.pixelInset.height.ToString("R") + " " + (gui.texture == null) +
                   " " + r.x.ToString("R") + " " + r.width.ToString("R") + " " + inside + " " + outside + " " +
                   gui.border.left + gui.border.bottom + " " + nullBorder;
        }

        public static string UseBillboard(BillboardAsset asset, BillboardRenderer renderer)
        {
            asset.width = 2.0f;
            asset.height = 3.0f;
            renderer.billboard = asset;
            string bound =
                (renderer.billboard == asset) + " " + asset.width.ToString("R") + " " + asset.height.ToString("R");
            renderer.billboard = null;
            return bound + " " + (renderer.billboard == null) + " " + asset.vertexCount + " " +
                   (asset.material == null);
        }

        public static string MakeBillboardMeshes(BillboardAsset asset, Mesh preview, Mesh render)
        {
            asset.MakePreviewMesh(preview);
            asset.MakeRenderMesh(render, 2.0f, 3.0f, 0.5f);
            string nulls =
                Caught(() => asset.MakePreviewMesh(null)) + " " + Caught(() => asset.MakeRenderMesh(null, 1, 1, 0));
            return preview.vertexCount + " " + preview.triangles.Length + " " + render.vertexCount + " " +
                   render.triangles.Length + " " + nulls;
        }

        public static string UseDynamicGI(Renderer renderer)
        {
            DynamicGI.indirectScale = 2.5f;
            DynamicGI.updateThreshold = 0.25f;
            DynamicGI.synchronousMode = true;
            DynamicGI.UpdateEnvironment();
            // Without realtime GI these do nothing, not even a null check.
            DynamicGI.UpdateMaterials((Renderer)null);
            DynamicGI.UpdateMaterials(renderer);
            DynamicGI.SetEmissive(null, Color.red);
            QueltEngineInternal.GIDebugVisualisation.PlayCycleMode();
            QueltEngineInternal.GIDebugVisualisation.texType = 3;
            QueltEngineInternal.GIDebugVisualisation.CycleSkipSystems(2);
            QueltEngineInternal.GIDebugVisualisation.ResetRuntimeInputTextures();
            return DynamicGI.indirectScale.ToString("R") + " " + DynamicGI.updateThreshold.ToString("R") + " " +
                   DynamicGI.synchronousMode + " " + QueltEngineInternal.GIDebugVisualisation.cycleMode + " " +
                   QueltEngineInternal.GIDebugVisualisation.texType;
        }

        public static string SetAndGetLODs(LODGroup group, Renderer near, Renderer far)
        {
            group.SetLODs(
                new LOD[] { new LOD(1.5f, new Renderer[] { near }), new LOD(0.25f, new Renderer[] { far, null }) });
            LOD[] lods = group.GetLODs();
            string kept = lods.Length + " " + lods[0].screenRelativeTransitionHeight.ToString("R") + " " +
                          lods[1].screenRelativeTransitionHeight.ToString("R") + " " + (lods[0].renderers[0] == near) +
                          " " + lods[1].renderers.Length + " " + (lods[1].renderers[1] == null);
            // Rising heights are refused and leave the group as it was.
            group.SetLODs(new LOD[] { new LOD(0.2f, null), new LOD(0.5f, null) });
            return kept + " " + group.lodCount + " " + group.GetLODs()[1].screenRelativeTransitionHeight.ToString("R");
        }

        public static string SetDuration(float seconds)
        {
            string result = Caught(() => LODGroup.crossFadeAnimationDuration = seconds);
            return result + " " + LODGroup.crossFadeAnimationDuration.ToString("R");
        }

        public static string UseLODGroup(LODGroup group)
        {
            group.size = 3.0f;
            group.localReferencePoint = new Vector3(1, 2, 3);
            group.fadeMode = LODFadeMode.CrossFade;
            group.ForceLOD(-1);
            return group.size.ToString("R") + " " + group.localReferencePoint.y.ToString("R") + " " + group.fadeMode +
                   " " + group.lodCount;
        }

        public static string UseWindAndTrail(WindZone zone, TrailRenderer trail)
        {
            zone.windMain = 2.5f;
            zone.mode = WindZoneMode.Spherical;
            zone.radius = 4.0f;
            trail.time = 1.5f;
            trail.startWidth = 0.25f;
            trail.autodestruct = true;
            trail.Clear();
            return zone.windMain.ToString("R") + " " + zone.mode + " " + zone.radius.ToString("R") + " " +
                   trail.time.ToString("R") + " " + trail.startWidth.ToString("R") + " " + trail.autodestruct;
        }

        static string Pair(Vector2 v) { return v.x.ToString("R") + "," + v.y.ToString("R"); }

        // Lays a rect transform out from a script, then nudges its anchor by
        // less than the setters notice; reports the values and the rectangle.
        public static string LayOutRect(RectTransform rect)
        {
            rect.anchorMin = new Vector2(0.25f, 0.25f);
            rect.anchorMax = new Vector2(0.25f, 0.25f);
            rect.pivot = new Vector2(0, 1);
            rect.sizeDelta = new Vector2(40, 20);
            rect.anchoredPosition = new Vector2(3, 4);
            rect.anchorMin = new Vector2(0.25f + 1e-5f, 0.25f + 1e-5f);
            Rect r = rect.rect;
            return Pair(rect.anchorMin) + " " + Pair(rect.anchorMax) + " " + Pair(rect.pivot) + " " +
                   Pair(rect.sizeDelta) + " " + Pair(rect.anchoredPosition) + " " + r.x.ToString("R") + "," +
                   r.y.ToString("R") + "," + r.width.ToString("R") + "," + r.height.ToString("R") + " " +
                   (rect.drivenByObject == null) + " " + rect.drivenProperties;
        }

        public static string DestroyedRectPivot(RectTransform rect)
        {
            try
            {
                return Pair(rect.pivot);
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        // The summed wind on a box centred at (x, y, z), half size 1.
        public static string WindForce(float x, float y, float z)
        {
            Vector4 f = WindZone.ComputeWindForce(new Bounds(new Vector3(x, y, z), new Vector3(2, 2, 2)));
            return f.x.ToString("R") + " " + f.y.ToString("R") + " " + f.z.ToString("R") + " " + f.w.ToString("R");
        }

        // The billboard's values for a camera, read back from the block; a
        // null camera's exception.
        public static string BillboardProperties(BillboardAsset asset, Camera camera)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            asset.MakeMaterialProperties(block, camera);
            Vector4 size = block.GetVector(Shader.PropertyToID("quelt_BillboardSize"));
            Vector4 at = block.GetVector(Shader.PropertyToID("quelt_BillboardCameraParams"));
            string refused;
            try
            {
                asset.MakeMaterialProperties(block, null);
                refused = "none";
            }
            catch (Exception e)
            {
                refused = e.GetType().FullName + ":" + e.Message;
            }
            return size.x.ToString("R") + " " + size.y.ToString("R") + " " + size.z.ToString("R") + " " +
                   at.x.ToString("R") + " " + at.y.ToString("R") + " " + at.z.ToString("R") + " " + refused;
        }
    }
}
