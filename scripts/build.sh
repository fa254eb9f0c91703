# Sourced by run.sh, test.sh and the other entry scripts: set-up, then an
# incremental CMake build into a build folder.
#
#   luahost_build <build-dir> [extra cmake -D options...]
#   luahost_audio_env     points ALSA at a null device when there is no sound card
#   luahost_need_clang    installs clang and its sanitizer and libFuzzer
#                         runtimes when missing; sets luahost_cc, luahost_cxx

luahost_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

luahost_step() { printf '[build] %s\n' "$*" >&2; }
luahost_die() { printf '[build] FAILED: %s\n' "$*" >&2; exit 1; }

luahost_build() {
    local dir=$1
    shift
    # shellcheck source=setup.sh
    source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"
    local t0=$SECONDS
    local args=(-S "$luahost_root" -B "$dir" -DCMAKE_PREFIX_PATH="${LUAHOST_DEPS_PREFIX:-}" "$@")
    if [ -n "${CI:-}" ]; then args+=(-DLUAHOST_WERROR=ON); fi
    local log="$dir/.configure.log"
    mkdir -p "$dir"
    if ! cmake "${args[@]}" >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        luahost_die "cmake configure of $dir"
    fi
    luahost_step "configured $dir ($(grep -o 'raylib [0-9.]*' "$log" | head -n1))"
    log="$dir/.build.log"
    if ! cmake --build "$dir" -j"$(nproc)" >"$log" 2>&1; then
        grep -E -B2 -A6 'error|Error' "$log" | head -n 60 >&2
        luahost_die "compiling in $dir (full log: $log)"
    fi
    luahost_step "built $dir in $((SECONDS - t0)) s"
}

luahost_audio_env() {
    if [ -z "${ALSA_CONFIG_PATH:-}" ] && ! grep -qs '^ *[0-9]' /proc/asound/cards; then
        export ALSA_CONFIG_PATH="${XDG_CACHE_HOME:-$HOME/.cache}/luahost/alsa-null.conf"
        luahost_step "no sound card: raylib gets ALSA's null device ($ALSA_CONFIG_PATH)"
    fi
}

luahost_need_clang() {
    # clang 14, its sanitizer and libFuzzer runtimes, llvm-symbolizer
    local packages=(clang libclang-rt-14-dev llvm) missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$p")
    done
    if ((${#missing[@]})); then
        if [ "$(id -u)" != 0 ]; then
            luahost_die "missing Debian packages; install them with:
    sudo apt-get install -y --no-install-recommends ${missing[*]}"
        fi
        luahost_step "installing ${missing[*]}"
        local apt_opts=(-y --no-install-recommends -o DPkg::Lock::Timeout=600)
        DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "${missing[@]}" >/dev/null 2>&1 ||
            { apt-get update >/dev/null &&
                DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "${missing[@]}" >/dev/null; } ||
            luahost_die "could not install ${missing[*]}"
    fi
    luahost_cc=$(command -v clang-14 || command -v clang) || luahost_die "clang is not installed"
    luahost_cxx=$(command -v clang++-14 || command -v clang++) || luahost_die "clang++ is not installed"
}
