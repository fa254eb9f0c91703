#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit and end-to-end). The
# end-to-end tests start X servers of their own (Xvfb); on a machine without a
# sound card each run plays into an ALSA device of its own that the harness
# reads at the real-time rate (tests/e2e/harness.py, PacedDevice).
#
#   LUAHOST_SANITIZE=1 ./test.sh   the same suite built with ASan and UBSan,
#                                  raylib and its readers included (clang)
set -euo pipefail
source "$(dirname "$0")/scripts/build.sh"

dir="$luahost_root/build"
# run.sh builds the same folder without the tests: ask for them every time
extra=(-DLUAHOST_TESTS=ON)
if [ -n "${LUAHOST_SANITIZE:-}" ] && [ "${LUAHOST_SANITIZE}" != 0 ]; then
    dir="$luahost_root/build-sanitize"
    # raylib and the readers it bundles are built with the sanitizers too
    # (with clang, so the host is as well): a read past a buffer inside them
    # is seen only in code built that way
    luahost_need_clang
    # shellcheck source=scripts/setup.sh
    source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"
    # shellcheck source=scripts/sanitized-raylib.sh
    source "$luahost_root/scripts/sanitized-raylib.sh" || luahost_die "sanitized raylib (see above)"
    extra+=("-DLUAHOST_SANITIZE=address,undefined,float-cast-overflow" -DCMAKE_BUILD_TYPE=Debug
        -DCMAKE_C_COMPILER="$luahost_cc" -DCMAKE_CXX_COMPILER="$luahost_cxx"
        -DCMAKE_PREFIX_PATH="$LUAHOST_ASAN_RAYLIB;$LUAHOST_DEPS_PREFIX"
        -Draylib_DIR="$LUAHOST_ASAN_RAYLIB/lib/cmake/raylib")
    # intercept_tls_get_addr=0: clang 14's runtime takes a thread-local block
    # that malloc happened to place 16 bytes past a page boundary for an old
    # glibc's block with a header, reads a start and a size from before it,
    # and LeakSanitizer's tracer then dies scanning that range at exit
    # ("Tracer caught signal 11", exit status 1) whenever the heap falls so
    # (LLVM fixed it in 17). No dynamic thread-local block holds the host's
    # memory, so nothing is lost to the leak check by it.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$luahost_root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$luahost_root/tests/ubsan.supp:${UBSAN_OPTIONS:-}"
fi
luahost_build "$dir" "${extra[@]}"
luahost_audio_env
printf '[test] running the suite in %s\n' "$dir" >&2
status=0
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 2400 || status=$?
printf '[test] %s in %dm%02ds (set-up, build and suite)\n' \
    "$([ "$status" = 0 ] && echo passed || echo FAILED)" $((SECONDS / 60)) $((SECONDS % 60)) >&2
exit "$status"
