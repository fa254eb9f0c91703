#!/usr/bin/env bash
# Memcheck run of the real host: a script that loads one resource of every
# kind, fails a load, raises an error, draws and queries for 100 frames; then
# Escape. Prints valgrind's summary and fails when there is an invalid read or
# write, or a leak that tests/valgrind.supp does not explain (that file lists
# only leaks of Mesa, GLX and raylib, each with the reason it is not ours).
# Slow: a few minutes on two cores (Mesa's llvmpipe under valgrind).
#
#   tools/valgrind.sh                        build/luahost (built if missing)
#   LUAHOST_BIN=path/to/luahost tools/valgrind.sh
#   VALGRIND_FRAMES=300 tools/valgrind.sh    more frames
#   VALGRIND_LOG=file tools/valgrind.sh     keep valgrind's whole log
#   VALGRIND_OPTIONS=--gen-suppressions=all  more valgrind options
set -euo pipefail
source "$(dirname "$0")/../scripts/build.sh"

command -v valgrind >/dev/null || luahost_die "valgrind is not installed (apt-get install valgrind)"
bin=${LUAHOST_BIN:-$luahost_root/build/luahost}
if [ -z "${LUAHOST_BIN:-}" ] && [ ! -x "$bin" ]; then
    luahost_build "$luahost_root/build"
fi
[ -x "$bin" ] || luahost_die "no host binary at $bin"
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
frames=${VALGRIND_FRAMES:-100}
luahost_audio_env

work=$(mktemp -d "${TMPDIR:-/tmp}/luahost-valgrind-XXXXXX")
xvfb_pid=
host_pid=
cleanup() {
    if [ -n "${VALGRIND_LOG:-}" ] && [ -f "$work/valgrind.log" ]; then
        cp "$work/valgrind.log" "$VALGRIND_LOG"
    fi
    if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Media made by the end-to-end harness's makers
python3 - "$work" "$luahost_root/tests/e2e" <<'EOF'
import os, sys
sys.path.insert(0, sys.argv[2])
import harness
out = sys.argv[1]
for name, data in (("sprite.png", harness.png(16, 16, (200, 40, 40, 255))),
                   ("cube.obj", harness.OBJ_CUBE), ("beep.wav", harness.wav(0.2))):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
EOF
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/font.ttf"
cat >"$work/main.lua" <<EOF
frame = 0
function _Init()
  load.texture('sprite', 'sprite.png')
  load.image('picture', 'sprite.png')
  load.model('cube', 'cube.obj')
  load.font('font', 'font.ttf', 16)
  load.wave('beep', 'beep.wav')
  load.sound('beep', 'beep.wav')
  load.music('tune', 'beep.wav')
  load.texture('gone', 'missing.png')
end
function _Update(dt)
  frame = frame + 1
  local _ = key.down(key.A), key.pressed(key.SPACE), mouse.down(mouse.BUTTON_LEFT), mouse.pos()
  pcall(draw.pixel, 'not a number', 0)
  if frame == 10 then error('an error the host reports') end
  if frame == 20 then set.title('valgrind') end
  if frame == $frames then print('VALGRIND FRAMES DONE') end
end
function _Draw()
  draw.color(255, 255, 255, 255)
  draw.texture('sprite', 100, 100, frame, 2)
  draw.rect(10, 10, 50, 50, 0, 0, frame)
  draw.circle(200, 200, 20)
  draw.rawtext('valgrind', 10, 500, 20)
  draw.cube(0, 0, 0, 1, 1, 1)
  draw.model('cube', 0, 0, 0)
  if frame == 5 then draw.texture('nothing', 0, 0) end
end
function _Shutdown() print('shutdown') end
EOF

if [ -z "${DISPLAY:-}" ]; then
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 30 number <&"$fd" || luahost_die "Xvfb did not start"
    export DISPLAY=:$number
fi

luahost_log "valgrind memcheck of $bin for $frames frames (slow: minutes)"
t0=$SECONDS
(
    cd "$work"
    # --keep-debuginfo: Mesa's driver is unloaded before the leak check; its
    # frames keep their names, so the suppressions can match them.
    # VALGRIND_OPTIONS is split into its words.
    # shellcheck disable=SC2086
    exec valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --keep-debuginfo=yes --num-callers=40 \
        --suppressions="$luahost_root/tests/valgrind.supp" --log-file="$work/valgrind.log" -s \
        ${VALGRIND_OPTIONS:-} \
        "$bin" >"$work/out.log" 2>"$work/err.log"
) &
host_pid=$!

deadline=$((SECONDS + ${VALGRIND_TIMEOUT:-1200}))
until grep -q '^VALGRIND FRAMES DONE$' "$work/out.log" 2>/dev/null; do
    kill -0 "$host_pid" 2>/dev/null || break
    [ $SECONDS -lt $deadline ] || luahost_die "no 'VALGRIND FRAMES DONE' in time"
    sleep 1
done
# Escape, held for a while: a frame under valgrind takes long
while kill -0 "$host_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --pid "$host_pid" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        xdotool keydown Escape 2>/dev/null || true
        sleep 2
        xdotool keyup Escape 2>/dev/null || true
    fi
    sleep 1
done
status=0
wait "$host_pid" || status=$?
host_pid=

log=$work/valgrind.log
printf '\n[valgrind] %s frames in %d s, exit status %s\n' "$frames" $((SECONDS - t0)) "$status"
grep -E '^==[0-9]+== +(ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed):' "$log" |
    sed 's/^==[0-9]*== */  /' | sort -u
invalid=$(grep -cE 'Invalid (read|write|free)|uninitialised|Mismatched free|overlap' "$log" || true)
printf '  invalid accesses or uses of uninitialised values: %s\n' "$invalid"
grep -E 'used_suppression:' "$log" |
    sed -E 's/^--[0-9]+-- +used_suppression: +([0-9]+) ([^ ]+) [^ ]+ suppressed: (.*)$/  suppressed as \2: \3 (\1 records)/' || true
failed=0
grep -q 'ERROR SUMMARY: 0 errors' "$log" || failed=1
grep -q '^shutdown$' "$work/out.log" || { echo "  no 'shutdown' from the script"; failed=1; }
grep -q 'CACHE: Temizleme tamamlandi.' "$work/out.log" || { echo "  no teardown lines"; failed=1; }
[ "$status" = 0 ] || failed=1
if [ $failed != 0 ]; then
    echo "[valgrind] FAILED; the records:"
    sed -n '/^==[0-9]*== .*\(Invalid \|lost in loss record\|uninitialised\)/,/^==[0-9]*== $/p' "$log" |
        sed 's/^==[0-9]*== //' | head -n 200
    exit 1
fi
echo "[valgrind] clean: no invalid access, nothing lost outside the suppressions"
