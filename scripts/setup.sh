#!/usr/bin/env bash
# scripts/setup.sh -- install / build everything luahost needs to build and test.
#
# Usage (two equivalent protocols):
#   prefix=$(bash scripts/setup.sh | tail -n1 | cut -d= -f2)
#       Executed: progress goes to stderr; the LAST line on stdout is
#       `LUAHOST_DEPS_PREFIX=<path>` (empty value = use the system's raylib).
#       Exit status is non-zero when a step failed (use `set -o pipefail` in the
#       caller, or check that the last line starts with LUAHOST_DEPS_PREFIX=).
#   source scripts/setup.sh
#       Sourced: the work runs in a subshell (so `set -euo pipefail` and `exit`
#       never touch the caller's shell); on success LUAHOST_DEPS_PREFIX is
#       exported and nothing is printed on stdout; on failure `return`s non-zero.
#
# What it does:
#   1. Checks the Debian packages in LUAHOST_APT_PACKAGES (below) and installs
#      the missing ones (as root), or prints the `sudo apt-get install` line and
#      fails (not root).
#   2. raylib: uses an installed raylib >= 5.5 if there is one (pkg-config or a
#      raylib CMake config in the standard places). Otherwise builds GLFW 3.4
#      (Debian source package glfw3, suite trixie) and raylib (source package
#      raylib, suite sid) as static X11-only libraries into a cache outside the
#      checkout:  ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/deps/raylib-<v>-glfw-<v>-r<recipe>
#      A stamp file there makes later runs a no-op (one line, well under 1 s).
#      The source packages are fetched with a private apt configuration (the
#      system's apt sources are not touched); the mirror is taken from the
#      machine's own apt sources.
#   3. Writes ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/alsa-null.conf, an ALSA
#      config with a null default PCM, for callers to point ALSA_CONFIG_PATH at
#      when the machine has no sound card.
#
# Environment knobs:
#   LUAHOST_SETUP_REBUILD=1     ignore the stamp and the system raylib; rebuild.
#   LUAHOST_DEBIAN_MIRROR=URI   Debian mirror for the source packages
#                               (default: first non-security URI of apt sources).
#   LUAHOST_GLFW_SUITE / LUAHOST_RAYLIB_SUITE   suites (default trixie / sid).

# Debian packages the project needs. Add to this list as needed.
LUAHOST_APT_PACKAGES="build-essential cmake pkg-config ninja-build
  liblua5.4-dev lua5.4
  libgl-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev
  libgl1-mesa-dri xvfb xdotool x11-utils x11-xserver-utils
  libgtest-dev googletest
  imagemagick fonts-dejavu-core sox clang-format libboost1.81-dev umockdev
  dpkg-dev"

# Bump when the build recipe below changes: it is part of the cache path.
LUAHOST_DEPS_RECIPE=2

luahost_setup_main() {
  set -euo pipefail
  # shellcheck source=scripts/lib.sh
  source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
  luahost_tag=setup

  local deps_root="$luahost_cache_root/deps"

  # ---------------------------------------------------------------- ALSA null
  mkdir -p "$luahost_cache_root"
  local alsa_conf="$luahost_cache_root/alsa-null.conf"
  local alsa_text
  alsa_text=$'pcm.!default { type null }\nctl.!default { type hw card 0 }'
  if [[ ! -f "$alsa_conf" || "$(<"$alsa_conf")" != "$alsa_text" ]]; then
    printf '%s\n' "$alsa_text" >"$alsa_conf.tmp.$$" && mv -f "$alsa_conf.tmp.$$" "$alsa_conf"
  fi

  # ---------------------------------------------------------- apt packages
  local -a wanted
  read -r -d '' -a wanted <<<"$LUAHOST_APT_PACKAGES" || true
  luahost_apt_install "${wanted[@]}"
  local pkg_msg="${#wanted[@]} apt packages"
  ((luahost_apt_new == 0)) || pkg_msg+=" ($luahost_apt_new just installed)"

  # ------------------------------------------------------ system raylib?
  if [[ "${LUAHOST_SETUP_REBUILD:-0}" != 1 ]]; then
    local sysver=""
    if pkg-config --atleast-version=5.5 raylib 2>/dev/null; then
      sysver="$(pkg-config --modversion raylib)"
    else
      local d f v
      for d in /usr/local/lib/cmake/raylib /usr/local/lib/*/cmake/raylib \
               /usr/lib/cmake/raylib /usr/lib/*/cmake/raylib \
               /usr/local/share/raylib/cmake /usr/share/raylib/cmake; do
        f="$d/raylib-config-version.cmake"
        [[ -f "$d/raylib-config.cmake" && -f "$f" ]] || continue
        v="$(sed -n 's/^ *set *( *PACKAGE_VERSION *"\{0,1\}\([0-9][0-9.]*\).*/\1/p' "$f" | head -n1)"
        if [[ -n "$v" ]] && printf '5.5\n%s\n' "$v" | sort -C -V; then sysver="$v"; break; fi
      done
    fi
    if [[ -n "$sysver" ]]; then
      luahost_log "all in place: $pkg_msg, system raylib $sysver"
      echo "LUAHOST_DEPS_PREFIX="
      return 0
    fi
  fi

  # ------------------------------------------------------ cached build
  luahost_log "$pkg_msg in place"
  luahost_cached "$deps_root/current-r$LUAHOST_DEPS_RECIPE" "$deps_root/.lock" \
    "${LUAHOST_SETUP_REBUILD:-0}" luahost_setup_build \
    lib/libraylib.a lib/libglfw3.a include/raylib.h lib/cmake/raylib/raylib-config.cmake
  echo "LUAHOST_DEPS_PREFIX=$luahost_prefix"
}

