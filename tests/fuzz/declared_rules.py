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


def level_of(where, alias, doc):
    """A level alias's range and NaN default, from its doc line
    ("clamped into LO..HI; NaN is DEF")"""
    number = r"(-?\d+(?:\.\d+)?)"
    m = re.search(r"clamped into %s\.\.%s; NaN is %s" % (number, number, number), doc)
    if not m:
        raise DeclarationError("%s: the doc line of %s states no `clamped into LO..HI; NaN is DEF`"
                               % (where, alias))
    return float(m.group(1)), float(m.group(2)), float(m.group(3))


# The fuzzer's rule for each of Lua's types and each alias that narrows
# further (a level alias, whose doc line says "clamped into", is Level)
TYPE_RULES = {"integer": "Int32", "number": "Number", "string": "Text", "boolean": "Flag"}
ALIAS_RULES = {"luahost.byte": "Byte", "luahost.whole": "Whole",
               "luahost.store_name": "StoreName", "luahost.store_text": "StoreText"}
OPTIONAL = ("Byte", "Int32", "Number", "Text", "Flag")


def rule_of(function, arg, aliases):
    """(rule, default, lo, hi) of one argument, as the fuzzer's Param. A
    default in words (`default |sw|`) is 0 there: the model reads `absent`."""
    where = "%s: argument `%s`" % (function, arg.name)
    named = [t for t in arg.lua_type.split("|") if t.startswith("luahost.")]
    for alias in named:
        if alias not in aliases:
            raise DeclarationError("%s: no alias %s at the head of types/luahost.lua"
                                   % (where, alias))
    kind = base_type(arg.lua_type, aliases)
    if kind not in TYPE_RULES:
        raise DeclarationError("%s: type %s is none of %s"
                               % (where, arg.lua_type, ", ".join(TYPE_RULES)))
    rule, default, lo, hi = TYPE_RULES[kind], 0.0, 0.0, 0.0
    if named and named[0] in ALIAS_RULES:
        rule = ALIAS_RULES[named[0]]
    elif named and "clamped into" in aliases[named[0]][1]:
        rule = "Level"
        lo, hi, default = level_of(where, named[0], aliases[named[0]][1])
    elif named:
        raise DeclarationError("%s: the fuzzer has no rule for %s" % (where, named[0]))
    if not arg.optional:
        return rule, default, lo, hi
    if rule not in OPTIONAL:
        raise DeclarationError("%s: a %s argument cannot be optional" % (where, named[0]))
    if kind in ("integer", "number") and not arg.states_default:
        raise DeclarationError("%s: optional, but its description states no `default V`" % where)
    if kind == "boolean" and arg.default not in (None, "false"):
        raise DeclarationError("%s: an optional boolean left out is false" % where)
    if arg.default is not None and arg.default != "false":
        default = float(arg.default)
    return "Opt" + rule, default, lo, hi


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


def fuzzer_functions(types=TYPES, fuzz_api=FUZZ_API):
    """[(name, rules)] in the order of fuzz_api.cpp's models; a function
    declared without a model, or a model without a declaration, raises"""
    declared, models = declared_rules(types), read_models(fuzz_api)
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
    return repr(float(v)) + suffix


def cxx_param(rule):
    name, default, lo, hi = rule
    if name == "Level":
        return "{Rule::Level, %s, %s, %s}" % (cxx_number(default), cxx_number(lo, "f"),
                                              cxx_number(hi, "f"))
    if name in ("OptByte", "OptInt32", "OptNumber"):
        return "{Rule::%s, %s}" % (name, cxx_number(default))
    return "{Rule::%s}" % name


def include_text(types=TYPES, fuzz_api=FUZZ_API):
    lines = ["// Written by tests/fuzz/declared_rules.py from types/luahost.lua: every",
             "// function's argument rules, in the order of fuzz_api.cpp's functions",
             "const Declared declared[] = {"]
    for name, rules in fuzzer_functions(types, fuzz_api):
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
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
