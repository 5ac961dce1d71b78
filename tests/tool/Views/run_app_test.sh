#!/usr/bin/env bash
# Runs a program that builds the tool's application graph: copied into a fresh
# folder (its working folders are made beside it), inside a network namespace of
# its own (nothing it broadcasts leaves it) and on a virtual display. Without the
# rights to make the namespace it says "skipped" and why, and exits 77.
#
# Inside the namespace, loopback is up (simulated cameras listen on 127.0.0.2 and
# up) and a veth pair gives the broadcasts of discovery an interface: thx0 with
# 10.77.0.1/24 and the default route. THALOX_VIEWS_NET=1 tells the program that
# this network is there.
#
# usage: run_app_test.sh PROGRAM CONFIG_FOLDER SCREENSHOT_FOLDER [program arguments...]
set -u
program=${1:?program}
config=${2:?config folder}
shots=${3:?screenshot folder}
shift 3

# CI runs as root under Xvfb: there (CI=true) a skip is a failure.
skip() {
  echo "skipped: $*"
  [ "${CI:-}" != true ] || exit 1
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "a private network namespace needs root here (uid $(id -u)); the main window broadcasts and never runs outside one"
command -v unshare > /dev/null || skip "unshare (util-linux) is missing"
command -v xvfb-run > /dev/null || skip "xvfb-run is missing"
unshare -n true 2> /dev/null || skip "unshare -n is refused here"

work=$(mktemp -d "${TMPDIR:-/tmp}/ovaris-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/"
cp -r "$config" "$work/Ovaris-Config"
mkdir -m 700 "$work/runtime"
mkdir -p "$shots"

# Both ends of the pair live in the namespace and go with it.
net_setup='ip link set lo up && ip link add thx0 type veth peer name thx1 && ip addr add 10.77.0.1/24 dev thx0 &&
  ip link set thx0 up && ip link set thx1 up && ip route add default dev thx0'

XDG_RUNTIME_DIR="$work/runtime" THALOX_SCREENSHOTS="$shots" QT_QPA_PLATFORM=xcb \
  unshare -n sh -c "if $net_setup; then export THALOX_VIEWS_NET=1; else echo 'no network in the namespace'; fi
    exec xvfb-run -a -s '-screen 0 1280x1024x24' \"\$0\" \"\$@\"" "$work/$(basename "$program")" "$@"
