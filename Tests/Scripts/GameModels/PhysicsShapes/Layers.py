"""Two compounds of a ball (radius 0.5, layer 0) with a box keel (0.8 m,
layer 8) a metre below. Layers 8 and 9 do not meet (LayerProbe.Awake): over
the deck on layer 9 only the ball stops, at y = 0.5 above the deck's top;
over the pier on layer 0 the keel stops first, at y = 1 + 0.4. Each
compound's first contact names the shape that touched, and a query on
layer 8 alone finds the keel, not the ball."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Common import component, objects

SETTLED = 1e-3


def expected():
    o = objects()
    e = {}
    keel_depth = -o["Keel"]["position"][1] + component(o["Keel"], "BoxCollider")["m_Size"][1] / 2
    deck_top = o["Deck"]["position"][1] + o["Deck"]["scale"][1] / 2
    pier_top = o["Pier"]["position"][1] + o["Pier"]["scale"][1] / 2
    ignored = o["Keel"]["layer"] == 8 and o["Deck"]["layer"] == 9
    e["Hybrid.rest.y"] = Near(deck_top + (0.5 if ignored else keel_depth), SETTLED)
    e["Hybrid.hit"] = "Deck"
    e["Hybrid.hit.this"] = "Hybrid" if ignored else "Keel"
    e["Hybrid.hit.other"] = "Deck"
    e["Hybrid2.rest.y"] = Near(pier_top + keel_depth, SETTLED)
    # A line straight down on layer 8 alone meets the keel's top, 0.6 below
    # the body's centre (the 1 m offset less its half size).
    keel_top_depth = -o["Keel"]["position"][1] - component(o["Keel"], "BoxCollider")["m_Size"][1] / 2
    for name, rest in (("Hybrid", e["Hybrid.rest.y"].value), ("Hybrid2", pier_top + keel_depth)):
        e[name + ".keelLine"] = True
        e[name + ".keelLine.collider"] = "Keel" if name == "Hybrid" else "Keel2"
        e[name + ".keelLine.y"] = Near(rest - keel_top_depth, SETTLED)
    e["Hybrid2.hit"] = "Pier"
    e["Hybrid2.hit.this"] = "Keel2"
    e["Hybrid2.hit.other"] = "Pier"
    return e
