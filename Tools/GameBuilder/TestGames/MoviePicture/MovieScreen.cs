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
            if ((ended && SystemInfo.graphicsDeviceType == kNullDevice) || Time.realtimeSinceStartup > 60)
                Application.Quit();
        }

        void OnGUI()
        {
            if (movie != null && Event.current.type == EventType.Repaint)
                Graphics.DrawTexture(new Rect(0, 0, Screen.width, Screen.height), movie, new Rect(0, 0, 1, 1), 0, 0, 0, 0,
                                     new Color(1, 1, 1, 1));
        }
    }
}
