#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, into build-bench/ or
# $QUELT_BENCH_BUILD_DIR), runs every benchmark executable three times per
# benchmark for at least $QUELT_BENCH_MIN_TIME seconds each (default 3), and
# prints one table: benchmark, peer, ratio (median of the three), aim, and
# whether the aim is met. Every row comes from the executables' own output:
# the peer is the benchmark's label, the aim its "aim" counter beside
# "ratio", and a counter "<c>_aim_min" states a floor for counter <c>.
# Extra arguments go to every executable (for example a --benchmark_filter).
# The rows of scenes at scale (10,000 falling boxes and 10,000 circles, a
# minute a run) are among them unless QUELT_BENCH_AT_SCALE=0.
# Then it plays a described game of 1,000 and of 100,000 script behaviours
# (QUELT_BENCH_PLAYER_SIZES) three times each and adds their rows, the
# start-up of a game of 10,000 rigid bodies beside the same objects without
# them (QUELT_BENCH_BODY_SIZES), the first 100 steps of a game of 1,000
# falling boxes beside plain Bullet (QUELT_BENCH_FALLING_BOXES), and a
# windowed game of 1,000 and of 10,000 drawn cubes (QUELT_BENCH_CUBE_SIZES)
# under Xvfb against the bare GL program drawing the same cubes, and a
# windowed terrain seen from near the ground beside the view across it and
# at two pixel heights (QUELT_BENCH_TERRAIN); every run
# of a game has preferences, saves and caches of its own. The load
# average at the start and the end is printed above the table.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BENCH_BUILD_DIR:-$ROOT/build-bench}"
MIN_TIME="${QUELT_BENCH_MIN_TIME:-3}"
LOAD_START="$(cut -d' ' -f1-3 /proc/loadavg)"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -- -j"$(nproc)" >/dev/null

