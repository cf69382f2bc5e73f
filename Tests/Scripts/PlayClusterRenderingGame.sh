#!/usr/bin/env bash
# A cluster-rendering game played by a master and two slave players on
# 127.0.0.1, each in batch mode with a hard time-out. Its script logs each
# frame's random value, time and the custom cluster input the master sets
# after logging: all three nodes must log the same lines for all 60 frames,
# the values must move, and each slave's input at frame n+1 must be what the
# master set at frame n, though the slaves set another value themselves.
# Every node reads the cluster's secret from a file of mode 0600. Then: a
# slave whose master never answers gives up after its start time-out and
# plays alone, and one whose secret file others may read takes no role.
#   PlayClusterRenderingGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
player="$work/game/QueltPlayer"
master_log="$work/master.log"
secret="$work/secret"
(umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$secret")

"$player" -batchmode -logfile "$master_log" -server 2 127.0.0.1:* - 5000 -clusterstarttimeout 30000 \
  -clustersecret "$secret" &
master=$!
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's/^Master : listening on port \([0-9]*\) for 2 slaves\.$/\1/p' "$master_log" 2>/dev/null)
  [ -n "$port" ] && break
  kill -0 "$master" 2>/dev/null || break
  sleep 0.1
done
log="$master_log"
[ -n "$port" ] || fail "the master did not listen"
slaves=()
for node in 0 1; do
  "$player" -batchmode -logfile "$work/slave$node.log" -client "$node" "127.0.0.1:$port" 127.0.0.1:* 5000 \
    -clusterstarttimeout 30000 -clustersecret "$secret" &
  slaves+=($!)
done
wait_for_player "$master"
[ "$rc" -eq 0 ] || fail "master exit code $rc"
for node in 0 1; do
  log="$work/slave$node.log"
  wait_for_player "${slaves[$node]}"
  [ "$rc" -eq 0 ] || fail "slave $node exit code $rc"
done

frames() { grep "^cluster frame " "$1"; }
log="$master_log"
grep -q "^cluster role master True node -1 disconnected False$" "$log" || fail "the master's role"
[ "$(frames "$master_log" | wc -l)" -eq 60 ] || fail "the master did not log 60 frames"
# The values move: 60 different random values, time past 0 by the end.
[ "$(frames "$master_log" | awk '{print $5}' | sort -u | wc -l)" -eq 60 ] || fail "the random values repeat"
frames "$master_log" | tail -1 | awk '{exit !($7 > 0)}' || fail "the time did not advance"
for node in 0 1; do
  log="$work/slave$node.log"
  grep -q "^cluster role master False node $node disconnected False$" "$log" || fail "slave $node's role"
  diff <(frames "$master_log") <(frames "$log") >"$work/diff$node" || { cat "$work/diff$node"; fail "slave $node saw other frames"; }
  # The wand of frame n+1 is what the master set at frame n.
  for frame in 1 30 59; do
    set_value=$(sed -n "s/^cluster set $frame \(.*\)$/\1/p" "$master_log")
    [ -n "$set_value" ] || fail "the master set nothing at frame $frame"
    grep -q "^cluster frame $((frame + 1)) .* wand $set_value$" "$log" || fail "slave $node: not the master's input after frame $frame"
  done
done

log="$work/alone.log"
"$player" -batchmode -logfile "$log" -client 0 127.0.0.1:9 127.0.0.1:* 200 -clusterstarttimeout 500 \
  -clustersecret "$secret" &
wait_for_player "$!"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "^Slave : no start message from the master within 500 ms\.$" "$log" || fail "no start time-out"
grep -q "^cluster role master False node 0 disconnected True$" "$log" || fail "the lone slave's role"
[ "$(frames "$log" | wc -l)" -eq 60 ] || fail "the lone slave did not play on"

log="$work/open.log"
cp "$secret" "$work/open-secret" && chmod 644 "$work/open-secret"
"$player" -batchmode -logfile "$log" -client 0 127.0.0.1:9 127.0.0.1:* -clustersecret "$work/open-secret" &
wait_for_player "$!"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "^Cluster : the secret file $work/open-secret may be read or written by others: its mode must be 0600\.$" \
  "$log" || fail "the open secret file was not refused"
grep -q "^cluster role master True node -1 disconnected True$" "$log" || fail "the refused slave took a role"
echo "OK"
