"""The fountain (Checked/Particles): particle counts and states worked out
from the script's settings and the rules of the simulation.

A playing system takes one step a frame (frames of 1/64 s); Simulate takes
steps of the fixed time step (0.02 s) and keeps what is left of its time
for the next call. Each step first ages the living particles by the step,
and one older than its lifetime dies; then the rate brings rate x step
particles, the fraction carried on to the next step (Simulate from the start
carries 0.0001 in). The i-th particle born in a step has lived
(i + fraction left) / (rate x step) of it, at most the whole step. Particles
from Emit are born at age 0 and the system plays them without emitting.

The system is stopped until played; a stopped system played again starts
its emission over (the carried fraction too), a paused one goes on. Stopped
emitting, it plays on until its last particle dies; stopped with a clear it
is stopped at once, without particles. Simulate leaves it paused. The
sparks below the fountain (as described: rate 10, lifetime 0.21) take part
in each call made with its children, the default.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "..", "..", "..", "..", "Tools", "GameBuilder", "TestGames", "Checked")

STEP = 1.0 / 64.0
FIXED_STEP = 0.02

# The script's settings.
LIFETIME = 0.515
SPEED = 2.0
RATE = 20.0
RADIUS = 1.0
MAX_PARTICLES = 500


class Fountain:
    def __init__(self, rate, lifetime, max_particles):
        self.rate = rate
        self.lifetime = lifetime
        self.max_particles = max_particles
        self.ages = []
        self.fraction = 0.0
        self.playing = False
        self.stopped = True
        self.emitting = False
        self.time = 0.0
        self.left_over = 0.0

    def step(self, h):
        self.time += h
        self.ages = [a + h for a in self.ages if a + h <= self.lifetime]
        if not self.emitting:
            return
        amount = self.rate * h
        self.fraction += amount
        born = int(self.fraction)
        self.fraction -= born
        interval = 1.0 / amount
        for i in range(min(born, self.max_particles - len(self.ages))):
            lived = min(max((i + self.fraction) * interval, 0.0), 1.0)
            self.ages.append(lived * h)

    # A frame's step; at the end of the frame before, a system that no
    # longer emits and has no particle left stopped playing.
    def frame(self):
        if self.playing and not self.emitting and not self.ages:
            self.playing = False
        if self.playing:
            self.step(STEP)

    def play(self):
        if self.stopped:
            self.fraction = 0.0
            self.time = 0.0
        self.playing = self.emitting = True
        self.stopped = False

    def pause(self):
        self.playing = False
        self.stopped = False

    def stop(self, clear):
        self.emitting = False
        self.stopped = True
        if clear:
            self.ages = []
            self.playing = False

    def emit(self, count):
        self.ages += [0.0] * count
        self.playing = True
        self.emitting = False

    def simulate(self, t, restart):
        if restart:
            self.ages = []
            self.fraction = 0.0001
            self.time = 0.0
            self.left_over = 0.0
            self.emitting = True
        self.playing = True
        self.left_over += t
        while self.left_over >= FIXED_STEP:
            self.step(FIXED_STEP)
            self.left_over -= FIXED_STEP
        self.playing = False
        self.stopped = False

    def look(self, at):
        return {
            at + ".particleCount": len(self.ages),
            at + ".isPlaying": self.playing,
            at + ".isEmitting": self.playing and self.emitting,
            at + ".isStopped": not self.playing and self.stopped,
            at + ".isPaused": not self.playing and not self.stopped,
        }


def sparks():
    with open(os.path.join(GAME, "Particles.json")) as f:
        desc = json.load(f)
    o = next(o for o in desc["scenes"][0]["objects"] if o["name"] == "Sparks")
    fields = o["components"][0]["fields"]
    return Fountain(fields["EmissionModule"]["rate"]["scalar"],
                    fields["InitialModule"]["startLifetime"]["scalar"], 1000)


def expected():
    checks = {
        # As described.
        "setup.duration": 5.0,
        "setup.loop": True,
        "setup.description.startLifetime": 1.0,
        "setup.description.simulationSpace": "Local",
        "setup.description.shapeType": "Box",
        # As the script sets them.
        "main.startLifetime": LIFETIME,
        "main.startSpeed": SPEED,
        "main.maxParticles": MAX_PARTICLES,
        "main.simulationSpace": "World",
        "main.startLifetime.mode": "Constant",
        "emission.rateOverTime": RATE,
        "emission.type": "Time",
        "emission.rateOverDistance": 0.0,
        "shape.shapeType": "Sphere",
        "shape.radius": RADIUS,
    }
    f = Fountain(RATE, LIFETIME, MAX_PARTICLES)
    s = sparks()
    paused_count = None
    for frame in range(125):
        f.frame()
        s.frame()
        if frame == 0:
            checks.update(f.look("idle"))
            f.play()
            checks["alone.isPlaying"] = f.playing
            checks["alone.sparks.isPlaying"] = s.playing
            f.stop(clear=True)
        elif frame == 1:
            f.play()
            s.play()
            checks.update(f.look("play"))
            checks.update(s.look("sparks.play"))
        elif frame == 20:
            checks.update(f.look("rising"))
            checks.update(s.look("sparks.rising"))
        elif frame == 30:
            f.pause()
            s.pause()
            paused_count = len(f.ages)
            checks.update(f.look("pause"))
            checks.update(s.look("sparks.pause"))
        elif frame == 35:
            checks["pause.held"] = len(f.ages) == paused_count
            f.play()
            s.play()
            checks.update(f.look("resume"))
        elif frame == 60:
            checks.update(f.look("steady"))
            f.stop(clear=False)
            s.stop(clear=False)
            checks.update(f.look("stop"))
            checks.update(s.look("sparks.stop"))
        elif frame == 75:
            checks.update(f.look("fading"))
            checks.update(s.look("sparks.fading"))
        elif frame == 100:
            checks.update(f.look("fadedOut"))
            f.play()
            s.play()
        elif frame == 120:
            checks.update(f.look("replay"))
            checks.update(s.look("sparks.replay"))
            f.stop(clear=True)
            s.stop(clear=True)
            checks.update(f.look("clear"))
            checks.update(s.look("sparks.clear"))
        elif frame == 121:
            f.emit(10)
            checks.update(f.look("emit"))
            # Born in the sphere round the emitter.
            checks["emit.aroundEmitter"] = True
        elif frame == 122:
            checks.update(f.look("emitted"))
            checks["emitted.GetParticles"] = len(f.ages)
            checks["emitted.lifetime"] = LIFETIME - f.ages[0]
            checks["emitted.startLifetime"] = LIFETIME
            checks["emitted.speed"] = SPEED
            # World space: moved by its velocity alone, though the emitter
            # went 10 along x; radially out of the sphere.
            checks["emitted.stayed"] = 0.0
            checks["emitted.radial"] = 0.0
            checks["emitted.GetParticles.size"] = 3
            f.ages = f.ages[:4]
            checks["emitted.SetParticles"] = 4
        elif frame == 123:
            f.simulate(0.25, restart=True)
            checks.update(f.look("simulate"))
            checks["simulate.time"] = f.time
        elif frame == 124:
            f.simulate(0.3, restart=False)
            checks.update(f.look("simulateOn"))
            checks["simulateOn.time"] = f.time
    checks["bad.GetParticles"] = "ArgumentNullException particles"
    checks["bad.range.warning"] = ("ParticleSystem.main.startLifetime takes a constant: "
                                   "the TwoConstants value gives only its multiplier 0.6")
    checks["bad.range.startLifetime"] = 0.6
    return checks
