#!/usr/bin/env bash
# libFuzzer targets, with ASan and UBSan:
#
#   scripts/fuzz.sh [seconds]
#       every script function of every API table (tests/fuzz/fuzz_api.cpp)
#       against the recording raylib double (default 60 s)
#   scripts/fuzz.sh tape [seconds]
#       any file as a recording, read as a replay reads it
#       (tests/fuzz/fuzz_tape.cpp; seeds in tests/fuzz/tape, kept faults in
#       tests/fuzz/regressions/tape, which the unit tests read back)
#   scripts/fuzz.sh debug [seconds]
#       the debugger's message reader and every request it answers
#       (tests/fuzz/fuzz_debug.cpp; default 60 s)
#   scripts/fuzz.sh media FAMILY [seconds]
#       media files through the host's load functions and the real raylib,
#       itself built with the sanitizers (tests/fuzz/fuzz_media.cpp); FAMILY is
#       images, fonts, models, audio or all (each family that long; default
#       60 s), or icon: image files as an exported game's window icon
#       (LUAHOST_WINDOW_ICON), seeded with the images' seeds and
#       regressions and its own (tests/fuzz/regressions/icon). Runs
#       under Xvfb when there is no display, with ALSA's null
#       device when there is no sound card. With LUAHOST_FUZZ_KEEP_GOING=1
#       libFuzzer runs in a child process and goes on after a fault, keeping
#       every failing input in build-fuzz/artifacts/ (the run still fails).
#       With LUAHOST_FUZZ_RUNS=N each family runs N inputs from a fixed
#       seed instead of for a time: the same inputs, the same verdict, on
#       any machine (CI).
#
# Builds into build-fuzz with clang and prints executions and coverage. Seeds
# come from tests/fuzz/corpus (API) and tests/fuzz/media/FAMILY (media); the
# inputs found along the way go to build-fuzz/corpus[-media-FAMILY] and a
# failing input to build-fuzz/artifacts/. Exits non-zero when a target
# reports a fault. Installs clang, libFuzzer's runtime and llvm-symbolizer
# when they are missing and this runs as root, else prints the apt-get line.
set -euo pipefail
source "$(dirname "$0")/build.sh"

usage="usage: scripts/fuzz.sh [seconds] | scripts/fuzz.sh tape|debug [seconds] | scripts/fuzz.sh media images|fonts|models|audio|icon|all [seconds]"
mode=api
families=()
if [ "${1:-}" = tape ] || [ "${1:-}" = debug ]; then
    mode=$1
    shift
elif [ "${1:-}" = media ]; then
    mode=media
    case ${2:-} in
    images | fonts | models | audio | icon) families=("$2") ;;
    all) families=(images fonts models audio) ;;
    *) luahost_die "$usage" ;;
    esac
    shift 2
fi
seconds=${1:-60}
case $seconds in
'' | *[!0-9]*) luahost_die "$usage" ;;
esac

luahost_need_clang
cc=$luahost_cc
cxx=$luahost_cxx

# raylib's headers and Lua, as for every other build
# shellcheck source=scripts/setup.sh
source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"

# raylib and its readers built with the sanitizers, for the media target
# shellcheck source=scripts/sanitized-raylib.sh
source "$luahost_root/scripts/sanitized-raylib.sh" || luahost_die "sanitized raylib (see above)"

dir="$luahost_root/build-fuzz"
mkdir -p "$dir/corpus" "$dir/artifacts"
args=(-S "$luahost_root" -B "$dir" -DCMAKE_PREFIX_PATH="$LUAHOST_ASAN_RAYLIB;${LUAHOST_DEPS_PREFIX:-}"
    -Draylib_DIR="$LUAHOST_ASAN_RAYLIB/lib/cmake/raylib"
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DLUAHOST_SANITIZE=address,undefined,float-cast-overflow,fuzzer-no-link"
    -DLUAHOST_TESTS=ON -DLUAHOST_FUZZ=ON)
if [ -n "${CI:-}" ]; then args+=(-DLUAHOST_WERROR=ON); fi
t0=$SECONDS
cmake "${args[@]}" >"$dir/.configure.log" 2>&1 ||
    { tail -n 30 "$dir/.configure.log" >&2; luahost_die "cmake configure of $dir"; }
target=fuzz_$mode
cmake --build "$dir" --target "$target" -j"$(nproc)" >"$dir/.build.log" 2>&1 ||
    { grep -E -B2 -A6 'error|Error' "$dir/.build.log" | head -n 60 >&2; luahost_die "compiling $target (full log: $dir/.build.log)"; }
