"""The reference (docs/api.md) and the editor definitions (types/luahost.lua)
against the running host: the same tables, functions and constants (with
their values) in all three, the same argument lists in the two texts, and
every documented argument checked by the host at the documented position and
of the documented kind.

Conventions the texts follow, so that they can be read here:
- docs/api.md: a table is a heading `## name`; a function is a heading
  `### table.name(a, b, c?)` (a `?` marks an optional argument); a callback is
  a heading `### _Name(args)`; a constant is a table row
  `` | `table.NAME` | value | ``.
- types/luahost.lua: a table is `name = {}`; a function is
  `function table.name(a, b, c) end` after its `---@param a type` lines
  (`---@param c? type` for an optional one); a callback is
  `function _Name(args) end`; a constant is `table.NAME = value`.
- What a game gets only with `_Api = 2` follows, in both texts, a level-2
  marker: the heading `## Level 2: sound, music and gamepads`, the comment
  line `-- Level 2 (_Api = 2 ...`.
"""

import os
import re
import shutil
import subprocess
import unittest

from harness import HostTest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
API_MD = os.path.join(ROOT, "docs", "api.md")
TYPES = os.path.join(ROOT, "types", "luahost.lua")
CALLBACKS = {"_Init": [], "_Update": ["dt"], "_Draw": [], "_Shutdown": []}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


LEVEL2_MARKERS = {API_MD: "\n## Level 2: sound, music and gamepads\n",
                  TYPES: "\n-- Level 2 (_Api = 2"}


def read_level(path, level):
    """The text of what a game at `level` gets: at level 1, up to the level-2
    marker"""
    text = read(path)
    marker = LEVEL2_MARKERS[path]
    if marker not in text:
        raise AssertionError("%s has no level-2 marker %r" % (path, marker))
    return text if level >= 2 else text[:text.index(marker)]


def split_params(text):
    """'a, b, c?' -> [('a', False), ('b', False), ('c', True)]"""
    params = []
    for p in filter(None, (p.strip() for p in text.split(","))):
        params.append((p.rstrip("?"), p.endswith("?")))
    return params


def read_docs(level=2):
    text = read_level(API_MD, level)
    tables = set(re.findall(r"^## ([a-z]+)$", text, re.M))
    functions = {"%s.%s" % (t, f): split_params(args)
                 for t, f, args in re.findall(r"^### ([a-z]+)\.([a-z_]+)\((.*)\)\s*$", text, re.M)}
    callbacks = {name: [n for n, _ in split_params(args)]
                 for name, args in re.findall(r"^### (_[A-Z]\w*)\((.*)\)\s*$", text, re.M)}
    constants = {"%s.%s" % (t, c): int(v)
                 for t, c, v in re.findall(r"^\| `([a-z]+)\.([A-Z0-9_]+)` \| (-?\d+) \|", text, re.M)}
    return tables, functions, callbacks, constants


def read_types(level=2):
    lines = read_level(TYPES, level).splitlines()
    tables, functions, callbacks, constants = set(), {}, {}, {}
    doc_params = []  # the ---@param lines just above a function
    for line in lines:
        m = re.match(r"^---@param (\w+)(\??) (\S+)", line)
        if m:
            doc_params.append((m.group(1), m.group(2) == "?", m.group(3)))
            continue
        if m := re.match(r"^([a-z]+) = \{\}$", line):
            tables.add(m.group(1))
        elif m := re.match(r"^function ([a-z]+)\.([a-z_]+)\((.*)\) end$", line):
            functions["%s.%s" % (m.group(1), m.group(2))] = (
                [n for n, _ in split_params(m.group(3))], doc_params)
        elif m := re.match(r"^function (_[A-Z]\w*)\((.*)\) end$", line):
            callbacks[m.group(1)] = [n for n, _ in split_params(m.group(2))]
        elif m := re.match(r"^([a-z]+)\.([A-Z0-9_]+) = (-?\d+)$", line):
            constants["%s.%s" % (m.group(1), m.group(2))] = int(m.group(3))
        if not line.startswith("---"):
            doc_params = []
    return tables, functions, callbacks, constants


# Walks every table the host published (any global table that is not one of
# the three standard libraries) and prints its fields; then checks every
# argument that the definitions declare: the call with the arguments before it
# and a wrong value in its place must fail there, and a required one must
# also fail there when it is missing. Every check fails before any effect, so
# the probes draw, load and change nothing.
WALK = r"""
local std = { _G = true, string = true, table = true, math = true }
local probes = { %s }
function _Init()
  for name, t in pairs(_G) do
    if type(t) == "table" and not std[name] then
      print("TABLE", name)
      for field, v in pairs(t) do
        print("FIELD", name .. "." .. field, math.type(v) or type(v), tostring(v))
      end
    end
  end
  local good = { integer = 1, number = 1.5, string = "x", boolean = true }
  local bad = { integer = 1.5, number = {}, string = {}, boolean = {} }
  for _, p in ipairs(probes) do
    local tname, fname = p.fn:match("^(%%w+)%%.(.+)$")
    local fn = _G[tname][fname]
    for i, kind in ipairs(p.kinds) do
      local args = {}
      for j = 1, i - 1 do args[j] = good[p.kinds[j]] end
      if i <= p.required then
        print("PROBE", p.fn, i, "missing", select(2, pcall(fn, table.unpack(args, 1, i - 1))))
      end
      args[i] = bad[kind]
      print("PROBE", p.fn, i, kind, select(2, pcall(fn, table.unpack(args, 1, i))))
    end
  end
  print("WALKED")
end
function _Update() end
function _Draw() end
"""

