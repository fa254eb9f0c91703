#!/usr/bin/env bash
# Benchmarks: the host's cost against bare raylib and the Lua call floor.
# Builds an optimised build of its own (build-bench: Release, -O2), runs every
# benchmark on this machine (under an X server of its own, Xvfb, when there is
# no display), prints one table and writes the same figures to
# build/bench/results.json. A full run takes about four minutes on a 2-core
# machine without a GPU, most of them the real frame in Mesa's software renderer.
#
#   scripts/bench.sh            the full run
#   scripts/bench.sh --smoke    everything once with tiny counts: proves it still works
#   scripts/bench.sh --check    exit 1 when a goal does not hold
#   scripts/bench.sh --debug    only the debugger's rows (a frame of the demo with
#                         the debugger listening, attached, and off)
#   scripts/bench.sh --profile  where a real frame's CPU time goes, host and bare
#                         raylib, by perf (no table, no results.json)
#   scripts/bench.sh --only idle,frame   those groups only (calls, alloc, media, debug, live,
#                         frame, idle, dev, startup)
set -euo pipefail
source "$(dirname "$0")/build.sh"

opts=()
while [ $# -gt 0 ]; do
    arg=$1
    shift
    case $arg in
    --smoke | --check | --profile) opts+=("$arg") ;;
    --debug) opts+=(--only debug) ;;
    --only)
        [ $# -gt 0 ] || luahost_die "--only needs a list of groups"
        opts+=(--only "$1")
        shift
        ;;
    -h | --help)
        sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *) luahost_die "unknown option $arg (try --help)" ;;
    esac
done

# An OpenType font with CFF outlines, for the font check's row of its own
luahost_apt_install fonts-freefont-otf
dir="$luahost_root/build-bench"
luahost_build "$dir" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DLUAHOST_TESTS=ON -DLUAHOST_BENCH=ON
# No ALSA null device: it has no clock, so raylib's audio thread would spin
# on it and its CPU time would swamp a frame's. Without a sound card the audio
# device then fails to open, alike in the host and bare raylib.
if [ "${ALSA_CONFIG_PATH:-}" = "${XDG_CACHE_HOME:-$HOME/.cache}/luahost/alsa-null.conf" ]; then
    unset ALSA_CONFIG_PATH
fi

luahost_log "running the benchmarks"
exec python3 "$luahost_root/bench/bench.py" --build "$dir" \
    --out "$luahost_root/build/bench/results.json" ${opts[@]+"${opts[@]}"}