luahost_log "built $dir/tests/fuzz/$target in $((SECONDS - t0)) s"

# libFuzzer's last status line ("#N DONE cov: C ft: F corp: ...") and its
# stats, as one summary line
summary() {
    local log=$1 what=$2 done_line runs rate cov ft corp
    done_line=$(grep -E '^#[0-9]+\s+DONE' "$log" | tail -n 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
    corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
    printf '%s\n' "$done_line"
    grep '^stat::' "$log"
    printf '[fuzz] %s: %s executions (%s exec/s), coverage: cov %s ft %s, corpus %s inputs, no fault\n' \
        "$what" "$runs" "$rate" "$cov" "$ft" "$corp"
}

# fuzz NAME LOG WHAT TARGET ARGS...: runs one fuzz target into LOG; a fault
# ends the script with the log's last lines, else its summary line as WHAT
fuzz() {
    local name=$1 log=$2 what=$3 status=0
    shift 3
    "$@" >"$log" 2>&1 || status=$?
    if ((status != 0)); then
        grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)' "$log" | tail -n 60 >&2
        luahost_die "$name reported a fault (exit status $status); the input is in $dir/artifacts/"
    fi
    summary "$log" "$what"
}

if [ "$mode" = media ]; then
    luahost_loader_env
    for family in "${families[@]}"; do
        log="$dir/fuzz-media-$family.log"
        mkdir -p "$dir/corpus-media-$family" "$luahost_root/tests/fuzz/regressions/$family"
        luahost_log "fuzzing $family for $seconds s (log: $log)"
        keep_going=()
        if [ -n "${LUAHOST_FUZZ_RUNS:-}" ]; then
            keep_going=(-runs="$LUAHOST_FUZZ_RUNS" -seed=1)
        fi
        if [ "${LUAHOST_FUZZ_KEEP_GOING:-0}" = 1 ]; then
            keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
        fi
        # The icon is an image file: the images' inputs seed it, with its own
        # regressions (files the checks admit, which the icon path failed on)
        seeds=("$luahost_root/tests/fuzz/media/$family" "$luahost_root/tests/fuzz/regressions/$family")
        if [ "$family" = icon ]; then
            seeds=("$luahost_root/tests/fuzz/media/images" "$luahost_root/tests/fuzz/regressions/images"
                "$luahost_root/tests/fuzz/regressions/icon")
        fi
        LUAHOST_FUZZ_MEDIA=$family fuzz "fuzz_media ($family)" "$log" "$family" \
            "$dir/tests/fuzz/fuzz_media" -max_total_time="$seconds" \
            -print_final_stats=1 -timeout=60 -rss_limit_mb=4096 -max_len=65536 \
            ${keep_going[@]+"${keep_going[@]}"} \
            -artifact_prefix="$dir/artifacts/$family-" "$dir/corpus-media-$family" \
            "${seeds[@]}"
    done
    exit 0
fi

# intercept_tls_get_addr=0: the leak check's tracer of clang 14 may die
# otherwise (see test.sh)
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
if [ "$mode" = tape ]; then
    log="$dir/fuzz-tape.log"
    mkdir -p "$dir/corpus-tape" "$luahost_root/tests/fuzz/regressions/tape"
    luahost_log "fuzzing the recording reader for $seconds s (log: $log)"
    runs=()
    if [ -n "${LUAHOST_FUZZ_RUNS:-}" ]; then
        runs=(-runs="$LUAHOST_FUZZ_RUNS" -seed=1)
    fi
    fuzz fuzz_tape "$log" fuzz_tape \
        "$dir/tests/fuzz/fuzz_tape" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
        -max_len=16384 ${runs[@]+"${runs[@]}"} -artifact_prefix="$dir/artifacts/tape-" \
        "$dir/corpus-tape" "$luahost_root/tests/fuzz/tape" \
        "$luahost_root/tests/fuzz/regressions/tape"
    exit 0
fi

if [ "$mode" = debug ]; then
    log="$dir/fuzz-debug.log"
    mkdir -p "$dir/corpus-debug"
    luahost_log "fuzzing the debugger's messages for $seconds s (log: $log)"
    fuzz fuzz_debug "$log" fuzz_debug \
        "$dir/tests/fuzz/fuzz_debug" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
        -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/debug-" "$dir/corpus-debug" \
        "$luahost_root/tests/fuzz/debug"
    exit 0
fi

log="$dir/fuzz.log"
luahost_log "fuzzing for $seconds s (log: $log)"
fuzz fuzz_api "$log" fuzz_api \
    "$dir/tests/fuzz/fuzz_api" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$luahost_root/tests/fuzz/corpus"
