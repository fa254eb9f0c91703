#!/usr/bin/env bash
# Makes docs/dev-mode.png: the demo in development mode (LUAHOST_DEV=1) with a
# deliberate mistake added to a copy of its main.lua (a helper that reads a
# field under a wrong name, every frame), under a private Xvfb; waits for the
# error on standard error, lets the game run a moment and presses F12, on
# which raylib saves screenshotNNN.png in the game's folder.
#
#   tools/dev-screenshot.sh                   builds build/luahost if needed
#   LUAHOST_BIN=path tools/dev-screenshot.sh  uses that binary instead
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
cat >>"$work/game/main.lua" <<'LUA'

-- The deliberate mistake: the combo counter's field is named `combo`
local function draw_combo(state)
    draw.rawtext("combo x" .. state.combo_count, 640, 70, 20)
end
local draw_game = _Draw
function _Draw()
    draw_game()
    draw_combo({combo = 3})
end
LUA
cd "$work/game"
LUAHOST_DEV=1 "$bin" >"$work/out.log" 2>"$work/err.log" &
game_pid=$!

wait_for() { # regex, file, timeout in tenths of a second
    for _ in $(seq "$3"); do
        grep -Eq "$1" "$2" && return 0
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/out.log" "$work/err.log" >&2
    luahost_die "no line matching '$1' from the demo"
}

wait_for "^\[Lua Error\] main\.lua:[0-9]+: attempt to concatenate" "$work/err.log" 300
win=$(xdotool search --sync --onlyvisible --pid "$game_pid" | head -n1)
xdotool windowfocus --sync "$win"
sleep 2.5
xdotool keydown F12
sleep 0.2
xdotool keyup F12
wait_for 'Screenshot taken' "$work/out.log" 100
shot=$(compgen -G 'screenshot*.png' | head -n1)
sleep 0.5 # let raylib finish writing the file
mkdir -p "$root/docs"
cp "$shot" "$root/docs/dev-mode.png"
xdotool key Escape
wait "$game_pid" || luahost_die "the demo exited with status $?"
game_pid=
head -n 8 "$work/err.log" >&2
printf '[dev-screenshot] wrote %s\n' "$root/docs/dev-mode.png" >&2