# Builds GLFW and raylib into a new prefix (luahost_cached's builder)
luahost_setup_build() {
  local deps_root="$luahost_cache_root/deps"
  local glfw_suite="${LUAHOST_GLFW_SUITE:-trixie}"
  local raylib_suite="${LUAHOST_RAYLIB_SUITE:-sid}"
  local work="$deps_root/work"
  rm -rf "$work"
  mkdir -p "$work/logs"

  local t0=$SECONDS
  luahost_log "fetching and unpacking glfw3/$glfw_suite raylib/$raylib_suite ..."
  local fetched
  fetched=$(luahost_fetch_sources "$work" "$work/logs/apt.log" "glfw3/$glfw_suite" "raylib/$raylib_suite") ||
    luahost_die "step 'fetch sources' (see above)"
  local glfw_dsc raylib_dsc
  glfw_dsc=$(awk '$1=="glfw3" {print $2}' <<<"$fetched")
  raylib_dsc=$(awk '$1=="raylib" {print $2}' <<<"$fetched")
  local glfw_ver raylib_ver
  glfw_ver=$(dsc_version "$glfw_dsc")
  raylib_ver=$(dsc_version "$raylib_dsc")
  luahost_log "  got glfw3 $(dsc_full "$glfw_dsc"), raylib $(dsc_full "$raylib_dsc") in $((SECONDS - t0)) s"

  local rl_major rl_minor gl_major gl_minor
  IFS=. read -r rl_major rl_minor _ <<<"$raylib_ver.0"
  IFS=. read -r gl_major gl_minor _ <<<"$glfw_ver.0"
  if ! [[ "$rl_major" =~ ^[0-9]+$ && "$rl_minor" =~ ^[0-9]+$ ]] \
     || (( rl_major < 5 || (rl_major == 5 && rl_minor < 5) || rl_major >= 7 )); then
    luahost_die "step 'version check': raylib source package version '$raylib_ver' is outside what this script builds (5.5 <= v < 7); update scripts/setup.sh (or set LUAHOST_RAYLIB_SUITE)"
  fi
  if ! [[ "$gl_major" =~ ^[0-9]+$ && "$gl_minor" =~ ^[0-9]+$ ]] \
     || (( gl_major != 3 || gl_minor < 4 )); then
    luahost_die "step 'version check': glfw3 source package version '$glfw_ver' is not 3.x >= 3.4 (raylib's CMake needs glfw3 >= 3.4); set LUAHOST_GLFW_SUITE"
  fi

  local prefix="$deps_root/raylib-$raylib_ver-glfw-$glfw_ver-r$LUAHOST_DEPS_RECIPE"
  rm -rf "$prefix"
  mkdir -p "$prefix"

  local gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

  t0=$SECONDS
  luahost_log "GLFW $glfw_ver: building (static, X11 only) ..."
  luahost_run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver configure'" \
    cmake -S "$work/src/glfw3" -B "$work/build/glfw" "${gen[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
      -DGLFW_BUILD_WAYLAND=OFF -DGLFW_BUILD_X11=ON \
      -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
  luahost_run_progress "$work/logs/glfw.log" "GLFW $glfw_ver build" \
    cmake --build "$work/build/glfw" -j"$luahost_jobs"
  luahost_run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver install'" \
    cmake --install "$work/build/glfw"
  luahost_log "  done in $((SECONDS - t0)) s"

  t0=$SECONDS
  luahost_log "raylib $raylib_ver: building (static, desktop, external GLFW, a frame's wait asleep) ..."
  luahost_raylib_sleeping_wait "$work/src/raylib"
  luahost_run_logged "$work/logs/raylib.log" "'raylib $raylib_ver configure'" \
    cmake -S "$work/src/raylib" -B "$work/build/raylib" "${gen[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
      -DCMAKE_PREFIX_PATH="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF
  luahost_run_progress "$work/logs/raylib.log" "raylib $raylib_ver build" \
    cmake --build "$work/build/raylib" -j"$luahost_jobs"
  luahost_run_logged "$work/logs/raylib.log" "'raylib $raylib_ver install'" \
    cmake --install "$work/build/raylib"
  luahost_log "  done in $((SECONDS - t0)) s"

  {
    echo "raylib $raylib_ver (Debian $(dsc_full "$raylib_dsc")), glfw $glfw_ver (Debian $(dsc_full "$glfw_dsc"))"
    echo "recipe $LUAHOST_DEPS_RECIPE, built $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror)"
  } >"$prefix/.luahost-stamp"
  rm -rf "$work"
  luahost_prefix=$prefix
}

if [[ "${BASH_SOURCE[0]}" != "$0" ]]; then
  # Sourced: run in a subshell, keep the caller's shell options untouched.
  if __luahost_setup_out="$( (luahost_setup_main) )"; then
    __luahost_setup_rc=0
  else
    __luahost_setup_rc=$?
  fi
  if ((__luahost_setup_rc == 0)) && [[ "${__luahost_setup_out##*$'\n'}" == LUAHOST_DEPS_PREFIX=* ]]; then
    __luahost_setup_out="${__luahost_setup_out##*$'\n'}"
    export LUAHOST_DEPS_PREFIX="${__luahost_setup_out#LUAHOST_DEPS_PREFIX=}"
    unset __luahost_setup_out __luahost_setup_rc
    return 0
  fi
  unset __luahost_setup_out
  return "${__luahost_setup_rc/#0/1}"
else
  luahost_setup_main
fi
