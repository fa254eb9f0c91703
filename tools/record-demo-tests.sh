#!/usr/bin/env bash
# Records the demo's two game tests again (demo/tests/score.rec and
# demo/tests/game-over.rec) by playing it under an X server of its own with
# xdotool, then accepts what they give. For when a change of the demo makes
# the old recordings play differently (a new layout, other positions): a
# change that keeps the play needs only `scripts/game-test.sh --accept demo`.
#
#   tools/record-demo-tests.sh              (LUAHOST_BIN: another binary)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${LUAHOST_BIN:-$root/build/luahost}
[ -x "$bin" ] || { echo "no host binary at $bin (./run.sh builds it)" >&2; exit 1; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

tmp=$(mktemp -d)
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
read -r -t 10 number <"$tmp/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number XDG_DATA_HOME=$tmp/data ALSA_CONFIG_PATH=$tmp/no-sound.conf
: >"$ALSA_CONFIG_PATH"

# The demo is played in a copy (F12 leaves raylib's screenshots in the
# game's folder); the copy has the demo's fingerprint, the files being the same
mkdir -p "$tmp/demo" "$root/demo/tests"
# The old tests' files go: their screenshots are named after their frames
rm -f "$root"/demo/tests/score[.-]* "$root"/demo/tests/game-over[.-]*
(cd "$root/demo" && tar --exclude=./tests -cf - .) | (cd "$tmp/demo" && tar -xf -)

# Starts the demo recording into demo/tests/$1.rec; sets $game and $window
start() {
    (cd "$tmp/demo" && exec env LUAHOST_RECORD="$root/demo/tests/$1.rec" "$bin") >"$tmp/$1.out" 2>&1 &
    game=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window" >&2; cat "$tmp/$1.out" >&2; exit 1; }
    xdotool windowfocus --sync "$window"
    sleep 1
}
# Holds a key for a few frames
hold() {
    xdotool keydown "$1"
    sleep "${2:-0.15}"
    xdotool keyup "$1"
}
click() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
}
wait_for() {
    for _ in $(seq 600); do
        grep -q "$1" "$tmp/$2.out" && return 0
        sleep 0.1
    done
    echo "no line '$1' in the $2 run" >&2
    exit 1
}
finish() {
    hold Escape
    wait "$game"
}

# A short play that scores: the first orb shot, the star caught
start score
click 400 220
wait_for "hit orb 1" score
sleep 0.3
hold F12
xdotool keydown Right
wait_for "caught star 1" score
xdotool keyup Right
sleep 0.5
hold F12
finish

# A game over: the first orb shot, then every orb left to fall
start game-over
click 400 220
wait_for "hit orb 1" game-over
wait_for "game over" game-over
sleep 1
hold F12
finish

"$root/scripts/game-test.sh" --accept "$root/demo"
