#!/usr/bin/env bash
# Two batch-mode players of one session game on 127.0.0.1, on a port the test
# picks: the description is built once as the server and once as the client
# (the script's "role" field). Three runs: a plain session, a client whose
# first password is wrong, and a secured session. With STORM (the
# NetworkStorm program) one run instead: strangers who never finish the
# handshake open 200 connections a second from new ports of the client's
# own address for 6 seconds, and the client connects and plays during it.
#   PlayNetworkSession.sh BUILDER PLAYER DESCRIPTION WORK [STORM]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$4"
builder="$1" player="$2" description="$3" storm="${5:-}"

# A free UDP port of this machine, released for the server to take.
free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Writes the description for one role into $work/NAME and builds it there.
#   build_role NAME FIELDS-AS-JSON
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
        if component["class"] == "SessionPlayer":
            component["fields"].update(json.loads(fields))
for script in game["scripts"]:
    os.makedirs(os.path.join(target, os.path.dirname(script)), exist_ok=True)
    shutil.copy(os.path.join(folder, script), os.path.join(target, script))
json.dump(game, open(os.path.join(target, "Session.json"), "w"))
PY
  "$builder" build "$work/$name/description/Session.json" "$work/$name/game/QueltPlayer_Data" \
    >"$work/$name/build.out" 2>"$work/$name/build.err" ||
    { cat "$work/$name/build.out" "$work/$name/build.err"; fail "the game builder failed for $name"; }
  place_player "$player" "$work/$name/game/QueltPlayer" || fail "could not copy the player"
}

# Plays a server and a client built with the given fields; both must quit
# with 0 within 20 seconds.
#   run_session NAME SERVER-FIELDS CLIENT-FIELDS
run_session() {
  local name="$1" port
  port=$(free_port) || fail "no free port"
  build_role "$name-server" "{\"role\": \"server\", \"port\": $port, $2}"
  build_role "$name-client" "{\"role\": \"client\", \"port\": $port, $3}"
  server_log="$work/$name-server/player.log" client_log="$work/$name-client/player.log"
  "$work/$name-server/game/QueltPlayer" -batchmode -logfile "$server_log" &
  local server=$!
  log="$server_log"
  for _ in $(seq 1 300); do
    grep -q "OnServerInitialized" "$server_log" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "^OnServerInitialized 0" "$server_log" || { kill "$server" 2>/dev/null; fail "$name: the server did not start"; }
  local storm_pid=""
  if [ -n "$storm" ]; then
    "$storm" 127.0.0.1 "$port" 6 200 >"$work/$name-storm.out" 2>&1 &
    storm_pid=$!
    # The strangers fill their room first.
    sleep 1
  fi
  "$work/$name-client/game/QueltPlayer" -batchmode -logfile "$client_log" &
  local client=$!
  local start=$SECONDS
  log="$client_log"
  wait_for_player "$client"
  [ "$rc" -eq 0 ] || { kill "$server" 2>/dev/null; fail "$name: the client ended with $rc"; }
  log="$server_log"
  wait_for_player "$server"
  [ "$rc" -eq 0 ] || fail "$name: the server ended with $rc"
  [ $((SECONDS - start)) -le 20 ] || fail "$name: the players took more than 20 seconds"
  grep -q "^Timed out" "$server_log" "$client_log" && fail "$name: a player timed out"
  if [ -n "$storm_pid" ]; then
    log="$work/$name-storm.out"
    wait "$storm_pid" || fail "$name: the storm failed"
    python3 - "$log" <<'PY' || fail "$name: the storm was too small"
import re, sys
m = re.search(r"opened (\d+) connections from (\d+) ports", open(sys.argv[1]).read())
sys.exit(0 if m and int(m.group(1)) >= 1000 and int(m.group(2)) >= 1000 else "too few: " + (m.group(0) if m else "none"))
PY
  fi
  return 0
}

# The lines LOG must hold, in this order.
#   expect_in_order NAME LOG LINE...
expect_in_order() {
  local name="$1" file="$2"
  shift 2
  log="$file"
  python3 - "$file" "$@" <<'PY' || fail "$name: the log lacks the expected lines in order"
import sys
lines = [l.rstrip("\n") for l in open(sys.argv[1], errors="replace")]
at = 0
for wanted in sys.argv[2:]:
    while at < len(lines) and not lines[at].startswith(wanted):
        at += 1
    if at == len(lines):
        sys.exit("missing: " + wanted)
    at += 1
PY
}

if [ -n "$storm" ]; then
  run_session storm '"password": "open sesame"' '"password": "open sesame"'
  expect_in_order storm "$server_log" "OnServerInitialized 0" "OnPlayerConnected 1 connections 1" \
    "OnPlayerDisconnected 1 connections 1"
  expect_in_order storm "$client_log" "Connect 0" "OnConnectedToServer" \
    "viewID AllocatedID: 50 mine True owner 1 found True" "OnDisconnectedFromServer 19"
  echo "OK"
  exit 0
fi

run_session plain '"password": "open sesame"' '"password": "open sesame"'
# The server's own start is told to its scripts before InitializeServer
# returns; a leaving player is still listed while its scripts hear of it.
expect_in_order plain "$server_log" "Role server log level 0 send rate 20" "OnServerInitialized 0" \
  "InitializeServer 0" "peerType Server isServer True player 0" "OnPlayerConnected 1 connections 1" \
  "OnPlayerDisconnected 1 connections 1" "OnDisconnectedFromServer 19"
# The server granted batches 1 and 2 (size 50) to player 1: its first ID is 50.
expect_in_order plain "$client_log" "Connect 0" "OnConnectedToServer" \
  "player 1 isClient True connections 1 server 0" "viewID AllocatedID: 50 mine True owner 1 found True" \
  "OnDisconnectedFromServer 19"

run_session password '"password": "open sesame"' '"password": "open sesame", "firstPassword": "guess"'
expect_in_order password "$client_log" "Connect 0" "OnFailedToConnect 23" "Connect 0" "OnConnectedToServer" \
  "viewID AllocatedID: 50 mine True owner 1 found True" "OnDisconnectedFromServer 19"
expect_in_order password "$server_log" "OnServerInitialized 0" "OnPlayerConnected 1" "OnPlayerDisconnected 1"

run_session secured '"secure": true' '"secure": true'
expect_in_order secured "$server_log" "OnServerInitialized 0" "OnPlayerConnected 1" "OnPlayerDisconnected 1"
expect_in_order secured "$client_log" "OnConnectedToServer" "viewID AllocatedID: 50 mine True owner 1 found True" \
  "OnDisconnectedFromServer 19"
echo "OK"
