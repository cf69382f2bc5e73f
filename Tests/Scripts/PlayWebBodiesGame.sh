#!/usr/bin/env bash
# The body game against the web game's server (Tests/Scripts/WebGameServer.py),
# played twice in batch mode: once with its endless bodies and once without
# (WEB_BODIES_PLAIN). Each run's checks are compared with its model, and the
# run with the bodies may not reach 100 MB more at its peak than the plain
# one. The download limit is set to 64 MiB, the model's.
#   PlayWebBodiesGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

start_test_server "$here/WebGameServer.py"
describe_with_server "$3" WebBodies.json
build_game "$1" "$work/description/WebBodies.json" "$2"
export QUELT_WEB_BODY_LIMIT=$((64 * 1024 * 1024))

# Plays once and prints the player's peak resident size in KiB.
play_measured() {
  python3 - "$work/game/QueltPlayer" "$log" <<'PY'
import resource, subprocess, sys
player, log = sys.argv[1:]
try:
    rc = subprocess.run([player, "-batchmode", "-logfile", log], stdout=subprocess.DEVNULL, timeout=120).returncode
except subprocess.TimeoutExpired:
    sys.exit("the player did not end")
if rc != 0:
    sys.exit("exit code %d" % rc)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

plain=$(WEB_BODIES_PLAIN=1 play_measured) || fail "the plain run failed"
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/WebBodies/Plain.py" ||
  fail "the plain run's checks differ from the model"
mv "$log" "$work/plain.log"
bodies=$(play_measured) || fail "the run with the bodies failed"
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/WebBodies/WithBodies.py" ||
  fail "the bodies run's checks differ from the model"
echo "peak: plain $plain KiB, with the bodies $bodies KiB"
[ $((bodies - plain)) -lt $((100 * 1000 * 1000 / 1024)) ] ||
  fail "the bodies cost $(((bodies - plain) / 1024)) MiB more at the peak"
echo "OK"
