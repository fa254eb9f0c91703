#!/usr/bin/env bash
# Fuzzes every script function of every API table (tests/fuzz/fuzz_api.cpp)
# with libFuzzer, ASan and UBSan, against the recording raylib double.
#
#   scripts/fuzz.sh [seconds]   build into build-fuzz with clang, fuzz that long
#                         (default 60), print executions and coverage
#
# Seeds come from tests/fuzz/corpus; the inputs found along the way go to
# build-fuzz/corpus and a failing input to build-fuzz/artifacts/. Exits
# non-zero when the target reports a fault. Installs clang, libFuzzer's
# runtime and llvm-symbolizer when they are missing and this runs as root,
# else prints the apt-get line.
set -euo pipefail
source "$(dirname "$0")/build.sh"

seconds=${1:-60}
case $seconds in
'' | *[!0-9]*) luahost_die "usage: scripts/fuzz.sh [seconds]" ;;
esac

# clang 14, its sanitizer and libFuzzer runtimes, llvm-symbolizer
fuzz_packages=(clang libclang-rt-14-dev llvm)
missing=()
for p in "${fuzz_packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
        missing+=("$p")
done
if ((${#missing[@]})); then
    if [ "$(id -u)" != 0 ]; then
        luahost_die "missing Debian packages; install them with:
    sudo apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    luahost_step "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_opts=(-y --no-install-recommends -o DPkg::Lock::Timeout=600)
    apt-get install "${apt_opts[@]}" "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null && apt-get install "${apt_opts[@]}" "${missing[@]}" >/dev/null; } ||
        luahost_die "could not install ${missing[*]}"
fi
cc=$(command -v clang-14 || command -v clang) || luahost_die "clang is not installed"
cxx=$(command -v clang++-14 || command -v clang++) || luahost_die "clang++ is not installed"

# raylib's headers and Lua, as for every other build
# shellcheck source=scripts/setup.sh
source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"

dir="$luahost_root/build-fuzz"
mkdir -p "$dir/corpus" "$dir/artifacts"
args=(-S "$luahost_root" -B "$dir" -DCMAKE_PREFIX_PATH="${LUAHOST_DEPS_PREFIX:-}"
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DLUAHOST_SANITIZE=address,undefined,float-cast-overflow,fuzzer-no-link
    -DLUAHOST_TESTS=ON -DLUAHOST_FUZZ=ON)
if [ -n "${CI:-}" ]; then args+=(-DLUAHOST_WERROR=ON); fi
t0=$SECONDS
cmake "${args[@]}" >"$dir/.configure.log" 2>&1 ||
    { tail -n 30 "$dir/.configure.log" >&2; luahost_die "cmake configure of $dir"; }
cmake --build "$dir" --target fuzz_api -j"$(nproc)" >"$dir/.build.log" 2>&1 ||
    { grep -E -B2 -A6 'error|Error' "$dir/.build.log" | head -n 60 >&2; luahost_die "compiling fuzz_api (full log: $dir/.build.log)"; }
luahost_step "built $dir/tests/fuzz/fuzz_api in $((SECONDS - t0)) s"

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
log="$dir/fuzz.log"
luahost_step "fuzzing for $seconds s (log: $log)"
status=0
"$dir/tests/fuzz/fuzz_api" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$luahost_root/tests/fuzz/corpus" \
    >"$log" 2>&1 || status=$?

if ((status != 0)); then
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)' "$log" | tail -n 60 >&2
    luahost_die "fuzz_api reported a fault (exit status $status); the input is in $dir/artifacts/"
fi
# libFuzzer's last status line ("#N DONE cov: C ft: F corp: ...") and its stats
done_line=$(grep -E '^#[0-9]+\s+DONE' "$log" | tail -n 1)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
printf '%s\n' "$done_line"
grep '^stat::' "$log"
printf '[fuzz] %s executions in %s s (%s exec/s), coverage: cov %s ft %s, corpus %s inputs, no fault\n' \
    "$runs" "$seconds" "$rate" "$cov" "$ft" "$corp"
