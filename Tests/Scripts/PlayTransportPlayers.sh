#!/usr/bin/env bash
# One game built once and played twice in batch mode on 127.0.0.1: a server
# and a client. The client connects, sends its frame number on a
# state-update channel every frame and "hello" once on a reliable one, and
# leaves after 120 frames. The server's log shows the connect, "hello"
# exactly once, more than one state, non-decreasing, the last within 2 of
# 119,
# and the disconnect without an error; both players end with 0. A second
# run adds a web socket host to the server: a web socket client's frame
# shows in the server's log.
#   PlayTransportPlayers.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
play_pair() {
ws_port="$1"
log="$work/server$2.log"
client_log="$work/client$2.log"
for attempt in 1 2 3; do
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  QUELT_TRANSPORT_ROLE=server QUELT_TRANSPORT_PORT=$port QUELT_TRANSPORT_WS_PORT=$ws_port "$work/game/QueltPlayer" -batchmode -logfile "$log" &
  server=$!
  for _ in $(seq 1 300); do
    grep -q "^transport server host" "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q "^transport server host 0" "$log" && break
  wait "$server"
done
grep -q "^transport server host 0" "$log" || fail "the server found no port"
if [ -n "$ws_port" ]; then
  grep -q "^transport server ws host 65534" "$log" || fail "the server has no web socket host"
  python3 - "$ws_port" <<'PY' || fail "the web socket client failed"
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          b"Sec-WebSocket-Protocol: queltgame\r\n\r\n")
reply = b""
while b"\r\n\r\n" not in reply:
    reply += s.recv(1)
assert b" 101 " in reply, reply
payload = bytes([0]) + b"frame from the web"
mask = b"\x01\x02\x03\x04"
s.sendall(bytes([0x82, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
time.sleep(0.5)
s.close()
PY
fi
QUELT_TRANSPORT_ROLE=client QUELT_TRANSPORT_PORT=$port "$work/game/QueltPlayer" -batchmode -logfile "$client_log" &
client=$!
wait_for_player "$client"
[ "$rc" -eq 0 ] || { cat "$client_log"; fail "the client's exit code $rc"; }
wait_for_player "$server"
[ "$rc" -eq 0 ] || fail "the server's exit code $rc"
grep -q "^transport client connected" "$client_log" || { cat "$client_log"; fail "the client did not connect"; }
python3 - "$log" <<'PY' || fail "the server's log differs"
import sys
lines = [l.strip() for l in open(sys.argv[1]) if l.startswith("transport server")]
def count(prefix):
    return sum(1 for l in lines if l.startswith(prefix))
problems = []
if count("transport server connected") != 1:
    problems.append("connects: %d" % count("transport server connected"))
if count("transport server data hello") != 1:
    problems.append("hellos: %d" % count("transport server data hello"))
states = [int(l.split()[-1]) for l in lines if l.startswith("transport server state ")]
if len(states) < 2 or states != sorted(states) or abs(states[-1] - 119) > 2:
    problems.append("states: %s" % states)
if [l for l in lines if l.startswith("transport server disconnected")] != [l for l in lines if l.endswith("error 0") and l.startswith("transport server disconnected")] or count("transport server disconnected") != 1:
    problems.append("disconnects: %s" % [l for l in lines if "disconnected" in l])
order = [l.split()[2] for l in lines if l.split()[2] in ("connected", "disconnected")]
if order != ["connected", "disconnected"]:
    problems.append("order: %s" % order)
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY

}
play_pair "" 1
ws_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
play_pair "$ws_port" 2
grep -q "^transport server ws data 0 frame from the web" "$log" || fail "the web socket frame is not in the server's log"
echo "OK"
