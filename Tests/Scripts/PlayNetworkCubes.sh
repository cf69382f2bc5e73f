#!/usr/bin/env bash
# Two batch-mode players of one game on 127.0.0.1 with our master server: the
# server registers a host; the client finds it in the host list, connects,
# says hello by RPC, instantiates a cube and moves it 0.1 along x for 60
# frames; the server logs the copy's position every frame.
#   PlayNetworkCubes.sh BUILDER PLAYER MASTER-SERVER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$5"
builder="$1" player="$2" master="$3" description="$4"

free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Writes the description for one role into $work/NAME and builds it there.
build_role() {
  local name="$1" fields="$2"
  mkdir -p "$work/$name/description"
  python3 - "$description" "$fields" "$work/$name/description" <<'PY' || fail "could not write the $name description"
import json, os, shutil, sys
source, fields, target = sys.argv[1:]
game = json.load(open(source))
folder = os.path.dirname(os.path.abspath(source))
for obj in game["scenes"][0]["objects"]:
    for component in obj["components"]:
        if component["class"] == "CubeSession":
            component["fields"].update(json.loads(fields))
for script in game["scripts"]:
    os.makedirs(os.path.join(target, os.path.dirname(script)), exist_ok=True)
    shutil.copy(os.path.join(folder, script), os.path.join(target, script))
json.dump(game, open(os.path.join(target, "Game.json"), "w"))
PY
  "$builder" build "$work/$name/description/Game.json" "$work/$name/game/QueltPlayer_Data" \
    >"$work/$name/build.out" 2>"$work/$name/build.err" ||
    { cat "$work/$name/build.out" "$work/$name/build.err"; fail "the game builder failed for $name"; }
  place_player "$player" "$work/$name/game/QueltPlayer" || fail "could not copy the player"
}

log="$work/master.err"
"$master" "$work/master.port" "$work/master.rows" 2>"$work/master.err" &
master_pid=$!
trap 'kill $master_pid 2>/dev/null' EXIT
for _ in $(seq 1 100); do
  [ -s "$work/master.port" ] && break
  sleep 0.05
done
[ -s "$work/master.port" ] || fail "the master server did not start"
master_port=$(cat "$work/master.port")
port=$(free_port) || fail "no free port"
build_role server "{\"role\": \"server\", \"port\": $port, \"masterPort\": $master_port}"
build_role client "{\"role\": \"client\", \"port\": 0, \"masterPort\": $master_port}"

server_log="$work/server/player.log" client_log="$work/client/player.log"
"$work/server/game/QueltPlayer" -batchmode -logfile "$server_log" &
server=$!
log="$server_log"
for _ in $(seq 1 400); do
  grep -q "^QueltNetworkTest|Cube arena|$port|" "$work/master.rows" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
grep -q "^QueltNetworkTest|Cube arena|$port|1|5$" "$work/master.rows" 2>/dev/null ||
  { kill "$server" 2>/dev/null; cat "$work/master.rows" 2>/dev/null; fail "the server registered no host row"; }
grep -q "^OnMasterServerEvent RegistrationSucceeded" "$server_log" || sleep 0.5

"$work/client/game/QueltPlayer" -batchmode -logfile "$client_log" &
client=$!
log="$client_log"
wait_for_player "$client"
[ "$rc" -eq 0 ] || { kill "$server" 2>/dev/null; fail "the client ended with $rc"; }
log="$server_log"
wait_for_player "$server"
[ "$rc" -eq 0 ] || fail "the server ended with $rc"
grep -q "^Timed out" "$server_log" "$client_log" && fail "a player timed out"

log="$client_log"
grep -q "^Host Cube arena port $port players 1/5" "$client_log" || fail "the client did not find the host"
grep -q "^OnConnectedToServer player 1" "$client_log" || fail "the client did not connect"
log="$server_log"
grep -q "^OnMasterServerEvent RegistrationSucceeded" "$server_log" || fail "the server's registration was not confirmed"
grep -q "^Hello from 1" "$server_log" || fail "the server did not hear the client's hello"
grep -q "^OnNetworkInstantiate sender 1" "$server_log" || fail "the server made no copy of the cube"
grep -q "^Finished from 1" "$server_log" || fail "the client's last call did not arrive"
last=$(grep "^Copy " "$server_log" | tail -1 | cut -d' ' -f2)
moved=$(grep -c "^Copy " "$server_log")
python3 -c "import sys; sys.exit(0 if abs(float('$last') - 6.0) <= 1e-4 else 1)" ||
  fail "the copy's last position is $last, not 6.0"
[ "$moved" -ge 1 ] || fail "the server logged no position"
echo "last position $last after $moved logged frames"
echo "OK"
