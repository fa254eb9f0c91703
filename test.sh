#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit and end-to-end). The
# end-to-end tests start X servers of their own (Xvfb); on a machine without a
# sound card each run plays into an ALSA device of its own that the harness
# reads at the real-time rate (tests/e2e/harness.py, PacedDevice).
#
#   LUAHOST_SANITIZE=1 ./test.sh   the same suite built with ASan and UBSan
set -euo pipefail
source "$(dirname "$0")/scripts/build.sh"

dir="$luahost_root/build"
# run.sh builds the same folder without the tests: ask for them every time
extra=(-DLUAHOST_TESTS=ON)
if [ -n "${LUAHOST_SANITIZE:-}" ] && [ "${LUAHOST_SANITIZE}" != 0 ]; then
    dir="$luahost_root/build-sanitize"
    extra+=(-DLUAHOST_SANITIZE=address,undefined,float-cast-overflow -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$luahost_root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi
luahost_build "$dir" "${extra[@]}"
luahost_audio_env
printf '[test] running the suite in %s\n' "$dir" >&2
exec ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 900
