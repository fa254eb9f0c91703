# shellcheck shell=bash
# shellcheck disable=SC2034  # the globals are for the scripts that source it
# The helpers every script shares; sourced, never run. A script sets
# luahost_tag (the word in brackets its lines start with) after sourcing.
#
#   luahost_log MESSAGE...          a line on standard error
#   luahost_die MESSAGE...          "FAILED: MESSAGE" and exit 1
#   luahost_run_logged LOG WHAT CMD...
#                                   CMD's output appended to LOG; on failure
#                                   WHAT, the log's tail, and exit 1
#   luahost_run_progress LOG WHAT CMD...
#                                   the same for a build, with a line at
#                                   each fifth of the way (its own count)
#   luahost_apt_install PKG...      installs the Debian packages that are
#                                   missing (as root), or prints the
#                                   apt-get line and exits 1; sets
#                                   luahost_apt_new to the number installed
#   luahost_cached CURRENT LOCK REBUILD BUILDER NEEDED...
#                                   a dependency prefix built once: see below
#   luahost_copy_licence SRC DST CANDIDATE...
#                                   the first CANDIDATE file of SRC to DST
#   luahost_build_lua CC AR SRC BUILD PREFIX VERSION LOG [CFLAG...]
#                                   Lua as a static library: see below
#   luahost_kb FILE                 a file's size in KB, rounded
#   luahost_debian_mirror           the Debian mirror: LUAHOST_DEBIAN_MIRROR,
#                                   else the first http(s), non-security URI
#                                   of the machine's own apt sources
#   luahost_fetch_sources WORK LOG PACKAGE/SUITE...
#                                   source packages of any suite, fetched
#                                   with a private apt configuration (the
#                                   system's apt sources are not touched)
#                                   into WORK/dl and unpacked into
#                                   WORK/src/PACKAGE; prints "PACKAGE DSC"
#                                   lines; on failure the log's tail, status 1
#   luahost_fetch_debs WORK LOG SUITE PACKAGE...
#                                   binary packages of SUITE (amd64 or all),
#                                   fetched the same way into WORK/debs;
#                                   prints each .deb's path; on failure the
#                                   log's tail, status 1
#   luahost_raylib_sleeping_wait SRC
#                                   raylib's source set up to wait out a
#                                   frame asleep, not spinning: see below
#   luahost_raylib_source           raylib's whole source, fetched once into
#                                   the cache for the exports' raylib builds:
#                                   sets luahost_raylib_src
#   luahost_raylib_lean ROOT FORMATS WHAT CMAKE_ARG...
#                                   raylib with the media formats FORMATS
#                                   only, built once per set under ROOT: see
#                                   below; sets luahost_raylib_dir
#   luahost_raylib_lean_in BUILD    that raylib copied into a build folder
#   luahost_lean_host_args FORMATS  the host's CMake options of an exported
#                                   game's program: sets luahost_lean_args
#   dsc_version DSC / dsc_full DSC  the upstream / Debian version of a
#                                   fetched source package

[[ -n ${luahost_lib_loaded:-} ]] && return 0
luahost_lib_loaded=1

luahost_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
luahost_cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/luahost"
luahost_jobs=$(nproc 2>/dev/null || echo 2)
luahost_tag=${luahost_tag:-luahost}

luahost_log() { printf '[%s] %s\n' "$luahost_tag" "$*" >&2; }
luahost_die() {
    printf '[%s] FAILED: %s\n' "$luahost_tag" "$*" >&2
    exit 1
}

luahost_run_logged() {
    local logf=$1 what=$2
    shift 2
    if ! "$@" >>"$logf" 2>&1; then
        printf '[%s] FAILED: step %s; last lines of %s:\n' "$luahost_tag" "$what" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
}

