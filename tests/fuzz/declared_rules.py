#!/usr/bin/env python3
"""The argument rules of every script function, read from their declarations
in types/luahost.lua (the head of that file states the conventions), and
written as the API fuzzer's include file:

    python3 tests/fuzz/declared_rules.py OUTPUT.h

The build runs it for the fuzz_api target. The include holds, in the order of
fuzz_api.cpp's `functions` (its models, by table and name), each function's
rules; a function declared without a model, or a model without a
declaration, stops it with a message naming the function. make_corpus.py and
tests/e2e/test_reference.py read the declarations through this module too.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TYPES = os.path.normpath(os.path.join(HERE, "..", "..", "types", "luahost.lua"))
FUZZ_API = os.path.join(HERE, "fuzz_api.cpp")

LUA_TYPES = ("integer", "number", "string", "boolean")


class DeclarationError(Exception):
    pass


def read_aliases(text):
    """Each `---@alias luahost.x T` of the file: {name: (T, its doc lines)}"""
    aliases, doc = {}, []
    for line in text.splitlines():
        m = re.match(r"^---@alias (luahost\.\w+) (\S+)\s*$", line)
        if m:
            aliases[m.group(1)] = (m.group(2), " ".join(doc))
        if line.startswith("---") and not line.startswith("---@"):
            doc.append(line[3:].strip())
        else:
            doc = []
    return aliases


def base_type(lua_type, aliases):
    """The Lua type an argument takes: an alias seen through, `string|number`
    (text) as string, a `|nil` dropped"""
    kinds = []
    for part in lua_type.split("|"):
        part = aliases[part][0] if part in aliases else part
        kinds += [k for k in part.split("|") if k != "nil"]
    return "string" if "string" in kinds else kinds[0] if kinds else "nil"


class Argument:
    def __init__(self, name, question, lua_type, description):
        self.name, self.lua_type, self.description = name, lua_type, description
        # Left out or nil at level 2 (the fuzzer's level)
        self.optional = (question or "nil" in lua_type.split("|")
                         or "optional at level 2" in description)
        m = re.search(r"\bdefault (-?\d+(?:\.\d+)?|true|false)\b", description)
        self.default = m.group(1) if m else None
        self.states_default = re.search(r"\bdefault\b", description) is not None


def read_functions(path=TYPES):
    """Every function the file declares, at either level: {"table.name":
    [Argument, ...]} in the file's order"""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    functions, params = {}, []
    for line in text.splitlines():
        m = re.match(r"^---@param (\w+)(\??) (\S+)\s*(.*)$", line)
        if m:
            params.append(Argument(m.group(1), m.group(2) == "?", m.group(3), m.group(4)))
            continue
        m = re.match(r"^function ([a-z]+\.[a-z_]+)\(.*\) end$", line)
        if m:
            functions[m.group(1)] = params
        if not line.startswith("---"):
            params = []
    return functions, read_aliases(text)


def level_of(alias, doc):
    """A level alias's range and NaN default, from its doc line
    ("clamped into LO..HI; NaN is DEF")"""
    m = re.search(r"clamped into (-?[\d.]+)\.\.(-?[\d.]+); NaN is (-?[\d.]+)", doc)
    if not m:
        raise DeclarationError("%s: a level's alias states `clamped into LO..HI; NaN is DEF`"
                               % alias)
    return float(m.group(1)), float(m.group(2)), float(m.group(3))


