#!/usr/bin/env bash
# Sets up, builds and runs a game: the bundled demo, or the main.lua of the
# folder given. The host itself takes no arguments: it runs in that folder.
#
#   ./run.sh [--dev] [--debug [PORT]] [--record FILE | --replay FILE] [folder]
#       --dev: development mode (LUAHOST_DEV=1): every error in the window,
#              reload on saving a file
#       --debug [PORT]: an editor's debugger can attach on 127.0.0.1:PORT
#              (LUAHOST_DEBUG; 4711 when no port is given; docs/debugging.md)
#       --record FILE: the play is recorded into FILE (LUAHOST_RECORD)
#       --replay FILE: FILE is replayed at its recorded pace, live input
#              ignored (LUAHOST_REPLAY, LUAHOST_REPLAY_REALTIME=1)
#   (docs/testing.md: recordings and game tests)
set -euo pipefail
source "$(dirname "$0")/scripts/build.sh"

while [ $# -gt 0 ]; do
    case $1 in
    --dev) export LUAHOST_DEV=1 ;;
    --debug)
        export LUAHOST_DEBUG=4711
        if [[ ${2:-} =~ ^[0-9]+$ ]]; then
            export LUAHOST_DEBUG=$2
            shift
        fi
        ;;
    --record | --replay)
        [ $# -ge 2 ] || luahost_die "$1 needs a file"
        file=$2
        # The host runs in the game's folder: the file's path is made absolute
        [[ $file = /* ]] || file=$PWD/$file
        if [ "$1" = --record ]; then
            export LUAHOST_RECORD=$file
        else
            [ -f "$file" ] || luahost_die "no such recording: $2"
            export LUAHOST_REPLAY=$file LUAHOST_REPLAY_REALTIME=1
        fi
        shift
        ;;
    *) break ;;
    esac
    shift
done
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
