#!/usr/bin/env bash
# Checks every shell script of the repository with shellcheck (the files the
# repository tracks whose name ends in .sh or whose first line names sh or
# bash), with the settings of .shellcheckrc. Installs shellcheck when it is
# missing and this runs as root, else prints the apt-get line.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
luahost_tag=shellcheck

luahost_apt_install shellcheck git
cd "$luahost_root"
scripts=()
while IFS= read -r -d '' f; do
    [[ -f $f ]] || continue
    if [[ $f == *.sh ]] || head -n1 "$f" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then
        scripts+=("$f")
    fi
done < <(git ls-files -z --cached --others --exclude-standard)
((${#scripts[@]})) || luahost_die "no shell scripts found in $luahost_root"
if ! shellcheck "${scripts[@]}"; then
    luahost_die "shellcheck found problems in the scripts above"
fi
luahost_log "${#scripts[@]} scripts clean: ${scripts[*]}"