# luahost_progress WHAT LOG: a build's output (standard input) appended to
# LOG, and a line on standard error as it starts and at each further fifth
# of the way, from the build's own count: ninja's "[k/n]", or the "[ p%]"
# of CMake's makefiles
luahost_progress() {
    local what=$1 logf=$2 line pct count fifth=-1
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$logf"
        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
            pct=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
            count=" (${BASH_REMATCH[1]} of ${BASH_REMATCH[2]})"
        elif [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
            pct=${BASH_REMATCH[1]} count=""
        else
            continue
        fi
        if ((pct / 20 > fifth)); then
            fifth=$((pct / 20))
            luahost_log "  $what: $pct%$count"
        fi
    done
}

# luahost_run_progress LOG WHAT CMD...: luahost_run_logged for a build,
# with its progress (luahost_progress)
luahost_run_progress() {
    local logf=$1 what=$2
    shift 2
    local -a piped=()
    { "$@" 2>&1 | luahost_progress "$what" "$logf"; piped=("${PIPESTATUS[@]}"); } || true
    if ((${piped[0]:-1} != 0)); then
        printf '[%s] FAILED: step %s; last lines of %s:\n' "$luahost_tag" "'$what'" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
}

luahost_kb() { echo $((($(stat -c %s "$1") + 512) / 1024)); }

luahost_apt_install() {
    local -a missing=()
    local installed p
    luahost_apt_new=0
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
        awk '$2=="install" && $3=="ok" && $4=="installed" {print $1}' || true)
    for p in "$@"; do
        grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    if [[ $(id -u) != 0 ]]; then
        luahost_log "missing Debian packages: ${missing[*]}; not root, install them with:"
        printf '    sudo apt-get install -y --no-install-recommends %s\n' "${missing[*]}" >&2
        exit 1
    fi
    local t0=$SECONDS aptlog
    luahost_log "installing ${missing[*]} ..."
    aptlog=$(mktemp -t luahost-apt.XXXXXX)
    local -a install=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900
        install -y --no-install-recommends "${missing[@]}")
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        luahost_run_logged "$aptlog" "'apt-get update'" apt-get update
    fi
    if ! "${install[@]}" >>"$aptlog" 2>&1; then
        luahost_log "  install failed; apt-get update and a second try"
        luahost_run_logged "$aptlog" "'apt-get update'" apt-get update
        luahost_run_logged "$aptlog" "'apt-get install'" "${install[@]}"
    fi
    rm -f "$aptlog"
    luahost_apt_new=${#missing[@]}
    luahost_log "  installed in $((SECONDS - t0)) s"
}

# luahost_cached CURRENT LOCK REBUILD BUILDER NEEDED...
#
# A prefix of dependencies built once into the cache. CURRENT is a file that
# names the prefix of the last complete build; it is used when the prefix
# holds .luahost-stamp and every NEEDED file (paths inside it), unless
# REBUILD is 1. Otherwise LOCK is taken (a second caller waits for the
# first, then finds its build) and BUILDER runs: it builds into a prefix of
# its choosing, writes .luahost-stamp there (its first line says what was
# built) and sets luahost_prefix to it. Either way luahost_prefix names the
# prefix afterwards.
luahost_current() {
    local current=$1 rebuild=$2 pre need
    shift 2
    [[ $rebuild != 1 && -f $current ]] || return 1
    pre=$(<"$current")
    [[ -f $pre/.luahost-stamp ]] || return 1
    for need; do
        [[ -f $pre/$need ]] || return 1
    done
    printf '%s\n' "$pre"
}

luahost_cached() {
    local current=$1 lock=$2 rebuild=$3 builder=$4 fd need
    shift 4
    mkdir -p "$(dirname "$current")"
    if luahost_prefix=$(luahost_current "$current" "$rebuild" "$@"); then
        luahost_log "in place: $(head -n1 "$luahost_prefix/.luahost-stamp") ($luahost_prefix)"
        return 0
    fi
    exec {fd}>"$lock"
    if ! flock -n "$fd"; then
        luahost_log "another script is building into $(dirname "$current"); waiting for it"
        flock "$fd"
    fi
    if luahost_prefix=$(luahost_current "$current" 0 "$@") && [[ $rebuild != 1 ]]; then
        exec {fd}>&-
        luahost_log "in place: $(head -n1 "$luahost_prefix/.luahost-stamp") ($luahost_prefix)"
        return 0
    fi
    local t0=$SECONDS
    luahost_prefix=""
    "$builder"
    [[ -n $luahost_prefix && -f $luahost_prefix/.luahost-stamp ]] ||
        luahost_die "$builder left no prefix with a stamp"
    for need; do
        [[ -f $luahost_prefix/$need ]] || luahost_die "$builder made no $luahost_prefix/$need"
    done
    printf '%s\n' "$luahost_prefix" >"$current.tmp"
    mv -f "$current.tmp" "$current"
    exec {fd}>&-
    luahost_log "built in $((SECONDS - t0)) s: $luahost_prefix"
}

