#!/usr/bin/env bash
# Sets up, builds and runs a game: the bundled demo, or the main.lua of the
# folder given. The host itself takes no arguments: it runs in that folder.
#
#   ./run.sh [--dev] [folder]   --dev: development mode (LUAHOST_DEV=1): every
#                               error in the window, reload on saving a file
set -euo pipefail
source "$(dirname "$0")/scripts/build.sh"

if [ "${1:-}" = --dev ]; then
    export LUAHOST_DEV=1
    shift
fi
game=${1:-$luahost_root/demo}
[ -d "$game" ] || luahost_die "no such folder: $game"
[ -f "$game/main.lua" ] || printf '[run] note: %s has no main.lua; the host runs with an empty script\n' "$game" >&2
luahost_build "$luahost_root/build" -DLUAHOST_TESTS=OFF
luahost_audio_env
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    printf '[run] note: no DISPLAY is set; the window will not open (try xvfb-run ./run.sh)\n' >&2
fi
cd "$game"
printf '[run] starting %s in %s\n' "$luahost_root/build/luahost" "$(pwd)" >&2
exec "$luahost_root/build/luahost"
