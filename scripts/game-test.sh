#!/usr/bin/env bash
# Game tests: the recordings in a game's tests/ folder replayed in a hidden
# window (an X server of their own) and compared with the screenshots and
# the output stored beside them (docs/testing.md). One line per test and a
# summary; exit status 1 when one differs.
#
#   scripts/game-test.sh GAME [NAME...]            replay and compare
#   scripts/game-test.sh --record GAME NAME        play in a window, recorded as
#                                                  GAME/tests/NAME.rec, then accepted
#   scripts/game-test.sh --accept GAME [NAME...]   store what the recordings give now
#   LUAHOST_BIN=path/to/luahost scripts/game-test.sh ...   another binary
set -euo pipefail
source "$(dirname "$0")/build.sh"

bin=${LUAHOST_BIN:-$luahost_root/build/luahost}
if [ -z "${LUAHOST_BIN:-}" ]; then
    # The same build as run.sh's
    luahost_build "$luahost_root/build" -DLUAHOST_TESTS=OFF
fi
[ -x "$bin" ] || luahost_die "no host binary at $bin"
if [ "${1:-}" = --record ]; then
    luahost_audio_env
fi
exec python3 "$luahost_root/tools/game_test.py" "$bin" "$@"
