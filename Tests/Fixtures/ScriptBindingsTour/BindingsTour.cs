using QueltEngine;
using System;
using Random = QueltEngine.Random;

// Added and found at run time.
public class TourMarker : MonoBehaviour
{
}

// Walks the core script API the way a game does and logs each value; floats
// go out as their bit patterns too, so that the test can check them exactly.
public class BindingsTour : MonoBehaviour
{
    GameObject parent;
    GameObject child;
    int frame;

    static string Bits(float f)
    {
        return BitConverter.ToInt32(BitConverter.GetBytes(f), 0).ToString("X8");
    }

    void Start()
    {
        parent = new GameObject("TourParent");
        parent.transform.position = new Vector3(10, 0, 0);
        child = new GameObject("TourChild");
        child.transform.SetParent(parent.transform, false);
        Debug.Log("Tour parent " + child.transform.parent.name + " " + parent.transform.childCount);

        TourMarker added = child.AddComponent<TourMarker>();
        TourMarker found = child.GetComponent<TourMarker>();
        Debug.Log("Tour component " + (added != null) + " " + (found == added) + " " + found.gameObject.name);

        Random.seed = 42;
        float value = Random.value;
        float ranged = Random.Range(0f, 10f);
        int integer = Random.Range(0, 100);
        Debug.Log("Tour random " + Bits(value) + " " + Bits(ranged) + " " + integer + " " + Random.seed);
    }

    void Update()
    {
        ++frame;
        if (frame <= 5)
        {
            float dt = Time.deltaTime;
            Vector3 local = child.transform.localPosition;
            child.transform.localPosition = new Vector3(local.x + dt, local.y, local.z);
            local = child.transform.localPosition;
            Vector3 world = child.transform.position;
            Debug.Log("Tour update " + frame + " " + Bits(dt) + " " + Bits(local.x) + " " + Bits(world.x) + " (" +
                      dt.ToString("R") + " " + world.x.ToString("R") + ")");
        }
        else if (frame == 6)
        {
            Destroy(child);
        }
        else if (frame == 7)
        {
            Debug.Log("Tour destroyed " + (child == null));
            try
            {
                Vector3 p = child.transform.position;
                Debug.Log("Tour no exception " + p.x);
            }
            catch (NullReferenceException e)
            {
                Debug.Log("Tour caught " + e.GetType().FullName + " '" + e.Message + "'");
            }
            Application.Quit();
        }
    }
}