def rule_of(function, arg, aliases):
    """(rule, default, lo, hi) of one argument, as the fuzzer's Param"""
    where = "%s: argument `%s`" % (function, arg.name)
    types = [t for t in arg.lua_type.split("|") if t != "nil"]
    named = [t for t in types if t.startswith("luahost.")]
    if any(t not in aliases for t in named):
        raise DeclarationError("%s: no alias %s at the head of types/luahost.lua"
                               % (where, named[0]))
    kind = base_type(arg.lua_type, aliases)
    if kind not in LUA_TYPES:
        raise DeclarationError("%s: type %s is none of %s" % (where, arg.lua_type, LUA_TYPES))
    if arg.optional and kind in ("integer", "number") and not arg.states_default:
        raise DeclarationError("%s: optional, but its description states no `default V`" % where)
    default = 0.0
    if arg.default is not None and arg.default not in ("true", "false"):
        default = float(arg.default)
    alias = named[0] if named else None
    rule = {"integer": "Int32", "number": "Number", "string": "Text", "boolean": "Flag"}[kind]
    lo = hi = 0.0
    if alias == "luahost.byte":
        rule = "Byte"
    elif alias == "luahost.whole":
        rule = "Whole"
    elif alias == "luahost.store_name":
        rule = "StoreName"
    elif alias == "luahost.store_text":
        rule = "StoreText"
    elif alias is not None and aliases[alias][0] == "number" and "clamped into" in aliases[alias][1]:
        rule = "Level"
        lo, hi, default = level_of(alias, aliases[alias][1])
    elif alias is not None:
        raise DeclarationError("%s: the fuzzer has no rule for %s" % (where, alias))
    if arg.optional:
        if rule not in ("Byte", "Int32", "Number", "Text", "Flag"):
            raise DeclarationError("%s: a %s argument cannot be optional" % (where, alias))
        rule = "Opt" + rule
    return rule, default, lo, hi


def declared_rules(path=TYPES):
    """{"table.name": [(rule, default, lo, hi), ...]} for every declared function"""
    functions, aliases = read_functions(path)
    return {name: [rule_of(name, a, aliases) for a in args] for name, args in functions.items()}


def read_models(path=FUZZ_API):
    """The models of fuzz_api.cpp's `functions`, in their order, as "table.name\""""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    i = text.index("{", text.index("const Function functions[] = {")) + 1
    names, depth = [], 0
    while depth >= 0:
        if text[i] == '"':
            i = text.index('"', i + 1)
        elif text.startswith("//", i):
            i = text.index("\n", i)
        elif text[i] == "{":
            if depth == 0:
                m = re.match(r'\{\s*"(\w+)",\s*"(\w+)",', text[i:])
                if m is None:
                    raise DeclarationError("an entry of fuzz_api.cpp's functions that does not "
                                           "start with its table and name: " + text[i:i + 60])
                names.append(m.group(1) + "." + m.group(2))
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return names


def fuzzer_functions():
    """[(name, rules)] in the order of fuzz_api.cpp's models; a function
    declared without a model, or a model without a declaration, raises"""
    declared, models = declared_rules(), read_models()
    problems = ["%s is declared in types/luahost.lua but has no model in fuzz_api.cpp's "
                "functions" % name for name in declared if name not in models]
    problems += ["%s has a model in fuzz_api.cpp but is not declared in types/luahost.lua"
                 % name for name in models if name not in declared]
    problems += ["%s has two models in fuzz_api.cpp" % name
                 for name in sorted(set(models)) if models.count(name) > 1]
    if problems:
        raise DeclarationError("\n".join(problems))
    return [(name, declared[name]) for name in models]


def cxx_number(v, suffix=""):
    text = repr(float(v))
    return text + suffix


def cxx_param(rule):
    name, default, lo, hi = rule
    if name == "Level":
        return "{Rule::Level, %s, %s, %s}" % (cxx_number(default), cxx_number(lo, "f"),
                                              cxx_number(hi, "f"))
    if name in ("OptByte", "OptInt32", "OptNumber"):
        return "{Rule::%s, %s}" % (name, cxx_number(default))
    return "{Rule::%s}" % name


def include_text():
    lines = ["// Written by tests/fuzz/declared_rules.py from types/luahost.lua: every",
             "// function's argument rules, in the order of fuzz_api.cpp's functions",
             "const Declared declared[] = {"]
    for name, rules in fuzzer_functions():
        table, field = name.split(".")
        lines.append('    {"%s", "%s", {%s}},' % (table, field, ", ".join(map(cxx_param, rules))))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: declared_rules.py OUTPUT.h")
    try:
        text = include_text()
    except DeclarationError as e:
        sys.exit("declared_rules.py: %s" % e)
    # Written only when it changes, so that an unchanged declaration builds nothing
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
