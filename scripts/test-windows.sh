#!/usr/bin/env bash
# Builds the Windows program (scripts/build-windows.sh, which also makes sure the
# smoke suite's tools are installed) and runs the smoke suite on the zip it
# packs: luahost.exe under wine and a private Xvfb. The wine prefix is kept in
# ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/wine/ between runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

t0=$SECONDS
"$root/scripts/build-windows.sh" --with-test-tools
printf '[test-windows] running the smoke suite under wine\n' >&2
t1=$SECONDS
cd "$root/tests/windows"
status=0
timeout -k 30 1800 python3 -m unittest -v smoke || status=$?
printf '[test-windows] smoke suite %s in %d s (build and suite %d s)\n' \
    "$([ "$status" = 0 ] && echo passed || echo "FAILED (status $status)")" \
    $((SECONDS - t1)) $((SECONDS - t0)) >&2
exit "$status"
