#!/usr/bin/env bash
# A cluster-rendering game played by a master and two slave players on
# 127.0.0.1, each in batch mode with a hard time-out. Its script logs each
# frame's random value, time and the custom cluster input the master sets
# after logging: all three nodes must log the same lines for all 60 frames,
# the values must move, and each slave's input at frame n+1 must be what the
# master set at frame n, though the slaves set another value themselves.
# Every node reads the cluster's secret from a file of mode 0600. Then: a
# slave stopped once it has subscribed is dropped at the first frame's ack
# time-out while the master and the other slave play the same 60 frames; a
# slave with another secret is refused and the master plays alone after its
# start time-out; a slave whose master never answers gives up after its
# start time-out and plays alone, and one whose secret file others may read
# takes no role.
#   PlayClusterRenderingGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
build_described_game "$@"
player="$work/game/QueltPlayer"
master_log="$work/master.log"
secret="$work/secret"
(umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$secret")

# Starts a master of SLAVES slaves with the ack time-out ACK_MS and the start
# time-out START_MS, logging into LOG, and sets master to its PID and port to
# the port it listens on. The master's third value is unused (a value that
# starts with "-" would end the option's values).
#   start_master LOG SLAVES ACK_MS START_MS
start_master() {
  "$player" -batchmode -logfile "$1" -server "$2" 127.0.0.1:* unused "$3" -clusterstarttimeout "$4" \
    -clustersecret "$secret" &
  master=$!
  port=""
  for _ in $(seq 1 300); do
    port=$(sed -n "s/^Master : listening on port \([0-9]*\) for $2 slaves\.\$/\1/p" "$1" 2>/dev/null)
    [ -n "$port" ] && break
    kill -0 "$master" 2>/dev/null || break
    sleep 0.1
  done
  log="$1"
  [ -n "$port" ] || fail "the master did not listen"
}

# Waits at most a minute for LOG to hold a line matching PATTERN.
#   wait_for_line LOG PATTERN
wait_for_line() {
  for _ in $(seq 1 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

start_master "$master_log" 2 5000 30000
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
# The values move: at least 50 different random values of the 60, time past
# 0 by the end. Two draws of 2^23 values each may match by chance, about
# once in 4,700 games of 60 frames, so a few repeats pass; a generator that
# stands still or starts over within the game gives far fewer.
[ "$(frames "$master_log" | awk '{print $5}' | sort -u | wc -l)" -ge 50 ] || fail "the random values repeat"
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

# A slave that falls silent: stopped once the master took it, before the
# other slave joins. The master drops it at frame 1's ack time-out; the
# master and the other slave still play the same 60 frames.
start_master "$work/drop-master.log" 2 1500 30000
"$player" -batchmode -logfile "$work/drop-silent.log" -client 1 "127.0.0.1:$port" 127.0.0.1:* 5000 \
  -clusterstarttimeout 30000 -clustersecret "$secret" &
silent=$!
wait_for_line "$work/drop-master.log" "^Master : connection [0-9]* subscribed (1 of 2 slaves)\.$" ||
  { kill -KILL "$silent"; fail "the first slave did not subscribe"; }
kill -STOP "$silent"
"$player" -batchmode -logfile "$work/drop-steady.log" -client 0 "127.0.0.1:$port" 127.0.0.1:* 5000 \
  -clusterstarttimeout 30000 -clustersecret "$secret" &
steady=$!
wait_for_player "$master"
master_rc=$rc
kill -KILL "$silent"
wait "$silent" 2>/dev/null
[ "$master_rc" -eq 0 ] || fail "dropping master exit code $master_rc"
grep -q "^Master : the slave on connection [0-9]* did not ack frame 1 within 1500 ms and is dropped\.$" "$log" ||
  fail "the silent slave was not dropped"
log="$work/drop-steady.log"
wait_for_player "$steady"
[ "$rc" -eq 0 ] || fail "steady slave exit code $rc"
grep -q "^cluster role master False node 0 disconnected False$" "$log" || fail "the steady slave's role"
[ "$(frames "$work/drop-master.log" | wc -l)" -eq 60 ] || fail "the dropping master did not log 60 frames"
diff <(frames "$work/drop-master.log") <(frames "$log") >"$work/drop-diff" ||
  { cat "$work/drop-diff"; fail "the steady slave saw other frames"; }

# A slave with another secret is refused; the master plays alone after its
# start time-out, and the slave, never started, after its own.
other_secret="$work/other-secret"
(umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$other_secret")
start_master "$work/wrong-master.log" 1 1500 3000
"$player" -batchmode -logfile "$work/wrong-slave.log" -client 0 "127.0.0.1:$port" 127.0.0.1:* 1000 \
  -clusterstarttimeout 3000 -clustersecret "$other_secret" &
wrong=$!
wait_for_player "$master"
[ "$rc" -eq 0 ] || fail "refusing master exit code $rc"
grep -q "^Master : connection [0-9]* did not prove the cluster's secret (.*); it is disconnected\.$" "$log" ||
  fail "the wrong secret was not refused"
grep -q "^Master : 0 of 1 slaves subscribed before the start time-out of 3000 ms" "$log" ||
  fail "the master did not start alone"
grep -q "subscribed (1 of 1 slaves)" "$log" && fail "the wrong secret subscribed"
[ "$(frames "$log" | wc -l)" -eq 60 ] || fail "the refusing master did not play on"
log="$work/wrong-slave.log"
wait_for_player "$wrong"
[ "$rc" -eq 0 ] || fail "wrong-secret slave exit code $rc"
grep -q "^cluster role master False node 0 disconnected True$" "$log" || fail "the refused slave's role"
grep -q "^cluster frame 2 .* wand -1$" "$log" || fail "the refused slave took a state"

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
