#!/usr/bin/env python3
"""Makes docs/debugger.png: the demo stopped at a breakpoint in its _Update,
on its 120th pass, by an editor attached over the Debug Adapter Protocol.
Left, the game's window as the X server shows it while it is stopped (a
private Xvfb, captured with ImageMagick's import); right, what the host
answered the editor: the stopped event, the stack, the locals and an
evaluation (the replies' own values, laid out as an editor lists them).

    tools/debugger-screenshot.py [BIN]    (default build/luahost)
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Game, Xvfb  # noqa: E402
from test_debugger import Client  # noqa: E402

LINE = "  clock = clock + dt"


def main():
    bin_path = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                               os.path.join(ROOT, "build", "luahost"))
    os.environ["LUAHOST_BIN"] = bin_path
    import harness
    harness.BIN = bin_path
    x = Xvfb()
    work = tempfile.mkdtemp(prefix="luahost-debug-shot-")
    game = None
    try:
        folder = os.path.join(work, "game")
        shutil.copytree(os.path.join(ROOT, "demo"), folder)
        main_lua = os.path.join(folder, "main.lua")
        with open(main_lua) as f:
            line = f.read().split("\n").index(LINE) + 1
        game = Game(x.display, folder, {"LUAHOST_DEBUG": "0", "LUAHOST_DEBUG_WAIT": "1"})
        port = int(game.wait_out(r"^\[debug\] listening on 127\.0\.0\.1:(\d+)$",
                                 lines=game.err_lines).group(1))
        dap = Client(port)
        dap.request("initialize", adapterID="luahost")
        dap.request("setBreakpoints", source={"path": main_lua},
                    breakpoints=[{"line": line, "hitCondition": "== 120"}])
        dap.request("configurationDone")
        stop = dap.event("stopped")
        window = game.find_window()
        frames = dap.request("stackTrace", threadId=1)["body"]["stackFrames"]
        top = next(f for f in frames if "source" in f)
        scopes = dap.scopes(top)
        local_vars = dap.variables(scopes["Locals"])
        evaluation = dap.evaluate("string.format('%s, clock %.2f s', state, clock)", top)["body"]
        shot = os.path.join(work, "window.png")
        subprocess.run(["import", "-window", window, shot], env=game.env, check=True)

        text = ['stopped: reason "%s"' % stop["body"]["reason"], "", "CALL STACK"]
        for f in frames:
            where = "%s:%d" % (f["source"]["name"], f["line"]) if "source" in f else ""
            text.append("  %-22s %s" % (f["name"], where))
        text += ["", "LOCALS"]
        text += ["  %s = %s" % (k, v["value"]) for k, v in local_vars.items()]
        text += ["", "WATCH", "  string.format('%s, clock %.2f s', state, clock)", "    = " + evaluation["result"]]
        panel = os.path.join(work, "panel.png")
        subprocess.run(["convert", "-size", "520x600", "xc:#1e1e1e", "-font", "DejaVu-Sans-Mono",
                        "-pointsize", "15", "-fill", "#d4d4d4", "-annotate", "+16+28",
                        "\n".join(text).replace("%", "%%"), panel], check=True)
        out = os.path.join(ROOT, "docs", "debugger.png")
        subprocess.run(["convert", shot, panel, "+append", out], check=True)
        print("wrote", out)
        dap.request("disconnect")
        dap.close()
        game.close()
    finally:
        if game is not None:
            game.kill()
        x.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
