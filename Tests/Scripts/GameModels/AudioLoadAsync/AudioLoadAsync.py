"""A clip loaded in the background (Checked/AudioLoadAsync): the request
ends with the clip, which loads its samples; its shape and samples come
from its WAV file, as the audio scene's model reads them.
"""
import json
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")


def expected():
    with open(os.path.join(GAME, "AudioLoadAsync.json")) as f:
        asset = json.load(f)["assets"][0]
    with wave.open(os.path.join(GAME, asset["file"])) as w:
        frames, channels, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        pcm = struct.unpack("<%dh" % (frames * channels), w.readframes(frames))
    return {
        "request.isDone": True,
        "clip.found": True,
        "clip.loaded": True,
        "clip.samples": frames,
        "clip.channels": channels,
        "clip.frequency": rate,
        "clip.GetData": True,
        "clip.frame103.left": pcm[103 * channels] / 32768.0,
        "clip.frame103.right": pcm[103 * channels + 1] / 32768.0,
    }
