#!/usr/bin/env bash
# Makes docs/screenshot.png from a real run of the demo: starts a private
# Xvfb, runs the host on a copy of demo/, plays a few seconds with xdotool
# (shoots the first orb, moves the ship, fires once more) and presses F12, on
# which raylib saves screenshotNNN.png in the game's folder.
#
#   tools/screenshot.sh                 builds build/luahost if needed
#   LUAHOST_BIN=path tools/screenshot.sh   uses that binary instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/build.sh
source "$root/scripts/build.sh"

bin=${LUAHOST_BIN:-}
if [ -z "$bin" ]; then
    luahost_build "$root/build" -DLUAHOST_TESTS=OFF
    bin=$root/build/luahost
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || luahost_die "$tool is missing (scripts/setup.sh installs it)"
done
luahost_audio_env

work=$(mktemp -d)
xvfb_pid='' game_pid=''
cleanup() {
    if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A private X server; -displayfd tells which display number it took
exec {fd}> >(cat >"$work/display")
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec {fd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || luahost_die "Xvfb did not start"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY

cp -r "$root/demo" "$work/game"
cd "$work/game"
"$bin" >"$work/out.log" 2>"$work/err.log" &
game_pid=$!

wait_for() { # regex in out.log, timeout in tenths of a second
    for _ in $(seq "$2"); do
        grep -Eq "$1" "$work/out.log" && return 0
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/out.log" "$work/err.log" >&2
    luahost_die "no line matching '$1' from the demo"
}

wait_for '^orb 1 at ' 300
win=$(xdotool search --sync --onlyvisible --pid "$game_pid" | head -n1)
xdotool windowfocus --sync "$win"
read -r _ _ _ ox oy < <(grep -E '^orb 1 at ' "$work/out.log")
click() { # x y: press and release a few frames apart, so raylib sees both
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
}
# A click made while the first frame is still being drawn can be missed:
# click again until the demo reports the hit
for _ in $(seq 20); do
    click "$ox" "$oy"
    sleep 0.5
    grep -Eq '^hit orb 1 ' "$work/out.log" && break
done
wait_for '^hit orb 1 ' 100
xdotool keydown Left
sleep 0.4
xdotool keyup Left
sleep 3.5
# Fire once more and press F12 while the laser is still on screen
xdotool mousemove --window "$win" 520 260
sleep 0.1
xdotool mousedown 1
sleep 0.08
xdotool keydown F12
sleep 0.1
xdotool keyup F12 mouseup 1
for _ in $(seq 100); do
    shot=$(compgen -G 'screenshot*.png' | head -n1 || true)
    [ -n "$shot" ] && break
    sleep 0.1
done
[ -n "$shot" ] || luahost_die "raylib saved no screenshot"
sleep 0.5 # let raylib finish writing the file
mkdir -p "$root/docs"
cp "$shot" "$root/docs/screenshot.png"
xdotool key Escape
wait "$game_pid" || luahost_die "the demo exited with status $?"
game_pid=
printf '[screenshot] wrote %s\n' "$root/docs/screenshot.png" >&2
