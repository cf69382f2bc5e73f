using System.Collections;
using System.Globalization;
using QueltEngine;

// Four scenes, one after another, each logging the DSP tick where its
// measured stretch of the mix starts: the car passes the listener 2 m in
// front of it at 20 m/s; it parks 5 m to the right with a spread of 180;
// a noise plays dry, then inside the hall's reverb zone, then stops; the
// radio plays through the mixer's Music group (pitch 2). A frame is 1/50 s,
// and the batch player mixes one block a frame.
public class MotionPlayer : MonoBehaviour
{
    public float speed = 20f;

    static string Tick()
    {
        return ((long)System.Math.Round(AudioSettings.dspTime * 48000.0)).ToString(CultureInfo.InvariantCulture);
    }

    static string F(float v)
    {
        return v.ToString("0.000", CultureInfo.InvariantCulture);
    }

    static IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            yield return null;
    }

    static bool Loaded(AudioSource source)
    {
        return source.clip != null && source.clip.loadState == AudioDataLoadState.Loaded;
    }

    IEnumerator Start()
    {
        Time.captureFramerate = 50;
        AudioSource car = GetComponent<AudioSource>();
        AudioSource voice = GameObject.Find("Voice").GetComponent<AudioSource>();
        AudioSource radio = GameObject.Find("Radio").GetComponent<AudioSource>();
        AudioReverbZone hall = GameObject.Find("Hall").GetComponent<AudioReverbZone>();
        int waited = 0;
        while (!Loaded(car) || !Loaded(voice) || !Loaded(radio))
        {
            if (++waited == 300)
            {
                Debug.LogError("the clips never loaded");
                Application.Quit();
                yield break;
            }
            yield return null;
        }

        // Passing by.
        car.spatialBlend = 1f;
        car.Play();
        yield return StartCoroutine(Frames(2));
        for (int k = 1; k <= 150; ++k)
        {
            transform.position += Vector3.right * speed * Time.deltaTime;
            if (k == 6)
                Debug.Log("coming " + Tick() + " " + F(transform.position.x));
            if (k == 126)
                Debug.Log("going " + Tick() + " " + F(transform.position.x));
            yield return null;
        }
        car.Stop();

        // Parked on the right, spread over half the circle.
        transform.position = new Vector3(5f, 0f, 0f);
        car.spread = 180f;
        Debug.Log("spread set " + F(car.spread));
        car.Play();
        yield return StartCoroutine(Frames(3));
        Debug.Log("spread " + Tick());
        yield return StartCoroutine(Frames(10));
        car.Stop();

        // The noise, dry, then in the hall, then its tail.
        voice.spatialBlend = 0f;
        voice.bypassReverbZones = true;
        hall.transform.position = Vector3.zero;
        voice.Play();
        yield return StartCoroutine(Frames(3));
        Debug.Log("dry " + Tick());
        yield return StartCoroutine(Frames(50));
        voice.bypassReverbZones = false;
        yield return StartCoroutine(Frames(100));
        Debug.Log("wet " + Tick());
        yield return StartCoroutine(Frames(50));
        voice.Stop();
        Debug.Log("tail " + Tick());
        yield return StartCoroutine(Frames(50));

        // Through the mixer, out of the hall.
        hall.transform.position = new Vector3(0f, 0f, 1000f);
        radio.spatialBlend = 0f;
        radio.Play();
        yield return StartCoroutine(Frames(3));
        Debug.Log("pitched " + Tick());
        yield return StartCoroutine(Frames(25));
        Application.Quit();
    }
}
