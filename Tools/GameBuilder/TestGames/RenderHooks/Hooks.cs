using QueltEngine;

namespace RenderHooks
{
    // Sits on the camera and logs each of its render hooks: the camera's
    // messages, the managed pre-cull callback with the camera it was given,
    // and OnRenderObject. Quits the player at its fifth Update.
    public class Hooks : MonoBehaviour
    {
        const int kUpdatesBeforeQuit = 5;

        int updates;
        Component ownCamera;

        void OnEnable()
        {
            ownCamera = GetComponent("Camera");
            Camera.onPreCull += PreCull;
        }

        void OnDisable()
        {
            Camera.onPreCull -= PreCull;
        }

        void Update()
        {
            ++updates;
            Debug.Log("Hooks Update " + updates);
            if (updates == kUpdatesBeforeQuit)
                Application.Quit();
        }

        void OnPreCull()
        {
            Debug.Log("Hooks OnPreCull");
        }

        void PreCull(Camera cam)
        {
            Debug.Log("Hooks Camera.onPreCull " + Which(cam));
        }

        void OnPreRender()
        {
            Debug.Log("Hooks OnPreRender");
        }

        void OnPostRender()
        {
            Debug.Log("Hooks OnPostRender");
        }

        void OnRenderObject()
        {
            Debug.Log("Hooks OnRenderObject");
        }

        string Which(Camera cam)
        {
            if ((object)cam == null)
                return "null";
            if ((object)ownCamera != null && cam.GetInstanceID() == ownCamera.GetInstanceID())
                return "its camera";
            return "camera " + cam.GetInstanceID();
        }
    }
}
