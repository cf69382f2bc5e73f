using System.Globalization;
using QueltEngine;

namespace MoviePicture
{
    // Plays the movie "Movie" with its sound through this object's audio
    // source and draws it over the whole screen. Says when it starts and when
    // the movie has ended; in batch mode (the null device) it then quits, in
    // a window it keeps the last picture on screen (at most a minute).
    public class MovieScreen : MonoBehaviour
    {
        const int kNullDevice = 4;
        MovieTexture movie;
        bool ended;
        int frames;

        void Start()
        {
            movie = Resources.Load<MovieTexture>("Movie");
            if (movie == null)
            {
                Debug.Log("no movie");
                Application.Quit();
                return;
            }
            AudioSource source = GetComponent<AudioSource>();
            source.clip = movie.audioClip;
            source.Play();
            movie.Play();
            Debug.Log("movie " + movie.width + "x" + movie.height + " playing " + movie.isPlaying + " sound " +
                      (movie.audioClip != null) + " ready " + movie.isReadyToPlay + " loop " + movie.loop);
        }

        void Update()
        {
            ++frames;
            if (movie != null && !ended && !movie.isPlaying)
            {
                ended = true;
                Debug.Log("movie ended at " + Time.realtimeSinceStartup.ToString("0.00", CultureInfo.InvariantCulture));
            }
            if (ended && SystemInfo.graphicsDeviceType == kNullDevice)
            {
                CheckCalls();
                Application.Quit();
            }
            if (Time.realtimeSinceStartup > 60)
                Application.Quit();
        }

        delegate void Call();

        // The movie's calls once it has ended, then on the destroyed movie,
        // where each must raise.
        void CheckCalls()
        {
            MovieTexture m = movie;
            m.loop = true;
            Debug.Log("ended movie playing " + m.isPlaying + " loop " + m.loop + " duration " +
                      m.duration.ToString("0.0", CultureInfo.InvariantCulture));
            m.Play();
            bool replaying = m.isPlaying;
            m.Pause();
            bool paused = !m.isPlaying;
            m.Stop();
            Debug.Log("replay " + replaying + " pause " + paused + " stop " + !m.isPlaying);
            movie = null;
            Object.DestroyImmediate(m, true);
            Call[] calls = {
                () => m.Play(), () => m.Pause(), () => m.Stop(), () => { bool b = m.loop; }, () => m.loop = false,
                () => { bool b = m.isPlaying; }, () => { bool b = m.isReadyToPlay; }, () => { float f = m.duration; },
                () => { AudioClip c = m.audioClip; }
            };
            int raised = 0;
            foreach (Call call in calls)
            {
                try
                {
                    call();
                }
                catch (System.NullReferenceException)
                {
                    ++raised;
                }
            }
            Debug.Log("destroyed movie: " + raised + " of " + calls.Length + " calls raise");
        }

        void OnGUI()
        {
            if (movie != null && Event.current.type == EventType.Repaint)
                Graphics.DrawTexture(new Rect(0, 0, Screen.width, Screen.height), movie, new Rect(0, 0, 1, 1), 0, 0, 0, 0,
                                     new Color(1, 1, 1, 1));
        }
    }
}
