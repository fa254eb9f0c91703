#!/usr/bin/env bash
# Exports the demo (scripts/export.sh: web page, Windows zip, Linux folder,
# with the tools its tests need) and runs the export's tests on it: the page
# in headless Chromium, the zip's program under wine, the Linux folder in a
# clean Debian root (tests/export/). The clean root is kept in
# ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/player-root/ between runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

t0=$SECONDS
"$root/scripts/export.sh" --with-test-tools "$root/demo"
printf '[test-export] running tests/export\n' >&2
t1=$SECONDS
cd "$root/tests/export"
status=0
# Debian's python3: selenium is installed for it
timeout -k 30 2400 /usr/bin/python3 -m unittest -v test_script test_web test_windows test_linux || status=$?
printf '[test-export] tests %s in %d s (export and tests %d s)\n' \
    "$([ "$status" = 0 ] && echo passed || echo "FAILED (status $status)")" \
    $((SECONDS - t1)) $((SECONDS - t0)) >&2
exit "$status"
