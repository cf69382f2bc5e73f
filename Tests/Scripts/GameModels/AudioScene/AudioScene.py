"""The audio scene (Checked/AudioScene): the tone's shape and samples come
from its WAV file, the source's times from the clock.

A playing source is as far into its clip as the DSP clock has run since it
started (times its pitch, round the clip when looping); the clock and the
source move a mix block at a time, so the game logs the difference, which
is within one block of 0 (a block of m_DSPBufferSize samples at
m_SampleRate). A time set by script is where the source plays from, kept
after Stop, and stored in whole clip samples. One shots count as playing
while they sound; the "One shot audio" object lives the clip's length times
the time scale of the call.
"""
import json
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
BLAST_POINT = (3.0, 0.0, 4.0)


def description():
    with open(os.path.join(GAME, "AudioScene.json")) as f:
        return json.load(f)


def tone(desc):
    asset = next(a for a in desc["assets"] if a["class"] == "AudioClip")
    with wave.open(os.path.join(GAME, asset["file"])) as w:
        frames, channels, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        pcm = struct.unpack("<%dh" % (frames * channels), w.readframes(frames))
    return asset["name"], frames, channels, rate, pcm


def expected():
    desc = description()
    name, frames, channels, rate, pcm = tone(desc)
    audio = desc["settings"]["audio"]
    block = audio["m_DSPBufferSize"] / audio["m_SampleRate"]
    length = frames / rate

    def sample(frame, channel):
        return pcm[frame * channels + channel] / 32768.0

    def samples_at(seconds):
        return int(seconds * rate)

    def present(waited, time_scale):
        return waited < length * time_scale

    seek = samples_at(0.25)
    within_block = Near(0.0, block)
    checks = {
        "clip.name": name,
        "clip.length": length,
        "clip.samples": frames,
        "clip.frequency": rate,
        "clip.channels": channels,
        "clip.GetData": True,
        "clip.frame103.left": sample(103, 0),
        "clip.frame103.right": sample(103, 1),
        "clip.frame104.left": sample(104, 0),
        "clip.frame104.right": sample(104, 1),
        "source.idle.isPlaying": False,
        "source.volume": 0.8,
        "source.mute": True,
        "source.spatialBlend": 0.0,
        "source.play.isPlaying": True,
        "source.play.drift": within_block,
        "source.pause.isPlaying": False,
        "source.pause.timeHeld": True,
        "source.seek.time": seek / rate,
        "source.seek.timeSamples": seek,
        "source.seekSamples.time": 1000 / rate,
        "source.unpause.isPlaying": True,
        "source.unpause.drift": Near(seek / rate - 0.25, block),
        "source.stop.isPlaying": False,
        "source.stop.time": seek / rate,
        "source.rewound.time": 0.0,
        "source.ended.isPlaying": False,
        "source.loop": True,
        "source.looped.isPlaying": True,
        "source.looped.drift": within_block,
        "source.delayed.isPlaying": True,
        "source.delayed.early.time": 0.0,
        "source.delayed.drift": within_block,
        "source.pitch": 2.0,
        "source.pitched.drift": Near(0.0, 2 * block),
        "oneShot.isPlaying": True,
        "oneShot.done.isPlaying": False,
        "oneShot.null.isPlaying": False,
        "oneShot.null.warning": "AudioSource.PlayOneShot was called with a null clip",
        "atPoint.found": True,
        "atPoint.position": BLAST_POINT,
        "atPoint.clip": name,
        "atPoint.spatialBlend": 1.0,
        "atPoint.volume": 1.0,
        "atPoint.isPlaying": True,
        # Looked for 0.1 s of game time before and after the clip's length,
        # then 0.2 s before and after twice that at time scale 2.
        "atPoint.beforeEnd.present": present(length - 0.1, 1.0),
        "atPoint.afterEnd.present": present(length + 0.1, 1.0),
        "atPoint.quiet.volume": 0.25,
        "atPoint.fast.beforeEnd.present": present(2 * length - 0.2, 2.0),
        "atPoint.fast.afterEnd.present": present(2 * length + 0.2, 2.0),
        "atPoint.null": "ArgumentNullException clip",
        "atPoint.null.noObject": True,
    }
    return checks
