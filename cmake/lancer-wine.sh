#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for the build (the
# preset writer) and for CTest. The first program Wine starts also starts
# Wine's own background services, and they inherit its output: through a pipe,
# the caller would wait for them (minutes) rather than for the program. The
# program writes to a file instead, shown as it grows; its exit code is ours.
set -u
journal="$(mktemp)"
wine "$@" > "$journal" 2>&1 < /dev/null &
programme=$!
trap 'kill $programme 2>/dev/null; rm -f "$journal"' EXIT
tail -n +1 -f --pid=$programme "$journal"
wait $programme
