#!/usr/bin/env bash
# Soak run: the real host for FRAMES frames (10,000 by default, about 170 s at
# 60 frames per second) with a script that draws and queries every frame and
# loads now and then; prints how the resident memory grew after the warm-up.
# Builds build/luahost first if it is not there; runs under an X server of
# its own when there is no DISPLAY.
#
# With --reloads, development mode's reloads instead: main.lua saved RELOADS
# times (100 by default), each save waited for, the memory sampled after each.
# With --live, the live reloads of a level-2 game the same way (the picture
# and the sound it loaded saved too), and no texture left behind.
#
#   scripts/soak.sh [FRAMES]
#   scripts/soak.sh --reloads [RELOADS]
#   scripts/soak.sh --live [RELOADS]
#   LUAHOST_BIN=path/to/luahost scripts/soak.sh 600    another binary
#   SOAK_MAX_GROWTH_KB=1024 scripts/soak.sh            fail when VmRSS grew more
set -euo pipefail
source "$(dirname "$0")/build.sh"

runner=soak.py
live=()
if [ "${1:-}" = --reloads ] || [ "${1:-}" = --live ]; then
    runner=reloads.py
    [ "$1" = --live ] && live=(--live)
    shift
    frames=${1:-100}
    [[ $frames =~ ^[0-9]+$ ]] || luahost_die "RELOADS must be a number, not '$frames'"
else
    frames=${1:-10000}
    [[ $frames =~ ^[0-9]+$ ]] || luahost_die "FRAMES must be a number of frames, not '$frames'"
fi
bin=${LUAHOST_BIN:-$luahost_root/build/luahost}
if [ -z "${LUAHOST_BIN:-}" ] && [ ! -x "$bin" ]; then
    luahost_build "$luahost_root/build"
fi
[ -x "$bin" ] || luahost_die "no host binary at $bin"
luahost_audio_env
printf '[soak] %s %s of %s\n' "$frames" "$([ $runner = soak.py ] && echo frames || echo reloads)" "$bin" >&2
exec python3 "$luahost_root/tests/soak/$runner" "$frames" "$bin" "${live[@]}"
