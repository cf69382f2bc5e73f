"""The hero's animator (Checked/AnimatedCharacter), worked out from the
controller's description and the script's actions, frame by frame at
exactly 1/30 s.

Each update of the animator, before the script's LateUpdate:
- the current state's normalized time moves on by dt x animator speed x
  state speed / clip length (a clip without curves is 1 s long);
- a Play or CrossFade asked for in the last frame starts a cross-fade into
  its state from time 0 (the new state does not move in that update); it
  counts this update's step of the current state, as a fraction of the
  current state's duration over the fade's, and no transition is looked at
  until it ends;
- otherwise, out of a transition, the "any" transitions and then the
  current state's are tried in order: all conditions must hold (a trigger
  is used up when its transition fires) and an exit time must have been
  passed in this step (within the state's cycle, the overshoot starting the
  next state that much further on); the next state starts at that time and
  the fade at 0;
- in a transition, the fade moves on by the current state's step over its
  duration and the next state moves on too; at 1 the next state is current.
A duration of 0 ends the transition in the update that starts it.
"""
import json
import math
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")
DT = 1.0 / 30.0
TYPES = {"float": "Float", "int": "Int", "bool": "Bool", "trigger": "Trigger"}


def string_hash(name):
    h = zlib.crc32(name.encode("utf-8"))
    return h - (1 << 32) if h >= 1 << 31 else h


def description():
    with open(os.path.join(GAME, "AnimatedCharacter.json")) as f:
        return json.load(f)


def controller(desc):
    return next(a for a in desc["assets"] if a["class"] == "AnimatorController")


class Machine:
    def __init__(self, layer, params):
        self.states = {s["name"]: s for s in layer["states"]}
        self.transitions = layer["transitions"]
        self.values = dict(params)
        self.current = layer.get("defaultState", layer["states"][0]["name"])
        self.time = 0.0
        self.next = None
        self.next_time = 0.0
        self.fade = 0.0
        self.fade_duration = 0.0
        self.goto = None
        self.speed = 1.0

    def duration(self, state):
        return 1.0 / abs(self.states[state].get("speed", 1.0))

    def holds(self, condition):
        value = self.values[condition["parameter"]]
        mode = condition["mode"]
        if mode == "if":
            return bool(value)
        if mode == "ifNot":
            return not value
        if mode == "greater":
            return value > condition["threshold"]
        if mode == "less":
            return value < condition["threshold"]
        raise ValueError(mode)

    def exit_passed(self, exit_time, before, after):
        # The engine's window: the fractions of the cycle before and after.
        frac = lambda t: t - math.trunc(t)
        cf, pf = frac(after), frac(before)
        wrapped = pf > cf
        lo, hi = (pf - 1.0, cf + 1.0) if wrapped else (pf, cf)
        if exit_time > lo and cf >= exit_time:
            return cf - exit_time
        if exit_time > pf and hi >= exit_time:
            return hi - exit_time
        return None

    def fire(self, before):
        for t in [t for t in self.transitions if t["from"] == "any"] + \
                 [t for t in self.transitions if t["from"] == self.current]:
            overshoot = 0.0
            if "exitTime" in t:
                overshoot = self.exit_passed(t["exitTime"], before, self.time)
                if overshoot is None:
                    continue
            conditions = t.get("conditions", [])
            if not all(self.holds(c) for c in conditions):
                continue
            for c in conditions:
                if isinstance(self.values[c["parameter"]], Trigger):
                    self.values[c["parameter"]] = Trigger(False)
            return t, overshoot
        return None, 0.0

    def update(self):
        step = DT * self.speed
        current_duration = self.duration(self.current)
        before = self.time
        self.time += step / current_duration
        started = False
        if self.goto is not None:
            state, duration = self.goto
            self.goto = None
            self.next, self.next_time = state, 0.0
            self.fade_duration = duration
            self.fade = 1.0 if duration == 0.0 else step / current_duration / duration
            started = True
        elif self.next is None:
            fired, overshoot = self.fire(before)
            if fired is not None:
                self.next = fired["to"]
                self.next_time = fired.get("offset", 0.0) + overshoot * current_duration / self.duration(self.next)
                self.fade_duration = fired.get("duration", 0.0)
                self.fade = 1.0 if self.fade_duration == 0.0 else 0.0
                started = True
        if self.next is None:
            return
        if not started:
            self.fade += step / current_duration / self.fade_duration
            self.next_time += step / self.duration(self.next)
        if self.fade >= 1.0:
            self.current, self.time = self.next, self.next_time
            self.next = None

    # Without a time, a state already playing goes on as it is.
    def play(self, state, duration=0.0):
        if state == self.current:
            return
        self.goto = (state, duration)


