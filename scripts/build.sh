# shellcheck shell=bash
# Sourced by run.sh, test.sh and the other entry scripts: set-up, then an
# incremental CMake build into a build folder (with scripts/lib.sh's helpers).
#
#   luahost_build <build-dir> [extra cmake -D options...]
#   luahost_audio_env     points ALSA at a null device when there is no sound card
#   luahost_need_clang    installs clang and its sanitizer and libFuzzer
#                         runtimes when missing; sets luahost_cc, luahost_cxx

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
luahost_tag=build

luahost_build() {
    local dir=$1
    shift
    # shellcheck source=setup.sh
    source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"
    local t0=$SECONDS
    local args=(-S "$luahost_root" -B "$dir" -DCMAKE_PREFIX_PATH="${LUAHOST_DEPS_PREFIX:-}")
    # A build folder remembers where it found raylib and GLFW: named each
    # time, a new prefix (a new recipe of setup.sh) replaces the old one
    if [ -n "${LUAHOST_DEPS_PREFIX:-}" ]; then
        args+=(-Draylib_DIR="$LUAHOST_DEPS_PREFIX/lib/cmake/raylib" -Dglfw3_DIR="$LUAHOST_DEPS_PREFIX/lib/cmake/glfw3")
    fi
    args+=("$@")
    if [ -n "${CI:-}" ]; then args+=(-DLUAHOST_WERROR=ON); fi
    local log="$dir/.configure.log"
    mkdir -p "$dir"
    if ! cmake "${args[@]}" >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        luahost_die "cmake configure of $dir"
    fi
    luahost_log "configured $dir ($(grep -o 'raylib [0-9.]*' "$log" | head -n1))"
    log="$dir/.build.log"
    : >"$log"
    local -a piped=()
    { cmake --build "$dir" -j"$(nproc)" 2>&1 | luahost_progress "compiling $dir" "$log"; piped=("${PIPESTATUS[@]}"); } || true
    if ((${piped[0]:-1} != 0)); then
        grep -E -B2 -A6 'error|Error' "$log" | head -n 60 >&2
        luahost_die "compiling in $dir (full log: $log)"
    fi
    luahost_log "built $dir in $((SECONDS - t0)) s"
}

luahost_audio_env() {
    if [ -z "${ALSA_CONFIG_PATH:-}" ] && ! grep -qs '^ *[0-9]' /proc/asound/cards; then
        export ALSA_CONFIG_PATH="${XDG_CACHE_HOME:-$HOME/.cache}/luahost/alsa-null.conf"
        luahost_log "no sound card: raylib gets ALSA's null device ($ALSA_CONFIG_PATH)"
    fi
}

# For a program that runs raylib's readers built with the sanitizers on
# media files (the loader fuzzer, the corpus): ALSA's null device, an X
# server of its own when there is no display, no leak search (Mesa keeps
# allocations of its own to the end), and an allocation larger than any
# machine has failing as it does without the sanitizer (the readers then
# give up) instead of being reported
luahost_loader_env() {
    luahost_audio_env
    if [ -z "${DISPLAY:-}" ]; then
        local display=:$((200 + RANDOM % 300))
        Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
        luahost_xvfb_pid=$!
        trap 'kill "$luahost_xvfb_pid" 2>/dev/null || true' EXIT
        export DISPLAY=$display
        for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$luahost_root/tests/ubsan.supp:${UBSAN_OPTIONS:-}"
}

luahost_need_clang() {
    # clang 14, its sanitizer and libFuzzer runtimes, llvm-symbolizer
    luahost_apt_install clang libclang-rt-14-dev llvm
    # shellcheck disable=SC2034  # for the scripts that source this one
    luahost_cc=$(command -v clang-14 || command -v clang) || luahost_die "clang is not installed"
    # shellcheck disable=SC2034
    luahost_cxx=$(command -v clang++-14 || command -v clang++) || luahost_die "clang++ is not installed"
}
