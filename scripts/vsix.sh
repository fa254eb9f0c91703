#!/usr/bin/env bash
# Packs the VS Code extension (editors/vscode) into
# build/editors/luahost-debug-VERSION.vsix with npm's extension packer
# (@vscode/vsce, installed from the npm registry into the cache the first
# time), and checks that its manifest declares the luahost debug type.
#
#   scripts/vsix.sh
set -euo pipefail
source "$(dirname "$0")/build.sh"

vsce_version=3.9.2
command -v npm >/dev/null || luahost_die "npm is missing (apt-get install npm)"
tools="${XDG_CACHE_HOME:-$HOME/.cache}/luahost/vsce-$vsce_version"
if [ ! -x "$tools/node_modules/.bin/vsce" ]; then
    luahost_log "installing @vscode/vsce $vsce_version into $tools"
    mkdir -p "$tools"
    npm install --prefix "$tools" --no-save --no-audit --no-fund "@vscode/vsce@$vsce_version" >"$tools/.install.log" 2>&1 ||
        { tail -n 20 "$tools/.install.log" >&2; luahost_die "npm install @vscode/vsce"; }
fi

out="$luahost_root/build/editors"
mkdir -p "$out"
version=$(node -p 'require(process.argv[1]).version' "$luahost_root/editors/vscode/package.json")
vsix="$out/luahost-debug-$version.vsix"
(cd "$luahost_root/editors/vscode" &&
    "$tools/node_modules/.bin/vsce" package --skip-license --allow-missing-repository \
        --out "$vsix") >"$out/.vsce.log" 2>&1 ||
    { cat "$out/.vsce.log" >&2; luahost_die "vsce package"; }

# The packed manifest declares the debug type, with launch and attach
python3 - "$vsix" <<'PY' || luahost_die "the packed manifest does not declare the luahost debugger"
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    manifest = json.loads(z.read("extension/package.json"))
    assert "extension/extension.js" in z.namelist()
debugger = next(d for d in manifest["contributes"]["debuggers"] if d["type"] == "luahost")
assert {"launch", "attach"} <= set(debugger["configurationAttributes"]), debugger
PY
luahost_log "packed $vsix"
