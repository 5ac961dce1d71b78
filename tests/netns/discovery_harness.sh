#!/usr/bin/env bash
# Runs the discovery tests in network namespaces of their own:
#
#   host ns:  br0 10.77.0.1/24 (default route on br0), one bridge port per camera
#   cam ns 1: eth0 10.77.0.11/24      cam ns 2: eth0 10.77.0.12/24
#   cam ns 3: eth0 10.88.0.13/24 (another subnet, no route back to the host)
#
# Every address exists only inside these namespaces; nothing leaves them. The
# simulated cameras run in their namespaces, the test program in the host one.
# Everything is torn down on every way out. Without the rights to make
# namespaces the script says "skipped" and why, and exits 77.
#
# usage: discovery_harness.sh NODE_PROGRAM TEST_PROGRAM [test arguments...]
set -u

node=${1:?node program}
test=${2:?test program}
shift 2

# CI runs as root under Xvfb: there (CI=true) a skip is a failure.
skip() {
  echo "skipped: $*"
  [ "${CI:-}" != true ] || exit 1
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root here (uid $(id -u)); the discovery tests broadcast and never run outside them"
command -v ip > /dev/null || skip "the ip command (iproute2) is missing"

# Unique per run: parallel runs (and other build trees) never share a namespace.
# Namespaces left by a run that was killed outright (no trap runs on SIGKILL)
# carry the pid of their harness, and go once that pid is gone.
tag="thx-$$-$RANDOM-"
for old in $(ip netns list 2> /dev/null | awk '{print $1}' | grep -E '^thx-[0-9]+-[0-9]+-(h|c[0-9])$'); do
  owner=${old#thx-}
  owner=${owner%%-*}
  [ -d "/proc/$owner" ] || ip netns del "$old" 2> /dev/null
done
host_ns="${tag}h"
cam_ns=("${tag}c1" "${tag}c2" "${tag}c3")
cam_addr=(10.77.0.11 10.77.0.12 10.88.0.13)
cam_id=(SIMCAM-A1 SIMCAM-B2 SIMCAM-C3)
work=$(mktemp -d "${TMPDIR:-/tmp}/thalox-netns.XXXXXX")
made_ns=()
pids=()
test_pid=""

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  [ -n "$test_pid" ] && kill -TERM "$test_pid" 2> /dev/null && wait "$test_pid" 2> /dev/null
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null; done
  for ns in "${made_ns[@]}"; do ip netns del "$ns" 2> /dev/null; done
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if ! err=$(ip netns add "$host_ns" 2>&1); then
  skip "cannot create a network namespace: $err"
fi
made_ns+=("$host_ns")
for ns in "${cam_ns[@]}"; do
  ip netns add "$ns" || exit 1
  made_ns+=("$ns")
done

# Checked step by step: set -e does not hold inside a tested command.
build_network() {
  ip -n "$host_ns" link set lo up || return 1
  ip -n "$host_ns" link add br0 type bridge || return 1
  ip -n "$host_ns" link set br0 up || return 1
  ip -n "$host_ns" addr add 10.77.0.1/24 dev br0 || return 1
  # A broadcast to 255.255.255.255 from an unbound socket follows the default route.
  ip -n "$host_ns" route add default dev br0 || return 1
  for i in 0 1 2; do
    ns=${cam_ns[$i]}
    ip -n "$ns" link set lo up || return 1
    # Both ends are made inside the namespaces: the root namespace never sees them.
    ip -n "$host_ns" link add "p$i" type veth peer name eth0 netns "$ns" || return 1
    ip -n "$host_ns" link set "p$i" master br0 up || return 1
    ip -n "$ns" addr add "${cam_addr[$i]}/24" dev eth0 || return 1
    ip -n "$ns" link set eth0 up || return 1
    # Like a camera's own stack, take broadcasts from any source address.
    ip netns exec "$ns" sysctl -q -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0 || return 1
  done
}
if ! err=$( (build_network) 2>&1); then
  skip "cannot build the namespaces' network (veth, bridge): $err"
fi

cameras=""
for i in 0 1 2; do
  sock="$work/cam$i.sock"
  ip netns exec "${cam_ns[$i]}" "$node" --id "${cam_id[$i]}" --address "${cam_addr[$i]}" \
    --control "$sock" --max-seconds 170 &
  pids+=($!)
  cameras="$cameras ${cam_id[$i]}@${cam_addr[$i]}@$sock"
done
for i in 0 1 2; do
  for _ in $(seq 100); do
    [ -S "$work/cam$i.sock" ] && break
    sleep 0.05
  done
  [ -S "$work/cam$i.sock" ] || { echo "camera $i did not start"; exit 1; }
done

# In the background, so that a signal reaches the traps at once rather than after the tests.
ip netns exec "$host_ns" env THALOX_NETNS_HOST="$host_ns" THALOX_NETNS_CAMERAS="${cameras# }" "$test" "$@" &
test_pid=$!
wait "$test_pid"
rc=$?
test_pid=""
exit "$rc"