class Trigger(int):
    pass


def expected():
    desc = description()
    ctrl = controller(desc)
    params = ctrl["parameters"]
    layers = ctrl["layers"]
    checks = {}

    # Parameters as the controller lists them.
    checks["parameters.count"] = len(params)
    checks["parameters.length"] = len(params)
    for i, p in enumerate(params):
        kind = p["type"]
        default = p.get("default", False if kind in ("bool", "trigger") else 0)
        checks["parameter%d.name" % i] = p["name"]
        checks["parameter%d.type" % i] = TYPES[kind]
        checks["parameter%d.nameHash" % i] = string_hash(p["name"])
        checks["parameter%d.defaultFloat" % i] = default if kind == "float" else 0.0
        checks["parameter%d.defaultInt" % i] = default if kind == "int" else 0
        checks["parameter%d.defaultBool" % i] = bool(default) if kind in ("bool", "trigger") else False
    checks["parameter.outOfRange"] = (
        "IndexOutOfRangeException: Animator.GetParameter: index %d is not below parameterCount %d"
        % (len(params), len(params)))
    checks["hash.Speed"] = string_hash("Speed")
    checks["hash.empty"] = 0

    defaults = {p["name"]: p.get("default", False if p["type"] in ("bool", "trigger") else 0) for p in params}
    checks["Speed.start"] = defaults["Speed"]
    checks["Grounded.start"] = defaults["Grounded"]
    checks["Lives.start"] = defaults["Lives"]
    checks["Lives.byName"] = 2
    # Damped: current + (target - current) x dt / (dt + damp time).
    checks["Speed.damped"] = defaults["Speed"] + (1.0 - defaults["Speed"]) * DT / (DT + 0.5)
    checks["Speed.byId"] = 0.0
    # A parameter the controller lacks, or of another type, changes nothing,
    # reads as 0, and the animator says nothing of it.
    checks["unknown.warning"] = "none"
    checks["unknown.value"] = 0.0
    checks["mismatch.warning"] = "none"
    checks["mismatch.value"] = 0.0

    checks["layers.count"] = len(layers)
    checks["layer1.name"] = layers[1]["name"]
    checks["layer.index"] = 1
    checks["layer0.weight"] = 1.0
    checks["layer1.weight"] = layers[1]["weight"]
    checks["layer1.weight.set"] = 0.75
    checks["layer1.wave"] = layers[1].get("defaultState", layers[1]["states"][0]["name"]) == "Wave"
    checks["applyRootMotion"] = True
    checks["animator.speed.start"] = 1.0

    values = {}
    for p in params:
        values[p["name"]] = Trigger(False) if p["type"] == "trigger" else defaults[p["name"]]
    # The script leaves Speed at 0 and sets Lives before the first update.
    values["Lives"] = 2
    machine = Machine(layers[0], values)

    def set_value(name, value):
        machine.values[name] = value

    actions = {
        5: lambda: set_value("Speed", 1.0),
        14: lambda: set_value("Jump", Trigger(True)),
        16: lambda: set_value("Grounded", True),
        17: lambda: set_value("Speed", 0.0),
        36: lambda: (set_value("Jump", Trigger(True)), set_value("Jump", Trigger(False))),
        38: lambda: machine.play("Run"),
        40: lambda: machine.play("Run", 0.25),
        49: lambda: setattr(machine, "speed", 2.0),
    }
    looks = {0: "start", 6: "speedUp", 9: "fading", 14: "running", 16: "airborne", 17: "jumped", 35: "jumping",
             36: "landed", 38: "notJumped", 39: "played", 40: "stopped", 44: "crossFading", 48: "crossFaded",
             49: "crossFadedBack", 52: "doubleSpeed"}
    for frame in range(53):
        machine.update()
        if frame in looks:
            at = looks[frame]
            checks[at + ".state"] = machine.current
            checks[at + ".normalizedTime"] = machine.time
            checks[at + ".inTransition"] = machine.next is not None
            if machine.next is not None:
                checks[at + ".next"] = machine.next
                checks[at + ".next.normalizedTime"] = machine.next_time
        if frame == 16:
            checks["jump.pending"] = bool(machine.values["Jump"])
        if frame == 17:
            checks["jump.consumed"] = bool(machine.values["Jump"])
        if frame == 49:
            checks["animator.speed"] = 2.0
        if frame in actions:
            actions[frame]()
    return checks