export QUELT_BENCH_AT_SCALE="${QUELT_BENCH_AT_SCALE:-1}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mapfile -t executables < <(find "$BUILD" -type f -name '*_benchmarks' -perm -u+x | sort)
if [ ${#executables[@]} -eq 0 ]; then
  echo "No benchmark executables under $BUILD" >&2
  exit 1
fi
for exe in "${executables[@]}"; do
  name="$(basename "$exe")"
  echo "Running $name ..." >&2
  # Console output goes to a log beside the results; the table is made from
  # the JSON results only.
  if ! (cd "$(dirname "$exe")" && "$exe" --benchmark_min_time="$MIN_TIME" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_out="$OUT/$name.json" \
        --benchmark_out_format=json "$@" >"$OUT/$name.log" 2>&1); then
    echo "$name failed; its output:" >&2
    cat "$OUT/$name.log" >&2
    exit 1
  fi
  # A result file the table cannot read is named here, with its first bad
  # line, rather than failing the table after every other run.
  if ! error="$(jq empty "$OUT/$name.json" 2>&1)"; then
    echo "$name wrote results that are not JSON: $error" >&2
    grep -n -m 3 -P '[\x00-\x08\x0b\x0c\x0e-\x1f]' "$OUT/$name.json" | cut -c 1-300 | cat -v >&2 || true
    exit 1
  fi
done

# The whole player: a described game of N script behaviours (each a little
# arithmetic and a move of its transform, transform.position +=, in Update,
# as a game moves its objects; frames flat out, vSyncCount 0) and a clock
# script, built by the game builder and played in batch mode three times
# per size. Rows: ms per frame, start-up (launch to the first Update) and
# the frame over the same work done as one plain C# loop in the same player,
# the move made on plain positions (the floor). The clock times the frames
# in five rounds, each followed by the loop as many times, and logs the
# medians of the rounds, so that frames and loop meet the machine's load in
# turns (with the frames all first and the loop after, two whole runs of the
# table gave 12.5 and 6.44). QUELT_BENCH_PLAYER_SIZES
# lists the sizes (empty: none). At 100,000 behaviours the frame is
# memory-bound: the walk reads two lines of each behaviour and the line of
# its game object; each move then reads the game object's component list
# and the transform (the transform getter, then the position's get and
# set), where the loop reads only the instances. Sampled, the transform
# getter takes about 15% of the frame (the component list 10%, the
# wrapper 5%), the position's get 12% (the transform's first touch), the
# change notice of the set 4%, the walk itself 7%. Measured with the move
# (nine runs at load 17 to 58): frames 9.2 to 10.5 ms over a floor of 1.43
# to 1.46 ms, 6.4 to 7.2; before the move the row's behaviours did only the
# arithmetic (7.4 to 7.7 over the arithmetic alone, see
# UpdateBehavioursBenchmarks.cpp). Sampled again (frames 8.0-9.6 ms, 10.6 to
# 11.8): the game object's component list 16%, the position's get 16%, the
# transform's wrapper 9%, against 8% for the whole native-to-managed update
# path (walk, checks, the runtime's entry); the walk's hints now fetch those
# lines of each behaviour's transform ahead too: interleaved, old and new
# player in turn, pinned, load 6-8, frames 4.1-5.3 ms, ratio 5.0 to 6.5,
# against 8.3-9.7 ms, 10.7 to 11.8.
# Every game plays with preferences, saves and caches of its own, made anew
# for each run: what one run (or any game played on this machine before)
# stored, a window size or a quality level, never changes how the next one
# starts.
#   private_folders GAME
private_folders() {
  rm -rf "$1/home"
  mkdir -p "$1/home/config" "$1/home/data" "$1/home/cache"
  export XDG_CONFIG_HOME="$1/home/config" XDG_DATA_HOME="$1/home/data" XDG_CACHE_HOME="$1/home/cache"
}
# build_game GAME WHAT [OPTION...]: builds GAME/Game.json into GAME/bin beside
# a copy of the player (it finds its data folder beside its own file); WHAT
# names the game when it does not build.
build_game() {
  local game="$1" what="$2"
  shift 2
  if ! "$BUILD/Tools/GameBuilder/GameBuilder" build "$game/Game.json" "$game/bin/QueltPlayer_Data" "$@" \
        >"$game/build.log" 2>&1; then
    echo "$what did not build; its log:" >&2
    cat "$game/build.log" >&2
    exit 1
  fi
  cp "$BUILD/Player/QueltPlayer" "$game/bin/"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
# play_in_turns A B COUNT SOURCE MEASURE NAME PEER AIM NAME_A NAME_B: plays
# the built games $OUT/A-COUNT and $OUT/B-COUNT three times each, in turns
# (each run with folders of its own and QUELT_BENCH_LAUNCH_UNIX_MS set),
# reads the value the line "SOURCE MEASURE value" of each log gives, and
# adds the rows: the median of the runs' A over B ratios against AIM, and
# the medians of A's and of B's values under NAME_A and NAME_B.
play_in_turns() {
  local a="$1" b="$2" count="$3" source="$4" measure="$5" name="$6" peer="$7" aim="$8" name_a="$9" name_b="${10}"
  local tsv="$OUT/$a-$b-$count.tsv" run order kind game value_a value_b ratio result
  : >"$tsv"
  for run in 1 2 3; do
    order="$a $b"
    [ $((run % 2)) -eq 0 ] && order="$b $a"
    for kind in $order; do
      game="$OUT/$kind-$count"
      private_folders "$game"
      QUELT_BENCH_LAUNCH_UNIX_MS="$(date +%s%3N)" "$game/bin/QueltPlayer" -batchmode -logfile "$game/run$run.log" \
        >/dev/null 2>&1 || { echo "the game $kind-$count failed; its log:" >&2; cat "$game/run$run.log" >&2; exit 1; }
    done
    value_a="$(awk -v s="$source" -v m="$measure" '$1 == s && $2 == m { v = $3 } END { print v }' "$OUT/$a-$count/run$run.log")"
    value_b="$(awk -v s="$source" -v m="$measure" '$1 == s && $2 == m { v = $3 } END { print v }' "$OUT/$b-$count/run$run.log")"
    if [ -z "$value_a" ] || [ -z "$value_b" ]; then
      echo "the games $a-$count and $b-$count logged no $measure; their logs:" >&2
      cat "$OUT/$a-$count/run$run.log" "$OUT/$b-$count/run$run.log" >&2
      exit 1
    fi
    awk -v x="$value_a" -v y="$value_b" 'BEGIN { printf "%s\t%s\t%s\n", x, y, (y > 0 ? x / y : 0) }' >>"$tsv"
  done
  ratio="$(cut -f3 "$tsv" | median)"
  result="$(awk -v r="$ratio" -v m="$aim" 'BEGIN { print (r <= m ? "met" : "MISSED") }')"
  {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$peer" ratio "$ratio" "$aim" "$result"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" "$name_a" "$(cut -f1 "$tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" "$name_b" "$(cut -f2 "$tsv" | median)"
  } >>"$OUT/player-rows.tsv"
  rm -rf "$OUT/$a-$count/bin" "$OUT/$b-$count/bin"
}
for count in ${QUELT_BENCH_PLAYER_SIZES-1000 100000}; do
  echo "Playing a game of $count behaviours ..." >&2
  game="$OUT/player-$count"
  mkdir -p "$game/bin"
  cp "$ROOT"/Tools/GameBuilder/TestGames/PlayerBench/*.cs "$game/"
  jq -n --argjson n "$count" '{settings: {quality: {"m_QualitySettings": [{"vSyncCount": 0}]}},
    scenes: [{name: "Bench", objects: (
      [{name: "Clock", components: [{class: "PlayerBench.Clock"}]}] +
      [range(0; $n) | {name: ("Spinner" + tostring), components: [{class: "PlayerBench.Spinner"}]}])}],
    scripts: ["Clock.cs", "Spinner.cs"]}' >"$game/Game.json"
  build_game "$game" "the game of $count behaviours"
  : >"$game/runs.tsv"
  for run in 1 2 3; do
    private_folders "$game"
    QUELT_BENCH_LAUNCH_UNIX_MS="$(date +%s%3N)" "$game/bin/QueltPlayer" -batchmode -logfile "$game/run$run.log" \
      >/dev/null 2>&1 || { echo "the game of $count behaviours failed; its log:" >&2; cat "$game/run$run.log" >&2; exit 1; }
    awk '$1 == "PlayerBench" { v[$2] = $3 } END {
           if (v["frame_ms"] == "" || v["loop_ms"] == "" || v["startup_ms"] == "") exit 1
           printf "%s\t%s\t%s\t%s\n", v["frame_ms"], v["startup_ms"], v["loop_ms"],
                  (v["ratio"] != "" ? v["ratio"] : (v["loop_ms"] > 0 ? v["frame_ms"] / v["loop_ms"] : 0)) }' \
      "$game/run$run.log" >>"$game/runs.tsv" ||
      { echo "the game of $count behaviours logged no timings; its log:" >&2; cat "$game/run$run.log" >&2; exit 1; }
  done
  name="Player: $count behaviours, batch mode"
  aim="-"; result="-"
  ratio="$(cut -f4 "$game/runs.tsv" | median)"
  # The aim holds where the behaviours' calls dominate the frame.
  if [ "$count" -ge 100000 ]; then
    aim=10
    result="$(awk -v r="$ratio" 'BEGIN { print (r <= 10 ? "met" : "MISSED") }')"
  fi
  {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "one C# loop over the behaviours" ratio "$ratio" "$aim" "$result"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" frame_ms "$(cut -f1 "$game/runs.tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" startup_ms "$(cut -f2 "$game/runs.tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" loop_ms "$(cut -f3 "$game/runs.tsv" | median)"
  } >>"$OUT/player-rows.tsv"
  rm -rf "$game/bin"
done

# The whole player's start-up with rigid bodies: a described game of N boxes
# on a grid, each with a box collider and a rigid body, beside the same N
# objects without them, both with the behaviours game's clock (launch to
# the first Update, which comes after the first physics step). Played three
# times each, in turns; the row is the median of the runs' ratios.
# QUELT_BENCH_BODY_SIZES lists the sizes (empty: none).
for count in ${QUELT_BENCH_BODY_SIZES-10000}; do
  echo "Playing a game of $count rigid bodies ..." >&2
  for kind in bodies bare; do
    game="$OUT/$kind-$count"
    mkdir -p "$game/bin"
    cp "$ROOT"/Tools/GameBuilder/TestGames/PlayerBench/*.cs "$game/"
    jq -n --argjson n "$count" --arg kind "$kind" '
      (($n | sqrt | ceil) as $side | {scenes: [{name: "Bench", objects: (
        [{name: "Clock", components: [{class: "PlayerBench.Clock", fields: {warmUpFrames: 1, frames: 1, rounds: 1}}]}] +
        [range(0; $n) | {name: ("Box" + tostring),
          position: [(. % $side) * 1.5, 1, ((. / $side) | floor) * 1.5],
          components: (if $kind == "bodies" then [{class: "BoxCollider"}, {class: "Rigidbody"}] else [] end)}])}],
      scripts: ["Clock.cs", "Spinner.cs"]})' >"$game/Game.json"
    build_game "$game" "the game of $count $kind"
  done
  play_in_turns bodies bare "$count" PlayerBench startup_ms "Player: start-up of $count rigid bodies, batch mode" \
    "the same objects without bodies" 3 startup_ms bare_startup_ms
done

# The whole player stepping bodies: a described game of 1,000 boxes falling
# in columns of ten onto a floor (the layout of the physics rows), each with
# a box collider and a rigid body, whose clock (BoxesBench.StepClock) times
# its first 100 fixed steps, one a frame, from the scripts' fixed update to
# the frame's next script call; beside it the plain Bullet world of the
# physics rows stepping the same boxes' first 100 steps
# (BM_PlainBulletFallingBoxesFirstSteps). Three runs of each, in turns; the
# row is the median of the runs' ratios, aim 1.5. Measured (five runs in
# turns, load near 20): 1.47 to 1.64 while the physics kit handed its step
# to a worker, 1.26 to 1.77 (median 1.39) with the step on the main thread;
# sampled, Bullet's own step is then 93% of the game's fixed step, the poses
# written back and the reports the rest. QUELT_BENCH_FALLING_BOXES=0 leaves it out.
if [ "${QUELT_BENCH_FALLING_BOXES:-1}" != 0 ]; then
  echo "Playing a game of 1000 falling boxes ..." >&2
  game="$OUT/falling-boxes"
  mkdir -p "$game/bin"
  cp "$ROOT"/Tools/GameBuilder/TestGames/BoxesBench/*.cs "$game/"
  jq -n '{scenes: [{name: "Boxes", objects: (
      [{name: "Clock", components: [{class: "BoxesBench.StepClock", fields: {steps: 100, probe: "Box999"}}]},
       {name: "Floor", position: [7, 0, 7], scale: [40, 1, 40], components: [{class: "BoxCollider"}]}] +
      [range(0; 1000) | (. % 100) as $column | {name: ("Box" + tostring),
        position: [($column % 10) * 1.5, 1.5 + ((. / 100) | floor) * 1.2, (($column / 10) | floor) * 1.5],
        components: [{class: "BoxCollider"}, {class: "Rigidbody"}]}])}],
    scripts: ["StepClock.cs"]}' >"$game/Game.json"
  build_game "$game" "the game of falling boxes"
  peer_exe="$(find "$BUILD" -type f -name quelt_physics_benchmarks -perm -u+x | head -n 1)"
  : >"$game/runs.tsv"
  for run in 1 2 3; do
    private_folders "$game"
    "$game/bin/QueltPlayer" -batchmode -logfile "$game/run$run.log" >/dev/null 2>&1 ||
      { echo "the game of falling boxes failed; its log:" >&2; cat "$game/run$run.log" >&2; exit 1; }
    "$peer_exe" --benchmark_filter='^BM_PlainBulletFallingBoxesFirstSteps$' --benchmark_min_time="$MIN_TIME" \
      --benchmark_format=json >"$game/peer$run.json" 2>/dev/null ||
      { echo "the plain Bullet boxes failed" >&2; exit 1; }
    game_ms="$(awk '$1 == "BoxesBench" && $2 == "step_ms" { v = $3 } END { print v }' "$game/run$run.log")"
    peer_ms="$(jq -r '.benchmarks[0].step_ms // empty' "$game/peer$run.json")"
    if [ -z "$game_ms" ] || [ -z "$peer_ms" ]; then
      echo "the falling boxes logged no step times; the game's log:" >&2
      cat "$game/run$run.log" >&2
      exit 1
    fi
    awk -v x="$game_ms" -v y="$peer_ms" 'BEGIN { printf "%s\t%s\t%s\n", x, y, (y > 0 ? x / y : 0) }' >>"$game/runs.tsv"
  done
  ratio="$(cut -f3 "$game/runs.tsv" | median)"
  name="Player: 1000 falling boxes, steps 1-100"
  {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "plain Bullet, same boxes" ratio "$ratio" 1.5 \
      "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "met" : "MISSED") }')"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" step_ms "$(cut -f1 "$game/runs.tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" bullet_step_ms "$(cut -f2 "$game/runs.tsv" | median)"
  } >>"$OUT/player-rows.tsv"
  rm -rf "$game/bin"
fi

# The whole player animating: a described game of N objects whose Animators
# play a two-state controller on one 2 s looping clip of their own position
# (x = 1 + 2t, y = 0.5t^3 - t^2, z = 3), as a game animates its movers,
# beside the same objects playing the clip as legacy Animations, played in
# batch mode three times each, in turns. Each frame is timed from the
# behaviours' Update to the frame's end (AnimatorBench.FrameClock), so that
# the frame-rate limit's wait is left out. The row is the median of the
# runs' ratios; aim 2 at both sizes. QUELT_BENCH_ANIMATOR_SIZES lists the
# sizes (empty: none).
for count in ${QUELT_BENCH_ANIMATOR_SIZES-1000 10000}; do
  echo "Playing games of $count animated objects ..." >&2
  for kind in animator legacy; do
    game="$OUT/$kind-$count"
    mkdir -p "$game/bin"
    cp "$ROOT"/Tools/GameBuilder/TestGames/AnimatorBench/*.cs "$game/"
    jq -n --argjson n "$count" --arg kind "$kind" '
      def keys: [{time: 0, value: [1, 0, 3], inSlope: [2, 0, 0], outSlope: [2, 0, 0]},
                 {time: 2, value: [5, 0, 3], inSlope: [2, 2, 0], outSlope: [2, 2, 0]}];
      {settings: {quality: {"m_QualitySettings": [{"vSyncCount": 0}]}},
       scenes: [{name: "Bench", objects: (
        [{name: "Clock", components: [{class: "AnimatorBench.FrameClock"}]}] +
        [range(0; $n) | {name: ("Mover" + tostring), components: (
           if $kind == "animator" then [{class: "Animator", fields: {m_Controller: {asset: "TwoStates"}}}]
           else [{class: "Animation", fields: {m_Animation: {asset: "MoveLegacy"}, m_Animations: [{asset: "MoveLegacy"}],
                                               m_PlayAutomatically: true, m_WrapMode: 2}}] end)}])}],
       scripts: ["FrameClock.cs"],
       assets: (if $kind == "animator" then
         [{name: "Move", class: "AnimationClip", wrapMode: "Loop",
           curves: [{type: "position", path: "", keys: keys}]},
          {name: "TwoStates", class: "AnimatorController",
           parameters: [{name: "Go", type: "bool", default: false}],
           layers: [{name: "Base Layer", defaultState: "Idle",
             states: [{name: "Idle", clip: "Move", loop: true}, {name: "Moving", clip: "Move", loop: true}],
             transitions: [{from: "Idle", to: "Moving", duration: 0.25,
                            conditions: [{parameter: "Go", mode: "if"}]}]}]}]
        else
         [{name: "MoveLegacy", class: "AnimationClip", legacy: true, wrapMode: "Loop",
           curves: [{type: "position", path: "", keys: keys}]}] end)}' >"$game/Game.json"
    if ! "$BUILD/Tools/GameBuilder/GameBuilder" build "$game/Game.json" "$game/bin/QueltPlayer_Data" \
          >"$game/build.log" 2>&1; then
      echo "the game of $count $kind objects did not build; its log:" >&2
      cat "$game/build.log" "$game/Game.json" >&2
      exit 1
    fi
    cp "$BUILD/Player/QueltPlayer" "$game/bin/"
  done
  play_in_turns animator legacy "$count" AnimatorBench frame_ms "Player: $count Animators, two states, batch mode" \
    "the same objects on legacy Animations" 2 frame_ms legacy_frame_ms
done

# The whole player drawing: a windowed game of N cubes (the demo's cube,
# material and light, one renderer each, in a grid the camera sees whole) and
# a clock script, played under Xvfb at 640 x 480 without vertical sync, three
# times per size; beside each run the bare GL program (ReferenceFrameGL cubes)
# draws the same cubes, one draw each with the same per-object matrices and
# lighting and the same texture filter (the default quality level forces
# anisotropy 9 on the cube's texture, which Mesa's software rasteriser pays
# dearly for once the texture is minified), into a window of the same size.
# Rows: ms per frame of both and the player's over the bare program's. QUELT_BENCH_CUBE_SIZES lists the
# sizes (empty: none); QUELT_BENCH_CUBE_FRAMES the player's frames timed
# after 5 to warm up (default 10); the bare program times 60 after as many.
cube_frames="${QUELT_BENCH_CUBE_FRAMES:-10}"
cube_sizes="${QUELT_BENCH_CUBE_SIZES-1000 10000}"
if [ -n "$cube_sizes" ] && ! command -v Xvfb >/dev/null; then
  echo "no Xvfb (Debian package xvfb): the drawn cubes are left out" >&2
  cube_sizes=""
fi
for count in $cube_sizes; do
  echo "Playing a game of $count drawn cubes ..." >&2
  game="$OUT/cubes-$count"
  mkdir -p "$game/bin"
  cp "$ROOT"/Tools/GameBuilder/TestGames/CubeBench/*.cs "$ROOT"/Tools/GameBuilder/Demo/CubeTexture.png "$game/"
  # A square grid two units apart facing the camera at (0, 1, -10), as far
  # away as the grid needs to fit the 60-degree view.
  jq -n --argjson n "$count" --argjson frames "$cube_frames" '
    (($n | sqrt | ceil) as $side | ($side * 1.8 + 2) as $distance | {scenes: [{name: "Cubes", objects: (
      [{name: "Main Camera", position: [0, 1, -10], components: [{class: "Camera"}]},
       {name: "Sun", euler: [50, -30, 0], components: [{class: "Light", fields: {m_Type: 1}}]},
       {name: "Clock", components: [{class: "CubeBench.Clock", fields: {warmUpFrames: 5, frames: $frames}}]}] +
      [range(0; $n) | {name: ("Cube" + tostring),
        position: [((. % $side) - ($side - 1) / 2) * 2, (((. / $side) | floor) - ($side - 1) / 2) * 2 + 1, $distance - 10],
        components: [{class: "MeshFilter", fields: {m_Mesh: {asset: "Cube.fbx"}}},
                     {class: "MeshRenderer", fields: {m_Materials: [{asset: "Cube Material"}]}}]}])}],
    assets: [
      {name: "Quelt/Lit", class: "Shader", team: "Quelt-Lit.shader"},
      {name: "Cube Texture", class: "Texture2D", image: "CubeTexture.png", format: "RGB24", mipmaps: true},
      {name: "Cube Material", class: "Material", fields: {m_Shader: {asset: "Quelt/Lit"},
        m_SavedProperties: {m_TexEnvs: [{first: {name: "_MainTex"},
          second: {m_Texture: {asset: "Cube Texture"}, m_Scale: [1, 1], m_Offset: [0, 0]}}]}}}],
    scripts: ["Clock.cs"]})' >"$game/Game.json"
  jq -r '.scenes[0].objects[] | select(.name | startswith("Cube")) | .position | map(tostring) | join(" ")' \
    "$game/Game.json" >"$game/positions.txt"
  build_game "$game" "the game of $count cubes" --windowed
  : >"$game/runs.tsv"
  for run in 1 2 3; do
    private_folders "$game"
    bash "$ROOT/Tests/Scripts/WithXvfb.sh" 1280x1024x24 "$game/bin/QueltPlayer" \
      -logfile "$game/run$run.log" -screen-fullscreen 0 -screen-width 640 -screen-height 480 >/dev/null 2>&1 ||
      { echo "the game of $count cubes failed; its log:" >&2; cat "$game/run$run.log" >&2; exit 1; }
    bash "$ROOT/Tests/Scripts/WithXvfb.sh" 1280x1024x24 "$BUILD/Tests/FirstFrame/ReferenceFrameGL" cubes "$game/positions.txt" \
      60 640 480 9 >"$game/bare$run.txt" 2>&1 ||
      { echo "the bare GL program failed on $count cubes:" >&2; cat "$game/bare$run.txt" >&2; exit 1; }
    player_ms="$(awk '$1 == "CubeBench" && $2 == "frame_ms" { v = $3 } END { print v }' "$game/run$run.log")"
    bare_ms="$(awk '$1 == "bare_gl_ms" { v = $2 } END { print v }' "$game/bare$run.txt")"
    if [ -z "$player_ms" ] || [ -z "$bare_ms" ]; then
      echo "the run of $count cubes logged no timings; the logs:" >&2
      cat "$game/run$run.log" "$game/bare$run.txt" >&2
      exit 1
    fi
    awk -v p="$player_ms" -v b="$bare_ms" 'BEGIN { printf "%s\t%s\t%s\n", p, b, (b > 0 ? p / b : 0) }' >>"$game/runs.tsv"
    echo "  run $run: $(tail -n 1 "$game/runs.tsv" | awk '{ printf "player %s ms, bare GL %s ms, ratio %.3g", $1, $2, $3 }')" >&2
  done
  name="Player: $count drawn cubes, Xvfb 640 x 480"
  {
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "bare GL program, same cubes" ratio "$(cut -f3 "$game/runs.tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" frame_ms "$(cut -f1 "$game/runs.tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" bare_gl_ms "$(cut -f2 "$game/runs.tsv" | median)"
  } >>"$OUT/player-rows.tsv"
  rm -rf "$game/bin"
done

# The whole player drawing a terrain: the described game TerrainFrames, played
# windowed under Xvfb at 640 x 480 without vertical sync, three times. In
# each run the script shows two views in turns, three rounds of five frames
# to warm up and ten timed, and logs each view's mean frame time; a row's
# ratio is the median over the runs of the first view's time (the sum of its
# rounds) over the second's. Rows: the 1025 x 1025 terrain with 10,000 trees
# and grass, 5 m above the ground in its middle, beside the view across it
# from outside a corner (aim 3); the 513 x 513 hilly terrain from 5 m up,
# the camera's whole 480-pixel-high window beside a camera rectangle 400
# pixels high (aim 2: the patch selection's error budget grows with the
# pixel height). QUELT_BENCH_TERRAIN=0 leaves them out.
terrain_view_rows() {
  local terrain="$1" view_a="$2" view_b="$3" name="$4" peer="$5" aim="$6"
  local game="$OUT/terrain-frames" tsv="$OUT/terrain-$terrain.tsv" run a b ratio result
  : >"$tsv"
  for run in 1 2 3; do
    private_folders "$game"
    bash "$ROOT/Tests/Scripts/WithXvfb.sh" 1280x1024x24 "$game/bin/QueltPlayer" \
      -logfile "$game/$terrain$run.log" -screen-fullscreen 0 -screen-width 640 -screen-height 480 \
      -terrain "$terrain" -views "$view_a,$view_b" -rounds 3 -warm 5 -frames 10 >/dev/null 2>&1 ||
      { echo "the terrain game ($terrain) failed; its log:" >&2; cat "$game/$terrain$run.log" >&2; exit 1; }
    a="$(awk -v v="$view_a" '$1 == "TerrainFrames" && $2 == "frame_ms" && $3 == v { s += $4; n++ } END { if (n == 3) print s }' "$game/$terrain$run.log")"
    b="$(awk -v v="$view_b" '$1 == "TerrainFrames" && $2 == "frame_ms" && $3 == v { s += $4; n++ } END { if (n == 3) print s }' "$game/$terrain$run.log")"
    if [ -z "$a" ] || [ -z "$b" ]; then
      echo "the terrain game ($terrain) logged no frame times for its views; its log:" >&2
      cat "$game/$terrain$run.log" >&2
      exit 1
    fi
    awk -v x="$a" -v y="$b" 'BEGIN { printf "%s\t%s\t%s\n", x / 3, y / 3, (y > 0 ? x / y : 0) }' >>"$tsv"
    echo "  run $run: $(tail -n 1 "$tsv" | awk -v p="$view_a" -v q="$view_b" '{ printf "%s %.1f ms, %s %.1f ms, ratio %.3g", p, $1, q, $2, $3 }')" >&2
  done
  ratio="$(cut -f3 "$tsv" | median)"
  result="$(awk -v r="$ratio" -v m="$aim" 'BEGIN { print (r <= m ? "met" : "MISSED") }')"
  {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$peer" ratio "$ratio" "$aim" "$result"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" "${view_a}_ms" "$(cut -f1 "$tsv" | median)"
    printf '%s\t%s\t%s\t%s\t-\t-\n' "$name" "-" "${view_b}_ms" "$(cut -f2 "$tsv" | median)"
  } >>"$OUT/player-rows.tsv"
}
if [ "${QUELT_BENCH_TERRAIN:-1}" != 0 ] && command -v Xvfb >/dev/null; then
  echo "Playing the terrain frames game ..." >&2
  mkdir -p "$OUT/terrain-frames/bin"
  if ! "$BUILD/Tools/GameBuilder/GameBuilder" build "$ROOT/Tools/GameBuilder/TestGames/TerrainFrames/Game.json" \
        "$OUT/terrain-frames/bin/QueltPlayer_Data" --windowed >"$OUT/terrain-frames/build.log" 2>&1; then
    echo "the terrain frames game did not build; its log:" >&2
    cat "$OUT/terrain-frames/build.log" >&2
    exit 1
  fi
  cp "$BUILD/Player/QueltPlayer" "$OUT/terrain-frames/bin/"
  terrain_view_rows big near across "Player: 1025 terrain 5 m up, Xvfb 640 x 480" "the view across it, same run" 3
  terrain_view_rows hilly near near-h400 "Player: 513 terrain, 480-pixel camera" "a 400-pixel camera rect, same run" 2
  rm -rf "$OUT/terrain-frames/bin"
elif [ "${QUELT_BENCH_TERRAIN:-1}" != 0 ]; then
  echo "no Xvfb (Debian package xvfb): the terrain frames are left out" >&2
fi

# One row per benchmark (the median aggregate of its repetitions), and one
# more per rate aim.
jq -r '
  .benchmarks[]
  | select(.run_type == "aggregate" and .aggregate_name == "median")
  | . as $b
  | ($b.run_name // ($b.name | sub("_median$"; ""))) as $name
  | (($b.label // "") | if . == "" then "-" else . end) as $peer
  | ( if ($b | has("ratio")) then
        [$name, $peer, "ratio", ($b.ratio | tostring),
         (if ($b | has("aim")) then ($b.aim | tostring) else "-" end),
         (if ($b | has("aim")) then (if $b.ratio <= $b.aim then "met" else "MISSED" end) else "-" end)]
      else empty end ),
    ( $b | to_entries[] | select(.key | endswith("_aim_min")) | .key as $k
      | ($k | sub("_aim_min$"; "")) as $c
      | [$name, $peer, $c, (($b[$c] // 0) | tostring), (">= " + (.value | tostring)),
         (if ($b[$c] // 0) >= .value then "met" else "MISSED" end)] )
  | @tsv' "$OUT"/*.json >"$OUT/rows.tsv"
[ -f "$OUT/player-rows.tsv" ] && cat "$OUT/player-rows.tsv" >>"$OUT/rows.tsv"

# The machine may be shared: the load beside the figures.
echo "load average: $LOAD_START at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end ($(nproc) processors)"

awk -F '\t' '
  function num(v) { return (v ~ /^-?[0-9]/) ? sprintf("%.3g", v) : v }
  BEGIN { printf "%-52s %-34s %-16s %10s %10s  %s\n", "benchmark", "peer", "measure", "median", "aim", "result" }
  { aim = ($5 ~ /^>= /) ? ">= " num(substr($5, 4)) : num($5)
    printf "%-52s %-34s %-16s %10s %10s  %s\n", $1, $2, $3, num($4), aim, $6 }' "$OUT/rows.tsv"
