"""The debugger (LUAHOST_DEBUG=PORT) with the real binary, driven over its
socket by a small client of the Debug Adapter Protocol: breakpoints, the
stop and its stack, locals and upvalues, evaluation, a step, conditional
breakpoints, break on error, print and error lines in the editor's console,
malformed messages, one editor at a time, the loopback address only, and
the game running on after the editor leaves."""

import json
import os
import re
import socket
import time

from harness import HostTest

GAME = """\
count = 0
local step = 2
function _Update(dt)
  count = count + 1
  local doubled = count * step
  if count == 7 then print("seven") end
  if boom then
    boom = false
    error("boom at " .. count)
  end
  if count % 30 == 0 then print("tick " .. count) end
end
function _Draw() end
"""


class Client:
    """One editor's connection: requests out, responses and events in."""

    def __init__(self, port, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.seq = 0
        self.events = []  # every event received, in order
        self.timeout = timeout

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data)

    def send_body(self, body):
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def read_message(self):
        while b"\r\n\r\n" not in self.buffer:
            self._fill()
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"Content-Length: (\d+)", header).group(1))
        while len(rest) < length:
            self.buffer = header + b"\r\n\r\n" + rest
            self._fill()
            header, rest = self.buffer.split(b"\r\n\r\n", 1)
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise AssertionError("the host closed the connection")
        self.buffer += chunk

    def request(self, command, **arguments):
        """Sends a request; gives its response (events on the way are kept)."""
        self.seq += 1
        seq = self.seq
        self.send_body(json.dumps({"seq": seq, "type": "request", "command": command,
                                   "arguments": arguments}).encode())
        return self.response(seq)

    def response(self, seq):
        while True:
            m = self.read_message()
            if m["type"] == "event":
                self.events.append(m)
            elif m["type"] == "response" and m["request_seq"] == seq:
                return m

    def event(self, name, after=0, test=lambda e: True):
        """The first event `name` from index `after` on that passes `test`,
        waiting for it."""
        i = after
        while True:
            while i < len(self.events):
                e = self.events[i]
                i += 1
                if e["event"] == name and test(e):
                    return e
            m = self.read_message()
            if m["type"] == "event":
                self.events.append(m)

    def top_frame(self):
        frames = self.request("stackTrace", threadId=1)["body"]["stackFrames"]
        return next(f for f in frames if "source" in f)

    def variables(self, ref):
        body = self.request("variables", variablesReference=ref)["body"]
        return {v["name"]: v for v in body["variables"]}

    def scopes(self, frame):
        body = self.request("scopes", frameId=frame["id"])["body"]
        return {s["name"]: s["variablesReference"] for s in body["scopes"]}

    def evaluate(self, expression, frame):
        return self.request("evaluate", expression=expression, frameId=frame["id"],
                            context="watch")


