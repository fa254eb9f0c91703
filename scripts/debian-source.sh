# Sourced by the scripts that build dependencies from Debian's source
# packages (setup.sh, build-windows.sh, the web export): one private apt
# configuration that fetches source packages of any suite without touching
# the system's apt sources.
#
#   luahost_debian_mirror
#       prints the mirror: LUAHOST_DEBIAN_MIRROR, else the first http(s),
#       non-security URI of the machine's own apt sources; fails when none
#   luahost_fetch_sources <work> <logfile> <package/suite>...
#       downloads the source packages into <work>/dl (apt's lists and cache
#       under <work>/apt) and unpacks each into <work>/src/<package>; prints
#       one line per package, "<package> <dsc path>", on standard output.
#       Fails (status 1, the log's tail on standard error) when a step fails.
#   luahost_fetch_debs <work> <logfile> <suite> <package>...
#       downloads the binary packages of <suite> (amd64 or all) into
#       <work>/debs, through the same kind of private apt configuration;
#       prints each .deb's path on standard output
#   dsc_version <dsc> / dsc_full <dsc>
#       the upstream / the Debian version of a fetched source package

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

# luahost_private_apt <work> <type> <suite>...: an apt configuration under
# <work>/apt with one "<type> <mirror> <suite> main" line per suite (type deb
# or deb-src); sets luahost_mirror and the array luahost_aptopts that points
# apt-get at it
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
    local want suite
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

# dsc_version <dsc>: the upstream version (raylib_6.0+ds-2.dsc -> 6.0)
dsc_version() {
    basename "$1" .dsc | sed -E 's/^[^_]+_([0-9]+:)?//; s/[-+~].*//'
}

# dsc_full <dsc>: the Debian version (raylib_6.0+ds-2.dsc -> 6.0+ds-2)
dsc_full() {
    basename "$1" .dsc | cut -d_ -f2
}
