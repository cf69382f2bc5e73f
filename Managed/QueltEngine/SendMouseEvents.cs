// The mouse messages of colliders and GUI elements (OnMouseEnter, OnMouseOver,
// OnMouseExit, OnMouseDown, OnMouseDrag, OnMouseUp, OnMouseUpAsButton): once
// a frame the player asks which object lies under the pointer, for each kind
// of target, and sends that object its messages for the first mouse button.
namespace QueltEngine
{
    public class SendMouseEvents
    {
        struct HitInfo
        {
            public GameObject target;
            public Camera camera;

            public bool Exists
            {
                get { return target != null && camera != null; }
            }

            public void Send(string message)
            {
                target.SendMessage(message, null, SendMessageOptions.DontRequireReceiver);
            }

            public static bool Same(HitInfo a, HitInfo b) { return a.target == b.target && a.camera == b.camera; }
        }

        // A GUI element, a 3D collider and a 2D collider each have their own
        // object under the pointer.
        const int kGUIElement = 0, kCollider = 1, kCollider2D = 2, kTargetCount = 3;

        static bool s_MouseUsed;
        static readonly HitInfo[] s_LastHit = new HitInfo[kTargetCount];
        static readonly HitInfo[] s_MouseDownHit = new HitInfo[kTargetCount];
        static readonly HitInfo[] s_CurrentHit = new HitInfo[kTargetCount];
        static Camera[] s_Cameras;

        // The immediate-mode GUI used the mouse: for this frame nothing else
        // lies under it.
        static void SetMouseMoved() { s_MouseUsed = true; }

        static void DoSendMouseEvents(int skipRenderTextureCameras)
        {
            Vector3 mousePosition = Input.mousePosition;
            for (int i = 0; i < kTargetCount; ++i)
                s_CurrentHit[i] = new HitInfo();
            if (!s_MouseUsed)
                FindHits(mousePosition, skipRenderTextureCameras != 0);
            for (int i = 0; i < kTargetCount; ++i)
                SendEvents(i, s_CurrentHit[i]);
            s_MouseUsed = false;
        }

        // Cameras come by ascending depth: a later camera's hit replaces an
        // earlier one's, and a later camera that clears the screen hides what
        // earlier ones showed even where it hits nothing.
        static void FindHits(Vector3 mousePosition, bool skipRenderTextureCameras)
        {
            int count = Camera.allCamerasCount;
            if (s_Cameras == null || s_Cameras.Length != count)
                s_Cameras = new Camera[count];
            Camera.GetAllCameras(s_Cameras);
            for (int c = 0; c < count; ++c)
            {
                Camera camera = s_Cameras[c];
                if (camera == null || (skipRenderTextureCameras && camera.targetTexture != null))
                    continue;
                if (!camera.pixelRect.Contains(mousePosition))
                    continue;
                bool covers =
                    camera.clearFlags == CameraClearFlags.Skybox || camera.clearFlags == CameraClearFlags.SolidColor;
                GUILayer layer = camera.GetComponent<GUILayer>();
                if (layer != null)
                {
                    GUIElement element = layer.HitTest(mousePosition);
                    Take(kGUIElement, element != null ? element.gameObject : null, camera, covers);
                }
                if (camera.eventMask == 0)
                    continue;
                // Through the depth the camera sees, from its near plane on.
                Ray ray = camera.ScreenPointToRay(mousePosition);
                float along = Vector3.Dot(ray.direction, camera.transform.forward);
                float distance = Mathf.Approximately(along, 0f)
                                     ? Mathf.Infinity
                                     : Mathf.Abs((camera.farClipPlane - camera.nearClipPlane) / along);
                // The camera's own layers (without "Ignore Raycast") decide.
                int mask = camera.cullingMask & camera.eventMask;
                Take(kCollider, camera.RaycastTry(ray, distance, mask), camera, covers);
                Take(kCollider2D, camera.RaycastTry2D(ray, distance, mask), camera, covers);
            }
        }

        static void Take(int kind, GameObject hit, Camera camera, bool covers)
        {
            if (hit != null)
            {
                s_CurrentHit[kind].target = hit;
                s_CurrentHit[kind].camera = camera;
            }
            else if (covers)
            {
                s_CurrentHit[kind] = new HitInfo();
            }
        }

        // The button's messages go to the object it went down on: Down in
        // the frame it goes down, Drag each frame it stays down, then Up
        // when it comes up, preceded by UpAsButton when it comes up over the
        // same object. Then the hover's: Enter and Over as the pointer comes
        // onto an object, Over each frame it stays, Exit when it leaves.
        static void SendEvents(int kind, HitInfo hit)
        {
            bool wentDown = Input.GetMouseButtonDown(0);
            bool held = Input.GetMouseButton(0);
            if (wentDown)
            {
                if (hit.Exists)
                {
                    s_MouseDownHit[kind] = hit;
                    hit.Send("OnMouseDown");
                }
            }
            else if (!held)
            {
                HitInfo down = s_MouseDownHit[kind];
                s_MouseDownHit[kind] = new HitInfo();
                if (down.Exists)
                {
                    if (HitInfo.Same(hit, down))
                        down.Send("OnMouseUpAsButton");
                    down.Send("OnMouseUp");
                }
            }
            else if (s_MouseDownHit[kind].Exists)
            {
                s_MouseDownHit[kind].Send("OnMouseDrag");
            }

            HitInfo last = s_LastHit[kind];
            s_LastHit[kind] = hit;
            if (HitInfo.Same(hit, last))
            {
                if (hit.Exists)
                    hit.Send("OnMouseOver");
                return;
            }
            if (last.Exists)
                last.Send("OnMouseExit");
            if (hit.Exists)
            {
                hit.Send("OnMouseEnter");
                hit.Send("OnMouseOver");
            }
        }
    }
}