class Debugger(HostTest):
    def start_debugged(self, script, env=None):
        game = self.start(script, env=dict({"LUAHOST_DEBUG": "0", "LUAHOST_DEBUG_WAIT": "1"},
                                           **(env or {})), window=False)
        port = int(game.wait_out(r"^\[debug\] listening on 127\.0\.0\.1:(\d+)$",
                                 lines=game.err_lines).group(1))
        client = Client(port)
        self.addCleanup(client.close)
        return game, client

    def test_a_session(self):
        game, dap = self.start_debugged(GAME)
        main = os.path.realpath(self.path("main.lua"))
        init = dap.request("initialize", adapterID="luahost", linesStartAt1=True)
        self.assertTrue(init["success"])
        self.assertEqual(["error"], [f["filter"] for f in init["body"]["exceptionBreakpointFilters"]])
        dap.event("initialized")
        # Line 5 holds code; line 3 is a function's header, its code starts
        # at line 4; line 14 is past the file
        bps = dap.request("setBreakpoints", source={"path": main},
                          breakpoints=[{"line": 5}, {"line": 3}, {"line": 14}])["body"]["breakpoints"]
        self.assertEqual([(True, 5), (True, 4), (False, 14)],
                         [(b["verified"], b["line"]) for b in bps])
        bps = dap.request("setBreakpoints", source={"path": main},
                          breakpoints=[{"line": 5}])["body"]["breakpoints"]
        self.assertTrue(dap.request("setExceptionBreakpoints", filters=["error"])["success"])
        self.assertTrue(dap.request("attach")["success"])
        self.assertTrue(dap.request("configurationDone")["success"])
        game.find_window()

        # The stop at the breakpoint, in _Update, first frame
        stop = dap.event("stopped")
        self.assertEqual("breakpoint", stop["body"]["reason"])
        self.assertEqual(["game"], [t["name"] for t in dap.request("threads")["body"]["threads"]])
        top = dap.top_frame()
        self.assertEqual((main, 5, "_Update"), (top["source"]["path"], top["line"], top["name"]))
        scopes = dap.scopes(top)
        locals_ = dap.variables(scopes["Locals"])
        self.assertEqual("number", locals_["dt"]["type"])
        self.assertNotIn("doubled", locals_)  # not yet alive at line 5
        self.assertEqual("2", dap.variables(scopes["Upvalues"])["step"]["value"])
        self.assertEqual("1", dap.variables(scopes["Globals"])["count"]["value"])
        # An evaluation reads globals, upvalues and locals by name
        e = dap.evaluate("count * step + (dt >= 0 and 100 or 0)", top)
        self.assertEqual("102", e["body"]["result"], e)
        e = dap.evaluate("nosuch.field", top)
        self.assertFalse(e["success"])
        self.assertIn("nosuch", e["message"])

        # Step over to the next line: a local now alive
        n = len(dap.events)
        self.assertTrue(dap.request("next", threadId=1)["success"])
        self.assertEqual("step", dap.event("stopped", n)["body"]["reason"])
        top = dap.top_frame()
        self.assertEqual(6, top["line"])
        self.assertEqual("2", dap.variables(dap.scopes(top)["Locals"])["doubled"]["value"])

        # A conditional breakpoint stops only when it holds; a table opens
        bps = dap.request("setBreakpoints", source={"path": main},
                          breakpoints=[{"line": 5, "condition": "count == 4"}])["body"]
        self.assertTrue(bps["breakpoints"][0]["verified"])
        n = len(dap.events)
        dap.request("continue", threadId=1)
        self.assertEqual("breakpoint", dap.event("stopped", n)["body"]["reason"])
        top = dap.top_frame()
        self.assertEqual("4", dap.evaluate("count", top)["body"]["result"])
        t = dap.evaluate("{10, 20, name = 'x'}", top)["body"]
        self.assertGreater(t["variablesReference"], 0)
        self.assertEqual({"[1]": "10", "[2]": "20", "name": '"x"'},
                         {k: v["value"] for k, v in dap.variables(t["variablesReference"]).items()})

        # Break on error: where it was raised, with its message, before the
        # host reports it; print and the error line reach the console
        dap.request("setBreakpoints", source={"path": main}, breakpoints=[])
        self.assertTrue(dap.evaluate("boom = true", top)["success"])
        n = len(dap.events)
        dap.request("continue", threadId=1)
        stop = dap.event("stopped", n)
        self.assertEqual("exception", stop["body"]["reason"])
        self.assertEqual("main.lua:9: boom at 4", stop["body"]["text"])
        self.assertEqual((main, 9), (dap.top_frame()["source"]["path"], dap.top_frame()["line"]))
        self.assertNotIn("[Lua Error] main.lua:9: boom at 4", game.err_lines)
        n = len(dap.events)
        dap.request("continue", threadId=1)
        dap.event("output", n, lambda e: e["body"]["output"] == "[Lua Error] main.lua:9: boom at 4\n"
                  and e["body"]["category"] == "stderr")
        dap.event("output", n, lambda e: e["body"]["output"] == "seven\n"
                  and e["body"]["category"] == "stdout")
        game.wait_out(r"^\[Lua Error\] main\.lua:9: boom at 4$", lines=game.err_lines)
        game.wait_out(r"^seven$")

        # Malformed messages get an error reply and the session goes on;
        # a second editor is turned away
        dap.send_body(b"{not json")
        self.assertFalse(dap.read_message()["success"])
        dap.send_body(b'{"seq": 3, "type": "event"}')
        self.assertFalse(dap.read_message()["success"])
        self.assertFalse(dap.request("bogus")["success"])
        self.assertFalse(dap.request("stackTrace", threadId=1)["success"])  # running
        other = socket.create_connection(("127.0.0.1", dap.sock.getpeername()[1]), timeout=60)
        self.assertEqual(b"", other.recv(1))
        other.close()

        # The editor leaves: the game runs on, Escape ends it
        self.assertTrue(dap.request("disconnect")["success"])
        dap.close()
        last = max([int(l.split()[1]) for l in list(game.out_lines) if l.startswith("tick ")],
                   default=0)
        game.wait_out(r"^tick %d$" % (last + 30))
        self.assertEqual(0, game.close())

    def test_hit_counts_logpoints_and_pause(self):
        game, dap = self.start_debugged(GAME)
        main = os.path.realpath(self.path("main.lua"))
        dap.request("initialize", adapterID="luahost")
        bps = dap.request("setBreakpoints", source={"path": main}, breakpoints=[
            {"line": 4, "logMessage": "count is {count}, step {step}"},
            {"line": 5, "hitCondition": "== 3"},
            {"line": 6, "hitCondition": "soon"}])["body"]["breakpoints"]
        self.assertEqual([True, True, False], [b["verified"] for b in bps])
        dap.request("configurationDone")
        stop = dap.event("stopped")
        top = dap.top_frame()
        self.assertEqual((5, "3"), (top["line"], dap.evaluate("count", top)["body"]["result"]))
        logged = [e["body"]["output"] for e in dap.events if e["event"] == "output"
                  and e["body"]["category"] == "console"]
        self.assertEqual(["count is 0, step 2\n", "count is 1, step 2\n", "count is 2, step 2\n"],
                         logged)
        # Pause while running stops at the next line the game runs
        dap.request("setBreakpoints", source={"path": main}, breakpoints=[])
        n = len(dap.events)
        dap.request("continue", threadId=1)
        self.assertTrue(dap.request("pause", threadId=1)["success"])
        self.assertEqual("pause", dap.event("stopped", n)["body"]["reason"])
        self.assertEqual(main, dap.top_frame()["source"]["path"])
        # Closing the connection lets the game go
        dap.close()
        game.wait_out(r"^\[debug\] the editor left; the game runs on$", lines=game.err_lines)
        game.wait_out(r"^tick \d+$")
        self.assertEqual(0, game.close())

    def test_only_the_loopback_address(self):
        for value, message in [
                ("0.0.0.0:4711", r"the debugger listens on the loopback address 127\.0\.0\.1 only; \"0\.0\.0\.0\" is refused"),
                ("port", r"LUAHOST_DEBUG=\"port\" is not a port")]:
            with self.subTest(value=value):
                game = self.start(GAME, env={"LUAHOST_DEBUG": value}, window=False)
                game.wait_out(r"^\[debug\] " + message, lines=game.err_lines)
                game.find_window()
                game.wait_out(r"^tick 30$")
                self.assertEqual(0, game.close())
                self.assertNotIn("listening", game.err)
