"""The reference (docs/api.md) and the editor definitions (types/luahost.lua)
against the running host, at API level 1 (a game that asks for nothing) and
at level 2 (`_Api = 2`): the same tables, functions and constants (with their
values) in all three, the same argument lists in the two texts, and every
documented argument checked by the host at the documented position and of the
documented kind.

Conventions the texts follow, so that they can be read here:
- docs/api.md: a table is a heading `## name`; a function is a heading
  `### table.name(a, b, c?)` (a `?` marks an optional argument); a callback is
  a heading `### _Name(args)`; a constant is a table row
  `` | `table.NAME` | value | ``.
- types/luahost.lua: a table is `name = {}`; a function is
  `function table.name(a, b, c) end` after its `---@param a type` lines
  (`---@param c? type` for an optional one; a type that includes nil, such
  as `string|nil`, for an argument that takes nil in its place; a type
  `luahost.x` is an alias of one of Lua's, declared at the head); a callback
  is `function _Name(args) end`; a constant is `table.NAME = value`.
- Level 2: what follows the heading `# Level 2` in docs/api.md, and the line
  `-- Level 2 ---...` in types/luahost.lua; a table of its own is `## name`
  there, functions added to a level-1 table sit under `## name (level 2)`.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

from harness import HostTest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz"))
import declared_rules  # noqa: E402 (the one reader of the argument types)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
API_MD = os.path.join(ROOT, "docs", "api.md")
TYPES = os.path.join(ROOT, "types", "luahost.lua")
CALLBACKS = {"_Init": [], "_Update": ["dt"], "_Draw": [], "_Shutdown": []}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


ALIASES = declared_rules.read_aliases(read(TYPES))


def split_params(text):
    """'a, b, c?' -> [('a', False), ('b', False), ('c', True)]"""
    params = []
    for p in filter(None, (p.strip() for p in text.split(","))):
        params.append((p.rstrip("?"), p.endswith("?")))
    return params


def split_levels(text, marker):
    """(level 1's text, level 2's text), split at the line `marker`"""
    m = re.search(marker, text, re.M)
    assert m, "no %r line" % marker
    return text[:m.start()], text[m.start():]


def read_docs(level=1):
    """The names of level 1 (level=1) or those level 2 adds (level=2)"""
    text = split_levels(read(API_MD), r"^# Level 2$")[level - 1]
    tables = set(re.findall(r"^## ([a-z]+)$", text, re.M))
    functions = {"%s.%s" % (t, f): split_params(args)
                 for t, f, args in re.findall(r"^### ([a-z]+)\.([a-z_]+)\((.*)\)\s*$", text, re.M)}
    callbacks = {name: [n for n, _ in split_params(args)]
                 for name, args in re.findall(r"^### (_[A-Z]\w*)\((.*)\)\s*$", text, re.M)}
    constants = {"%s.%s" % (t, c): int(v)
                 for t, c, v in re.findall(r"^\| `([a-z]+)\.([A-Z0-9_]+)` \| (-?\d+) \|", text, re.M)}
    return tables, functions, callbacks, constants


def read_types(level=1):
    lines = split_levels(read(TYPES), r"^-- Level 2 -+$")[level - 1].splitlines()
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
%s
local probes = { %s }
function _Init()
  -- (Level 2's coroutine, utf8 and package are Lua's own libraries)
  if _Api == 2 then std.coroutine, std.utf8, std.package = true, true, true end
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
      if p.required[i] then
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
    """The argument kind of a ---@param type: an alias (luahost.byte) seen
    through, string|number read as a string."""
    return declared_rules.base_type(lua_type, ALIASES)


def takes_nil(lua_type):
    return "nil" in lua_type.split("|")


def union(a, b):
    """Level 1's names and level 2's together"""
    tables, functions, callbacks, constants = a
    return (tables | b[0], {**functions, **b[1]}, callbacks, {**constants, **b[3]})


class Reference(HostTest):
    def test_definitions_compile(self):
        luac = shutil.which("luac5.4") or shutil.which("luac")
        if luac is None:
            self.fail("luac5.4 is missing: install the Debian package lua5.4 (scripts/setup.sh does)")
        result = subprocess.run([luac, "-p", TYPES], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(read(TYPES).startswith("---@meta"))

    def test_docs_and_definitions_declare_the_same_functions_and_arguments(self):
        for level in (1, 2):
            with self.subTest(level=level):
                self.check_declarations(level)

    def check_declarations(self, level):
        d_tables, d_functions, d_callbacks, d_constants = read_docs(level)
        t_tables, t_functions, t_callbacks, t_constants = read_types(level)
        self.assertEqual(d_tables, t_tables)
        self.assertEqual(sorted(d_functions), sorted(t_functions))
        self.assertEqual(d_constants, t_constants)
        callbacks = CALLBACKS if level == 1 else {}
        self.assertEqual(d_callbacks, callbacks)
        self.assertEqual(t_callbacks, callbacks)
        if level == 2:
            self.assertTrue(d_functions, "level 2 declares nothing")
            # Level 2 only adds
            self.assertEqual(set(d_functions) & set(read_docs(1)[1]), set())
            self.assertEqual(d_tables & read_docs(1)[0], set())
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

    def test_the_host_publishes_what_the_reference_documents_at_level_1(self):
        docs = read_docs()
        # A game that asks for nothing sees exactly these six
        self.assertEqual(docs[0], {"draw", "load", "key", "mouse", "gamepad", "set"})
        self.check_host(1, "", docs, read_types())

    def test_the_host_publishes_what_the_reference_documents_at_level_2(self):
        self.check_host(2, "_Api = 2", union(read_docs(), read_docs(2)),
                        union(read_types(), read_types(2)))

    def check_host(self, level, top, docs, types):
        """Walks the host's tables at a level against the names of docs and
        types; probes the arguments of the functions that level adds"""
        functions = read_types(level)[1]
        probes = []
        for name, (_, doc) in sorted(functions.items()):
            kinds = ", ".join('"%s"' % kind_of(t) for _, _, t in doc)
            required = ", ".join("true" if not optional and not takes_nil(t) else "false"
                                 for _, optional, t in doc)
            probes.append('{ fn = "%s", required = { %s }, kinds = { %s } }'
                          % (name, required, kinds))
        game = self.start(WALK % (top, ",\n  ".join(probes)))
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
        self.assertEqual(len([c for c in host_constants if c.startswith("key.")]), 106)

        for source, (tables, funcs, _, constants) in (("docs/api.md", docs),
                                                      ("types/luahost.lua", types)):
            with self.subTest(source=source):
                self.assertEqual(tables, host_tables)
                self.assertEqual(sorted(host_functions - set(funcs)), [], "published, not declared")
                self.assertEqual(sorted(set(funcs) - host_functions), [], "declared, not published")
                self.assertEqual(constants, host_constants)

        probed = [l.split("\t") for l in game.out_lines if l.startswith("PROBE\t")]
        expected_count = sum(len(doc) + sum(1 for _, o, t in doc if not o and not takes_nil(t))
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
