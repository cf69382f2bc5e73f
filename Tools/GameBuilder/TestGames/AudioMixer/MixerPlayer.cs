using QueltEngine;
using QueltEngine.Audio;
using System.Globalization;

// Routes the speaker into the mixer's Music group (stored at -6.02 dB) and
// plays it once its clip has loaded; 60 frames later sets the exposed
// Music volume to -12.04 dB, logging the DSP tick; 60 frames after that
// logs what the mixer answers, refuses a blend with too many weights and a
// circular output, moves to the Silent snapshot and quits.
public class MixerPlayer : MonoBehaviour
{
    int frames;
    int startFrame = -1;

    static string F(float v)
    {
        return v.ToString("0.00", CultureInfo.InvariantCulture);
    }

    void Update()
    {
        ++frames;
        AudioSource source = GetComponent<AudioSource>();
        AudioMixerGroup group = source.outputAudioMixerGroup;
        if (startFrame < 0)
        {
            if (source.clip == null || source.clip.loadState != AudioDataLoadState.Loaded || group == null)
            {
                if (frames == 300)
                {
                    Debug.Log("not ready: group " + (group == null ? "none" : group.name));
                    Application.Quit();
                }
                return;
            }
            source.spatialBlend = 0.0f;
            source.volume = 1.0f;
            AudioListener.volume = 1.0f;
            source.Play();
            startFrame = frames;
            Debug.Log("group " + group.name + " of " + group.audioMixer.name);
            return;
        }
        AudioMixer mixer = group.audioMixer;
        if (frames == startFrame + 60)
        {
            float before;
            mixer.GetFloat("MusicVolume", out before);
            bool set = mixer.SetFloat("MusicVolume", -12.04f);
            Debug.Log("volume " + F(before) + " set " + (set ? "yes" : "no"));
            Debug.Log("set at " + ((long)System.Math.Round(AudioSettings.dspTime * 48000.0)).ToString(CultureInfo.InvariantCulture));
            Debug.Log("unknown " + (mixer.SetFloat("NoSuchName", 0.0f) ? "yes" : "no"));
        }
        if (frames == startFrame + 120)
        {
            float after;
            mixer.GetFloat("MusicVolume", out after);
            Debug.Log("volume now " + F(after));
            Debug.Log("snapshot " + (mixer.FindSnapshot("Silent") != null ? mixer.FindSnapshot("Silent").name : "none"));
            Debug.Log("groups matching Music " + mixer.FindMatchingGroups("Music").Length + ", Master " + mixer.FindMatchingGroups("Master").Length);
            AudioMixerSnapshot silent = mixer.FindSnapshot("Silent");
            try
            {
                mixer.TransitionToSnapshots(new AudioMixerSnapshot[] { silent }, new float[] { 1.0f, 2.0f }, 0.0f);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("blend refused: " + e.Message);
            }
            mixer.outputAudioMixerGroup = group;
            Debug.Log("output " + (mixer.outputAudioMixerGroup == null ? "none" : mixer.outputAudioMixerGroup.name));
            mixer.ClearFloat("MusicVolume");
            silent.TransitionTo(0.0f);
            Debug.Log("snapshot of " + silent.audioMixer.name);
        }
        if (frames == startFrame + 121)
        {
            float silentVolume;
            mixer.GetFloat("MusicVolume", out silentVolume);
            Debug.Log("silent volume " + F(silentVolume));
            Application.Quit();
        }
    }
}