luahost_copy_licence() {
    local src=$1 dst=$2 c
    shift 2
    for c in "$@"; do
        if [[ -f $src/$c ]]; then
            cp "$src/$c" "$dst"
            return
        fi
    done
    luahost_die "step 'licences': none of $* in $src"
}

# luahost_build_lua CC AR SRC BUILD PREFIX VERSION LOG [CFLAG...]
#
# Lua as its own makefile builds the library (SRC/src/*.c minus the two
# programs, LUA_COMPAT_5_3), with the compiler CC and the archiver AR, into
# PREFIX: lib/liblua5.4.a, include/lua5.4/ and lib/pkgconfig/lua5.4.pc (the
# name the host's build looks up).
luahost_build_lua() {
    local cc=$1 ar=$2 src=$3 b=$4 prefix=$5 ver=$6 logf=$7 f
    shift 7
    mkdir -p "$b" "$prefix/include/lua5.4" "$prefix/lib/pkgconfig"
    # Debian's luaconf.h names the architecture's folder for modules
    [[ -f $src/src/lua5.4-deb-multiarch.h ]] ||
        echo '#define DEB_HOST_MULTIARCH "none"' >"$src/src/lua5.4-deb-multiarch.h"
    local -a files=()
    for f in "$src"/src/*.c; do
        case ${f##*/} in lua.c | luac.c) ;; *) files+=("$f") ;; esac
    done
    ((${#files[@]} > 20)) || luahost_die "step 'Lua sources': only ${#files[@]} .c files in $src/src"
    # shellcheck disable=SC2016
    if ! printf '%s\n' "${files[@]}" | xargs -P "$luahost_jobs" -I{} sh -c \
        'cc=$0 b=$1 f=$2; shift 2; exec "$cc" -std=gnu99 -O2 -DLUA_COMPAT_5_3 "$@" -c "$f" -o "$b/$(basename "$f" .c).o"' \
        "$cc" "$b" {} "$@" >>"$logf" 2>&1; then
        printf '[%s] FAILED: step %s; last lines of %s:\n' "$luahost_tag" "'Lua $ver compile'" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
    rm -f "$prefix/lib/liblua5.4.a"
    luahost_run_logged "$logf" "'Lua $ver archive'" "$ar" rcs "$prefix/lib/liblua5.4.a" "$b"/*.o
    for f in lua.h luaconf.h lualib.h lauxlib.h lua.hpp lua5.4-deb-multiarch.h; do
        [[ -f $src/src/$f ]] || luahost_die "step 'Lua headers': $src/src/$f is missing"
        cp "$src/src/$f" "$prefix/include/lua5.4/"
    done
    cat >"$prefix/lib/pkgconfig/lua5.4.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include/lua5.4
libdir=\${prefix}/lib

Name: Lua
Description: Lua $ver (static)
Version: $ver
Libs: -L\${libdir} -llua5.4
Cflags: -I\${includedir}
EOF
}

luahost_debian_mirror() {
    if [[ -n ${LUAHOST_DEBIAN_MIRROR:-} ]]; then
        printf '%s\n' "${LUAHOST_DEBIAN_MIRROR%/}"
        return 0
    fi
    local -a uris=()
    local f u
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        # shellcheck disable=SC2207
        uris+=($(sed -n 's/^URIs:[[:space:]]*//p' "$f"))
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        # shellcheck disable=SC2207
        uris+=($(sed -n -E 's/^[[:space:]]*deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\3/p' "$f"))
    done
    for u in "${uris[@]}"; do
        if [[ $u =~ ^https?:// && $u != *security* ]]; then
            printf '%s\n' "${u%/}"
            return 0
        fi
    done
    return 1
}

# luahost_private_apt WORK TYPE SUITE...: an apt configuration under WORK/apt
# with one "TYPE MIRROR SUITE main" line per suite (TYPE deb or deb-src); sets
# luahost_mirror and the array luahost_aptopts that points apt-get at it
luahost_private_apt() {
    local work=$1 type=$2 keyring=/usr/share/keyrings/debian-archive-keyring.gpg signed="" suite
    shift 2
    if ! luahost_mirror=$(luahost_debian_mirror); then
        printf 'no http(s) Debian mirror in /etc/apt/sources.list{,.d/*}; set LUAHOST_DEBIAN_MIRROR\n' >&2
        return 1
    fi
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    [[ -f $keyring ]] && signed="[signed-by=$keyring] "
    for suite in "$@"; do printf '%s\n' "$suite"; done | sort -u | while read -r suite; do
        echo "$type ${signed}$luahost_mirror $suite main"
    done >"$work/apt/sources.list"
    luahost_aptopts=(
        -o "Dir::Etc::SourceList=$work/apt/sources.list"
        -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$work/apt/lists"
        -o "Dir::Cache=$work/apt/cache"
        -o "APT::Sandbox::User=root"
        -o "Acquire::Languages=none"
    )
}

luahost_fetch_sources() {
    local work=$1 logf=$2
    shift 2
    local want
    local -a suites=()
    for want in "$@"; do suites+=("${want#*/}"); done
    luahost_private_apt "$work" deb-src "${suites[@]}" || return 1
    local mirror=$luahost_mirror
    local -a aptopts=("${luahost_aptopts[@]}")
    mkdir -p "$work/dl" "$work/src"
    printf '[fetch] source packages %s from %s\n' "$*" "$mirror" >&2
    if ! apt-get "${aptopts[@]}" --error-on=any update >>"$logf" 2>&1 ||
        ! (cd "$work/dl" && apt-get "${aptopts[@]}" source --download-only "$@") >>"$logf" 2>&1; then
        printf '[fetch] apt-get failed; last lines of %s:\n' "$logf" >&2
        tail -n 30 "$logf" | sed 's/^/    /' >&2
        return 1
    fi
    local pkg dsc
    for want in "$@"; do
        pkg=${want%%/*}
        dsc=$(compgen -G "$work/dl/${pkg}_*.dsc" | head -n1 || true)
        if [[ -z $dsc ]]; then
            printf '[fetch] no %s .dsc in %s (see %s)\n' "$pkg" "$work/dl" "$logf" >&2
            return 1
        fi
        rm -rf "$work/src/$pkg"
        if ! dpkg-source -x "$dsc" "$work/src/$pkg" >>"$logf" 2>&1; then
            printf '[fetch] dpkg-source -x %s failed (see %s)\n' "$dsc" "$logf" >&2
            return 1
        fi
        printf '%s %s\n' "$pkg" "$dsc"
    done
}

luahost_fetch_debs() {
    local work=$1 logf=$2 suite=$3
    shift 3
    luahost_private_apt "$work" deb "$suite" || return 1
    local -a aptopts=("${luahost_aptopts[@]}" -o "APT::Architectures::=amd64" -o "APT::Architecture=amd64")
    mkdir -p "$work/debs"
    printf '[fetch] binary packages %s from %s %s\n' "$*" "$luahost_mirror" "$suite" >&2
    if ! apt-get "${aptopts[@]}" --error-on=any update >>"$logf" 2>&1 ||
        ! (cd "$work/debs" && apt-get "${aptopts[@]}" download "$@") >>"$logf" 2>&1; then
        printf '[fetch] apt-get failed; last lines of %s:\n' "$logf" >&2
        tail -n 30 "$logf" | sed 's/^/    /' >&2
        return 1
    fi
    local pkg deb
    for pkg in "$@"; do
        deb=$(compgen -G "$work/debs/${pkg}_*.deb" | head -n1 || true)
        if [[ -z $deb ]]; then
            printf '[fetch] no %s .deb in %s (see %s)\n' "$pkg" "$work/debs" "$logf" >&2
            return 1
        fi
        printf '%s\n' "$deb"
    done
}

# luahost_raylib_sleeping_wait SRC: raylib's source in SRC set up so that a
# frame waits out the rest of its time asleep. raylib's default build sleeps
# 95% of the wait and spins on the clock for the rest (about 0.8 ms of CPU a
# frame at 60 frames a second); without that, its WaitTime sleeps the whole
# wait (nanosleep; on Windows Sleep, at the 1 ms timer resolution raylib
# asks for then). The host keeps its own wake-up close to the frame's time
# (src/pacing/sleep.cpp).
luahost_raylib_sleeping_wait() {
    local config=$1/src/config.h
    [[ -f $config ]] || luahost_die "step 'raylib frame wait': no $config"
    sed -i -E 's/^([[:space:]]*#define[[:space:]]+SUPPORT_PARTIALBUSY_WAIT_LOOP[[:space:]]+)1\b/\10/' "$config"
    if ! grep -Eq '^[[:space:]]*#define[[:space:]]+SUPPORT_PARTIALBUSY_WAIT_LOOP[[:space:]]+0\b' "$config" ||
        grep -Eq '^[[:space:]]*#define[[:space:]]+SUPPORT_(PARTIALBUSY_WAIT_LOOP|BUSY_WAIT_LOOP)[[:space:]]+1\b' "$config"; then
        luahost_die "step 'raylib frame wait': $config does not define SUPPORT_PARTIALBUSY_WAIT_LOOP as this recipe expects"
    fi
}

# The media formats raylib can be built with (its names for them, as the
# SUPPORT_FILEFORMAT_<name> switches of its config.h), and those of them
# that are sound
luahost_formats_all="PNG BMP GIF QOI DDS TTF FNT OBJ MTL IQM GLTF VOX M3D WAV OGG MP3 QOA XM MOD"
luahost_sound_formats="WAV OGG MP3 QOA XM MOD"

# luahost_has_sound FORMATS: whether any of FORMATS is sound
luahost_has_sound() {
    local f
    for f in $luahost_sound_formats; do
        [[ " $1 " == *" $f "* ]] && return 0
    done
    return 1
}

# Bump when the lean raylib recipe below changes: it is part of the cache paths
luahost_lean_recipe=1

# raylib's source package (suite sid, or LUAHOST_RAYLIB_SUITE) unpacked
# whole, set up to wait out a frame asleep (luahost_raylib_sleeping_wait),
# once into ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/raylib-src/
luahost_raylib_source() {
    local src_root="$luahost_cache_root/raylib-src"
    luahost_cached "$src_root/current-r$luahost_lean_recipe" "$src_root/.lock" 0 luahost_raylib_source_fetch \
        CMakeLists.txt src/config.h src/raylib.h
    luahost_raylib_src=$luahost_prefix
}

# (luahost_cached's builder for luahost_raylib_source)
luahost_raylib_source_fetch() {
    local src_root="$luahost_cache_root/raylib-src" suite=${LUAHOST_RAYLIB_SUITE:-sid}
    local work="$src_root/work" fetched dsc ver t0=$SECONDS
    rm -rf "$work"
    mkdir -p "$work/logs"
    luahost_log "raylib's source: fetching raylib/$suite ..."
    fetched=$(luahost_fetch_sources "$work" "$work/logs/apt.log" "raylib/$suite") ||
        luahost_die "step 'fetch raylib's source' (see above)"
    dsc=$(awk '$1=="raylib" {print $2}' <<<"$fetched")
    ver=$(dsc_version "$dsc")
    [[ $ver =~ ^6\. ]] ||
        luahost_die "step 'version check': raylib source package is $ver, this recipe builds 6.x (set LUAHOST_RAYLIB_SUITE)"
    local prefix
    prefix="$src_root/raylib-$(dsc_full "$dsc")-r$luahost_lean_recipe"
    rm -rf "$prefix"
    luahost_raylib_sleeping_wait "$work/src/raylib"
    mv -T "$work/src/raylib" "$prefix"
    {
        echo "raylib $ver's source (Debian $(dsc_full "$dsc")), a frame's wait asleep"
        echo "recipe $luahost_lean_recipe, fetched $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror)"
    } >"$prefix/.luahost-stamp"
    rm -rf "$work"
    luahost_log "  done in $((SECONDS - t0)) s"
    luahost_prefix=$prefix
}

# luahost_raylib_lean ROOT FORMATS WHAT CMAKE_ARG...
#
# raylib for an exported game's program: built from luahost_raylib_source
# with raylib's CMake (CMAKE_ARGs add the target's: its toolchain, where
# GLFW is) for size (-Os, each function and datum in a section of its own,
# for the linker to drop what the host never calls), with the media formats
# FORMATS only and, when none of them is sound, without the audio module.
# Built once per set into ROOT/r<recipe>/<source>/<set>; a second export
# building the same set meanwhile leaves one whole. Lines say what it builds
# and how far it is (WHAT names the target in them).
luahost_raylib_lean() {
    local root=$1 formats=$2 what=$3 f
    shift 3
    luahost_raylib_source
    local key=${formats// /-}
    luahost_has_sound "$formats" || key+="-silent"
    local dir
    dir="$root/r$luahost_lean_recipe/$(basename "$luahost_raylib_src")/$key"
    luahost_raylib_dir=$dir
    [[ -f $dir/.luahost-stamp ]] && return 0
    local flags="-ffunction-sections -fdata-sections" t0=$SECONDS work
    for f in $luahost_formats_all; do
        [[ " $formats " == *" $f "* ]] || flags+=" -DSUPPORT_FILEFORMAT_$f=0"
    done
    luahost_has_sound "$formats" || flags+=" -DSUPPORT_MODULE_RAUDIO=0"
    luahost_log "$what: raylib with $formats$(luahost_has_sound "$formats" || echo ", without sound") (once for this set) ..."
    mkdir -p "$(dirname "$dir")"
    work=$(mktemp -d "$dir.XXXXXX")
    local -a gen=()
    command -v ninja >/dev/null && gen=(-G Ninja)
    luahost_run_logged "$work/raylib.log" "'$what: raylib configure'" \
        cmake -S "$luahost_raylib_src" -B "$work/build" "${gen[@]}" "$@" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$work/prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DPLATFORM=Desktop -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF \
        "-DCMAKE_C_FLAGS=$flags"
    luahost_run_progress "$work/raylib.log" "$what: raylib build" cmake --build "$work/build" -j"$luahost_jobs"
    luahost_run_logged "$work/raylib.log" "'$what: raylib install'" cmake --install "$work/build"
    {
        echo "raylib for $what with $formats ($(head -n1 "$luahost_raylib_src/.luahost-stamp"))"
        echo "recipe $luahost_lean_recipe, C flags $flags, built $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    } >"$work/prefix/.luahost-stamp"
    mv -T "$work/prefix" "$dir" 2>/dev/null || true
    rm -rf "$work"
    [[ -f $dir/.luahost-stamp ]] || luahost_die "step '$what: raylib': no $dir"
    luahost_log "  done in $((SECONDS - t0)) s"
}

# luahost_raylib_lean_in BUILD: luahost_raylib_dir copied into BUILD/raylib
# (and luahost_raylib_dir set to that copy), each file only where it
# differs: the host's build then always sees the same raylib headers and
# CMake files, so that a game of another set of formats relinks the host and
# does not compile it again
luahost_raylib_lean_in() {
    local dst=$1/raylib rel
    mkdir -p "$dst"
    while IFS= read -r -d '' rel; do
        if ! cmp -s "$luahost_raylib_dir/$rel" "$dst/$rel"; then
            mkdir -p "$(dirname "$dst/$rel")"
            # (a new time: what links it is made again)
            cp "$luahost_raylib_dir/$rel" "$dst/$rel"
        fi
    done < <(cd "$luahost_raylib_dir" && find . -type f -print0)
    luahost_raylib_dir=$dst
}

# luahost_lean_host_args FORMATS: the host's CMake options for an exported
# game's program linked with luahost_raylib_lean's raylib of FORMATS:
# optimised for size, with what the program never calls left out by the
# linker, the media checks of FORMATS only, without development mode and
# the debugger, and without sound when FORMATS has none
luahost_lean_host_args() {
    local audio=ON
    luahost_has_sound "$1" || audio=OFF
    luahost_lean_args=(-DCMAKE_BUILD_TYPE=MinSizeRel -DLUAHOST_TESTS=OFF -DLUAHOST_DEBUGGER=OFF
        -DLUAHOST_DEV=OFF "-DLUAHOST_AUDIO=$audio" "-DLUAHOST_FORMATS=${1// /;}" -DLUAHOST_LEAN=ON)
}

# dsc_version <dsc>: the upstream version (raylib_6.0+ds-2.dsc -> 6.0)
dsc_version() {
    basename "$1" .dsc | sed -E 's/^[^_]+_([0-9]+:)?//; s/[-+~].*//'
}

# dsc_full <dsc>: the Debian version (raylib_6.0+ds-2.dsc -> 6.0+ds-2)
dsc_full() {
    basename "$1" .dsc | cut -d_ -f2
}