EXPECTED = {  # the reason in the argument error, by kind of argument
    "missing integer": "number expected, got no value",
    "missing number": "number expected, got no value",
    "missing string": "string expected, got no value",
    "missing boolean": "boolean expected, got no value",
    "integer": "number has no integer representation",
    "number": "number expected, got table",
    "string": "string expected, got table",
    "boolean": "boolean expected, got table",
}


def kind_of(lua_type):
    """The argument kind of a ---@param type: string|number is read as a string."""
    return "string" if "string" in lua_type else lua_type


class Reference(HostTest):
    def test_definitions_compile(self):
        luac = shutil.which("luac5.4") or shutil.which("luac")
        if luac is None:
            self.fail("luac5.4 is missing: install the Debian package lua5.4 (scripts/setup.sh does)")
        result = subprocess.run([luac, "-p", TYPES], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(read(TYPES).startswith("---@meta"))

    def test_docs_and_definitions_declare_the_same_functions_and_arguments(self):
        d_tables, d_functions, d_callbacks, d_constants = read_docs()
        t_tables, t_functions, t_callbacks, t_constants = read_types()
        self.assertEqual(d_tables, t_tables)
        self.assertEqual(sorted(d_functions), sorted(t_functions))
        self.assertEqual(d_constants, t_constants)
        self.assertEqual(d_callbacks, CALLBACKS)
        self.assertEqual(t_callbacks, CALLBACKS)
        for name, params in d_functions.items():
            with self.subTest(function=name):
                t_names, t_doc = t_functions[name]
                self.assertEqual([n for n, _ in params], t_names)
                # Each argument has one ---@param line, in order, with the
                # same optional mark as in the reference
                self.assertEqual([(n, o) for n, o, _ in t_doc], params)
                for n, o, lua_type in t_doc:
                    self.assertIn(kind_of(lua_type), ("integer", "number", "string", "boolean"), n)
                # Required arguments come first
                flags = [o for _, o in params]
                self.assertEqual(flags, sorted(flags))

    def test_the_host_publishes_what_the_reference_documents(self):
        for level in (1, 2):
            with self.subTest(level=level):
                self.check_level(level)

    def check_level(self, level):
        _, functions, _, _ = read_types(level)
        probes = []
        for name, (_, doc) in sorted(functions.items()):
            kinds = ", ".join('"%s"' % kind_of(t) for _, _, t in doc)
            required = sum(1 for _, optional, _ in doc if not optional)
            probes.append('{ fn = "%s", required = %d, kinds = { %s } }' % (name, required, kinds))
        game = self.start(("_Api = 2\n" if level == 2 else "") + WALK % ",\n  ".join(probes))
        game.wait_out("^WALKED$", timeout=60)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

        host_tables, host_functions, host_constants = set(), set(), {}
        for line in game.out_lines:
            fields = line.split("\t")
            if fields[0] == "TABLE":
                host_tables.add(fields[1])
            elif fields[0] == "FIELD":
                name, kind, value = fields[1:]
                if kind == "function":
                    host_functions.add(name)
                else:
                    self.assertEqual(kind, "integer", line)
                    host_constants[name] = int(value)
        self.assertEqual(host_tables, {"draw", "load", "key", "mouse", "gamepad", "set"}
                         | ({"sound", "music"} if level == 2 else set()))
        self.assertEqual(len([c for c in host_constants if c.startswith("key.")]), 106)

        for source, (tables, funcs, _, constants) in (("docs/api.md", read_docs(level)),
                                                      ("types/luahost.lua", read_types(level))):
            with self.subTest(source=source):
                self.assertEqual(tables, host_tables)
                self.assertEqual(sorted(host_functions - set(funcs)), [], "published, not declared")
                self.assertEqual(sorted(set(funcs) - host_functions), [], "declared, not published")
                self.assertEqual(constants, host_constants)

        probed = [l.split("\t") for l in game.out_lines if l.startswith("PROBE\t")]
        expected_count = sum(len(doc) + sum(1 for _, o, _ in doc if not o)
                             for _, doc in functions.values())
        self.assertEqual(len(probed), expected_count)
        for _, fn, position, kind, *message in probed:
            # A call that did not fail printed no message
            message = message[0] if message else "(no error: the call went through)"
            with self.subTest(function=fn, argument=position, probe=kind):
                if kind == "missing":
                    arg_kind = kind_of(functions[fn][1][int(position) - 1][2])
                    reason = EXPECTED["missing " + arg_kind]
                else:
                    reason = EXPECTED[kind]
                self.assertRegex(message, r"^bad argument #%s to '[^']*' \(%s\)$"
                                 % (position, re.escape(reason)))


if __name__ == "__main__":
    unittest.main()
