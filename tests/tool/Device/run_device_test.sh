#!/usr/bin/env bash
# Runs the device tests inside a network namespace of their own: loopback up
# (the simulated cameras listen on 127.0.0.x) and a veth pair, so that
# discovery has a broadcast-capable interface. Nothing leaves the namespace.
# Without the rights to make it: "skipped" and exit 77.
#
# usage: run_device_test.sh PROGRAM [program arguments...]
set -u
program=${1:?program}
shift

# CI runs as root under Xvfb: there (CI=true) a skip is a failure.
skip() {
  echo "skipped: $*"
  [ "${CI:-}" != true ] || exit 1
  exit 77
}

command -v unshare > /dev/null || skip "unshare (util-linux) is missing"
command -v ip > /dev/null || skip "the ip command (iproute2) is missing"
if [ "$(id -u)" -eq 0 ] && unshare -n true 2> /dev/null; then
  netns=(unshare -n)
elif unshare -rn true 2> /dev/null; then
  netns=(unshare -rn)
else
  skip "no private network namespace can be made here; discovery broadcasts and never runs outside one"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ovaris-device-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/"
export THALOX_DEVICE_TEST_DIR="$work"

"${netns[@]}" bash -c '
  set -e
  ip link set lo up
  ip link add thx0 type veth peer name thx1
  ip addr add 10.98.0.1/24 broadcast 10.98.0.255 dev thx0
  ip link set thx0 up
  ip link set thx1 up
  # Limited broadcasts leave by the default route; the peer end is in this namespace too.
  ip route add default dev thx0
  exec "$@"' device-test "$work/$(basename "$program")" "$@"
