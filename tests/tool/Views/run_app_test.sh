#!/usr/bin/env bash
# Runs a program that builds the tool's application graph: copied into a fresh
# folder (its working folders are made beside it), inside a network namespace of
# its own (nothing it broadcasts leaves it) and on a virtual display. Without the
# rights to make the namespace it says "skipped" and why, and exits 77.
#
# usage: run_app_test.sh PROGRAM CONFIG_FOLDER SCREENSHOT_FOLDER [program arguments...]
set -u
program=${1:?program}
config=${2:?config folder}
shots=${3:?screenshot folder}
shift 3

skip() {
  echo "skipped: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "a private network namespace needs root here (uid $(id -u)); the main window broadcasts and never runs outside one"
command -v unshare > /dev/null || skip "unshare (util-linux) is missing"
command -v xvfb-run > /dev/null || skip "xvfb-run is missing"
command -v ip > /dev/null || skip "the ip command (iproute2) is missing"
unshare -n true 2> /dev/null || skip "unshare -n is refused here"

work=$(mktemp -d "${TMPDIR:-/tmp}/ovaris-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/"
cp -r "$config" "$work/Ovaris-Config"
mkdir -m 700 "$work/runtime"
mkdir -p "$shots"

XDG_RUNTIME_DIR="$work/runtime" THALOX_SCREENSHOTS="$shots" QT_QPA_PLATFORM=xcb \
  unshare -n bash -c 'ip link set lo up && exec "$@"' run-app-test \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/$(basename "$program")" "$@"
