#!/usr/bin/env bash
# Compares the dynamic symbols a library defines with the kept list.
set -eu
lib=$1
list=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | sort -u)
expected=$(grep -v '^\s*#' "$list" | grep -v '^\s*$' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from $list (< built, > listed):"
  diff <(echo "$actual") <(echo "$expected") || true
  exit 1
fi
echo "$(echo "$expected" | wc -l) exported symbols match"
