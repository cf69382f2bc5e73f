using System.Globalization;
using QueltEngine;
using QueltEngine.Audio;

// Music set up by a designer: the mixer, its music group and its snapshots
// are fields set in the scene. The script routes its source into the group,
// reads the exposed volume, moves to the battle snapshot and logs each.
public class MusicDirector : MonoBehaviour
{
    public AudioMixer mixer;
    public AudioMixerGroup music;
    public AudioMixerSnapshot calm;
    public AudioMixerSnapshot[] moods;

    static string Name(Object o)
    {
        return o == null ? "null" : o.name;
    }

    void Start()
    {
        Debug.Log("mixer " + Name(mixer) + " group " + Name(music) + " of " + Name(music.audioMixer) +
                  " snapshot " + Name(calm) + " of " + Name(calm.audioMixer));
        Debug.Log("moods " + moods.Length + " " + Name(moods[0]) + " " + Name(moods[1]) + " first is calm " +
                  (moods[0] == calm) + " found " + (mixer.FindSnapshot("Battle") == moods[1]));
        AudioSource source = GetComponent<AudioSource>();
        source.outputAudioMixerGroup = music;
        Debug.Log("routed into " + Name(source.outputAudioMixerGroup));
        float volume;
        bool got = mixer.GetFloat("MusicVolume", out volume);
        Debug.Log("volume " + got + " " + volume.ToString("0.00", CultureInfo.InvariantCulture));
        moods[1].TransitionTo(0f);
    }

    int frames;

    // The transition is applied at the audio update after Start's frame.
    void Update()
    {
        if (++frames < 3)
            return;
        float volume;
        mixer.GetFloat("MusicVolume", out volume);
        Debug.Log("battle volume " + volume.ToString("0.00", CultureInfo.InvariantCulture));
        Application.Quit();
    }
}
